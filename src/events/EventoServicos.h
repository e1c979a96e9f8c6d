#pragma once
// What the two service events share, R-2010 (services taken) and R-2020 (services
// provided): the invoices with their service types and the processes behind a withholding
// not made, with the same elements and limits in both layouts.
#include <cstdint>
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv {

struct TinfoTpServCollectionItem {
    std::string tpServico;
    double vlrBaseRet = 0, vlrRetencao = 0, vlrRetSub = 0, vlrNRetPrinc = 0, vlrServicos15 = 0,
           vlrServicos20 = 0, vlrServicos25 = 0, vlrAdicional = 0, vlrNRetAdic = 0;
};
class TinfoTpServCollection : public TColecao<TinfoTpServCollectionItem> {};

struct TnfsCollectionItem {
    std::string serie, numDocto;
    TDataHora dtEmissaoNF;
    double vlrBruto = 0;
    std::string obs;
    TinfoTpServCollection infoTpServ;
};
class TnfsCollection : public TColecao<TnfsCollectionItem> {};

struct TinfoProcRetPrCollectionItem {
    TTipoProcesso tpProcRetPrinc{};
    std::string nrProcRetPrinc;
    int codSuspPrinc = 0;  // 0: not informed
    double valorPrinc = 0;
};
class TinfoProcRetPrCollection : public TColecao<TinfoProcRetPrCollectionItem> {};

struct TinfoProcRetAdCollectionItem {
    TTipoProcesso tpProcRetAdic{};
    std::string nrProcRetAdic;
    int codSuspAdic = 0;  // 0: not informed
    double valorAdic = 0;
};
class TinfoProcRetAdCollection : public TColecao<TinfoProcRetAdCollectionItem> {};

class TEventoServicos : public TReinfEvento {
  public:
    using TReinfEvento::TReinfEvento;

  protected:
    // The invoices, each with its service types; `maxObs` is the size the kind allows
    // for an invoice's remark.
    void EscreverNfs(const TnfsCollection& nfs, int16_t maxObs);
    // infoProcRetPr then infoProcRetAd.
    void EscreverProcessosRetencao(const TinfoProcRetPrCollection& principais,
                                   const TinfoProcRetAdCollection& adicionais);

  private:
    void EscreverNf(const TnfsCollectionItem& nf, int16_t maxObs);
    void EscreverInfoTpServ(const TinfoTpServCollectionItem& tp);
};

}  // namespace nv
