#pragma once
// Reader of the tax authority's answer to a lot: the synchronous answer of the 1.x
// layouts (retornoLoteEventos), the asynchronous answers of the 2.x layouts
// (retornoLoteEventosAssincrono, or a bare Reinf with ideStatus, as the receipt queries
// answer), and the answer of a 2.x lot-protocol consultation. Each event of the answer
// becomes one item with its own return record (evtTotal or evtRet).
#include <string>

#include "transmission/RetEventos.h"
#include "transmission/RetornoComum.h"
#include "xml/Leitor.h"

namespace nv {

struct TdadosRecepcaoLote {
    TDataHora dhRecepcao;
    std::string versaoAplicativoRecepcao;
    std::string protocoloEnvio;
};

struct TdadosProcessamentoLote {
    std::string versaoAplicativoProcessamentoLote;
};

// One event of the answer. Only the record that matches the event's content is filled.
struct TeventoCollectionItem {
    std::string Id;   // id attribute of the evento element
    std::string XML;  // inner content of the evento element
    TEvtTotal evtTotal;
    TevtRet evtRet;
};
class TeventoCollection : public TColecaoRetorno<TeventoCollectionItem> {};

class TRetEnvioLote {
  public:
    // Input: put the answer text in Leitor.Arquivo, then call LerRetorno.
    TLeitor Leitor;

    std::string Id;                  // 1.x only
    TIdeTransmissor IdeTransmissor;  // 1.x only
    TStatus Status;
    TeventoCollection eventos;
    TideContrib IdeContribuinte;                     // 2.x only
    TdadosRecepcaoLote dadosRecepcaoLote;            // 2.x only
    TdadosProcessamentoLote dadosProcessamentoLote;  // 2.x only

    // Reads the input into the fields, appending to the lists (a fresh object per answer).
    // True unless reading raised (a status code that is not a number, a malformed date);
    // what was read up to there stays. Never throws.
    bool LerRetorno();

  private:
    bool LerRetornoSincrono();
    bool LerRetornoAssincrono();
    // retornoEventos at `nivel`, its evento groups one level below.
    void LerEventos(int nivel);
};

}  // namespace nv
