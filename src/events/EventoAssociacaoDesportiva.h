#pragma once
// What R-2030 (resources a sports association received) and R-2040 (resources passed on
// to sports associations) share: the establishment inside ideContri, the detail of each
// resource and the processes behind a withholding not made.
#include <functional>
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv {

namespace assocdesp {

struct TinfoRecursoCollectionItem {
    TTipoRepasse tpRepasse{};
    std::string descRecurso;
    double vlrBruto = 0, vlrRetApur = 0;
};
class TinfoRecursoCollection : public TColecao<TinfoRecursoCollectionItem> {};

struct TinfoProcCollectionItem {
    TTipoProcesso tpProc{};
    std::string nrProc;
    std::string codSusp;  // empty leaves it out
    double vlrNRet = 0;
};
class TinfoProcCollection : public TColecao<TinfoProcCollectionItem> {};

}  // namespace assocdesp

class TEventoAssociacaoDesportiva : public TReinfEvento {
  public:
    using TReinfEvento::TReinfEvento;

  protected:
    // ideContri with the establishment inside it, `recursos` writing the establishment's
    // list of resources.
    void EscreverIdeContriEstab(const TideContri& contri, TTipoInscricao tpInscEstab,
                                const std::string& nrInscEstab,
                                const std::function<void()>& recursos);
    void EscreverInfoRecurso(const assocdesp::TinfoRecursoCollection& lista);
    void EscreverInfoProc(const assocdesp::TinfoProcCollection& lista);
};

}  // namespace nv
