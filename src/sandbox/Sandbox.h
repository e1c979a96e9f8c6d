#pragma once
// A local stand-in for the tax authority's EFD-Reinf web services, on 127.0.0.1 only,
// over HTTPS with a client certificate:
//   2.x  POST /recepcao/lotes, GET /consulta/lotes/{protocolo},
//        GET /consulta/reciboevento/{R2010...}/{tpInsc}/{nrInsc}/... (the receipts of a
//        key: situacaoEvento 1 in force, 2 replaced by a rectification, 3 excluded)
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
// the 28 characters of protocoloEnvio). Receipts, in the pattern of nrRecibo/nrRecEvt of
// the 2.1 layouts: "E-DD-CCCC-AAMM-L" (event number, two check digits of ISO 7064 mod
// 97-10 over the other digits, event code, period, lot number); the period is AAMMDD for
// a daily period (R-3010, whose 2.1.2 nrRecibo asks for six digits there) and the month
// of the validity or of reception for the table events. Event and lot numbers are never
// reused, so receipts stay unique across restarts on the same data file. 1.x delivery
// protocols (nrProtEntr): "2.AAAAMM." and a 40-digit event number (49 characters).
//
// Events are judged in document order, each on the state left by the ones before (in
// the same lot too), by the service's rules (RegrasSandbox.h). 2.x answers: R-9011 for
// R-2099 (totals of the period's current 2000-series events), R-9015 for R-4099, R-9005
// for the other 4000-series events, R-9001 for the rest. An R-1000 with tpAmb 2, verProc
// "RemoverContribuinte" and classTrib "00" removes the contributor's keys, closings and
// validities, as the pre-production environment does.
//
// Occurrence codes: MS0020 lot with DOCTYPE, MS0021 lot outside its XSD, MS0022 more
// than 50 events, MS0023 malformed protocol, MS0024 unknown protocol, MS0025 SOAP body
// without the lot, MS0030 namespace without a published XSD, MS0031 event outside its
// XSD, MS0040 signature missing, not referencing the event or not matching, MS0041
// signer certificate missing or not trusted, MS0050 contributor other than the lot's,
// MS0060 event Id already accepted, MS0061 original event (indRetif 1) for a key that
// already has an event in force, MS0062 nrRecibo missing in a rectification or given in
// an original, MS0063 rectification naming a receipt that is not of an event of its kind
// and key, MS0064 rectification naming a receipt that is no longer the current version
// of its key (rectified since, or excluded), MS0065 R-9000 naming a receipt unknown to
// the contributor or of another kind (tpEvento) or period (perApur), MS0066 R-9000 naming
// a receipt that is no longer the current version, MS0067 R-9000 of a kind it cannot
// exclude (table events, closings, R-9000), MS0070 unknown event kind, MS0080 no R-1000
// in force for the event's period, MS0081 validity of a table event overlapping another
// or ending before it begins, MS0082 change or exclusion of a validity never informed,
// MS0083 event of a series (2000 or 4000) whose period is closed, MS0084 closing of a
// period already closed, MS0085 reopening of a period that is not closed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "manual/PaginaManual.h"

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

// What a server has done so far, for measuring it; nothing here reaches its answers.
struct TContadoresSandbox {
    std::uint64_t Requisicoes = 0;
    std::uint64_t Handshakes = 0;   // TLS handshakes completed (new connections)
    double SegundosAtendendo = 0;   // answering requests, once read, all threads together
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
    TContadoresSandbox Contadores() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Default SQLite file when --dados is not given.
std::string ArquivoDadosPadrao();
// The manual page of `reinf sandbox`; TextoUso is what bad usage prints.
TPaginaManual ManualSandbox();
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
