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

namespace r2060detalhe {
// Owning list of an event's repeated group: items live as long as the list, and a
// reference from New() or Items() stays valid while further items are added.
template <class Item>
class TListaDona {
  public:
    std::size_t Count() const { return itens_.size(); }
    // Throws std::out_of_range for an index outside the list.
    Item& Items(std::size_t i) { return *itens_.at(i); }
    const Item& Items(std::size_t i) const { return *itens_.at(i); }
    Item& operator[](std::size_t i) { return Items(i); }
    const Item& operator[](std::size_t i) const { return Items(i); }
    Item& New() { return *itens_.emplace_back(std::make_unique<Item>()); }
    void Clear() { itens_.clear(); }

  private:
    std::vector<std::unique_ptr<Item>> itens_;
};
}  // namespace r2060detalhe

struct TtipoAjusteCollectionItem {
    TTipoAjuste tpAjuste{};
    TCodigoAjuste codAjuste{};
    double vlrAjuste = 0;
    std::string descAjuste;
    std::string dtAjuste;  // YYYY-MM
};
class TtipoAjusteCollection : public r2060detalhe::TListaDona<TtipoAjusteCollectionItem> {};

struct TinfoProcCollectionItem {
    TTipoProcesso tpProc{};
    std::string nrProc;
    std::string codSusp;
    double vlrCPRBSusp = 0;
};
class TinfoProcCollection : public r2060detalhe::TListaDona<TinfoProcCollectionItem> {};

struct TtipoCodCollectionItem {
    std::string codAtivEcon;
    double vlrRecBrutaAtiv = 0, vlrExcRecBruta = 0, vlrAdicRecBruta = 0, vlrBcCPRB = 0,
           vlrCPRBapur = 0;
    TtipoAjusteCollection tipoAjuste;
    TinfoProcCollection infoProc;
};
class TtipoCodCollection : public r2060detalhe::TListaDona<TtipoCodCollectionItem> {};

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
    void Dec2(const std::string& tag, int16_t ocorrencia, double valor);
};

}  // namespace nv
