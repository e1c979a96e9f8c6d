// Manual pages: the terminal form (filling by columns, not bytes; usage forms that keep a
// bracketed group whole; short terms beside their text), the troff escapes, and the man
// page judged by groff itself: no warnings, and every line that --help prints is in the
// page groff renders, in the same order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "manual/PaginaManual.h"
#include "manual/VersaoPrograma.h"
#include "manual/test_manual_apoio.h"

namespace fs = std::filesystem;

namespace {

using namespace nv::teste;

// A page with what has gone wrong in man pages: accents, quotes and apostrophes,
// backslashes, a paragraph that starts with a dot, hyphens, a long path, a literal block,
// a usage form longer than a line with bracketed groups, short and long terms.
nv::TPaginaManual PaginaDificil() {
    nv::TPaginaManual p;
    p.Nome = "reinf exemplo";
    p.Resumo = "confere a página com acentuação: ção, ÇÃO, é, ü e o símbolo €";
    p.Sinopse = {
        "reinf exemplo --protocolo PROTOCOLO --banco BANCO --empresa CODIGO "
        "--formato-data FORMATO [--prestador CNPJ] [--beneficiario CPF|CNPJ] "
        "[--estabelecimento CNPJ] ARQUIVO.xml...",
        "reinf exemplo --help"};
    p.Descricao =
        "Um parágrafo com \"aspas\", 'apóstrofos', `crases`, barra \\ invertida, til ~ e "
        "circunflexo ^, e o caminho /usr/share/efd-reinf/Schemas/evtInfoContribuinte-v2_01_02.xsd "
        "que não cabe partido.\n\n"
        ".começa com ponto e não deve virar um comando do troff.\n\n"
        "  literal {\n"
        "    \"campo\": \"valor\"\n"
        "  }";
    p.Secoes = {{"ARGUMENTOS", "Os argumentos, na ordem:", {{"PRIMEIRO", "o primeiro"}}}};
    p.Opcoes = {
        {"", "", {{"--ini ARQUIVO", "arquivo de configurações"}, {"-h, --help", "mostra isto"}}},
        {"Grupo com título",
         "Texto do grupo.",
         {{"--muito-comprida-para-caber-ao-lado VALOR",
           "texto de uma opção longa o bastante para passar de uma linha no terminal e ser "
           "preenchido de novo"},
          {"--x", "curta\n\nsegundo parágrafo da opção"}}},
    };
    p.Saida = {{"0", "sucesso"}, {"1", "falha"}, {"2", "uso incorreto"}};
    p.Ambiente = {{"NV_REINF_DB_SENHA", "senha"}};
    p.Arquivos = {{"~/.config/efd-reinf/efd-reinf.ini", "configurações"}};
    p.Exemplos = {{"reinf exemplo --banco 'um banco' \\\n    --empresa 001", "Faz algo:"},
                  {"reinf exemplo --protocolo postgresql --host erp.empresa --porta 5432 "
                   "--banco \"o banco do ERP com um nome comprido\" --usuario reinf --empresa 001",
                   "Uma linha longa demais, quebrada como o shell a lê:"},
                  {"reinf exemplo --help", "Mostra o manual:"}};
    p.VejaTambem = "efd-reinf(1)";
    return p;
}

class PastaTemp : public ::testing::Test {
  protected:
    void SetUp() override {
        pasta = fs::temp_directory_path() /
                ("nv-manual-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(pasta);
    }
    void TearDown() override { fs::remove_all(pasta); }
    fs::path pasta;
};

}  // namespace

TEST(Preencher, ContaColunasNaoBytesEMantemPalavrasInteiras) {
    struct Caso {
        const char* texto;
        std::size_t recuo, primeira, largura;
        std::vector<std::string> linhas;
    } casos[] = {
        // 14 columns in 17 bytes: it fits on one line of 14
        {"ação ação ação", 0, 0, 14, {"ação ação ação"}},
        {"ação ação ação", 0, 0, 13, {"ação ação", "ação"}},
        {"um  dois\n\ttrês", 2, 4, 80, {"    um dois três"}},
        {"a /um/caminho/longo/demais b", 2, 2, 10, {"  a", "  /um/caminho/longo/demais", "  b"}},
        {"", 3, 3, 80, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(nv::Preencher(c.texto, c.recuo, c.primeira, c.largura), c.linhas);
    }
    EXPECT_EQ(nv::Colunas("ÇÃO€"), 4u);
}

TEST(Terminal, FormaDaPagina) {
    nv::TPaginaManual p;
    p.Nome = "reinf teste";
    p.Resumo = "confere a forma";
    p.Sinopse = {
        "reinf teste ARQUIVO.xml [--periodo MM/AAAA] [--estabelecimento CNPJ] "
        "[--prestador CNPJ] [--beneficiario CPF|CNPJ] [OPÇÕES]"};
    p.Descricao = "Primeiro parágrafo.\n\n  literal\n    recuado";
    p.Opcoes = {{"", "", {{"--ini ARQUIVO", "arquivo"}}}, {"Outras", "", {{"--x", "x"}}}};
    p.Saida = {{"0", "sucesso"}, {"1", ""}};
    p.Exemplos = {{"reinf teste a.xml \\\n    --ini b.ini", "Testa:"}};
    const std::string esperado =
        "NOME\n"
        "       reinf teste - confere a forma\n"
        "\n"
        "SINOPSE\n"
        "       reinf teste ARQUIVO.xml [--periodo MM/AAAA] [--estabelecimento CNPJ]\n"
        "                   [--prestador CNPJ] [--beneficiario CPF|CNPJ] [OPÇÕES]\n"
        "\n"
        "DESCRIÇÃO\n"
        "       Primeiro parágrafo.\n"
        "\n"
        "           literal\n"
        "             recuado\n"
        "\n"
        "OPÇÕES\n"
        "       --ini ARQUIVO\n"
        "              arquivo\n"
        "\n"
        "   Outras\n"
        "       --x    x\n"
        "\n"
        "ESTADO DE SAÍDA\n"
        "       0      sucesso\n"
        "       1\n"
        "\n"
        "EXEMPLOS\n"
        "       Testa:\n"
        "\n"
        "           reinf teste a.xml \\\n"
        "               --ini b.ini\n";
    EXPECT_EQ(p.Texto(), esperado);
    EXPECT_EQ(p.Uso(),
              "Uso: reinf teste ARQUIVO.xml [--periodo MM/AAAA] [--estabelecimento CNPJ]\n"
              "                 [--prestador CNPJ] [--beneficiario CPF|CNPJ] [OPÇÕES]\n"
              "\n"
              "Veja \"reinf teste --help\".\n");
}

TEST(Terminal, NenhumaLinhaPassaDaLargura) {
    const nv::TPaginaManual p = PaginaDificil();
    for (const auto& texto : {p.Texto(), p.Uso()})
        for (const auto& l : Linhas(texto)) {
            // only a word that does not fit anywhere may pass
            if (l.find("evtInfoContribuinte") != std::string::npos) continue;
            EXPECT_LT(nv::Colunas(l), nv::kLargura) << l;
            EXPECT_TRUE(l.empty() || l.back() != ' ') << "[" << l << "]";
        }
}

TEST(Terminal, ExemploLongoQuebradoComoOShellLe) {
    nv::TPaginaManual p;
    p.Nome = "reinf";
    p.Exemplos = {PaginaDificil().Exemplos[1]};
    const std::string t = p.Texto();
    EXPECT_NE(
        t.find("           reinf exemplo --protocolo postgresql --host erp.empresa \\\n"
               "               --porta 5432 --banco \"o banco do ERP com um nome comprido\" \\\n"
               "               --usuario reinf --empresa 001\n"),
        std::string::npos)
        << t;
}

TEST(Troff, Escapes) {
    struct Caso {
        std::string texto, esperado;
    } casos[] = {
        {"a\\b", "a\\eb"},
        {"--ini", "\\-\\-ini"},
        {"'a' `b` \"c\" ~ ^", "\\(aqa\\(aq \\(gab\\(ga \\(dqc\\(dq \\(ti \\(ha"},
        {"ç Ç", "\\[u00E7] \\[u00C7]"},
        {"€", "\\[u20AC]"},
        {"\xF0\x9F\x98\x80", "\\[u1F600]"},
        {"a\xC3", "a\\[uFFFD]"},  // cut short at the end
        {"\xC3(", "\\[uFFFD]("},  // a continuation byte missing
        {"\x80x", "\\[uFFFD]x"},  // a stray continuation byte
        {".ponto", ".ponto"},     // the caller guards the start of a line
    };
    for (const auto& c : casos) EXPECT_EQ(nv::EscaparTroff(c.texto), c.esperado) << c.texto;
}

TEST(Troff, NenhumaLinhaDeTextoComecaComoRequisicao) {
    const std::string troff = PaginaDificil().Troff("2026-11-01", "efd-reinf 1.2.3");
    for (const auto& l : Linhas(troff)) {
        if (l.empty() || (l[0] != '.' && l[0] != '\'')) continue;
        // every request is one of those the page uses
        const std::string req = l.substr(0, l.find(' '));
        static const std::vector<std::string> conhecidas = {
            ".\\\"", ".TH", ".nr", ".nh", ".ad", ".SH", ".SS", ".PP", ".TP", ".IP",
            ".RS",   ".RE", ".nf", ".fi", ".br", ".B",  ".I",  ".SY", ".YS"};
        EXPECT_NE(std::find(conhecidas.begin(), conhecidas.end(), req), conhecidas.end()) << l;
    }
    EXPECT_NE(troff.find("\\&.come\\[u00E7]a com ponto"), std::string::npos);
    EXPECT_EQ(troff.find('\xC3'), std::string::npos) << "every accent escaped";
    EXPECT_NE(troff.find(".TH \"REINF\\-EXEMPLO\" 1 \"2026\\-11\\-01\" \"efd\\-reinf 1.2.3\""),
              std::string::npos);
}

// groff reads the page without a warning, and the page it renders holds every line of
// the terminal form (headings aside) in the same order.
TEST_F(PastaTemp, GroffRenderizaOMesmoTexto) {
    if (!TemGroff()) GTEST_SKIP() << "groff não instalado";
    const nv::TPaginaManual p = PaginaDificil();
    {
        std::ofstream(pasta / "pagina.1", std::ios::binary)
            << p.Troff("2026-11-01", "efd-reinf 1.2.3");
    }
    const auto [avisos, man] = Groff(pasta / "pagina.1", pasta);
    EXPECT_EQ(avisos, "");
    ConfereNaPagina(p.Texto(), man);
}

TEST(Versao, LinhaNaFormaDeCostume) {
    const std::string v = nv::VersaoPrograma();
    EXPECT_FALSE(v.empty());
    EXPECT_EQ(nv::LinhaVersao("reinf"), "reinf (efd-reinf) " + v + "\n");
    EXPECT_EQ(nv::LinhaVersao("efd-reinf"), "efd-reinf " + v + "\n");
}
