#pragma once
// The tax authority's return for one event of a lot: evtTotal (R-5001 in the 1.x layouts,
// R-9001 in the 2.x layouts) with the status, the receipt and the contribution totals,
// and evtRet (R-9005) with the status, the receipt and the withholding totals per
// collection code and period of apportionment.
#include <cstdint>
#include <string>

#include "transmission/RetornoComum.h"
#include "xml/Leitor.h"

namespace nv {

// ---------------------------------------------------------------------------------
// Contribution totals (R-5001/R-9001; the list items serve R-5011/R-9011 as well).

struct TinfoCRTomCollectionItem {
    std::string CRTom;
    double VlrCRTom = 0;
    double VlrCRTomSusp = 0;
};
class TinfoCRTomCollection : public TColecaoRetorno<TinfoCRTomCollectionItem> {};

struct TRTom {
    std::string cnpjPrestador;
    double vlrTotalBaseRet = 0;
    double vlrTotalRetPrinc = 0;
    double vlrTotalRetAdic = 0;
    double vlrTotalNRetPrinc = 0;
    double vlrTotalNRetAdic = 0;
    TinfoCRTomCollection infoCRTom;
};

struct TRPrest {
    TTipoInscricao tpInscTomador{};
    std::string nrInscTomador;
    double vlrTotalBaseRet = 0;
    double vlrTotalRetPrinc = 0;
    double vlrTotalRetAdic = 0;
    double vlrTotalNRetPrinc = 0;
    double vlrTotalNRetAdic = 0;
};

struct TRRecRepADCollectionItem {
    std::string cnpjAssocDesp;
    double vlrTotalRep = 0;
    double vlrTotalRet = 0;
    double vlrTotalNRet = 0;
    std::string CRRecRepAD;
    double vlrCRRecRepAD = 0;
    double vlrCRRecRepADSusp = 0;
};
class TRRecRepADCollection : public TColecaoRetorno<TRRecRepADCollectionItem> {};

struct TRComlCollectionItem {
    double vlrCPApur = 0;
    double vlrRatApur = 0;
    double vlrSenarApur = 0;
    double vlrCPSusp = 0;
    double vlrRatSusp = 0;
    double vlrSenarSusp = 0;
    std::string CRComl;
    double vlrCRComl = 0;
    double vlrCRComlSusp = 0;
};
class TRComlCollection : public TColecaoRetorno<TRComlCollectionItem> {};

struct TRAquisCollectionItem {
    std::string CRAquis;
    double vlrCRAquis = 0;
    double vlrCRAquisSusp = 0;
};
class TRAquisCollection : public TColecaoRetorno<TRAquisCollectionItem> {};

struct TRCPRBCollectionItem {
    std::int32_t codRec = 0;
    double vlrCPApurTotal = 0;
    double vlrCPRBSusp = 0;
    std::string CRCPRB;
    double vlrCRCPRB = 0;
    double vlrCRCPRBSusp = 0;
};
class TRCPRBCollection : public TColecaoRetorno<TRCPRBCollectionItem> {};

struct TRRecEspetDesp {
    double vlrReceitaTotal = 0;
    double vlrCPApurTotal = 0;
    double vlrCPSuspTotal = 0;
    std::string CRRecEspetDesp;
    double vlrCRRecEspetDesp = 0;
    double vlrCRRecEspetDespSusp = 0;
};

struct TinfoTotal {
    std::string nrRecArqBase;
    TRTom RTom;
    TRPrest RPrest;
    TRRecRepADCollection RRecRepAD;
    TRComlCollection RComl;
    TRAquisCollection RAquis;
    TRCPRBCollection RCPRB;
    TRRecEspetDesp RRecEspetDesp;
};

// R-5001/R-9001. Filled by the lot return reader (LerEvtTotal below).
struct TEvtTotal {
    std::string Id;
    TIdeEvento1 ideEvento;
    TideContrib ideContri;
    TideStatus ideStatus;
    TInfoRecEv infoRecEv;  // nrProtEntr
    TinfoTotal infoTotal;
};

// Reads the evtTotal group that `leitor` has just extracted at level `nivel` (its
// sub-groups go to the levels below it, down to nivel + 3). Throws what the reader
// throws (a malformed date): the lot reader ends its read on that.
void LerEvtTotal(TLeitor& leitor, int nivel, TEvtTotal& evt);

// List readers of the contribution totals, shared with the consultation returns: each
// reads the repeated group at `nivel` inside the group last extracted at nivel - 1,
// from the first until the first one missing, appending one item per group.
void LerRRecRepAD(TLeitor& leitor, int nivel, TRRecRepADCollection& lista);
void LerRComl(TLeitor& leitor, int nivel, TRComlCollection& lista);
void LerRAquis(TLeitor& leitor, int nivel, TRAquisCollection& lista);
void LerRCPRB(TLeitor& leitor, int nivel, TRCPRBCollection& lista);
void LerInfoCRTom(TLeitor& leitor, int nivel, TinfoCRTomCollection& lista);

// ---------------------------------------------------------------------------------
// Withholding totals (R-9005), per period of apportionment.

namespace r9005 {

struct TtotApurTribMen {
    double vlrCRMenInf = 0, vlrCRMenCalc = 0, vlrCRMenSuspInf = 0, vlrCRMenSuspCalc = 0;
};
struct TtotApurTribQui {
    double vlrCRQuiInf = 0, vlrCRQuiCalc = 0, vlrCRQuiSuspInf = 0, vlrCRQuiSuspCalc = 0;
};
struct TtotApurTribDec {
    double vlrCRDecInf = 0, vlrCRDecCalc = 0, vlrCRDecSuspInf = 0, vlrCRDecSuspCalc = 0;
};
struct TtotApurTribSem {
    double vlrCRSemInf = 0, vlrCRSemCalc = 0, vlrCRSemSuspInf = 0, vlrCRSemSuspCalc = 0;
};
struct TtotApurTribDia {
    double vlrCRDiaInf = 0, vlrCRDiaCalc = 0, vlrCRDiaSuspInf = 0, vlrCRDiaSuspCalc = 0;
};

struct TtotApurMenCollectionItem {
    std::string CRMen;
    double vlrBaseCRMen = 0;
    double vlrBaseCRMenSusp = 0;
    std::string natRend;
    TtotApurTribMen totApurTribMen;
};
class TtotApurMenCollection : public TColecaoRetorno<TtotApurMenCollectionItem> {};

struct TtotApurQuiCollectionItem {
    TPeriodoQuinzenal perApurQui{};
    std::string CRQui;
    double vlrBaseCRQui = 0;
    double vlrBaseCRQuiSusp = 0;
    std::string natRend;
    TtotApurTribQui totApurTribQui;
};
class TtotApurQuiCollection : public TColecaoRetorno<TtotApurQuiCollectionItem> {};

struct TtotApurDecCollectionItem {
    TPeriodoDecendial perApurDec{};
    std::string CRDec;
    double vlrBaseCRDec = 0;
    double vlrBaseCRDecSusp = 0;
    std::string natRend;
    TtotApurTribDec totApurTribDec;
};
class TtotApurDecCollection : public TColecaoRetorno<TtotApurDecCollectionItem> {};

struct TtotApurSemCollectionItem {
    TPeriodoSemanal perApurSem{};
    std::string CRSem;
    double vlrBaseCRSem = 0;
    double vlrBaseCRSemSusp = 0;
    std::string natRend;
    TtotApurTribSem totApurTribSem;
};
class TtotApurSemCollection : public TColecaoRetorno<TtotApurSemCollectionItem> {};

struct TtotApurDiaCollectionItem {
    std::string perApurDia;
    std::string CRDia;
    double vlrBaseCRDia = 0;
    double vlrBaseCRDiaSusp = 0;
    std::string natRend;
    TtotApurTribDia totApurTribDia;
};
class TtotApurDiaCollection : public TColecaoRetorno<TtotApurDiaCollectionItem> {};

struct TideEstab {
    TTipoInscricao tpInsc{};
    std::string nrInsc;
    std::string nrInscBenef;
    std::string nmBenef;
    std::string ideEvtAdic;
    TtotApurMenCollection totApurMen;
    TtotApurQuiCollection totApurQui;
    TtotApurDecCollection totApurDec;
    TtotApurSemCollection totApurSem;
    TtotApurDiaCollection totApurDia;
};

struct TinfoTotal {
    std::string nrRecArqBase;
    TideEstab ideEstab;  // only the first ideEstab of the return is read
};

}  // namespace r9005

// R-9005. Reads itself from the event's XML: put the text in Leitor.Arquivo and call
// LerEvtRet.
class TevtRet {
  public:
    TLeitor Leitor;
    std::string Id;
    std::string XML;  // copy of the text read
    TIdeEvento1 ideEvento;
    TideContrib ideContri;
    TideStatus ideStatus;
    TInfoRecEv infoRecEv;  // nrProtLote
    r9005::TinfoTotal infoTotal;

    // True unless reading raised (a malformed date); what was read up to there stays.
    // Never throws.
    bool LerEvtRet();
};

}  // namespace nv
