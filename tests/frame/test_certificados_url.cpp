// Certificate fetched from an address: the file kept beside it, the 15-day rule, the
// answers that are refused, and a download that replaces the file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "frame/DFeSSL.h"
#include "support_pki.h"

using namespace nv;
using namespace nv::teste_pki;
namespace fs = std::filesystem;

namespace {

std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nenhuma exceção)";
}

std::string CNPJDaPKI() {
    std::smatch m;
    std::string titular = TitularOpenSSL(Pki("ecnpj.pem"));
    std::regex_search(titular, m, std::regex("CN=EMPRESA DEMONSTRACAO LTDA:([0-9]{14})"));
    return m[1];
}

// A self-signed PFX for the company's CNPJ that ends in `dias` days.
std::string PFXComValidade(const std::string& pasta, int dias) {
    std::string base = pasta + "/valido-" + std::to_string(dias);
    auto r = Executar(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days " +
        std::to_string(dias) + " -subj " + Aspas("/CN=EMPRESA DEMONSTRACAO LTDA:" + CNPJDaPKI()) +
        " -keyout " + Aspas(base + ".key") + " -out " + Aspas(base + ".pem") +
        " 2>&1 && openssl pkcs12 -export -in " + Aspas(base + ".pem") + " -inkey " +
        Aspas(base + ".key") + " -passout pass:1234 -out " + Aspas(base + ".pfx") + " 2>&1");
    if (r.rc != 0) throw std::runtime_error(r.texto);
    return base + ".pfx";
}

void Envelhecer(const std::string& arquivo, int dias) {
    fs::last_write_time(arquivo, fs::file_time_type::clock::now() - std::chrono::hours(24 * dias));
}

// A small HTTP/1.0 server on loopback: one answer per path, counting the requests.
class ServidorPFX {
  public:
    struct Resposta {
        int status;
        std::string corpo;
    };

    ServidorPFX() {
        rotas["/ecnpj.pfx"] = {200, LerArquivo(Pki("ecnpj.pfx"))};
        rotas["/outro-cnpj.pfx"] = {200, LerArquivo(Pki("cn-invalido.pfx"))};
        rotas["/vazio"] = {200, ""};
        rotas["/lixo"] = {200, "isto não é um PFX"};
        rotas["/aceito"] = {202, LerArquivo(Pki("ecnpj.pfx"))};
        rotas["/proibido"] = {403, LerArquivo(Pki("ecnpj.pfx"))};
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in end{};
        end.sin_family = AF_INET;
        end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tam = sizeof end;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0 ||
            ::listen(fd, 8) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&end), &tam) != 0)
            throw std::runtime_error("servidor de teste não abriu");
        porta = ntohs(end.sin_port);
        fio = std::thread([this] { Atender(); });
    }
    ~ServidorPFX() {
        parar = true;
        ::shutdown(fd, SHUT_RDWR);
        fio.join();
        ::close(fd);
    }
    std::string Url(const std::string& caminho) const {
        return "http://127.0.0.1:" + std::to_string(porta) + caminho;
    }

    std::map<std::string, Resposta> rotas;
    int porta = 0;
    std::atomic<int> acessos{0};

  private:
    void Atender() {
        while (!parar) {
            int c = ::accept(fd, nullptr, nullptr);
            if (c < 0) return;
            std::string pedido;
            char buf[2048];
            while (pedido.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                pedido.append(buf, static_cast<size_t>(n));
            }
            ++acessos;
            std::string caminho;
            if (auto p = pedido.find(' '); p != std::string::npos)
                caminho = pedido.substr(p + 1, pedido.find(' ', p + 1) - p - 1);
            auto it = rotas.find(caminho);
            Resposta r = it == rotas.end() ? Resposta{404, "nada"} : it->second;
            std::string saida = "HTTP/1.0 " + std::to_string(r.status) +
                                " X\r\nContent-Length: " + std::to_string(r.corpo.size()) +
                                "\r\nConnection: close\r\n\r\n" + r.corpo;
            for (size_t enviado = 0; enviado < saida.size();) {
                ssize_t n = ::send(c, saida.data() + enviado, saida.size() - enviado, MSG_NOSIGNAL);
                if (n <= 0) break;
                enviado += static_cast<size_t>(n);
            }
            ::close(c);
        }
    }

    int fd = -1;
    std::atomic<bool> parar{false};
    std::thread fio;
};

