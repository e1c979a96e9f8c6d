/*
 * Holds the data of the R-2060 event as a tree of plain structs and the class that turns it into a
 * document. The caller fills ideEvento, ideContri and infoCPRB, then calls GerarDocumento, which
 * walks the tree from the establishment down to each activity code. Amounts start at zero and
 * enumerations are value-initialised, so a field left unset still has a defined value.
 */
#pragma once
// R-2060: social-security contribution on gross revenue (CPRB) of one establishment in a
// period, broken down by economic-activity code.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv {

// An adjustment to the contribution base of one activity code. Its amount carries no direction of
// its own; tpAjuste and codAjuste are written beside it to qualify it.
struct TtipoAjusteCollectionItem {
    TTipoAjuste tpAjuste{};
    TCodigoAjuste codAjuste{};
    double vlrAjuste = 0;
    std::string descAjuste;
    std::string dtAjuste;  // YYYY-MM
};
class TtipoAjusteCollection : public TColecao<TtipoAjusteCollectionItem> {};

struct TinfoProcCollectionItem {
    TTipoProcesso tpProc{};
    std::string nrProc;
    std::string codSusp;
    double vlrCPRBSusp = 0;
};
class TinfoProcCollection : public TColecao<TinfoProcCollectionItem> {};

struct TtipoCodCollectionItem {
    std::string codAtivEcon;
    double vlrRecBrutaAtiv = 0, vlrExcRecBruta = 0, vlrAdicRecBruta = 0, vlrBcCPRB = 0,
           vlrCPRBapur = 0;
    TtipoAjusteCollection tipoAjuste;
    TinfoProcCollection infoProc;
};
class TtipoCodCollection : public TColecao<TtipoCodCollectionItem> {};

// These types sit directly in nv, while sibling events keep their own TideEstab in nested
// namespaces. Another, different nv::TideEstab elsewhere would break the one-definition rule.
struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    double vlrRecBrutaTotal = 0, vlrCPApurTotal = 0, vlrCPRBSuspTotal = 0;
    TtipoCodCollection tipoCod;
};

struct TinfoCPRB {
    TideEstab ideEstab;
};

class TevtCPRB : public TReinfEvento {
  public:
    explicit TevtCPRB(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2060; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;
    TinfoCPRB infoCPRB;

  private:
    void GerarIdeEstab(const TideEstab& estab);
    void GerarTipoCod(const TtipoCodCollectionItem& cod);
};

}  // namespace nv
