/*
 * Writes the R-3010 event for a sports show. The establishment is nested in the contributor block
 * and holds one bulletin per contest, each with its ticket sales and other revenue, followed by a
 * single group of totals with the processes that suspend contributions. Revenue and contribution
 * totals are written as stored; nothing here adds up the bulletins, so the caller has to supply
 * matching figures.
 */
#include "events/evtEspDesportivo.h"

namespace nv::r3010 {

TevtEspDesportivo::TevtEspDesportivo(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtEspDesportivo::GerarDocumento() {
    return GerarDocumentoPadrao("evtEspDesportivo", "evtEspDesportivo", ideContri, [this] {
        // This event uses a different identification writer from the periodic events.
        EscreverIdeEventoApuracao(ideEvento);
        // The group is opened and closed by hand so that ideEstab falls inside it. The first flag
        // passed to EscreverIdeContri is false here, against true in the events that leave the
        // whole block to that call.
        Gerador.GravarGrupo("ideContri");
        EscreverIdeContri(ideContri, false, false);
        EscreverIdeEstab(ideContri.ideEstab);
        Gerador.GravarGrupo("/ideContri");
    });
}

// Writes a required whole number of one to six digits, so 999999 is the largest count that fits.
// The cast selects the 64-bit integer type explicitly for the field value.
void TevtEspDesportivo::Quantidade(const std::string& tag, int valor) {
    Gerador.GravarCampo(TTipoCampoXML::tcxInteiro, "", tag, 1, 6, 1, static_cast<int64_t>(valor));
}

// The bulletin count is passed as its own maximum, so only the minimum of 1 can fail: five
// bulletins are checked against 1 to 5. The totals come after the last bulletin, once per
// establishment.
void TevtEspDesportivo::EscreverIdeEstab(const TideEstab& estab) {
    Gerador.GravarGrupo("ideEstab");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(estab.tpInscEstab));
    Texto("nrInscEstab", 14, 14, 1, estab.nrInscEstab);
    for (std::size_t i = 0; i < estab.boletim.Count(); ++i) EscreverBoletim(estab.boletim[i]);
    // The layout sets no upper limit on the bulletins of one show.
    AlertarOcorrencias(estab.boletim.Count(), 1, estab.boletim.Count(), "boletim",
                       "Boletim do espetáculo desportivo");
    EscreverReceitaTotal(estab.receitaTotal);
    Gerador.GravarGrupo("/ideEstab");
}

// The visiting team's CNPJ and name are both optional, and nothing here requires one when the
// other is missing. The head counts are required even when they are zero.
void TevtEspDesportivo::EscreverBoletim(const TboletimCollectionItem& bol) {
    Gerador.GravarGrupo("boletim");
    Texto("nrBoletim", 1, 7, 1, bol.nrBoletim);
    Texto("tpCompeticao", 1, 1, 1, CodigoReinf(bol.tpCompeticao));
    Texto("categEvento", 1, 1, 1, CodigoReinf(bol.categEvento));
    Texto("modDesportiva", 1, 100, 1, bol.modDesportiva);
    Texto("nomeCompeticao", 1, 100, 1, bol.nomeCompeticao);
    Texto("cnpjMandante", 14, 14, 1, bol.cnpjMandante);
    Texto("cnpjVisitante", 14, 14, 0, bol.cnpjVisitante);
    Texto("nomeVisitante", 1, 80, 0, bol.nomeVisitante);
    Texto("pracaDesportiva", 1, 100, 1, bol.pracaDesportiva);
    Texto("codMunic", 7, 7, 0, bol.codMunic);
    Texto("uf", 2, 2, 1, bol.uf);
    Quantidade("qtdePagantes", bol.qtdePagantes);
    Quantidade("qtdeNaoPagantes", bol.qtdeNaoPagantes);

    // Each item is one kind of ticket, with separate counts for those put on sale, sold and
    // returned. The total is written as stored, not worked out from price and quantity.
    for (std::size_t i = 0; i < bol.receitaIngressos.Count(); ++i) {
        const TreceitaIngressosCollectionItem& r = bol.receitaIngressos[i];
        Gerador.GravarGrupo("receitaIngressos");
        Texto("tpIngresso", 1, 1, 1, CodigoReinf(r.tpIngresso));
        Texto("descIngr", 1, 30, 1, r.descIngr);
        Quantidade("qtdeIngrVenda", r.qtdeIngrVenda);
        Quantidade("qtdeIngrVendidos", r.qtdeIngrVendidos);
        Quantidade("qtdeIngrDev", r.qtdeIngrDev);
        Dec2("precoIndiv", 1, r.precoIndiv);
        Dec2("vlrTotal", 1, r.vlrTotal);
        Gerador.GravarGrupo("/receitaIngressos");
    }
    // At least one ticket group is expected per bulletin, while the check for other revenue below
    // sets only the upper limit of 999.
    AlertarOcorrencias(bol.receitaIngressos.Count(), 1, 999, "receitaIngressos",
                       "Receita da venda de ingressos");

    for (std::size_t i = 0; i < bol.outrasReceitas.Count(); ++i) {
        const ToutrasReceitasCollectionItem& r = bol.outrasReceitas[i];
        Gerador.GravarGrupo("outrasReceitas");
        Texto("tpReceita", 1, 1, 1, CodigoReinf(r.tpReceita));
        Dec2("vlrReceita", 1, r.vlrReceita);
        Texto("descReceita", 1, 20, 1, r.descReceita);
        Gerador.GravarGrupo("/outrasReceitas");
    }
    AlertarOcorrencias(bol.outrasReceitas.Count(), 999, "outrasReceitas", "Outras receitas");
    Gerador.GravarGrupo("/boletim");
}

// Only vlrCPSuspTotal is optional among the totals. In each process, however, vlrCPSusp is
// required, so a listed process must state its amount, while its codSusp may be left out.
void TevtEspDesportivo::EscreverReceitaTotal(const TreceitaTotal& total) {
    Gerador.GravarGrupo("receitaTotal");
    Dec2("vlrReceitaTotal", 1, total.vlrReceitaTotal);
    Dec2("vlrCP", 1, total.vlrCP);
    Dec2("vlrCPSuspTotal", 0, total.vlrCPSuspTotal);
    Dec2("vlrReceitaClubes", 1, total.vlrReceitaClubes);
    Dec2("vlrRetParc", 1, total.vlrRetParc);
    for (std::size_t i = 0; i < total.infoProc.Count(); ++i) {
        const TinfoProcCollectionItem& p = total.infoProc[i];
        Gerador.GravarGrupo("infoProc");
        Texto("tpProc", 1, 1, 1, CodigoReinf(p.tpProc));
        Texto("nrProc", 1, 21, 1, p.nrProc);
        Texto("codSusp", 1, 14, 0, p.codSusp);
        Dec2("vlrCPSusp", 1, p.vlrCPSusp);
        Gerador.GravarGrupo("/infoProc");
    }
    AlertarOcorrencias(total.infoProc.Count(), 50, "infoProc", "Processos");
    Gerador.GravarGrupo("/receitaTotal");
}

}  // namespace nv::r3010
