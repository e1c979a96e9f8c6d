/*
 * Writes the provider's side of the service withholding: one provider establishment and, inside
 * it, one service taker with totals, invoices and processes. The invoice and process groups come
 * from EscreverNfs and EscreverProcessosRetencao, which are not defined in this class.
 */
#include "events/evtServPrest.h"

namespace nv {

bool TevtServPrest::GerarDocumento() {
    return GerarDocumentoPadrao("evtPrestadorServicos", "evtServPrest", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, true);
        EscreverIdeContri(ideContri, true, false);

        const TideEstabPrest& estab = infoServPrest.ideEstabPrest;
        Gerador.GravarGrupo("infoServPrest");
        Gerador.GravarGrupo("ideEstabPrest");
        Texto("tpInscEstabPrest", 1, 1, 1, CodigoReinf(estab.tpInscEstabPrest));
        Texto("nrInscEstabPrest", 14, 14, 1, estab.nrInscEstabPrest);
        // Has to stay between the opening and closing of ideEstabPrest, since the taker is a child
        // of that group.
        EscreverIdeTomador(estab.ideTomador);
        Gerador.GravarGrupo("/ideEstabPrest");
        Gerador.GravarGrupo("/infoServPrest");
    });
}

void TevtServPrest::EscreverIdeTomador(const TideTomador& tom) {
    Gerador.GravarGrupo("ideTomador");
    Texto("tpInscTomador", 1, 1, 1, CodigoReinf(tom.tpInscTomador));
    // A CNO has twelve digits, a CNPJ fourteen.
    Texto("nrInscTomador", 12, 14, 1, tom.nrInscTomador);
    Texto("indObra", 1, 1, 1, CodigoReinf(tom.indObra));
    // The totals go out as the caller filled them; this method neither adds them up from nfs nor
    // compares them with it.
    Dec2("vlrTotalBruto", 1, tom.vlrTotalBruto);
    Dec2("vlrTotalBaseRet", 1, tom.vlrTotalBaseRet);
    Dec2("vlrTotalRetPrinc", 1, tom.vlrTotalRetPrinc);
    Dec2("vlrTotalRetAdic", 0, tom.vlrTotalRetAdic);
    Dec2("vlrTotalNRetPrinc", 0, tom.vlrTotalNRetPrinc);
    Dec2("vlrTotalNRetAdic", 0, tom.vlrTotalNRetAdic);
    EscreverNfs(tom.nfs, 250);
    EscreverProcessosRetencao(tom.infoProcRetPr, tom.infoProcRetAd);
    Gerador.GravarGrupo("/ideTomador");
}

}  // namespace nv
