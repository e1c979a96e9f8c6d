#pragma once
// R-2040: resources a company passed on to sports associations (sponsorship, advertising,
// licensing, broadcasting rights), with the withholding made, one association per item.
// R-2030 has classes of the same names with other contents, hence the namespace.
#include <string>

#include "events/ComumReinf.h"
#include "events/EventoAssociacaoDesportiva.h"
#include "xml/ConversaoReinf.h"

namespace nv::r2040 {

using assocdesp::TinfoProcCollection;
using assocdesp::TinfoProcCollectionItem;
using assocdesp::TinfoRecursoCollection;
using assocdesp::TinfoRecursoCollectionItem;

struct TrecursosRepCollectionItem {
    std::string cnpjAssocDesp;
    double vlrTotalRep = 0, vlrTotalRet = 0, vlrTotalNRet = 0;
    TinfoRecursoCollection infoRecurso;
    TinfoProcCollection infoProc;
};
class TrecursosRepCollection : public TColecao<TrecursosRepCollectionItem> {};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    TrecursosRepCollection recursosRep;
};

// In this kind the establishment belongs to the contributor's block.
struct TideContri : nv::TideContri {
    TideEstab ideEstab;
};

class TevtAssocDespRep : public TEventoAssociacaoDesportiva {
  public:
    explicit TevtAssocDespRep(TNvDFe* componente) : TEventoAssociacaoDesportiva(componente) {}

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2040; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;

  private:
    void EscreverRecursosRep(const TrecursosRepCollectionItem& rep);
};

}  // namespace nv::r2040
