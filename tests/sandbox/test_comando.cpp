// `reinf sandbox ...`: the arguments, the ready line, the stop on SIGTERM and the exit
// codes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "support_sandbox.h"

using namespace teste;
using nv::sandbox::TConfiguracao;
using nv::sandbox::TFalha;

namespace {

// Checks the sandbox command in two ways: InterpretarArgumentos is called directly to see what
// lands in TConfiguracao, and ExecutarComando is run for its exit codes, 2 for bad arguments and 1
// for a failed start. Where the command must keep serving, TFilho runs it in a forked child, whose
// ready line is read before a signal is sent. NV_SANDBOX_LENTIDAO is shared by the whole process,
// so the tests that set it also unset it.
std::vector<std::string> Basicos() {
    return {"--porta",       "0",
            "--certificado", Pki("servidor.pem"),
            "--chave",       Pki("servidor-chave.pem"),
            "--ca",          Pki("cadeia-ca.pem"),
            "--schemas",     Schemas()};
}

// The first list is taken by value, so the caller's copy stays as it was. A --schemas or --chave
// added here must win over the one from Basicos for the start failure cases to work.
std::vector<std::string> Mais(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs ExecutarComando in a child process with its stdout on a pipe.
struct TFilho {
    // Above 0 only while a child is still to be reaped; -1 after a failed pipe or fork, or once
    // Esperar has collected the child.
    pid_t pid = -1;
    int saida = -1;

    explicit TFilho(const std::vector<std::string>& args) {
        int fd[2];
        if (::pipe(fd) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fd[1], STDOUT_FILENO);
            ::close(fd[0]);
            ::close(fd[1]);
            // _Exit skips the atexit handlers and static destructors inherited from the test
            // process, and the child never goes on into the remaining tests.
            std::_Exit(nv::sandbox::ExecutarComando(args));
        }
        ::close(fd[1]);
        // The parent's write end is closed by now; left open, read in Linha would never see the
        // end of the output after the child exits.
        saida = fd[0];
    }
    ~TFilho() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (saida >= 0) ::close(saida);
    }
    // Reads one byte at a time so that nothing past the newline is taken and the next call starts
    // at the next line. At the end of the output it returns what it has, possibly an empty text.
    std::string Linha() {
        std::string r;
        char c;
        while (::read(saida, &c, 1) == 1 && c != '\n') r += c;
        return r;
    }
    // Exit code, or -2 when the child did not end within 10 s (it is then killed).
    int Esperar() {
        int st = 0;
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                // The child is reaped and its pid may be reused, so the destructor must not signal
                // it.
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // pid is still set here, so it is the destructor that kills the child.
        return -2;
    }
};

}  // namespace

TEST(Comando, ArgumentosValidos) {
    TPastaTemp pasta;
    TConfiguracao c;
    std::string erro;
    ::unsetenv("NV_SANDBOX_LENTIDAO");
    ASSERT_TRUE(nv::sandbox::InterpretarArgumentos(
        Mais({"sandbox"},
             Mais(Basicos(), {"--ca", Pki("ca-raiz.pem"), "--atraso=5", "--falha", "lento",
                              "--lentidao", "2", "--dados", pasta.Arquivo("d.sqlite")})),
        c, erro))
        << erro;
    EXPECT_EQ(c.Porta, 0);
    EXPECT_EQ(c.CAs, (std::vector<std::string>{Pki("cadeia-ca.pem"), Pki("ca-raiz.pem")}));
    EXPECT_EQ(c.Atraso, 5);
    EXPECT_EQ(c.Falha, TFalha::Lento);
    EXPECT_EQ(c.Lentidao, 2);
    EXPECT_EQ(c.Dados, pasta.Arquivo("d.sqlite"));

    struct {
        const char* modo;
        TFalha falha;
    } modos[] = {
        {"500", TFalha::Erro500}, {"truncado", TFalha::Truncado}, {"495", TFalha::Recusa495}};
    for (const auto& m : modos) {
        ASSERT_TRUE(
            nv::sandbox::InterpretarArgumentos(Mais(Basicos(), {"--falha", m.modo}), c, erro))
            << erro;
        EXPECT_EQ(c.Falha, m.falha);
        // c still held a delay of 5 and a data path from the first call, so these defaults show
        // that a parse does not keep earlier values.
        EXPECT_EQ(c.Atraso, 0);
        EXPECT_EQ(c.Lentidao, 30);
        EXPECT_TRUE(c.Dados.empty());
    }
    ::setenv("NV_SANDBOX_LENTIDAO", "1", 1);
    ASSERT_TRUE(nv::sandbox::InterpretarArgumentos(Basicos(), c, erro));
    EXPECT_EQ(c.Lentidao, 1);
    ::unsetenv("NV_SANDBOX_LENTIDAO");
}

