#pragma once
// A local stand-in for the tax authority's EFD-Reinf web services, on 127.0.0.1 only,
// over HTTPS with a client certificate:
//   2.x  POST /recepcao/lotes, GET /consulta/lotes/{protocolo}
//   1.x  SOAP 1.1 at /WsREINF/RecepcaoLoteReinf.svc (and /RecepcaoLoteReinf.svc) and at
//        /WsREINFConsultas/ConsultasReinf.svc (and /WsREINF/ConsultasReinf.svc,
//        /ConsultasReinf.svc).
// Lots and events are checked against the official XSDs of the schema folder, event
// signatures with libxmlsec1; the answers are the documents the real services return.
//
// The client must present a certificate issued by one of the --ca files (give the root
// and the intermediates, or let the client send its chain). The TLS handshake accepts
// any certificate; each request is then answered 496 (no certificate) or 495 (not
// trusted, expired...) with a plain-text body, before anything is read or recorded.
//
// Protocols: "2.AAAAMM.NNNNNNNNNNNNNNNNNNN" (19-digit lot number of the database, at most
// the 28 characters of protocoloEnvio). Receipts: "NNNNNN-CCCC-AAMM-DD" (event number,
// event code, period, check). 1.x delivery protocols (nrProtEntr): "2.AAAAMM." and a
// 40-digit event number (49 characters).
//
// Occurrence codes: MS0020 lot with DOCTYPE, MS0021 lot outside its XSD, MS0022 more
// than 50 events, MS0023 malformed protocol, MS0024 unknown protocol, MS0025 SOAP body
// without the lot, MS0030 namespace without a published XSD, MS0031 event outside its
// XSD, MS0040 signature missing, not referencing the event or not matching, MS0041
// signer certificate missing or not trusted, MS0050 contributor other than the lot's,
// MS0060 event Id already accepted, MS0070 unknown event kind.
#include <memory>
#include <string>
#include <vector>

namespace nv::sandbox {

enum class TFalha {
    Nenhuma,
    Erro500,   // HTTP 500, cdResposta 99 (2.x) or a SOAP fault (1.x)
    Lento,     // the normal answer, only after Lentidao seconds
    Truncado,  // Content-Length of the whole answer, half of it sent, connection closed
    Recusa495  // HTTP 495 as for a refused client certificate
};

struct TConfiguracao {
    int Porta = 0;                 // 0: any free port
    std::string Certificado;       // server certificate (PEM; may carry its chain)
    std::string Chave;             // its private key (PEM, unencrypted)
    std::vector<std::string> CAs;  // trusted CAs for client and signer certificates (PEM)
    std::string Schemas;           // folder with the official XSD files
    int Atraso = 0;                // seconds a 2.x lot stays "in processing"
    TFalha Falha = TFalha::Nenhuma;
    int Lentidao = 30;  // seconds of the slow mode
    std::string Dados;  // SQLite file; empty: the default in the temp folder
};

class TServidorSandbox {
  public:
    explicit TServidorSandbox(TConfiguracao config);
    ~TServidorSandbox();
    TServidorSandbox(const TServidorSandbox&) = delete;
    TServidorSandbox& operator=(const TServidorSandbox&) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own; returns the port. Throws
    // std::runtime_error (unreadable certificate, key, CA, schema folder or database,
    // port taken).
    int Iniciar();
    // Stops serving (also wakes answers held by the slow mode); idempotent.
    void Parar();
    int Porta() const;
    const TConfiguracao& Configuracao() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Default SQLite file when --dados is not given.
std::string ArquivoDadosPadrao();
std::string TextoUso();
// Parses the arguments of `reinf sandbox` (with or without the leading "sandbox").
// False with the reason in erro on bad arguments.
bool InterpretarArgumentos(const std::vector<std::string>& args, TConfiguracao& config,
                           std::string& erro);
// `reinf sandbox ...`: prints "Sandbox EFD-Reinf ouvindo em https://127.0.0.1:N" when
// ready and serves until SIGINT or SIGTERM. 0 on a clean stop, 2 on bad arguments
// (usage on stderr), 1 when the server cannot start.
int ExecutarComando(const std::vector<std::string>& args);

}  // namespace nv::sandbox
