#pragma once
// R-9015: the consolidated withholdings of the 2.x layouts (evtRetCons), one event of a
// lot-protocol consultation, per collection code and period of apportionment; also the
// bare Reinf answer of a receipt query. Unlike R-9005, the period fields are plain text.
#include <string>

#include "transmission/RetConsulta.h"

namespace nv {

namespace r9015 {

struct TtotApurMenCollectionItem {
    std::string CRMen;
    double vlrCRMenInf = 0, vlrCRMenCalc = 0, vlrCRMenDCTF = 0;
    double vlrCRMenSuspInf = 0, vlrCRMenSuspCalc = 0, vlrCRMenSuspDCTF = 0;
    std::string natRend;
};
class TtotApurMenCollection : public TColecaoRetorno<TtotApurMenCollectionItem> {};

struct TtotApurQuiCollectionItem {
    std::string perApurQui;
    std::string CRQui;
    double vlrCRQuiInf = 0, vlrCRQuiCalc = 0, vlrCRQuiDCTF = 0;
    double vlrCRQuiSuspInf = 0, vlrCRQuiSuspCalc = 0, vlrCRQuiSuspDCTF = 0;
    std::string natRend;
};
class TtotApurQuiCollection : public TColecaoRetorno<TtotApurQuiCollectionItem> {};

struct TtotApurDecCollectionItem {
    std::string perApurDec;
    std::string CRDec;
    double vlrCRDecInf = 0, vlrCRDecCalc = 0, vlrCRDecDCTF = 0;
    double vlrCRDecSuspInf = 0, vlrCRDecSuspCalc = 0, vlrCRDecSuspDCTF = 0;
    std::string natRend;
};
class TtotApurDecCollection : public TColecaoRetorno<TtotApurDecCollectionItem> {};

struct TtotApurSemCollectionItem {
    std::string perApurSem;
    std::string CRSem;
    double vlrCRSemInf = 0, vlrCRSemCalc = 0, vlrCRSemDCTF = 0;
    double vlrCRSemSuspInf = 0, vlrCRSemSuspCalc = 0, vlrCRSemSuspDCTF = 0;
    std::string natRend;
};
class TtotApurSemCollection : public TColecaoRetorno<TtotApurSemCollectionItem> {};

struct TtotApurDiaCollectionItem {
    std::string perApurDia;
    std::string CRDia;
    double vlrCRDiaInf = 0, vlrCRDiaCalc = 0, vlrCRDiaDCTF = 0;
    double vlrCRDiaSuspInf = 0, vlrCRDiaSuspCalc = 0, vlrCRDiaSuspDCTF = 0;
    std::string natRend;
};
class TtotApurDiaCollection : public TColecaoRetorno<TtotApurDiaCollectionItem> {};

// Totals per collection code: informed, calculated and declared in the DCTF.
struct TinfoCR_CNR {
    std::string nrRecArqBase;
    TIndicadorExistenciaInfo indExistInfo{};
    std::string identEscritDCTF;
    TtotApurMenCollection totApurMen;
    TtotApurQuiCollection totApurQui;
    TtotApurDecCollection totApurDec;
    TtotApurSemCollection totApurSem;
    TtotApurDiaCollection totApurDia;
};

// Totals declared in the DCTF: only the period, the collection code and the two DCTF
// amounts of each item are read.
struct TinfoTotalCR {
    TtotApurMenCollection totApurMen;
    TtotApurQuiCollection totApurQui;
    TtotApurDecCollection totApurDec;
    TtotApurSemCollection totApurSem;
    TtotApurDiaCollection totApurDia;
};

// Receipt data with nrProtLote and the closing indicator of the 4000 series.
struct TInfoRecEv : nv::TInfoRecEv {
    TFechamentoRetencao fechRet{};
};

using TRetornoEventosCollectionItem = r5011::TRetornoEventosCollectionItem;
using TRetornoEventosCollection = r5011::TRetornoEventosCollection;

struct TevtRetCons {
    std::string Id;
    TIdeEvento1 ideEvento;
    TideContrib ideContri;
    TideStatus ideStatus;
    TInfoRecEv infoRecEv;
    TinfoCR_CNR infoCR_CNR;
    TinfoTotalCR infoTotalCR;
    TRetornoEventosCollection retornoEventos;
};

}  // namespace r9015

// Input: put the text in Leitor.Arquivo, then call LerR9015.
class TRetConsulta_R9015 {
  public:
    TLeitor Leitor;
    r9015::TevtRetCons evtRetCons;
    std::string XML;  // copy of the text read

    // True unless reading raised (a malformed date); what was read up to there stays.
    // Lists are appended to. Never throws.
    bool LerR9015();
};

}  // namespace nv