TEST(Comando, ArgumentosInvalidosSaoRecusados) {
    const std::vector<std::string> b = Basicos();
    auto sem = [&b](const std::string& op) {
        std::vector<std::string> r;
        for (std::size_t i = 0; i < b.size(); i += 2)
            if (b[i] != op) r.insert(r.end(), {b[i], b[i + 1]});
        return r;
    };
    const std::vector<std::vector<std::string>> casos = {
        {},
        sem("--porta"),
        sem("--certificado"),
        sem("--chave"),
        sem("--ca"),
        sem("--schemas"),
        Mais(b, {"--porta", "70000"}),
        Mais(b, {"--porta", "-1"}),
        Mais(b, {"--porta", "oito"}),
        Mais(b, {"--atraso", "-3"}),
        Mais(b, {"--atraso", "999999"}),
        Mais(b, {"--falha", "lenta"}),
        Mais(b, {"--lentidao", "301"}),
        Mais(b, {"--desconhecida", "1"}),
        Mais(b, {"--atraso"}),
        Mais(b, {"--ca="}),
        Mais(b, {"extra"}),
    };
    for (const auto& args : casos) {
        std::string junto;
        for (const auto& a : args) junto += a + " ";
        SCOPED_TRACE(junto);
        TConfiguracao c;
        std::string erro;
        EXPECT_FALSE(nv::sandbox::InterpretarArgumentos(args, c, erro));
        EXPECT_FALSE(erro.empty());
    }
    ::setenv("NV_SANDBOX_LENTIDAO", "muito", 1);
    TConfiguracao c;
    std::string erro;
    // The arguments alone are valid, so the refusal comes from the variable's text.
    EXPECT_FALSE(nv::sandbox::InterpretarArgumentos(b, c, erro));
    ::unsetenv("NV_SANDBOX_LENTIDAO");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(nv::sandbox::ExecutarComando(Mais(b, {"--falha", "lenta"})), 2);
    std::string texto = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(texto.find("lenta"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Uso: reinf sandbox"), std::string::npos) << texto;
}

TEST(Comando, FalhaAoIniciarTerminaComCodigo1) {
    TPastaTemp pasta;
    // These arguments parse well and fail only when the server is started with them, hence 1 and
    // not the 2 of a usage error.
    struct {
        const char* nome;
        std::vector<std::string> args;
    } casos[] = {
        {"pasta de schemas vazia", Mais(Basicos(), {"--schemas", pasta.Caminho().string()})},
        {"chave que não é do certificado", Mais(Basicos(), {"--chave", Pki("ecnpj-chave.pem")})},
        {"AC inexistente", Mais(Basicos(), {"--ca", pasta.Arquivo("nada.pem")})},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(
            nv::sandbox::ExecutarComando(Mais(c.args, {"--dados", pasta.Arquivo("d.sqlite")})), 1);
        EXPECT_NE(
            ::testing::internal::GetCapturedStderr().find("Não foi possível iniciar o sandbox"),
            std::string::npos);
    }
}

TEST(Comando, ParaComSigintMesmoQuandoOSinalChegaIgnorado) {
    TPastaTemp pasta;
    // As for a background job of a shell script, which starts with SIGINT ignored.
    struct sigaction ignorar {
    }, antes{};
    // An ignored signal stays ignored across fork, so this must be set before TFilho is built and
    // undone in the parent right after.
    ignorar.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignorar, &antes);
    TFilho filho(Mais(Basicos(), {"--dados", pasta.Arquivo("d.sqlite")}));
    sigaction(SIGINT, &antes, nullptr);
    ASSERT_GT(filho.pid, 0);
    ASSERT_NE(filho.Linha().find("ouvindo em https://127.0.0.1:"), std::string::npos);
    ASSERT_EQ(::kill(filho.pid, SIGINT), 0);
    EXPECT_EQ(filho.Esperar(), 0);
}

TEST(Comando, AnunciaAPortaServeEParaComSigterm) {
    TPastaTemp pasta;
    TFilho filho(Mais(Basicos(), {"--dados", pasta.Arquivo("d.sqlite")}));
    ASSERT_GT(filho.pid, 0);
    std::string linha = filho.Linha();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        linha, m, std::regex(R"(Sandbox EFD-Reinf ouvindo em https://127\.0\.0\.1:([0-9]+))")))
        << linha;
    const std::string url = "https://127.0.0.1:" + m[1].str() + "/consulta/lotes/2.202601.1";
    TSaida s = Executar("curl -sS -o /dev/null -w '%{http_code}' --cacert '" +
                        Pki("cadeia-ca.pem") + "' --cert '" + Pki("ecnpj.pem") + "' --key '" +
                        Pki("ecnpj-chave.pem") + "' '" + url + "'");
    // The protocol is unknown: a 404 takes a finished TLS handshake and a working query route, and
    // -o with -w leaves just the status in texto.
    EXPECT_EQ(s.texto, "404");
    ASSERT_EQ(::kill(filho.pid, SIGTERM), 0);
    EXPECT_EQ(filho.Esperar(), 0);
    // The pipe keeps what was written before the exit, so the last line can be read after Esperar.
    EXPECT_EQ(filho.Linha(), "Sandbox EFD-Reinf encerrado.");
    // The port is free again.
    s = Executar("curl -sS -o /dev/null --max-time 5 --cacert '" + Pki("cadeia-ca.pem") + "' '" +
                 url + "'");
    // Exit code 7 is curl's failure to connect; it comes before TLS, so no client certificate is
    // given.
    EXPECT_EQ(s.rc, 7) << s.texto;
}
