/*
 * Writes the taker's side of the service withholding, the mirror of evtServPrest: the
 * establishment or construction site is the outer group and the provider the inner one.
 * GerarDocumento calls GerarInfoServTom, which calls GerarIdePrestServ before closing its own
 * groups.
 */
#include "events/evtServTom.h"

namespace nv {

TevtServTom::TevtServTom(TNvDFe* componente) : TEventoServicos(componente) {}

bool TevtServTom::GerarDocumento() {
    return GerarDocumentoPadrao("evtTomadorServicos", "evtServTom", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, true);
        EscreverIdeContri(ideContri, true);
        GerarInfoServTom();
    });
}

void TevtServTom::GerarInfoServTom() {
    const TideEstabObra& estab = infoServTom.ideEstabObra;
    Gerador.GravarGrupo("infoServTom");
    Gerador.GravarGrupo("ideEstabObra");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(estab.tpInscEstab));
    Texto("nrInscEstab", 1, 14, 1, estab.nrInscEstab);
    Texto("indObra", 1, 1, 1, CodigoReinf(estab.indObra));
    // One provider per event: idePrestServ is a single member, so a second provider needs another
    // event object.
    GerarIdePrestServ(estab.idePrestServ);
    Gerador.GravarGrupo("/ideEstabObra");
    Gerador.GravarGrupo("/infoServTom");
}

void TevtServTom::GerarIdePrestServ(const TidePrestServ& prest) {
    Gerador.GravarGrupo("idePrestServ");
    Texto("cnpjPrestador", 14, 14, 1, prest.cnpjPrestador);
    // Three totals are mandatory, the additional and non-withheld ones optional. All are taken
    // from the object as they stand, not summed from the invoices.
    Dec2("vlrTotalBruto", 1, prest.vlrTotalBruto);
    Dec2("vlrTotalBaseRet", 1, prest.vlrTotalBaseRet);
    Dec2("vlrTotalRetPrinc", 1, prest.vlrTotalRetPrinc);
    Dec2("vlrTotalRetAdic", 0, prest.vlrTotalRetAdic);
    Dec2("vlrTotalNRetPrinc", 0, prest.vlrTotalNRetPrinc);
    Dec2("vlrTotalNRetAdic", 0, prest.vlrTotalNRetAdic);
    Texto("indCPRB", 1, 1, 1, CodigoReinf(prest.indCPRB));
    EscreverNfs(prest.nfs, 255);
    EscreverProcessosRetencao(prest.infoProcRetPr, prest.infoProcRetAd);
    Gerador.GravarGrupo("/idePrestServ");
}

}  // namespace nv
