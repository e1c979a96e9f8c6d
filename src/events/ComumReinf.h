#pragma once
// Blocks shared by the event kinds. A new block starts with every enumeration at its
// first member, every text empty, every number zero and every date the zero date.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv {

// Owning list of a repeated group (events and returns): items keep their address while
// the list grows, so a reference returned by New() stays good. Items(i) and operator[]
// throw std::out_of_range outside the list.
template <class Item>
class TColecao {
  public:
    std::size_t Count() const { return itens_.size(); }
    Item& Items(std::size_t i) { return *itens_.at(i); }
    const Item& Items(std::size_t i) const { return *itens_.at(i); }
    Item& operator[](std::size_t i) { return Items(i); }
    const Item& operator[](std::size_t i) const { return Items(i); }
    Item& New() { return *itens_.emplace_back(std::make_unique<Item>()); }
    void Clear() { itens_.clear(); }

  private:
    std::vector<std::unique_ptr<Item>> itens_;
};

struct TIdeEvento {
    TProcessoEmissao procEmi{};
    std::string verProc;     // version of the issuing application
    std::string retifS1250;  // only for a kind this system never fills
};

struct TIdeEvento2 : TIdeEvento {
    TIndicadorRetificacao indRetif{};
    std::string nrRecibo;  // receipt of the event being rectified
    std::string perApur;   // YYYY-MM
};

struct TIdeEvento3 : TIdeEvento {
    TIndicadorRetificacao indRetif{};
    std::string nrRecibo;
    TDataHora dtApuracao;
};

struct TInscricao {
    TTipoInscricao tpInsc{};
    std::string nrInsc;
};

struct TinfoComplContri {
    std::string natJur;  // legal-nature code
};

struct TideContri : TInscricao {
    bool OrgaoPublico = false;
    TinfoComplContri infoComplContri;
};

struct TidePeriodo {
    std::string iniValid, fimValid;  // YYYY-MM
};

// The information block of a table event, which an alteration may close with a new
// validity: created on first access, present from then on.
class TComNovaValidade {
  public:
    TidePeriodo& novaValidade() {
        if (!novaValidade_) novaValidade_ = std::make_unique<TidePeriodo>();
        return *novaValidade_;
    }
    bool novaValidadePresente() const { return novaValidade_ != nullptr; }
    const TidePeriodo* NovaValidadeSePresente() const { return novaValidade_.get(); }

  private:
    std::unique_ptr<TidePeriodo> novaValidade_;
};

// Contributor block of the lot document and of the returns.
struct TideContrib : TInscricao {};

// Person responsible for the information (closing events).
struct TideRespInf {
    std::string nmResp, cpfResp, telefone, email;
};

// A process under which income tax was not withheld or was deposited in court, in the
// kinds that withhold income tax only (R-4040, R-4080).
struct TinfoProcRetIRCollectionItem {
    TTipoProcesso tpProcRet{};
    std::string nrProcRet;
    std::string codSusp;  // empty: not informed
    double vlrBaseSuspIR = 0, vlrNIR = 0, vlrDepIR = 0;
};
class TinfoProcRetIRCollection : public TColecao<TinfoProcRetIRCollectionItem> {};

}  // namespace nv
