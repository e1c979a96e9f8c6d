#pragma once
// What the request tests on a real database share with the `reinf gerar` tests: the
// outside judges of a generated event (xmllint with the official XSD, xmlsec1 with the
// test chain), the sandbox of the tax authority's services run as its own program, the
// service table that points the component at it, and the component's set-up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "transmission/NvReinf.h"
#include "transmission/test_lote_apoio.h"

namespace nvreq {

inline std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}

inline std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void Escrever(const std::string& caminho, const std::string& texto) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << texto;
}

inline std::string Citar(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

struct TResultado {
    int rc = -1;
    std::string texto;
};

inline TResultado Rodar(const std::string& comando) {
    TResultado s;
    FILE* p = popen((comando + " 2>&1").c_str(), "r");
    if (!p) return s;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) s.texto.append(buf.data(), n);
    const int st = pclose(p);
    s.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

// The component as the tests on a real database use it: configured as the lot tests
// configure it (the test e-CNPJ, the official schemas, files into `pasta`, ending in
// '/', no service table, the restricted environment), saving every event file.
inline void ConfigurarComponente(nv::TNvReinf& reinf, const std::string& pasta) {
    lote::Configurar(reinf, pasta);
    reinf.Configuracoes().Geral().Salvar = true;
}

// Value of the first element `tag` (no prefix) of the document; empty when absent.
inline std::string Valor(const std::string& xml, const std::string& tag) {
    const std::string a = "<" + tag + ">", b = "</" + tag + ">";
    const auto i = xml.find(a);
    if (i == std::string::npos) return {};
    const auto j = xml.find(b, i);
    return j == std::string::npos ? std::string() : xml.substr(i + a.size(), j - i - a.size());
}

// The saved event file judged by the official XSD and by xmlsec1, by its root element.
inline ::testing::AssertionResult ArquivoAceito(const std::string& caminho, const std::string& xsd,
                                                const std::string& raiz) {
    TResultado x = Rodar("xmllint --noout --nonet --schema " +
                         Citar(std::string(NV_SCHEMAS_DIR) + "/" + xsd) + " " + Citar(caminho));
    if (x.rc != 0)
        return ::testing::AssertionFailure() << xsd << " recusou " << caminho << ": " << x.texto;
    TResultado s = Rodar("xmlsec1 --verify --id-attr:id " + raiz + " --trusted-pem " +
                         Citar(Pki("ca-raiz.pem")) + " --untrusted-pem " +
                         Citar(Pki("ca-intermediaria.pem")) + " " + Citar(caminho));
    if (s.rc != 0)
        return ::testing::AssertionFailure() << "xmlsec1 recusou " << caminho << ": " << s.texto;
    return ::testing::AssertionSuccess();
}

// Files under `pasta` (recursively) whose names end in `fim`.
inline std::vector<std::string> ArquivosTerminados(const std::string& pasta,
                                                   const std::string& fim) {
    std::vector<std::string> r;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(pasta, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string n = it->path().string();
        if (it->is_regular_file() && n.size() >= fim.size() &&
            n.compare(n.size() - fim.size(), fim.size(), fim) == 0)
            r.push_back(n);
    }
    return r;
}

// The service table for both environments, pointed at `base` ("https://localhost:N").
inline std::string TabelaServicos(const std::string& base) {
    std::string t;
    for (const char* secao : {"[Reinf_H]\n", "[Reinf_P]\n"})
        t += std::string(secao) + "EnviarLoteEventos_1.40=" + base +
             "/WsREINF/RecepcaoLoteReinf.svc\nConsultarLoteEventos_1.40=" + base +
             "/WsREINFConsultas/ConsultasReinf.svc\nEnviarLoteEventos_2.10=" + base +
             "/recepcao/lotes\nConsultarLoteEventos_2.10=" + base + "/consulta\n";
    return t;
}

// The sandbox as its own process on 127.0.0.1 and a free port, with a database of its
// own in `pasta`; stopped with SIGTERM.
class TSandboxProcesso {
  public:
    TSandboxProcesso(const std::string& pasta, std::vector<std::string> extras = {}) {
        const std::string programa = std::string(NV_BINARY_DIR) + "/src/sandbox/reinf-sandbox";
        if (!std::filesystem::exists(programa))
            throw std::runtime_error("construa o alvo reinf-sandbox: " + programa);
        std::vector<std::string> args = {programa,
                                         "--porta",
                                         "0",
                                         "--certificado",
                                         Pki("servidor.pem"),
                                         "--chave",
                                         Pki("servidor-chave.pem"),
                                         "--ca",
                                         Pki("cadeia-ca.pem"),
                                         "--schemas",
                                         NV_SCHEMAS_DIR,
                                         "--dados",
                                         pasta + "/sandbox.sqlite"};
        args.insert(args.end(), extras.begin(), extras.end());
        int canal[2];
        if (::pipe(canal) != 0) throw std::runtime_error("pipe falhou");
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(canal[1], 1);
            const int nulo = ::open("/dev/null", O_WRONLY);
            ::dup2(nulo, 2);
            ::close(canal[0]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(canal[1]);
        FSaida = canal[0];
        // "Sandbox EFD-Reinf ouvindo em https://127.0.0.1:N"
        const std::string marca = "https://127.0.0.1:";
        std::string lido;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto m = lido.find(marca);
            if (m != std::string::npos && lido.find('\n', m) != std::string::npos) {
                FPorta = std::stoi(lido.substr(m + marca.size()));
                break;
            }
            if (std::chrono::steady_clock::now() > limite)
                throw std::runtime_error("o sandbox não anunciou a porta: " + lido);
            pollfd p{FSaida, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(FSaida, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("o sandbox terminou ao iniciar: " + lido);
            lido.append(buf, static_cast<std::size_t>(n));
        }
    }
    ~TSandboxProcesso() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            int st = 0;
            ::waitpid(FPid, &st, 0);
        }
        if (FSaida >= 0) ::close(FSaida);
    }
    TSandboxProcesso(const TSandboxProcesso&) = delete;
    TSandboxProcesso& operator=(const TSandboxProcesso&) = delete;

    int Porta() const { return FPorta; }
    std::string Base() const { return "https://localhost:" + std::to_string(FPorta); }

  private:
    pid_t FPid = -1;
    int FSaida = -1;
    int FPorta = 0;
};

}  // namespace nvreq
