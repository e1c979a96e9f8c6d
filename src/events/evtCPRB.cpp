/*
 * Writes the R-2060 event from infoCPRB. Control goes from GerarDocumento to GerarIdeEstab for the
 * establishment and its totals, then to GerarTipoCod once per activity code, which writes the
 * adjustments and the processes of that code. All amounts are copied from the fields as filled in;
 * no total is summed or compared with its parts here, so the caller must keep them consistent.
 */
#include "events/evtCPRB.h"

#include "xml/TipoCampo.h"

namespace nv {

TevtCPRB::TevtCPRB(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtCPRB::GerarDocumento() {
    return GerarDocumentoPadrao("evtInfoCPRB", "evtCPRB", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, true);
        EscreverIdeContri(ideContri, true);
        Gerador.GravarGrupo("infoCPRB");
        GerarIdeEstab(infoCPRB.ideEstab);
        Gerador.GravarGrupo("/infoCPRB");
    });
}

void TevtCPRB::GerarIdeEstab(const TideEstab& estab) {
    Gerador.GravarGrupo("ideEstab");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(estab.tpInscEstab));
    // The length may be 1 to 14 here, whereas the other events in this group ask for exactly 14.
    Texto("nrInscEstab", 1, 14, 1, estab.nrInscEstab);
    Dec2("vlrRecBrutaTotal", 1, estab.vlrRecBrutaTotal);
    Dec2("vlrCPApurTotal", 1, estab.vlrCPApurTotal);
    Dec2("vlrCPRBSuspTotal", 0, estab.vlrCPRBSuspTotal);
    for (std::size_t i = 0; i < estab.tipoCod.Count(); ++i) GerarTipoCod(estab.tipoCod[i]);
    // Only an upper bound is passed, so an establishment with no activity code raises no question
    // of a minimum at this point.
    AlertarOcorrencias(estab.tipoCod.Count(), 999, "tipoCod",
                       "Lista de Tipos de Códigos de Atividade");
    Gerador.GravarGrupo("/ideEstab");
}

// Adjustments must come before processes, since call order fixes element order. Both lists may be
// empty, in which case neither group is written.
void TevtCPRB::GerarTipoCod(const TtipoCodCollectionItem& cod) {
    Gerador.GravarGrupo("tipoCod");
    Texto("codAtivEcon", 1, 8, 1, cod.codAtivEcon);
    Dec2("vlrRecBrutaAtiv", 1, cod.vlrRecBrutaAtiv);
    Dec2("vlrExcRecBruta", 1, cod.vlrExcRecBruta);
    Dec2("vlrAdicRecBruta", 1, cod.vlrAdicRecBruta);
    Dec2("vlrBcCPRB", 1, cod.vlrBcCPRB);
    Dec2("vlrCPRBapur", 0, cod.vlrCPRBapur);

    for (std::size_t i = 0; i < cod.tipoAjuste.Count(); ++i) {
        const TtipoAjusteCollectionItem& aj = cod.tipoAjuste[i];
        Gerador.GravarGrupo("tipoAjuste");
        Texto("tpAjuste", 1, 1, 1, CodigoReinf(aj.tpAjuste));
        Texto("codAjuste", 1, 2, 1, CodigoReinf(aj.codAjuste));
        Dec2("vlrAjuste", 1, aj.vlrAjuste);
        Texto("descAjuste", 1, 20, 1, aj.descAjuste);
        // Written as seven characters of text, such as 2024-05, because a year and month without a
        // day do not fit the ten-character date field used for full dates.
        Texto("dtAjuste", 7, 7, 1, aj.dtAjuste);
        Gerador.GravarGrupo("/tipoAjuste");
    }
    AlertarOcorrencias(cod.tipoAjuste.Count(), 999, "tipoAjuste", "Lista de Tipos de Ajustes");

    for (std::size_t i = 0; i < cod.infoProc.Count(); ++i) {
        const TinfoProcCollectionItem& proc = cod.infoProc[i];
        Gerador.GravarGrupo("infoProc");
        Texto("tpProc", 1, 1, 1, CodigoReinf(proc.tpProc));
        Texto("nrProc", 1, 21, 1, proc.nrProc);
        Texto("codSusp", 1, 14, 0, proc.codSusp);
        Dec2("vlrCPRBSusp", 1, proc.vlrCPRBSusp);
        Gerador.GravarGrupo("/infoProc");
    }
    AlertarOcorrencias(cod.infoProc.Count(), 50, "infoProc", "Lista de Informações de Processos");

    Gerador.GravarGrupo("/tipoCod");
}

}  // namespace nv
