#pragma once
// R-5011: the contributor's consolidated totals (evtTotalContrib of the 1.x layouts), the
// answer to a lot-protocol consultation; also the bare Reinf answer of a receipt query.
// The reading of evtTotalContrib is shared with R-9011 (RetConsulta_R9011.h), whose
// records differ in a few fields.
#include <string>

#include "transmission/RetEventos.h"
#include "transmission/RetornoComum.h"
#include "xml/Leitor.h"

namespace nv {

namespace r5011 {

struct TRTomCollectionItem {
    std::string cnpjPrestador;
    std::string cno;
    double vlrTotalBaseRet = 0;
    double vlrTotalRetPrinc = 0;
    double vlrTotalRetAdic = 0;
    double vlrTotalNRetPrinc = 0;
    double vlrTotalNRetAdic = 0;
    TinfoCRTomCollection infoCRTom;
};
class TRTomCollection : public TColecaoRetorno<TRTomCollectionItem> {};

struct TRPrestCollectionItem {
    TTipoInscricao tpInscTomador{};
    std::string nrInscTomador;
    double vlrTotalBaseRet = 0;
    double vlrTotalRetPrinc = 0;
    double vlrTotalRetAdic = 0;
    double vlrTotalNRetPrinc = 0;
    double vlrTotalNRetAdic = 0;
};
class TRPrestCollection : public TColecaoRetorno<TRPrestCollectionItem> {};

struct TInfoTotalContrib {
    std::string nrRecArqBase;
    TIndicadorExistenciaInfo indExistInfo{};
    TRTomCollection RTom;
    TRPrestCollection RPrest;
    TRRecRepADCollection RRecRepAD;
    TRComlCollection RComl;
    TRAquisCollection RAquis;
    TRCPRBCollection RCPRB;
};

// One event receipt of a receipt-query answer.
struct TRetornoEventosCollectionItem {
    std::string Id;
    std::string nrRecibo;
    std::string dtHoraRecebimento;
    std::string situacaoEvento;
    std::string aplicacaoRecepcao;
    std::string iniValid;
    std::string fimValid;
    std::string nrProtocolo;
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

}  // namespace r5011

// Input: put the text in Leitor.Arquivo, then call LerR5011.
class TRetConsulta_R5011 {
  public:
    TLeitor Leitor;
    r5011::TEvtTotalContrib evtTotalContrib;
    std::string XML;  // copy of the text read

    // True unless reading raised (a malformed date); what was read up to there stays.
    // Lists are appended to. Never throws.
    bool LerR5011();
};

namespace retorno {

// evtTotalContrib, just extracted at level 1, into an R-5011 or R-9011 record. The fields
// that only one of them has (cno, identEscritDCTF) are read when the record has them.
template <class Evt>
void LerEvtTotalContrib(TLeitor& l, Evt& evt) {
    LerCabecalhoConsolidado(l, evt.Id, evt.ideEvento, evt.ideContri, evt.ideStatus);

    if (!l.ExtrairGrupo(2, "infoRecEv").empty()) {
        TInfoRecEv& r = evt.infoRecEv;
        r.nrRecArqBase = Texto(l, "nrRecArqBase");
        r.nrProtEntr = Texto(l, "nrProtEntr");
        r.dhProcess = DataHora(l, "dhProcess");
        r.dhRecepcao = DataHora(l, "dhRecepcao");
        r.tpEv = Texto(l, "tpEv");
        r.idEv = Texto(l, "idEv");
        r.hash = Texto(l, "hash");
    }

    if (l.ExtrairGrupo(2, "infoTotalContrib").empty()) return;
    auto& t = evt.infoTotalContrib;
    t.nrRecArqBase = Texto(l, "nrRecArqBase");
    t.indExistInfo = Codigo<TIndicadorExistenciaInfo>(l, "indExistInfo");
    if constexpr (requires { t.identEscritDCTF; }) t.identEscritDCTF = Texto(l, "identEscritDCTF");

    LerRepetidos(l, 3, "RTom", t.RTom, [&](auto& i) {
        i.cnpjPrestador = Texto(l, "cnpjPrestador");
        if constexpr (requires { i.cno; }) i.cno = Texto(l, "cno");
        i.vlrTotalBaseRet = Valor(l, "vlrTotalBaseRet");
        i.vlrTotalRetPrinc = Valor(l, "vlrTotalRetPrinc");
        i.vlrTotalRetAdic = Valor(l, "vlrTotalRetAdic");
        i.vlrTotalNRetPrinc = Valor(l, "vlrTotalNRetPrinc");
        i.vlrTotalNRetAdic = Valor(l, "vlrTotalNRetAdic");
        LerInfoCRTom(l, 4, i.infoCRTom);
    });
    LerRepetidos(l, 3, "RPrest", t.RPrest, [&](auto& i) {
        i.tpInscTomador = Codigo<TTipoInscricao>(l, "tpInscTomador");
        i.nrInscTomador = Texto(l, "nrInscTomador");
        i.vlrTotalBaseRet = Valor(l, "vlrTotalBaseRet");
        i.vlrTotalRetPrinc = Valor(l, "vlrTotalRetPrinc");
        i.vlrTotalRetAdic = Valor(l, "vlrTotalRetAdic");
        i.vlrTotalNRetPrinc = Valor(l, "vlrTotalNRetPrinc");
        i.vlrTotalNRetAdic = Valor(l, "vlrTotalNRetAdic");
    });
    LerRRecRepAD(l, 3, t.RRecRepAD);
    LerRComl(l, 3, t.RComl);
    LerRAquis(l, 3, t.RAquis);
    LerRCPRB(l, 3, t.RCPRB);
}

}  // namespace retorno

}  // namespace nv
