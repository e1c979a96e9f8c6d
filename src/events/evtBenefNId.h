#pragma once
// R-4040: payments and credits to beneficiaries that are not identified, in one period,
// by nature of income, with the income tax withheld.
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv::r4040 {

struct TinfoPgtoCollectionItem {
    TDataHora dtFG;
    double vlrLiq = 0;  // required in layout 2.1.1, where zero is written
    double vlrBaseIR = 0, vlrIR = 0;
    TDataHora dtEscrCont;  // layout 2.1.2 on; the zero date: not informed
    std::string descr;
    TinfoProcRetIRCollection infoProcRet;
};
class TinfoPgtoCollection : public TColecao<TinfoPgtoCollectionItem> {};

struct TideNatCollectionItem {
    std::string natRend;  // nature-of-income code
    TinfoPgtoCollection infoPgto;
};
class TideNatCollection : public TColecao<TideNatCollectionItem> {};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    std::string ideEvtAdic;  // layout 2.1.2 on
    TideNatCollection ideNat;
};

class TevtBenefNId : public TReinfEvento {
  public:
    explicit TevtBenefNId(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR4040; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TideEstab ideEstab;

  private:
    void EscreverInfoPgto(const TinfoPgtoCollectionItem& info);
};

}  // namespace nv::r4040
