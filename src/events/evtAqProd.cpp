/*
 * Writes the R-2055 event from the data held in infoAquisProd. GerarDocumento hands the shared
 * routine a lambda that writes the period and contributor blocks, then nests one acquiring
 * establishment, its one producer and that producer's acquisitions. The order of the calls is the
 * order of the elements, and each group opened by name is closed by the same name with a leading
 * slash.
 */
#include "events/evtAqProd.h"

namespace nv::r2055 {

TevtAqProd::TevtAqProd(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtAqProd::GerarDocumento() {
    return GerarDocumentoPadrao("evt2055AquisicaoProdRural", "evtAqProd", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento);
        EscreverIdeContri(ideContri, true, false);
        const TideEstabAdquir& adq = infoAquisProd.ideEstabAdquir;
        Gerador.GravarGrupo("infoAquisProd");
        Gerador.GravarGrupo("ideEstabAdquir");
        Texto("tpInscAdq", 1, 1, 1, CodigoReinf(adq.tpInscAdq));
        Texto("nrInscAdq", 14, 14, 1, adq.nrInscAdq);
        EscreverIdeProdutor(adq.ideProdutor);
        Gerador.GravarGrupo("/ideEstabAdquir");
        Gerador.GravarGrupo("/infoAquisProd");
    });
}

// Every acquisition is written, whatever the count. The range of 1 to 6 is checked only after the
// loop, so with seven items all seven are in the document when the alert call gets 7 against 6.
void TevtAqProd::EscreverIdeProdutor(const TideProdutor& prod) {
    Gerador.GravarGrupo("ideProdutor");
    Texto("tpInscProd", 1, 1, 1, CodigoReinf(prod.tpInscProd));
    Texto("nrInscProd", 11, 14, 1, prod.nrInscProd);
    Texto("indOpcCP", 1, 1, 0, prod.indOpcCP);
    for (std::size_t i = 0; i < prod.detAquis.Count(); ++i) EscreverDetAquis(prod.detAquis[i]);
    AlertarOcorrencias(prod.detAquis.Count(), 1, 6, "detAquis", "Detalhamento das aquisições");
    Gerador.GravarGrupo("/ideProdutor");
}

void TevtAqProd::EscreverDetAquis(const TdetAquisCollectionItem& det) {
    Gerador.GravarGrupo("detAquis");
    Texto("indAquis", 1, 1, 1, CodigoReinf(det.indAquis));
    Dec2("vlrBruto", 1, det.vlrBruto);
    Dec2("vlrCPDescPR", 1, det.vlrCPDescPR);
    Dec2("vlrRatDescPR", 1, det.vlrRatDescPR);
    Dec2("vlrSenarDesc", 1, det.vlrSenarDesc);
    for (std::size_t i = 0; i < det.infoProcJud.Count(); ++i) {
        const TinfoProcJudCollectionItem& proc = det.infoProcJud[i];
        Gerador.GravarGrupo("infoProcJud");
        Texto("nrProcJud", 1, 21, 1, proc.nrProcJud);
        Texto("codSusp", 1, 14, 0, proc.codSusp);
        Dec2("vlrCPNRet", 0, proc.vlrCPNRet);
        Dec2("vlrRatNRet", 0, proc.vlrRatNRet);
        Dec2("vlrSenarNRet", 0, proc.vlrSenarNRet);
        Gerador.GravarGrupo("/infoProcJud");
    }
    // This call passes no minimum, unlike the one for detAquis: an acquisition without judicial
    // processes writes no infoProcJud group, and 50 is the upper bound.
    AlertarOcorrencias(det.infoProcJud.Count(), 50, "infoProcJud", "Processos judiciais");
    Gerador.GravarGrupo("/detAquis");
}

}  // namespace nv::r2055
