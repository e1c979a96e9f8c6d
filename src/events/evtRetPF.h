#pragma once
// R-4010: payments and credits to one individual beneficiary (CPF) of one establishment in
// one period, grouped by nature of income: each payment with its amounts, deductions,
// exempt income, processes, accumulated income (RRA), payment abroad, and the
// beneficiary's share of a company health plan.
// R-4020 has classes of the same names with other contents, hence the namespace.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv::r4010 {

// ---------------------------------------------------------------------------------
// Beneficiary's dependants.

struct TideDepCollectionItem {
    std::string cpfDep;
    TRelacaoDependente relDep{};
    std::string descrDep;
};
class TideDepCollection : public TColecao<TideDepCollectionItem> {};

// ---------------------------------------------------------------------------------
// Deductions.

struct TbenefPenCollectionItem {
    std::string cpfDep;
    double vlrDepen = 0;
};
class TbenefPenCollection : public TColecao<TbenefPenCollectionItem> {};

struct TdetDedCollectionItem {
    TTipoDeducao indTpDeducao{};
    double vlrDeducao = 0;
    std::string infoEntid;
    std::string nrInscPrevComp;
    double vlrPatrocFunp = 0;
    TbenefPenCollection benefPen;
};
class TdetDedCollection : public TColecao<TdetDedCollectionItem> {};

// ---------------------------------------------------------------------------------
// Exempt income.

struct TrendIsentoCollectionItem {
    TTipoIsencao tpIsencao{};
    double vlrIsento = 0;
    std::string descRendimento;
    TDataHora dtLaudo;  // written only with exemption code "6"
};
class TrendIsentoCollection : public TColecao<TrendIsentoCollectionItem> {};

// ---------------------------------------------------------------------------------
// Processes against the withholding.

struct TbenefPenSuspCollectionItem {
    std::string cpfDep;
    double vlrDepenSusp = 0;
};
class TbenefPenSuspCollection : public TColecao<TbenefPenSuspCollectionItem> {};

struct TdedSuspCollectionItem {
    TTipoDeducao indTpDeducao{};
    double vlrDedSusp = 0;
    TbenefPenSuspCollection benefPen;
};
class TdedSuspCollection : public TColecao<TdedSuspCollectionItem> {};

struct TinfoProcRetCollectionItem {
    TTipoProcesso tpProcRet{};
    std::string nrProcRet;
    std::string codSusp;
    double vlrNRetido = 0, vlrDepJud = 0, vlrCmpAnoCal = 0, vlrCmpAnoAnt = 0, vlrRendSusp = 0;
    TdedSuspCollection dedSusp;
};
class TinfoProcRetCollection : public TColecao<TinfoProcRetCollectionItem> {};

// ---------------------------------------------------------------------------------
// Accumulated income and judicial decisions.

struct TideAdvCollectionItem {
    TTipoInscricao tpInscAdv{};
    std::string nrInscAdv;
    double vlrAdv = 0;
};
class TideAdvCollection : public TColecao<TideAdvCollectionItem> {};

struct TdespProcJud {
    double vlrDespCustas = 0;  // zero leaves the whole group out
    double vlrDespAdvogados = 0;
    TideAdvCollection ideAdv;
};

struct TinfoRRA {
    TTipoProcesso tpProcRRA{};
    std::string nrProcRRA;
    TOrigemRecurso indOrigRec{};
    std::string descRRA;
    double qtdMesesRRA = 0;  // zero leaves the whole group out
    std::string cnpjOrigRecurso;
    TdespProcJud despProcJud;
};

struct TinfoProcJud {
    std::string nrProc;  // empty leaves the whole group out
    TOrigemRecurso indOrigRec{};
    std::string cnpjOrigRecurso;
    std::string desc;
    TdespProcJud despProcJud;
};

// ---------------------------------------------------------------------------------
// Payment to a resident abroad.

struct TendExt {
    std::string dscLograd, nrLograd, complem, bairro, cidade, estado, codPostal, telef;
};

