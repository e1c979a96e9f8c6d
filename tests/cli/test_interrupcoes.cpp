// The command-line tool killed (SIGKILL) in the middle of its work, on the demo ERP
// database of both engines: while it writes the settings file, while it generates and
// saves signed events, and while it waits for the answer to a send. No file is ever left
// half-written (the settings are the old text or the new one; every saved event is a
// whole document; the temporary files of a cut write go at the next run), the protocol
// log has no partial row, and the next run works. A kill while it waits between
// consultations of a lot is in test_gerar (LotePendenteSobreviveAoFimEAoKill).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "workflow/test_banco_apoio.h"
#include "workflow/test_requisicao_apoio.h"

namespace fs = std::filesystem;
using namespace nvteste;
using namespace nvreq;

namespace {

const std::string kReinf = NV_REINF_BIN;
using Relogio = std::chrono::steady_clock;

class Interrupcoes : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pasta_ = PastaTemp() / ("kill-" + Aleatorio());
        fs::create_directories(pasta_);
    }

    std::vector<std::string> Base(const std::string& comando = "gerar") const {
        std::vector<std::string> a = OpcoesBanco(*demo_, comando);
        a.insert(a.end(), {"--pfx", Pki("ecnpj.pfx"), "--senha-cert-env", "NV_TESTE_SENHA_PFX",
                           "--schemas", NV_SCHEMAS_DIR, "--saida", (pasta_ / "saida").string(),
                           "--ambiente", "restrita"});
        return a;
    }

    // Starts reinf in the test's folder; its pid.
    pid_t Iniciar(const std::vector<std::string>& args) {
        std::string linha = "cd " + Citar(pasta_.string()) +
                            " && exec env NV_TESTE_SENHA_PFX=1234 " + Citar(kReinf);
        for (const auto& a : args) linha += " " + Citar(a);
        linha += " >" + Citar((pasta_ / "saida.txt").string()) + " 2>" +
                 Citar((pasta_ / "erros.txt").string()) + " </dev/null";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", linha.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    // Waits for the end; the exit status, or -signal when killed.
    static int Esperar(pid_t pid) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    }
    int Rodar(const std::vector<std::string>& args) { return Esperar(Iniciar(args)); }
    // Killed after `ms` milliseconds; true when it was still running.
    bool Matar(const std::vector<std::string>& args, long ms) {
        const pid_t pid = Iniciar(args);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(pid, SIGKILL);
        return Esperar(pid) == -SIGKILL;
    }

    // Every file under the folder whose name holds `parte`.
    std::vector<fs::path> Arquivos(const std::string& parte) const {
        std::vector<fs::path> r;
        for (const auto& e : fs::recursive_directory_iterator(pasta_))
            if (e.path().filename().string().find(parte) != std::string::npos) r.push_back(e.path());
        return r;
    }
    // Every saved event is a whole document.
    void DocumentosInteiros() const {
        for (const fs::path& x : Arquivos(".xml")) {
            const TResultado r = nvreq::Rodar("xmllint --noout --nonet " + Citar(x.string()));
            EXPECT_EQ(r.rc, 0) << x << ": " << r.texto;
        }
    }

    int LinhasDoLog() { return std::stoi(Demo().Sql("SELECT COUNT(*) FROM CTBREINF_PROTOCOL")); }

    fs::path pasta_;
};

