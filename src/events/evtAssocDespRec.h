#pragma once
// R-2030: resources a sports association received (sponsorship, advertising, licensing,
// broadcasting rights) from each company, with the withholding it suffered.
// R-2040 has classes of the same names with other contents, hence the namespace.
#include <string>

#include "events/ComumReinf.h"
#include "events/EventoAssociacaoDesportiva.h"
#include "xml/ConversaoReinf.h"

namespace nv::r2030 {

using assocdesp::TinfoProcCollection;
using assocdesp::TinfoProcCollectionItem;
using assocdesp::TinfoRecursoCollection;
using assocdesp::TinfoRecursoCollectionItem;

struct TrecursosRecCollectionItem {
    std::string cnpjOrigRecurso;  // required by 2.1.1; 2.1.2 takes a foreign company instead
    std::string recEmprExt;       // "S" for a company abroad without a CNPJ (2.1.2)
    std::string nmEmprExt;        // its name (2.1.2)
    double vlrTotalRec = 0, vlrTotalRet = 0, vlrTotalNRet = 0;
    TinfoRecursoCollection infoRecurso;
    TinfoProcCollection infoProc;
};
class TrecursosRecCollection : public TColecao<TrecursosRecCollectionItem> {};

struct TideEstab {
    TTipoInscricao tpInscEstab{};
    std::string nrInscEstab;
    TrecursosRecCollection recursosRec;
};

// In this kind the establishment belongs to the contributor's block.
struct TideContri : nv::TideContri {
    TideEstab ideEstab;
};

class TevtAssocDespRec : public TEventoAssociacaoDesportiva {
  public:
    explicit TevtAssocDespRec(TNvDFe* componente) : TEventoAssociacaoDesportiva(componente) {}

    bool GerarDocumento() override;
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2030; }

    TIdeEvento2 ideEvento;
    TideContri ideContri;

  private:
    void EscreverRecursosRec(const TrecursosRecCollectionItem& rec);
};

}  // namespace nv::r2030
