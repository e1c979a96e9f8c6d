#pragma once
// The kinds that the container carries but that nothing here ever fills: each holds its
// ideEvento and ideContri and writes just those. They exist so that a document of such a
// kind read from a file has a list to go to (it is signed and validated as it comes).
#include <string>

#include "events/ReinfEvento.h"

namespace nv {

// ideEvento in the form of the kind: TIdeEvento (table events, form A), TIdeEvento2
// (periodic events, form B with indRetif) or TIdeEvento3 (form C, with dtApuracao).
template <class TIde>
class TEventoNaoPreenchido : public TReinfEvento {
  public:
    TIde ideEvento;
    TideContri ideContri;

    bool GerarDocumento() override {
        return GerarDocumentoPadrao(FSchemaNome, FRaiz, ideContri, [this] {
            EscreverIde(ideEvento);
            EscreverIdeContri(ideContri);
        });
    }
    TTipoEventoReinf TipoEvento() const override { return FTipo; }

  protected:
    TEventoNaoPreenchido(TNvDFe* componente, TTipoEventoReinf tipo, const char* schemaNome,
                         const char* raiz)
        : TReinfEvento(componente), FTipo(tipo), FSchemaNome(schemaNome), FRaiz(raiz) {}

  private:
    void EscreverIde(const TIdeEvento& ide) { EscreverIdeEvento(ide); }
    void EscreverIde(const TIdeEvento2& ide) { EscreverIdeEventoPeriodico(ide); }
    void EscreverIde(const TIdeEvento3& ide) { EscreverIdeEventoApuracao(ide); }

    TTipoEventoReinf FTipo;
    const char* FSchemaNome;
    const char* FRaiz;
};

// Built once, in EventosNaoPreenchidos.cpp.
extern template class TEventoNaoPreenchido<TIdeEvento>;
extern template class TEventoNaoPreenchido<TIdeEvento2>;
extern template class TEventoNaoPreenchido<TIdeEvento3>;

#define NV_EVENTO_NAO_PREENCHIDO(Classe, TIde, tipo, schema, raiz)                      \
    class Classe : public TEventoNaoPreenchido<TIde> {                                  \
      public:                                                                           \
        explicit Classe(TNvDFe* componente)                                             \
            : TEventoNaoPreenchido(componente, TTipoEventoReinf::tipo, schema, raiz) {} \
    }

NV_EVENTO_NAO_PREENCHIDO(TevtPgtosDivs, TIdeEvento2, teR2070, "evtPgtosDivs", "evtPgtosDivs");

#undef NV_EVENTO_NAO_PREENCHIDO

}  // namespace nv