// A loopback port on which nothing listens.
int PortaLivre() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tam = sizeof end;
    ::bind(s, reinterpret_cast<sockaddr*>(&end), sizeof end);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&end), &tam);
    ::close(s);
    return ntohs(end.sin_port);
}

class CertificadoURL : public ::testing::Test {
  protected:
    void SetUp() override {
        ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        ssl.SetSenha(kSenha);
        pasta = PastaTemporaria(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    TDFeSSL ssl;
    ServidorPFX servidor;
    std::string pasta;
};

}  // namespace

TEST_F(CertificadoURL, SemArquivoBaixaECarrega) {
    ssl.SetURLPFX(servidor.Url("/ecnpj.pfx"));
    EXPECT_EQ(ssl.DocumentoTitular(), CNPJDaPKI());
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
    EXPECT_EQ(servidor.acessos, 1);
    // The address stays the source; the bytes are there for the transport.
    EXPECT_EQ(ssl.URLPFX(), servidor.Url("/ecnpj.pfx"));
    EXPECT_EQ(ssl.SSLCryptClass().DadosPFX(), LerArquivo(Pki("ecnpj.pfx")));
}

TEST_F(CertificadoURL, RespostasRecusadas) {
    struct {
        const char* caminho;
        std::string esperado;
    } casos[] = {
        {"/nao-existe", "Http erro 404, baixando Certificado de " + servidor.Url("/nao-existe")},
        {"/proibido", "Http erro 403, baixando Certificado de " + servidor.Url("/proibido")},
        {"/vazio", "Certificado obtido de " + servidor.Url("/vazio") + " é inválido"},
        {"/lixo", "Certificado obtido de " + servidor.Url("/lixo") + " é inválido"},
    };
    for (auto& c : casos) {
        ssl.SetURLPFX(servidor.Url(c.caminho));
        EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }), c.esperado);
        EXPECT_FALSE(ssl.CertificadoCarregado());
    }
    ssl.SetURLPFX(servidor.Url("/aceito"));
    EXPECT_EQ(ssl.DocumentoTitular(), CNPJDaPKI());
}

TEST_F(CertificadoURL, SenhaErradaNoBaixado) {
    ssl.SetSenha("outra");
    ssl.SetURLPFX(servidor.Url("/ecnpj.pfx"));
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }),
              "Certificado obtido de " + servidor.Url("/ecnpj.pfx") + " é inválido");
}

TEST_F(CertificadoURL, ArquivoComFolgaDispensaDownload) {
    // Valid for 3 years, written long ago: kept, even though the address would fail.
    std::string arquivo = pasta + "/cert.pfx";
    fs::copy_file(Pki("ecnpj.pfx"), arquivo);
    Envelhecer(arquivo, 30);
    ssl.SetArquivoPFX(arquivo);
    ssl.SetURLPFX(servidor.Url("/nao-existe"));
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
    EXPECT_EQ(servidor.acessos, 0);
    EXPECT_EQ(ssl.ArquivoPFX(), arquivo);
}

