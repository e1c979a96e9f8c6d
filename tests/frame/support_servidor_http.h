#pragma once
// Local HTTP(S) servers for the transport tests, on 127.0.0.1 only: a server that
// records every request as it came on the wire (header order included), checks the
// client certificate against the test PKI and answers through a handler, and a small
// forward proxy (CONNECT tunnels to loopback, plain requests answered by itself).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nv::teste_http {

using TCabecalhos = std::vector<std::pair<std::string, std::string>>;

struct TRequisicao {
    std::string Metodo, Alvo, Versao;
    TCabecalhos Cabecalhos;  // in the order received
    std::string Corpo;
    std::string TitularCliente;  // CN of the client certificate; "" when none
    std::string SerieCliente;    // its serial, upper-case hex
    std::string VersaoTLS;       // "TLSv1.2"...; "" on plain HTTP

    // Value of the first header of that name (case-insensitive); "" when absent.
    std::string Cabecalho(const std::string& nome) const;
    bool Tem(const std::string& nome) const;
    std::vector<std::string> Nomes() const;
};

struct TResposta {
    int Status = 200;
    TCabecalhos Cabecalhos;
    std::string Corpo;
    bool NuncaResponder = false;  // holds the connection open, silent
    int AtrasoMs = 0;
    int GotejarMs = 0;  // sends the body one byte at a time, this far apart
};

using TManipulador = std::function<TResposta(const TRequisicao&)>;

struct TOpcoesServidor {
    bool Tls = true;
    bool ExigirCertificadoCliente = true;
    std::string Certificado;  // PEM with chain; default: servidor.pem of the test PKI
    std::string Chave;        // default: servidor-chave.pem
    std::string CAsClientes;  // default: cadeia-ca.pem
    int VersaoMinima = 0;     // TLS1_2_VERSION...; 0 for the library's
    int VersaoMaxima = 0;
    bool SemHandshake = false;  // accepts and never speaks
};

class TServidorHttp {
  public:
    explicit TServidorHttp(TManipulador manipulador, TOpcoesServidor opcoes = {});
    ~TServidorHttp();
    TServidorHttp(const TServidorHttp&) = delete;
    TServidorHttp& operator=(const TServidorHttp&) = delete;

    int Porta() const { return FPorta; }
    // "https://localhost:<port>" (or http) followed by `caminho`.
    std::string Url(const std::string& caminho = "/") const;
    int Conexoes() const { return FConexoes.load(); }
    // Most requests handled at the same time.
    int MaximoSimultaneo() const { return FMaximo.load(); }
    std::vector<TRequisicao> Requisicoes() const;
    std::vector<std::string> FalhasTls() const;
    void Parar();

  private:
    void Aceitar();
    void Atender(int fd);

    TManipulador FManipulador;
    TOpcoesServidor FOpcoes;
    void* FContexto = nullptr;  // SSL_CTX
    int FSocket = -1;
    int FPorta = 0;
    std::atomic<bool> FParar{false};
    std::atomic<int> FConexoes{0}, FAtivos{0}, FMaximo{0};
    mutable std::mutex FTrava;
    std::vector<TRequisicao> FRequisicoes;
    std::vector<std::string> FFalhasTls;
    std::vector<std::thread> FThreads;
    std::thread FAceitador;
};

// Forward proxy. With a user set, requests without the matching Basic credentials get
// 407.
class TProxyHttp {
  public:
    explicit TProxyHttp(std::string usuario = "", std::string senha = "");
    ~TProxyHttp();
    TProxyHttp(const TProxyHttp&) = delete;
    TProxyHttp& operator=(const TProxyHttp&) = delete;

    int Porta() const { return FPorta; }
    // First line of each request ("CONNECT localhost:443 HTTP/1.1", "POST http://...").
    std::vector<std::string> Linhas() const;
    // Proxy-Authorization values received, in order ("" for none).
    std::vector<std::string> Autorizacoes() const;
    // The requests as received (for a CONNECT, only the tunnel request).
    std::vector<TRequisicao> Requisicoes() const;
    void Parar();

  private:
    void Aceitar();
    void Atender(int fd);

    std::string FUsuario, FSenha;
    int FSocket = -1;
    int FPorta = 0;
    std::atomic<bool> FParar{false};
    mutable std::mutex FTrava;
    std::vector<std::string> FLinhas, FAutorizacoes;
    std::vector<TRequisicao> FRequisicoes;
    std::vector<std::thread> FThreads;
    std::thread FAceitador;
};

// Waits (up to `ms`) for `condicao` to hold.
bool EsperarAte(const std::function<bool()>& condicao, int ms = 3000);

// Removes the proxy variables from the environment, so that a proxy set for the
// machine does not take part in a test.
void LimparProxyAmbiente();

}  // namespace nv::teste_http
