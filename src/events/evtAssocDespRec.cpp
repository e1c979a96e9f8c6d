/*
 * Writes the R-2030 event: the period block, then the contributor with its establishment, then one
 * recursosRec group for each paying company. The establishment data is read from ideContri itself,
 * and the base class supplies the writers for the resource and process details that close each
 * group.
 */
#include "events/evtAssocDespRec.h"

namespace nv::r2030 {

bool TevtAssocDespRec::GerarDocumento() {
    return GerarDocumentoPadrao(
        "evtRecursoRecebidoAssociacao", "evtAssocDespRec", ideContri, [this] {
            EscreverIdeEventoPeriodico(ideEvento, true, true);
            const TideEstab& estab = ideContri.ideEstab;
            EscreverIdeContriEstab(ideContri, estab.tpInscEstab, estab.nrInscEstab, [&] {
                for (std::size_t i = 0; i < estab.recursosRec.Count(); ++i)
                    EscreverRecursosRec(estab.recursosRec[i]);
            });
        });
}

void TevtAssocDespRec::EscreverRecursosRec(const TrecursosRecCollectionItem& rec) {
    const bool v2_01_01 = VersaoLayout == TVersaoReinf::v2_01_01;
    Gerador.GravarGrupo("recursosRec");
    // The fourth argument is the minimum occurrence. Layout 2.1.1 gets 1, so the CNPJ is required;
    // other layouts get 0, because there recEmprExt and nmEmprExt can identify the payer.
    Texto("cnpjOrigRecurso", 14, 14, v2_01_01 ? 1 : 0, rec.cnpjOrigRecurso);
    if (!v2_01_01) {
        Texto("recEmprExt", 1, 1, 0, rec.recEmprExt);
        Texto("nmEmprExt", 1, 70, 0, rec.nmEmprExt);
    }
    Dec2("vlrTotalRec", 1, rec.vlrTotalRec);
    Dec2("vlrTotalRet", 1, rec.vlrTotalRet);
    Dec2("vlrTotalNRet", 0, rec.vlrTotalNRet);
    EscreverInfoRecurso(rec.infoRecurso);
    EscreverInfoProc(rec.infoProc);
    Gerador.GravarGrupo("/recursosRec");
}

}  // namespace nv::r2030
