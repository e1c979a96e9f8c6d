#pragma once
// R-4080: income tax withheld by a paying source on what the contributor received in one
// period, one paying source of one establishment per event, by nature of income.
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv::r4080 {

struct TinfoRecCollectionItem {
    TDataHora dtFG;
    double vlrBruto = 0, vlrBaseIR = 0, vlrIR = 0;
    std::string observ;  // layout 2.1.2 on
    TinfoProcRetIRCollection infoProcRet;
};
class TinfoRecCollection : public TColecao<TinfoRecCollectionItem> {};

struct TideRendCollectionItem {
    std::string natRend;  // nature-of-income code
    std::string observ;
    TinfoRecCollection infoRec;
};
class TideRendCollection : public TColecao<TideRendCollectionItem> {};

struct TideFont {
    std::string cnpjFont;
    TideRendCollection ideRend;
};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    TideFont ideFont;
};

class TevtRetRec : public TReinfEvento {
  public:
    explicit TevtRetRec(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR4080; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TideEstab ideEstab;

  private:
    void EscreverIdeRend(const TideRendCollectionItem& rend);
};

}  // namespace nv::r4080
