// The manual of the built programs: `reinf --help` lists every command and each
// command's --help reads like a manual page; the man pages that the build wrote hold,
// as groff renders them, every line of those texts in the same order; --version of both
// programs; bad usage still points to the manual.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "manual/test_manual_apoio.h"

namespace fs = std::filesystem;

namespace {

const std::string kReinf = NV_REINF_BIN;
const std::string kEfdReinf = std::string(NV_BINARY_DIR) + "/efd-reinf";
const std::string kManuais = std::string(NV_BINARY_DIR) + "/man";

using namespace nv::teste;

class Manual : public ::testing::Test {
  protected:
    void SetUp() override {
        pasta = fs::temp_directory_path() /
                ("nv-cli-manual-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(pasta);
    }
    void TearDown() override { fs::remove_all(pasta); }

    TExecucao Shell(const std::string& comando) const { return Executar(comando, pasta); }
    TExecucao Reinf(const std::string& args) const { return Shell("'" + kReinf + "' " + args); }

    fs::path pasta;
};

// Columns of a UTF-8 line: one per character.
std::size_t Colunas(const std::string& linha) {
    std::size_t n = 0;
    for (unsigned char c : linha)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The commands that `reinf --help` lists: the first word of each term of COMANDOS.
std::vector<std::string> ComandosListados(const std::string& ajuda) {
    std::vector<std::string> r;
    bool dentro = false;
    for (const auto& l : Linhas(ajuda)) {
        if (!l.empty() && l[0] != ' ') dentro = l == "COMANDOS";
        if (dentro && l.size() > 7 && l.compare(0, 7, "       ") == 0 && l[7] != ' ')
            r.push_back(l.substr(7, l.find(' ', 7) - 7));
    }
    return r;
}

// The sections of a page, in their order.
std::vector<std::string> Secoes(const std::string& texto) {
    std::vector<std::string> r;
    for (const auto& l : Linhas(texto))
        if (!l.empty() && l[0] != ' ') r.push_back(l);
    return r;
}

}  // namespace

TEST_F(Manual, CadaComandoListadoTemSuaPagina) {
    const TExecucao ajuda = Reinf("--help");
    ASSERT_EQ(ajuda.rc, 0) << ajuda.erros;
    EXPECT_EQ(Secoes(ajuda.saida),
              (std::vector<std::string>{"NOME", "SINOPSE", "DESCRIÇÃO", "COMANDOS", "OPÇÕES",
                                        "ESTADO DE SAÍDA", "AMBIENTE", "ARQUIVOS", "EXEMPLOS",
                                        "VEJA TAMBÉM"}));
    const std::vector<std::string> comandos = ComandosListados(ajuda.saida);
    // those of this tool at least; others register themselves
    for (const char* c : {"assinar", "carregar", "certificado", "configurar", "consultar", "enviar",
                          "gerar", "sandbox", "validar-assinatura", "validar-schema"})
        EXPECT_NE(std::find(comandos.begin(), comandos.end(), c), comandos.end()) << c;

    for (const auto& c : comandos) {
        SCOPED_TRACE(c);
        const TExecucao r = Reinf(c + " --help");
        ASSERT_EQ(r.rc, 0) << r.erros;
        EXPECT_EQ(r.erros, "");
        EXPECT_EQ(r.saida.rfind("NOME\n       reinf " + c + " - ", 0), 0u) << r.saida;
        const std::vector<std::string> s = Secoes(r.saida);
        for (const char* secao : {"SINOPSE", "DESCRIÇÃO", "OPÇÕES", "ESTADO DE SAÍDA", "EXEMPLOS"})
            EXPECT_NE(std::find(s.begin(), s.end(), secao), s.end()) << secao;
        for (const auto& l : Linhas(r.saida)) EXPECT_LT(Colunas(l), 80u) << l;
        // the same page however help is asked
        EXPECT_EQ(Reinf(c + " -h").saida, r.saida);
        EXPECT_EQ(Reinf("--help " + c).saida, r.saida);
    }
    const TExecucao desconhecido = Reinf("publicar --help");
    EXPECT_EQ(desconhecido.rc, 2);
    EXPECT_NE(desconhecido.erros.find("Comando desconhecido: publicar"), std::string::npos);
    EXPECT_EQ(desconhecido.saida, "");
}

TEST_F(Manual, UsoIncorretoApontaOManual) {
    const TExecucao r = Reinf("assinar");
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.erros.find("Faltam argumentos para o comando assinar"), std::string::npos);
    EXPECT_NE(r.erros.find("Uso: reinf COMANDO [ARGUMENTOS] [OPÇÕES]\n"), std::string::npos);
    EXPECT_NE(r.erros.find("Veja \"reinf --help\"."), std::string::npos) << r.erros;
    const TExecucao g = Reinf("gerar --nada x");
    EXPECT_EQ(g.rc, 2);
    EXPECT_NE(g.erros.find("Uso: reinf gerar --protocolo"), std::string::npos) << g.erros;
    EXPECT_NE(g.erros.find("Veja \"reinf gerar --help\"."), std::string::npos) << g.erros;
}

TEST_F(Manual, VersaoDosDoisProgramas) {
    const TExecucao r = Reinf("--version");
    EXPECT_EQ(r.rc, 0);
    ASSERT_EQ(r.saida.rfind("reinf (efd-reinf) ", 0), 0u) << r.saida;
    const std::string versao = r.saida.substr(18, r.saida.size() - 19);
    EXPECT_FALSE(versao.empty());
    EXPECT_EQ(versao.find_first_not_of("0123456789."), std::string::npos) << versao;
    if (!fs::exists(kEfdReinf)) GTEST_SKIP() << "efd-reinf não construído";
    // without a display: it answers before any window
    const TExecucao e = Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" + kEfdReinf + "' --version");
    EXPECT_EQ(e.rc, 0) << e.erros;
    EXPECT_EQ(e.saida, "efd-reinf " + versao + "\n");
    const TExecucao a = Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" + kEfdReinf + "' --help");
    EXPECT_EQ(a.rc, 0) << a.erros;
    EXPECT_EQ(Secoes(a.saida),
              (std::vector<std::string>{"NOME", "SINOPSE", "DESCRIÇÃO", "ARGUMENTOS", "OPÇÕES",
                                        "ESTADO DE SAÍDA", "AMBIENTE", "ARQUIVOS", "EXEMPLOS",
                                        "VEJA TAMBÉM"}));
    EXPECT_NE(a.saida.find("efd-reinf FORMATO_DATA PROTOCOLO HOST PORTA BANCO USUARIO SENHA"),
              std::string::npos);
}

// groff renders the man pages the build wrote; they hold the texts of --help.
TEST_F(Manual, PaginasDoManualTemOsTextosDaAjuda) {
    if (!TemGroff()) GTEST_SKIP() << "sem groff";
    auto renderizar = [&](const std::string& pagina) {
        const auto [avisos, man] = Groff(kManuais + "/" + pagina, pasta);
        EXPECT_EQ(avisos, "") << pagina;
        return man;
    };
    const std::string man = renderizar("reinf.1");
    const TExecucao ajuda = Reinf("--help");
    // the list of commands is the one part that the man page writes out in full
    ConfereNaPagina(ajuda.saida, man, {"COMANDOS"});
    for (const auto& c : ComandosListados(ajuda.saida)) {
        SCOPED_TRACE(c);
        const std::string inicio = Normalizado("reinf " + c + " - ");
        const std::size_t p = Normalizado(man).find(inicio);
        ASSERT_NE(p, std::string::npos);
        ConfereNaPagina(Reinf(c + " --help").saida, Normalizado(man).substr(p));
    }
    if (!fs::exists(kManuais + "/efd-reinf.1")) GTEST_SKIP() << "efd-reinf não construído";
    ConfereNaPagina(Shell("'" + kEfdReinf + "' --help").saida, renderizar("efd-reinf.1"));
}
