#pragma once
// R-2010: social-security withholding on services taken, one provider of one establishment
// or construction site per event.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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

struct TidePrestServ {
    std::string cnpjPrestador;
    double vlrTotalBruto = 0, vlrTotalBaseRet = 0, vlrTotalRetPrinc = 0, vlrTotalRetAdic = 0,
           vlrTotalNRetPrinc = 0, vlrTotalNRetAdic = 0;
    TIndicadorCPRB indCPRB{};
    TnfsCollection nfs;
    TinfoProcRetPrCollection infoProcRetPr;
    TinfoProcRetAdCollection infoProcRetAd;
};

struct TideEstabObra {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    TIndicadorObra indObra{};
    TidePrestServ idePrestServ;
};

struct TinfoServTom {
    TideEstabObra ideEstabObra;
};

class TevtServTom : public TReinfEvento {
  public:
    explicit TevtServTom(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2010; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TinfoServTom infoServTom;

  private:
    void GerarInfoServTom();
    void GerarIdePrestServ(const TidePrestServ& prest);
    void GerarNfs(const TnfsCollectionItem& nf);
    void GerarInfoTpServ(const TinfoTpServCollectionItem& tp);
    void Dec2(const std::string& tag, int16_t ocorrencia, double valor);
};

}  // namespace nv
