/*
 * Writes the R-2050 event from infoComProd, one method per nesting level: the establishment with
 * its totals, each kind of sale, and each process attached to that kind. Totals and suspended
 * amounts are taken as stored, not derived from the items below them, so whoever fills the
 * structure must make them agree.
 */
#include "events/evtComProd.h"

namespace nv::r2050 {

TevtComProd::TevtComProd(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtComProd::GerarDocumento() {
    return GerarDocumentoPadrao("evtInfoProdRural", "evtComProd", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento);
        EscreverIdeContri(ideContri, true, false);
        Gerador.GravarGrupo("infoComProd");
        EscreverIdeEstab(infoComProd.ideEstab);
        Gerador.GravarGrupo("/infoComProd");
    });
}

void TevtComProd::EscreverIdeEstab(const TideEstab& estab) {
    Gerador.GravarGrupo("ideEstab");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(estab.tpInscEstab));
    Texto("nrInscEstab", 14, 14, 1, estab.nrInscEstab);
    Dec2("vlrRecBrutaTotal", 1, estab.vlrRecBrutaTotal);
    Dec2("vlrCPApur", 1, estab.vlrCPApur);
    Dec2("vlrRatApur", 1, estab.vlrRatApur);
    Dec2("vlrSenarApur", 1, estab.vlrSenarApur);
    // The three suspended totals are optional, unlike the four amounts before them, because
    // suspension exists only where a process supports it.
    Dec2("vlrCPSuspTotal", 0, estab.vlrCPSuspTotal);
    Dec2("vlrRatSuspTotal", 0, estab.vlrRatSuspTotal);
    Dec2("vlrSenarSuspTotal", 0, estab.vlrSenarSuspTotal);
    for (std::size_t i = 0; i < estab.tipoCom.Count(); ++i) EscreverTipoCom(estab.tipoCom[i]);
    // Between one and four kinds of sale are expected. An empty list still leaves an ideEstab
    // group with its totals, and the count of 0 is then measured against the minimum of 1.
    AlertarOcorrencias(estab.tipoCom.Count(), 1, 4, "tipoCom", "Tipo de comercialização");
    Gerador.GravarGrupo("/ideEstab");
}

void TevtComProd::EscreverTipoCom(const TtipoComCollectionItem& tipo) {
    Gerador.GravarGrupo("tipoCom");
    Texto("indCom", 1, 1, 1, CodigoReinf(tipo.indCom));
    Dec2("vlrRecBruta", 1, tipo.vlrRecBruta);
    for (std::size_t i = 0; i < tipo.infoProc.Count(); ++i) EscreverInfoProc(tipo.infoProc[i]);
    AlertarOcorrencias(tipo.infoProc.Count(), 50, "infoProc", "Processos");
    Gerador.GravarGrupo("/tipoCom");
}

// The three suspended amounts are each optional, so a process may cover just one of the
// contributions, for instance vlrRatSusp alone.
void TevtComProd::EscreverInfoProc(const TinfoProcCollectionItem& proc) {
    Gerador.GravarGrupo("infoProc");
    Texto("tpProc", 1, 1, 1, CodigoReinf(proc.tpProc));
    Texto("nrProc", 1, 21, 1, proc.nrProc);
    Texto("codSusp", 1, 14, 0, proc.codSusp);
    Dec2("vlrCPSusp", 0, proc.vlrCPSusp);
    Dec2("vlrRatSusp", 0, proc.vlrRatSusp);
    Dec2("vlrSenarSusp", 0, proc.vlrSenarSusp);
    Gerador.GravarGrupo("/infoProc");
}

}  // namespace nv::r2050
