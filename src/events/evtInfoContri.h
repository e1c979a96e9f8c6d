#pragma once
// R-1000: the contributor's registration (table event: inclusion, alteration, exclusion).
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "events/ReinfEvento.h"

namespace nv {

struct TContato {
    std::string nmCtt, cpfCtt, foneFixo, foneCel, email;
};

struct TSoftwareHouseCollectionItem {
    std::string cnpjSoftHouse, nmRazao, nmCont, telefone, email;
};

class TSoftwareHouseCollection {
  public:
    std::size_t Count() const { return itens_.size(); }
    // Throws std::out_of_range for an index outside the list.
    TSoftwareHouseCollectionItem& Items(std::size_t i) { return *itens_.at(i); }
    const TSoftwareHouseCollectionItem& Items(std::size_t i) const { return *itens_.at(i); }
    TSoftwareHouseCollectionItem& operator[](std::size_t i) { return Items(i); }
    const TSoftwareHouseCollectionItem& operator[](std::size_t i) const { return Items(i); }
    TSoftwareHouseCollectionItem& New() {
        return *itens_.emplace_back(std::make_unique<TSoftwareHouseCollectionItem>());
    }
    void Clear() { itens_.clear(); }

  private:
    std::vector<std::unique_ptr<TSoftwareHouseCollectionItem>> itens_;
};

// Federative entity responsible for a public body; written only when Presente is set
// and the configured contributor is a public body.
struct TInfoEFR {
    TSimNao ideEFR{};
    std::string cnpjEFR;
    bool Presente = false;
};

struct TInfoCadastro {
    TClassificacaoTributaria classTrib{};
    TIndicadorEscrituracao indEscrituracao{};
    TIndicadorDesoneracao indDesoneracao{};
    TIndicadorAcordoIsencaoMulta indAcordoIsenMulta{};
    TSituacaoPJ indSitPJ{};
    std::string indUniao;
    TDataHora dtTransfFinsLucr;  // zero date: not set
    TDataHora dtObito;           // zero date: not set
    TContato contato;
    TSoftwareHouseCollection softHouse;
    TInfoEFR infoEFR;
};

class TinfoContribuinte : public TComNovaValidade {
  public:
    TidePeriodo idePeriodo;
    TInfoCadastro infoCadastro;
};

class TevtInfoContri : public TReinfEvento {
  public:
    explicit TevtInfoContri(TNvDFe* componente) : TReinfEvento(componente) {}

    TOperacaoTabela Operacao{};
    TIdeEvento ideEvento;
    TideContri ideContri;
    TinfoContribuinte infoContri;

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR1000; }

  private:
    void EscreverInfoCadastro();
};

}  // namespace nv
