#pragma once
// R-2020: social-security withholding on services provided, one establishment of the
// provider and one service taker (company or construction site) per event.
#include <string>

#include "events/ComumReinf.h"
#include "events/EventoServicos.h"
#include "xml/ConversaoReinf.h"

namespace nv {

struct TideTomador {
    TTipoInscricao tpInscTomador{};  // CNPJ or CNO
    std::string nrInscTomador;
    TIndicadorObra indObra{};
    double vlrTotalBruto = 0, vlrTotalBaseRet = 0, vlrTotalRetPrinc = 0, vlrTotalRetAdic = 0,
           vlrTotalNRetPrinc = 0, vlrTotalNRetAdic = 0;
    TnfsCollection nfs;
    TinfoProcRetPrCollection infoProcRetPr;
    TinfoProcRetAdCollection infoProcRetAd;
};

struct TideEstabPrest {
    TTipoInscricao tpInscEstabPrest{};
    std::string nrInscEstabPrest;
    TideTomador ideTomador;
};

struct TinfoServPrest {
    TideEstabPrest ideEstabPrest;
};

class TevtServPrest : public TEventoServicos {
  public:
    explicit TevtServPrest(TNvDFe* componente) : TEventoServicos(componente) {}

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2020; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TinfoServPrest infoServPrest;

  private:
    void EscreverIdeTomador(const TideTomador& tom);
};

}  // namespace nv