// Killed at points spread over a whole run of the command: while it writes the settings
// file, and while R-4010 events of a period are generated, signed and saved.
TEST_P(Interrupcoes, KillAoGravarNaoDeixaArquivoPelaMetade) {
    const std::string ini = (pasta_ / "efd-reinf.ini").string();
    auto configurar = [&](const std::string& ambiente) {
        return std::vector<std::string>{"configurar", ini, "--pfx", Pki("ecnpj.pfx"),
                                        "--senha-env", "NV_TESTE_SENHA_PFX", "--versao",
                                        "v2_01_02", "--ambiente", ambiente};
    };
    // The password is sealed anew at each write: compared by its form.
    auto texto = [&] {
        return std::regex_replace(Ler(ini), std::regex("Senha=nvprot1:[A-Za-z0-9+/]+=*\n"),
                                  "Senha=(selada)\n");
    };
    ASSERT_EQ(Rodar(configurar("producao")), 0) << Ler((pasta_ / "erros.txt").string());
    ASSERT_EQ(Rodar(configurar("restrita")), 0);
    const std::string novo = texto();
    ASSERT_EQ(Rodar(configurar("producao")), 0);
    const std::string antigo = texto();
    ASSERT_NE(novo.find("Senha=(selada)"), std::string::npos) << novo;
    ASSERT_NE(novo, antigo);

    const std::vector<std::string> gerar = [&] {
        auto a = Base();
        a.insert(a.end(), {"--evento", "R-4010", "--periodo", "11/2026"});
        return a;
    }();
    struct TComando {
        const char* nome;
        std::vector<std::string> args;
    };
    for (const TComando& c : {TComando{"configurar", configurar("restrita")},
                              TComando{"gerar R-4010", gerar}}) {
        SCOPED_TRACE(c.nome);
        const auto inicio = Relogio::now();
        ASSERT_EQ(Rodar(c.args), 0) << Ler((pasta_ / "erros.txt").string());
        const long duracao =
            std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
        int mortos = 0;
        for (int k = 1; k <= 8; ++k) {
            if (std::string(c.nome) == "configurar") {
                ASSERT_EQ(Rodar(configurar("producao")), 0);
            }
            mortos += Matar(c.args, duracao * k / 9);
            if (std::string(c.nome) == "configurar") {
                const std::string agora = texto();
                EXPECT_TRUE(agora == antigo || agora == novo) << "k=" << k << "\n" << agora;
            } else {
                DocumentosInteiros();
            }
        }
        EXPECT_GT(mortos, 0) << "no kill fell inside the run (" << duracao << " ms)";
        // The next run completes and takes away what the killed writes left.
        ASSERT_EQ(Rodar(c.args), 0);
        EXPECT_TRUE(Arquivos(".nvgravar-").empty());
    }
    EXPECT_EQ(texto(), novo);
}

// Killed while it waits for the answer to a send: the tax authority has the lot, but
// its protocol never reached the program, so nothing of it can be logged. The log holds
// no partial row, every file is whole, and the next run works.
TEST_P(Interrupcoes, KillAguardandoARespostaDoEnvio) {
    TSandboxProcesso sandbox(pasta_.string(), {"--falha", "lento", "--lentidao", "60"});
    const std::string servicos = (pasta_ / "servicos.ini").string();
    Escrever(servicos, TabelaServicos(sandbox.Base()));
    const std::string ini = (pasta_ / "efd-reinf.ini").string();
    ASSERT_EQ(Rodar({"configurar", ini, "--pfx", Pki("ecnpj.pfx"), "--senha-env",
                     "NV_TESTE_SENHA_PFX", "--versao", "v2_01_02", "--ambiente", "restrita"}),
              0);
    auto enviar = Base();
    enviar.insert(enviar.end(), {"--evento", "R-1000", "--enviar", "--ini", ini, "--servicos",
                                 servicos, "--ca-servidor", Pki("cadeia-ca.pem")});
    const int antes = LinhasDoLog();
    const std::string banco = (pasta_ / "sandbox.sqlite").string();
    auto lotesNoServico = [&] {
        const TResultado r = nvreq::Rodar("sqlite3 " + Citar(banco) + " 'SELECT COUNT(*) FROM lotes'");
        return r.rc == 0 ? std::atoi(r.texto.c_str()) : 0;
    };

    const pid_t pid = Iniciar(enviar);
    bool recebido = false;
    for (int i = 0; i < 300 && !recebido; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        recebido = lotesNoServico() > 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(Esperar(pid), -SIGKILL);
    ASSERT_TRUE(recebido) << Ler((pasta_ / "erros.txt").string());

    EXPECT_EQ(LinhasDoLog(), antes);
    DocumentosInteiros();
    const std::string lotes = (pasta_ / "efd-reinf-lotes.json").string();
    if (fs::exists(lotes)) {
        EXPECT_EQ(nvreq::Rodar("python3 -m json.tool " + Citar(lotes)).rc, 0);
    }

    // The next run: nothing pending, the folder clean.
    auto pendentes = Base("consultar");
    pendentes.insert(pendentes.begin() + 1, "--pendentes");
    pendentes.insert(pendentes.end(), {"--ini", ini, "--servicos", servicos, "--ca-servidor",
                                       Pki("cadeia-ca.pem")});
    EXPECT_EQ(Rodar(pendentes), 0) << Ler((pasta_ / "erros.txt").string());
    EXPECT_NE(Ler((pasta_ / "saida.txt").string()).find("Nenhum lote pendente."), std::string::npos);
    EXPECT_TRUE(Arquivos(".nvgravar-").empty());
}

NV_INSTANCIAR_MOTORES(Interrupcoes);

}  // namespace