TEST_F(CertificadoURL, RegraDos15Dias) {
    struct {
        int validade;
        int idadeArquivo;
        bool baixa;
    } casos[] = {
        {20, 3, false},  // more than 15 days left
        {10, 3, true},   // 15 days or less: fetch a new one
        {10, 0, false},  // but a file written today is used as it is
    };
    for (auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.validade) + " dias, arquivo de " +
                     std::to_string(c.idadeArquivo));
        std::string origem = PFXComValidade(pasta, c.validade);
        std::string arquivo = pasta + "/cache-" + std::to_string(c.validade) + "-" +
                              std::to_string(c.idadeArquivo) + ".pfx";
        fs::copy_file(origem, arquivo, fs::copy_options::overwrite_existing);
        if (c.idadeArquivo > 0) Envelhecer(arquivo, c.idadeArquivo);
        servidor.acessos = 0;
        TDFeSSL s;
        s.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
        s.SetSenha(kSenha);
        s.SetArquivoPFX(arquivo);
        s.SetURLPFX(servidor.Url("/ecnpj.pfx"));
        s.AbrirCertificado();
        EXPECT_EQ(servidor.acessos, c.baixa ? 1 : 0);
        if (c.baixa) {
            // The download replaced the file and is what is loaded.
            EXPECT_EQ(LerArquivo(arquivo), LerArquivo(Pki("ecnpj.pfx")));
            EXPECT_EQ(s.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
        } else {
            EXPECT_EQ(LerArquivo(arquivo), LerArquivo(origem));
        }
    }
}

TEST_F(CertificadoURL, VencidoAntigoEhSubstituido) {
    std::string arquivo = pasta + "/cert.pfx";
    fs::copy_file(Pki("vencido.pfx"), arquivo);
    Envelhecer(arquivo, 2);
    ssl.SetArquivoPFX(arquivo);
    ssl.SetURLPFX(servidor.Url("/ecnpj.pfx"));
    EXPECT_EQ(ssl.Serie(), SerieOpenSSL(Pki("ecnpj.pem")));
    EXPECT_EQ(LerArquivo(arquivo), LerArquivo(Pki("ecnpj.pfx")));
    EXPECT_FALSE(fs::exists(arquivo + ".tmp"));
}

TEST_F(CertificadoURL, OutroCNPJRecusadoEArquivoIntacto) {
    std::string arquivo = pasta + "/cert.pfx";
    fs::copy_file(Pki("vencido.pfx"), arquivo);
    Envelhecer(arquivo, 2);
    ssl.SetArquivoPFX(arquivo);
    ssl.SetURLPFX(servidor.Url("/outro-cnpj.pfx"));
    EXPECT_EQ(MensagemDe([&] { ssl.AbrirCertificado(); }), "CNPJ do Certificado obtido de " +
                                                               servidor.Url("/outro-cnpj.pfx") +
                                                               " é diferente do CNPJ atual");
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_EQ(LerArquivo(arquivo), LerArquivo(Pki("vencido.pfx")));
}

TEST_F(CertificadoURL, ArquivoIlegivelEhSubstituido) {
    std::string arquivo = pasta + "/cert.pfx";
    fs::copy_file(Pki("truncado.pfx"), arquivo);
    ssl.SetArquivoPFX(arquivo);
    ssl.SetURLPFX(servidor.Url("/ecnpj.pfx"));
    EXPECT_EQ(ssl.DocumentoTitular(), CNPJDaPKI());
    EXPECT_EQ(LerArquivo(arquivo), LerArquivo(Pki("ecnpj.pfx")));
}

TEST_F(CertificadoURL, SemServidorEEnderecoComCredenciais) {
    // Nothing listens on the port any more; user and password of the address stay out of
    // the message.
    int porta = PortaLivre();
    std::string url = "http://fulano:segredo123@127.0.0.1:" + std::to_string(porta) + "/a.pfx";
    ssl.SetURLPFX(url);
    std::string msg = MensagemDe([&] { ssl.AbrirCertificado(); });
    EXPECT_EQ(msg.rfind("Erro ao baixar Certificado de http://127.0.0.1:" + std::to_string(porta) +
                            "/a.pfx",
                        0),
              0u)
        << msg;
    EXPECT_EQ(msg.find("segredo123"), std::string::npos);

    ssl.SetURLPFX("http://fulano:segredo123@127.0.0.1:" + std::to_string(servidor.porta) +
                  "/nao-existe");
    msg = MensagemDe([&] { ssl.AbrirCertificado(); });
    EXPECT_EQ(msg, "Http erro 404, baixando Certificado de " + servidor.Url("/nao-existe"));
}
