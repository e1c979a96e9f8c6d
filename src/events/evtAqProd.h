#pragma once
// R-2055: the acquisition of rural production from one producer (individual or legal
// entity) by one establishment of the acquirer in one period, by kind of acquisition.
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv::r2055 {

// A judicial process under which contributions of an acquisition were not withheld.
struct TinfoProcJudCollectionItem {
    std::string nrProcJud;
    std::string codSusp;  // empty: not informed
    double vlrCPNRet = 0, vlrRatNRet = 0, vlrSenarNRet = 0;
};
class TinfoProcJudCollection : public TColecao<TinfoProcJudCollectionItem> {};

struct TdetAquisCollectionItem {
    TIndicadorAquisicao indAquis{};
    double vlrBruto = 0, vlrCPDescPR = 0, vlrRatDescPR = 0, vlrSenarDesc = 0;
    TinfoProcJudCollection infoProcJud;
};
class TdetAquisCollection : public TColecao<TdetAquisCollectionItem> {};

struct TideProdutor {
    TTipoInscricao tpInscProd{};
    std::string nrInscProd;
    std::string indOpcCP;  // "S": the producer opted for the contribution on the payroll
    TdetAquisCollection detAquis;
};

struct TideEstabAdquir {
    TTipoInscricao tpInscAdq{};  // CNPJ or CAEPF
    std::string nrInscAdq;
    TideProdutor ideProdutor;
};

struct TinfoAquisProd {
    TideEstabAdquir ideEstabAdquir;
};

class TevtAqProd : public TReinfEvento {
  public:
    explicit TevtAqProd(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2055; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TinfoAquisProd infoAquisProd;

  private:
    void EscreverIdeProdutor(const TideProdutor& prod);
    void EscreverDetAquis(const TdetAquisCollectionItem& det);
};

}  // namespace nv::r2055
