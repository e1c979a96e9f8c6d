#pragma once
// R-2010: social-security withholding on services taken, one provider of one establishment
// or construction site per event.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv {

namespace r2010detalhe {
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
}  // namespace r2010detalhe

struct TinfoTpServCollectionItem {
    std::string tpServico;
    double vlrBaseRet = 0, vlrRetencao = 0, vlrRetSub = 0, vlrNRetPrinc = 0, vlrServicos15 = 0,
           vlrServicos20 = 0, vlrServicos25 = 0, vlrAdicional = 0, vlrNRetAdic = 0;
};
class TinfoTpServCollection : public r2010detalhe::TListaDona<TinfoTpServCollectionItem> {};

struct TnfsCollectionItem {
    std::string serie, numDocto;
    TDataHora dtEmissaoNF;
    double vlrBruto = 0;
    std::string obs;
    TinfoTpServCollection infoTpServ;
};
class TnfsCollection : public r2010detalhe::TListaDona<TnfsCollectionItem> {};

struct TinfoProcRetPrCollectionItem {
    TTipoProcesso tpProcRetPrinc{};
    std::string nrProcRetPrinc;
    int codSuspPrinc = 0;  // 0: not informed
    double valorPrinc = 0;
};
class TinfoProcRetPrCollection : public r2010detalhe::TListaDona<TinfoProcRetPrCollectionItem> {};

struct TinfoProcRetAdCollectionItem {
    TTipoProcesso tpProcRetAdic{};
    std::string nrProcRetAdic;
    int codSuspAdic = 0;  // 0: not informed
    double valorAdic = 0;
};
class TinfoProcRetAdCollection : public r2010detalhe::TListaDona<TinfoProcRetAdCollectionItem> {};

struct TidePrestServ {
    std::string cnpjPrestador;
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

class TevtServTom : public TReinfEvento {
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
    void GerarNfs(const TnfsCollectionItem& nf);
    void GerarInfoTpServ(const TinfoTpServCollectionItem& tp);
    void Dec2(const std::string& tag, int16_t ocorrencia, double valor);
};

}  // namespace nv
