#pragma once
// R-1070: the table of administrative and judicial processes that suspend the payment
// of a tax; a table event: inclusion, alteration or exclusion of one process for a
// validity.
#include <string>

#include "events/ComumReinf.h"
#include "events/ReinfEvento.h"
#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv {

struct TinfoSuspCollectionItem {
    std::string codSusp;  // empty leaves it out
    TIndicadorSuspensao indSusp{};
    TDataHora dtDecisao;
    TSimNao indDeposito{};
};
class TinfoSuspCollection : public TColecao<TinfoSuspCollectionItem> {};

// The court of a judicial process.
struct TdadosProcJud {
    std::string ufVara;
    std::string codMunic;  // IBGE code, seven digits
    std::string idVara;    // up to four digits
};

struct TideProcesso {
    TTipoProcesso tpProc{};
    std::string nrProc;
    std::string iniValid, fimValid;  // YYYY-MM; an empty fimValid leaves it out
    TIndicadorAutoria indAutoria{};  // judicial processes only
    TinfoSuspCollection infoSusp;
    TdadosProcJud dadosProcJud;  // judicial processes, or any process that fills it
};

class TinfoProcesso : public TComNovaValidade {
  public:
    TideProcesso ideProcesso;
};

class TevtTabProcesso : public TReinfEvento {
  public:
    explicit TevtTabProcesso(TNvDFe* componente) : TReinfEvento(componente) {}

    TOperacaoTabela Operacao{};
    TIdeEvento ideEvento;
    TideContri ideContri;
    TinfoProcesso infoProcesso;

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR1070; }

  private:
    void EscreverIdeProcesso();
    void EscreverInfoSusp(const TinfoSuspCollectionItem& susp);
    void EscreverDadosProcJud(const TdadosProcJud& dados);
};

}  // namespace nv