struct TinfoPgtoExt {
    TIndicadorNIF indNIF{};
    std::string nifBenef;
    std::string frmTribut;  // empty leaves the whole group out
    TendExt endExt;
};

// ---------------------------------------------------------------------------------
// Payments.

struct TinfoPgtoCollectionItem {
    TDataHora dtFG;
    TDataHora compFP;        // written as year-month, or the year alone for a 13th salary
    std::string indDecTerc;  // "S": thirteenth salary
    double vlrRendBruto = 0, vlrRendTrib = 0, vlrIR = 0;
    std::string indRRA;
    std::string indFciScp;
    std::string nrInscFciScp;
    double percSCP = 0;
    std::string indJud;
    std::string paisResidExt;
    TDataHora dtEscrCont;  // layout 2.1.2 on
    std::string observ;    // layout 2.1.2 on
    TdetDedCollection detDed;
    TrendIsentoCollection rendIsento;
    TinfoProcRetCollection infoProcRet;
    TinfoRRA infoRRA;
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

// ---------------------------------------------------------------------------------
// Company health plan.

struct TinfoReembCollectionItem {
    TTipoInscricao tpInsc{};
    std::string nrInsc;
    double vlrReemb = 0, vlrReembAnt = 0;
};
class TinfoReembCollection : public TColecao<TinfoReembCollectionItem> {};

struct TinfoDependPlCollectionItem {
    std::string cpfDep;
    double vlrSaude = 0;
    TinfoReembCollection infoReembDep;
};
class TinfoDependPlCollection : public TColecao<TinfoDependPlCollectionItem> {};

struct TideOpSaudeCollectionItem {
    std::string nrInsc;  // operator's CNPJ
    std::string regANS;
    double vlrSaude = 0;
    TinfoReembCollection infoReemb;
    TinfoDependPlCollection infoDependPl;
};
class TideOpSaudeCollection : public TColecao<TideOpSaudeCollectionItem> {};

// ---------------------------------------------------------------------------------

struct TideBenef {
    std::string cpfBenef;
    std::string nmBenef;
    std::string ideEvtAdic;  // layout 2.1.2 on
    TideDepCollection ideDep;
    TidePgtoCollection idePgto;
    TideOpSaudeCollection ideOpSaude;
};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    TideBenef ideBenef;
};

class TevtRetPF : public TReinfEvento {
  public:
    explicit TevtRetPF(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR4010; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TideEstab ideEstab;

  private:
    void EscreverIdeEstab();
    void EscreverIdeDep(const TideDepCollection& deps);
    void EscreverIdePgto(const TidePgtoCollectionItem& pgto);
    void EscreverInfoPgto(const TinfoPgtoCollectionItem& info);
    void EscreverDetDed(const TdetDedCollection& deducoes);
    void EscreverRendIsento(const TrendIsentoCollection& isentos);
    void EscreverInfoProcRet(const TinfoProcRetCollection& processos);
    void EscreverInfoRRA(const TinfoRRA& rra);
    void EscreverInfoProcJud(const TinfoProcJud& proc);
    void EscreverDespProcJud(const TdespProcJud& desp);
    void EscreverInfoPgtoExt(const TinfoPgtoExt& ext);
    void EscreverIdeOpSaude(const TideOpSaudeCollectionItem& op);
    void EscreverReembolsos(const TinfoReembCollection& reembolsos, const std::string& tag,
                            const char* descricao);

    // Optional text: an empty value costs nothing.
    void TextoOpc(const std::string& tag, int16_t min, int16_t max, const std::string& valor);
    // Amount with two decimals, sizes 1-14; an optional zero is left out.
    void Valor2(const std::string& tag, int16_t ocorrencia, double valor);
    void Data(const std::string& tag, int16_t min, int16_t ocorrencia, const TDataHora& valor);
    // Alert for a list longer than its limit; every item has been written all the same.
    void Limite(std::size_t quantidade, std::size_t maximo, const char* tag, const char* descricao);
};

}  // namespace nv::r4010
