#pragma once
// R-4020: payments and credits to a legal-entity beneficiary in one period, grouped by
// nature of income, with the withholdings of IR, CSLL, Cofins and PIS/Pasep.
// R-4010 has classes of the same names with other contents, hence the namespace.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv::r4020 {

struct TendExt {
    std::string dscLograd, nrLograd, complem, bairro, cidade, estado, codPostal, telef;
};

struct TinfoPgtoExt {
    TIndicadorNIF indNIF{};
    std::string nifBenef;
    std::string relFontPg;  // relation between payer and beneficiary
    std::string frmTribut;  // form of taxation; empty leaves the whole group out
    TendExt endExt;
};

struct TideAdvCollectionItem {
    TTipoInscricao tpInscAdv{};
    std::string nrInscAdv;
    double vlrAdv = 0;
};
class TideAdvCollection : public TColecao<TideAdvCollectionItem> {};

struct TdespProcJud {
    double vlrDespCustas = 0;
    double vlrDespAdvogados = 0;
    TideAdvCollection ideAdv;
};

struct TinfoProcJud {
    std::string nrProc;  // empty leaves the whole group out
    TOrigemRecurso indOrigRec{};
    std::string cnpjOrigRecurso;
    std::string desc;
    TdespProcJud despProcJud;
};

struct TinfoProcRetCollectionItem {
    TTipoProcesso tpProcRet{};
    std::string nrProcRet, codSusp;
    double vlrBaseSuspIR = 0, vlrNIR = 0, vlrDepIR = 0;
    double vlrBaseSuspCSLL = 0, vlrNCSLL = 0, vlrDepCSLL = 0;
    double vlrBaseSuspCofins = 0, vlrNCofins = 0, vlrDepCofins = 0;
    double vlrBaseSuspPP = 0, vlrNPP = 0, vlrDepPP = 0;
};
class TinfoProcRetCollection : public TColecao<TinfoProcRetCollectionItem> {};

struct Tretencoes {
    double vlrBaseIR = 0, vlrIR = 0;
    double vlrBaseAgreg = 0, vlrAgreg = 0;
    double vlrBaseCSLL = 0, vlrCSLL = 0;
    double vlrBaseCofins = 0, vlrCofins = 0;
    double vlrBasePP = 0, vlrPP = 0;
};

struct TinfoPgtoCollectionItem {
    TDataHora dtFG;
    double vlrBruto = 0;
    std::string indFciScp, nrInscFciScp;
    double percSCP = 0;
    std::string indJud, paisResidExt;
    TDataHora dtEscrCont;
    std::string observ;
    Tretencoes retencoes;
    TinfoProcRetCollection infoProcRet;
    TinfoProcJud infoProcJud;
    TinfoPgtoExt infoPgtoExt;
};
class TinfoPgtoCollection : public TColecao<TinfoPgtoCollectionItem> {};

struct TidePgtoCollectionItem {
    std::string natRend;  // nature-of-income code
    std::string observ;
    TinfoPgtoCollection infoPgto;
};
class TidePgtoCollection : public TColecao<TidePgtoCollectionItem> {};

struct TideBenef {
    std::string cnpjBenef, nmBenef;
    TIsencaoImunidade isenImun{};  // first member: not written
    std::string ideEvtAdic;
    TidePgtoCollection idePgto;
};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    TideBenef ideBenef;
};

class TevtRetPJ : public TReinfEvento {
  public:
    explicit TevtRetPJ(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR4020; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TideEstab ideEstab;

  private:
    void EscreverIdeEstab();
    void EscreverIdePgto(const TidePgtoCollectionItem& pgto);
    void EscreverInfoPgto(const TinfoPgtoCollectionItem& info);
    void EscreverRetencoes(const Tretencoes& ret);
    void EscreverInfoProcRet(const TinfoProcRetCollectionItem& proc);
    void EscreverInfoProcJud(const TinfoProcJud& proc);
    void EscreverInfoPgtoExt(const TinfoPgtoExt& ext);
};

}  // namespace nv::r4020
