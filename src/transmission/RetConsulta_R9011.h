#pragma once
// R-9011: the contributor's consolidated totals of the 2.x layouts (evtTotalContrib), one
// event of a lot-protocol consultation; also the bare Reinf answer of a receipt query.
// Shaped like R-5011, with the DCTF identification and the linked-entity fields of the
// receipts, and without the building-site number of the services taken.
#include <string>

#include "transmission/RetConsulta.h"

namespace nv {

namespace r9011 {

struct TRTomCollectionItem {
    std::string cnpjPrestador;
    double vlrTotalBaseRet = 0;
    double vlrTotalRetPrinc = 0;
    double vlrTotalRetAdic = 0;
    double vlrTotalNRetPrinc = 0;
    double vlrTotalNRetAdic = 0;
    TinfoCRTomCollection infoCRTom;
};
class TRTomCollection : public TColecaoRetorno<TRTomCollectionItem> {};

using TRPrestCollectionItem = r5011::TRPrestCollectionItem;
using TRPrestCollection = r5011::TRPrestCollection;

struct TInfoTotalContrib {
    std::string nrRecArqBase;
    TIndicadorExistenciaInfo indExistInfo{};
    std::string identEscritDCTF;
    TRTomCollection RTom;
    TRPrestCollection RPrest;
    TRRecRepADCollection RRecRepAD;
    TRComlCollection RComl;
    TRAquisCollection RAquis;
    TRCPRBCollection RCPRB;
};

struct TRetornoEventosCollectionItem : r5011::TRetornoEventosCollectionItem {
    std::string tpEntLig;
    std::string cnpjLig;
    std::string tpProc;
    std::string nrProc;
};
class TRetornoEventosCollection : public TColecaoRetorno<TRetornoEventosCollectionItem> {};

struct TEvtTotalContrib {
    std::string Id;
    TIdeEvento1 ideEvento;
    TideContrib ideContri;
    TideStatus ideStatus;
    TInfoRecEv infoRecEv;  // nrProtEntr
    TInfoTotalContrib infoTotalContrib;
    TRetornoEventosCollection retornoEventos;
};

}  // namespace r9011

// Input: put the text in Leitor.Arquivo, then call LerR9011.
class TRetConsulta_R9011 {
  public:
    TLeitor Leitor;
    r9011::TEvtTotalContrib evtTotalContrib;
    std::string XML;  // copy of the text read

    // True unless reading raised (a malformed date); what was read up to there stays.
    // Lists are appended to. Never throws.
    bool LerR9011();
};

}  // namespace nv
