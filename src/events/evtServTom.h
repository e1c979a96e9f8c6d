/*
 * Holds the data of the event as a chain of nested structs, from infoServTom through the
 * establishment to its one provider, mirroring the XML groups that the class writes from them.
 */
#pragma once
// R-2010: social-security withholding on services taken, one provider of one establishment
// or construction site per event.
#include <string>

#include "events/ComumReinf.h"
#include "events/EventoServicos.h"
#include "xml/ConversaoReinf.h"

namespace nv {

struct TidePrestServ {
    std::string cnpjPrestador;
    // Amounts start at zero, so a total the caller forgets is passed to the writer as 0, not as a
    // missing value.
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

class TevtServTom : public TEventoServicos {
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
};

}  // namespace nv
