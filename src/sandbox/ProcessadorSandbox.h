#pragma once
// What the sandbox does with each request, apart from HTTP and TLS: reception and
// consultation of both service families, with the state in the SQLite file.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "sandbox/AssinaturaSandbox.h"
#include "sandbox/BancoSandbox.h"
#include "sandbox/RegrasSandbox.h"
#include "sandbox/RetornosSandbox.h"
#include "sandbox/Sandbox.h"
#include "sandbox/SchemasSandbox.h"
#include "sandbox/XmlSandbox.h"

namespace nv::sandbox {

struct TResposta {
    int Status = 200;
    std::string TipoConteudo;
    std::string Corpo;
};

// Who is calling, from the client certificate: used where an answer must name a
// contributor and the request did not (a lot that could not be read).
struct TChamador {
    TContribuinte Contribuinte;  // empty when the certificate names none
    std::string Documento;       // CNPJ (14) or CPF (11) of the certificate
};

class TProcessador {
  public:
    explicit TProcessador(const TConfiguracao& config);

    TResposta ReceberLote2(const std::string& tipoConteudo, const std::string& corpo,
                           const TChamador& quem);
    TResposta ConsultarLote2(const std::string& protocolo, const TChamador& quem);
    // GET /consulta/reciboevento/{R2010...}/...: the receipts of one key of the caller's
    // events (the path's segments follow the kind: contributor, period, establishment and
    // the kind's party).
    TResposta ConsultarRecibos2(const std::string& caminho, const TChamador& quem);
    // 1.x: reception when recepcao, else the consultations.
    TResposta Soap(bool recepcao, const std::string& soapAction, const std::string& tipoConteudo,
                   const std::string& corpo, const TChamador& quem);
    TResposta ErroInterno2(const TChamador& quem);
    TResposta ErroInterno1();

    // Clock of the sandbox (Unix milliseconds); replaceable in tests.
    std::function<std::int64_t()> Agora;

  private:
    TContribuinte ContribuinteResposta(const TChamador& quem) const;
    void AnalisarEvento(xmlDoc* lote, xmlNode* evento, const TContribuinte* esperado,
                        TEventoAnalisado& e, TLeituraRegras& regras);
    // Judges the event by the service's rules, records it and its answer, and applies
    // what it changes when accepted.
    void Registrar(TEventoAnalisado& e, const TLeituraRegras& regras, std::int64_t lote,
                   bool familia2, const std::string& protocolo, std::int64_t recebidoMs,
                   const TContribuinte& doLote);
    // The answer of a 2.x event: R-9011 for R-2099, R-9015 for R-4099, R-9005 for the
    // other 4000-series events and R-9001 for the rest.
    std::string Retorno2(const TEventoAnalisado& e, const TLeituraRegras& regras,
                         const TDadosRetorno& d);
    TTotaisContrib TotaisSerie2000(const TContribuinte& raiz, const std::string& perApur);
    TResposta ReceberLote1(xmlDoc* doc, xmlNode* operacao, const TChamador& quem);
    TResposta ConsultarFechamento1(xmlNode* operacao, const std::string& nomeOperacao,
                                   const TChamador& quem);
    TResposta RespostaSoap(int status, const std::string& corpo) const;

    TConfiguracao FConfig;
    TSchemas FSchemas;
    TBancoSandbox FBanco;
    TRegras FRegras;
    TVerificadorAssinatura FVerificador;
    TAssinadorRetorno FAssinador;
    std::mutex FMutex;
};

}  // namespace nv::sandbox
