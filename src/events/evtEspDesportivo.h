#pragma once
// R-3010: the receipts of one sports show (match or competition) held by the contributor,
// with the bulletins of the event and the contribution retained on the total receipts.
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"

namespace nv::r3010 {

struct TreceitaIngressosCollectionItem {
    TTipoIngresso tpIngresso{};
    std::string descIngr;
    int qtdeIngrVenda = 0, qtdeIngrVendidos = 0, qtdeIngrDev = 0;
    double precoIndiv = 0, vlrTotal = 0;
};
class TreceitaIngressosCollection : public TColecao<TreceitaIngressosCollectionItem> {};

struct ToutrasReceitasCollectionItem {
    TTipoReceita tpReceita{};
    double vlrReceita = 0;
    std::string descReceita;
};
class ToutrasReceitasCollection : public TColecao<ToutrasReceitasCollectionItem> {};

struct TboletimCollectionItem {
    std::string nrBoletim;
    TTipoCompeticao tpCompeticao{};
    TCategoriaEvento categEvento{};
    std::string modDesportiva, nomeCompeticao, cnpjMandante;
    std::string cnpjVisitante, nomeVisitante;  // empty: not informed
    std::string pracaDesportiva;
    std::string codMunic;  // IBGE code, 7 digits; empty: not informed
    std::string uf;
    int qtdePagantes = 0, qtdeNaoPagantes = 0;
    TreceitaIngressosCollection receitaIngressos;
    ToutrasReceitasCollection outrasReceitas;
};
class TboletimCollection : public TColecao<TboletimCollectionItem> {};

// A process that suspends the contribution on the receipts.
struct TinfoProcCollectionItem {
    TTipoProcesso tpProc{};
    std::string nrProc;
    std::string codSusp;  // empty: not informed
    double vlrCPSusp = 0;
};
class TinfoProcCollection : public TColecao<TinfoProcCollectionItem> {};

struct TreceitaTotal {
    double vlrReceitaTotal = 0, vlrCP = 0, vlrCPSuspTotal = 0, vlrReceitaClubes = 0, vlrRetParc = 0;
    TinfoProcCollection infoProc;
};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    TboletimCollection boletim;
    TreceitaTotal receitaTotal;
};

// In this kind the establishment is inside the contributor's group.
struct TideContriDesportivo : TideContri {
    TideEstab ideEstab;
};

class TevtEspDesportivo : public TReinfEvento {
  public:
    explicit TevtEspDesportivo(TNvDFe* componente);

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR3010; }

    TIdeEvento3 ideEvento;
    TideContriDesportivo ideContri;

  private:
    void EscreverIdeEstab(const TideEstab& estab);
    void EscreverBoletim(const TboletimCollectionItem& bol);
    void EscreverReceitaTotal(const TreceitaTotal& total);
    void Quantidade(const std::string& tag, int valor);
};

}  // namespace nv::r3010
