/*
 * Writes the blocks that the sports association events share, as nested groups appended to the
 * inherited Gerador. EscreverIdeContriEstab lays the frame and calls back into the event for its
 * resource list, while EscreverInfoRecurso and EscreverInfoProc turn lists into repeated groups.
 * The order of the calls is the order of the elements in the document. VersaoLayout must be set
 * beforehand, because two minimum lengths depend on it.
 */
#include "events/EventoAssociacaoDesportiva.h"

namespace nv {

void TEventoAssociacaoDesportiva::EscreverIdeContriEstab(const TideContri& contri,
                                                         TTipoInscricao tpInscEstab,
                                                         const std::string& nrInscEstab,
                                                         const std::function<void()>& recursos) {
    Gerador.GravarGrupo("ideContri");
    // The first false leaves the group tags to this method, so that ideEstab can sit inside
    // ideContri; the second leaves infoComplContri out.
    EscreverIdeContri(contri, false, false);
    Gerador.GravarGrupo("ideEstab");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(tpInscEstab));
    Texto("nrInscEstab", 14, 14, 1, nrInscEstab);
    // Runs while ideEstab is still open, so whatever it writes lands inside the establishment. It
    // must hold a callable: an empty std::function throws here.
    recursos();
    Gerador.GravarGrupo("/ideEstab");
    Gerador.GravarGrupo("/ideContri");
}

// GerarDocumentoPadrao copies the configured version into VersaoLayout before it runs the content.
// Layout 1.5.1 is not mapped to another version there, so it takes the minimum of 1.
void TEventoAssociacaoDesportiva::EscreverInfoRecurso(
    const assocdesp::TinfoRecursoCollection& lista) {
    // 2.1.1 asks for a description of at least two characters.
    const int16_t minDesc = VersaoLayout == TVersaoReinf::v2_01_01 ? 2 : 1;
    for (std::size_t i = 0; i < lista.Count(); ++i) {
        const assocdesp::TinfoRecursoCollectionItem& rec = lista[i];
        Gerador.GravarGrupo("infoRecurso");
        Texto("tpRepasse", 1, 1, 1, CodigoReinf(rec.tpRepasse));
        Texto("descRecurso", minDesc, 20, 1, rec.descRecurso);
        Dec2("vlrBruto", 1, rec.vlrBruto);
        Dec2("vlrRetApur", 1, rec.vlrRetApur);
        Gerador.GravarGrupo("/infoRecurso");
    }
}

void TEventoAssociacaoDesportiva::EscreverInfoProc(const assocdesp::TinfoProcCollection& lista) {
    // 2.1.1 asks for at least three characters; 2.1.2 for digits only, from one.
    const int16_t minProc = VersaoLayout == TVersaoReinf::v2_01_01 ? 3 : 1;
    for (std::size_t i = 0; i < lista.Count(); ++i) {
        const assocdesp::TinfoProcCollectionItem& proc = lista[i];
        Gerador.GravarGrupo("infoProc");
        Texto("tpProc", 1, 1, 1, CodigoReinf(proc.tpProc));
        Texto("nrProc", minProc, 21, 1, proc.nrProc);
        // Occurrence 0 marks the field as optional, so an empty code writes no element.
        Texto("codSusp", 1, 14, 0, proc.codSusp);
        Dec2("vlrNRet", 1, proc.vlrNRet);
        Gerador.GravarGrupo("/infoProc");
    }
    // Checked after the loop: with 51 processes all 51 are written and one alert is recorded.
    AlertarOcorrencias(lista.Count(), 50, "infoProc",
                       "Informações de processos administrativos/judiciais");
}

}  // namespace nv
