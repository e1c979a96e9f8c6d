#pragma once
// R-2050: the rural producer's (legal entity or agro-industry) commercialisation of its
// production in one period, one establishment per event, by kind of sale.
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv::r2050 {

// A process that suspends the contributions of one kind of sale.
struct TinfoProcCollectionItem {
    TTipoProcesso tpProc{};
    std::string nrProc;
    std::string codSusp;  // empty: not informed
    double vlrCPSusp = 0, vlrRatSusp = 0, vlrSenarSusp = 0;
};
class TinfoProcCollection : public TColecao<TinfoProcCollectionItem> {};

struct TtipoComCollectionItem {
    TIndicadorComercializacao indCom{};
    double vlrRecBruta = 0;
    TinfoProcCollection infoProc;
};
class TtipoComCollection : public TColecao<TtipoComCollectionItem> {};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    double vlrRecBrutaTotal = 0, vlrCPApur = 0, vlrRatApur = 0, vlrSenarApur = 0;
    double vlrCPSuspTotal = 0, vlrRatSuspTotal = 0, vlrSenarSuspTotal = 0;
    TtipoComCollection tipoCom;
};

struct TinfoComProd {
    TideEstab ideEstab;
};

class TevtComProd : public TReinfEvento {
  public:
    explicit TevtComProd(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2050; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TinfoComProd infoComProd;

  private:
    void EscreverIdeEstab(const TideEstab& estab);
    void EscreverTipoCom(const TtipoComCollectionItem& tipo);
    void EscreverInfoProc(const TinfoProcCollectionItem& proc);
};

}  // namespace nv::r2050
