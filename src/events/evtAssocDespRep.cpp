/*
 * Writes the R-2040 event: the period block, then the contributor with its establishment, then one
 * recursosRep group for each association paid. It shares the base-class writers for resource and
 * process details with R-2030, but its items have no layout-dependent fields.
 */
#include "events/evtAssocDespRep.h"

namespace nv::r2040 {

bool TevtAssocDespRep::GerarDocumento() {
    return GerarDocumentoPadrao(
        "evtRecursoRepassadoAssociacao", "evtAssocDespRep", ideContri, [this] {
            EscreverIdeEventoPeriodico(ideEvento, true, true);
            const TideEstab& estab = ideContri.ideEstab;
            // The inner lambda is passed down so the items land inside the establishment block; it
            // uses estab by reference, which stays valid because it refers to a member of this
            // event.
            EscreverIdeContriEstab(ideContri, estab.tpInscEstab, estab.nrInscEstab, [&] {
                for (std::size_t i = 0; i < estab.recursosRep.Count(); ++i)
                    EscreverRecursosRep(estab.recursosRep[i]);
            });
        });
}

void TevtAssocDespRep::EscreverRecursosRep(const TrecursosRepCollectionItem& rep) {
    Gerador.GravarGrupo("recursosRep");
    Texto("cnpjAssocDesp", 14, 14, 1, rep.cnpjAssocDesp);
    Dec2("vlrTotalRep", 1, rep.vlrTotalRep);
    Dec2("vlrTotalRet", 1, rep.vlrTotalRet);
    Dec2("vlrTotalNRet", 0, rep.vlrTotalNRet);
    EscreverInfoRecurso(rep.infoRecurso);
    EscreverInfoProc(rep.infoProc);
    Gerador.GravarGrupo("/recursosRep");
}

}  // namespace nv::r2040
