/*
 * Writes the invoices and the withholding processes of the service events through the inherited
 * Gerador. EscreverNfs hands each invoice to EscreverNf, which in turn hands each service type to
 * EscreverInfoTpServ, so the nesting of the calls mirrors that of the groups.
 * EscreverProcessosRetencao writes its two lists one after the other. Lists that are too long are
 * still written in full and only leave an alert in the generator.
 */
#include "events/EventoServicos.h"

#include "xml/TipoCampo.h"

namespace nv {

// An empty list writes nothing and raises no alert, since only the upper limit is checked here.
// The limit of 999 is inclusive: the alert starts at 1000 invoices.
void TEventoServicos::EscreverNfs(const TnfsCollection& nfs, int16_t maxObs) {
    for (std::size_t i = 0; i < nfs.Count(); ++i) EscreverNf(nfs[i], maxObs);
    AlertarOcorrencias(nfs.Count(), 999, "nfs", "Lista de Notas Fiscais");
}

// All the principal processes go out before the first additional one, and each list has its own
// limit of 50: 50 of each pass, while 51 of one kind alert for that kind alone.
void TEventoServicos::EscreverProcessosRetencao(const TinfoProcRetPrCollection& principais,
                                                const TinfoProcRetAdCollection& adicionais) {
    for (std::size_t i = 0; i < principais.Count(); ++i) {
        const TinfoProcRetPrCollectionItem& proc = principais[i];
        Gerador.GravarGrupo("infoProcRetPr");
        Texto("tpProcRetPrinc", 1, 1, 1, CodigoReinf(proc.tpProcRetPrinc));
        Texto("nrProcRetPrinc", 1, 21, 1, proc.nrProcRetPrinc);
        // The suspension code is a number here, so zero, not an empty text, means that it was not
        // informed; occurrence 0 makes the field optional.
        Gerador.GravarCampo(TTipoCampoXML::tcxInteiro, "", "codSuspPrinc", 1, 14, 0,
                            static_cast<int64_t>(proc.codSuspPrinc));
        Dec2("valorPrinc", 1, proc.valorPrinc);
        Gerador.GravarGrupo("/infoProcRetPr");
    }
    AlertarOcorrencias(principais.Count(), 50, "infoProcRetPr", "Lista de Processos");

    for (std::size_t i = 0; i < adicionais.Count(); ++i) {
        const TinfoProcRetAdCollectionItem& proc = adicionais[i];
        Gerador.GravarGrupo("infoProcRetAd");
        Texto("tpProcRetAdic", 1, 1, 1, CodigoReinf(proc.tpProcRetAdic));
        Texto("nrProcRetAdic", 1, 21, 1, proc.nrProcRetAdic);
        Gerador.GravarCampo(TTipoCampoXML::tcxInteiro, "", "codSuspAdic", 1, 14, 0,
                            static_cast<int64_t>(proc.codSuspAdic));
        Dec2("valorAdic", 1, proc.valorAdic);
        Gerador.GravarGrupo("/infoProcRetAd");
    }
    AlertarOcorrencias(adicionais.Count(), 50, "infoProcRetAd", "Lista de Processos");
}

void TEventoServicos::EscreverNf(const TnfsCollectionItem& nf, int16_t maxObs) {
    Gerador.GravarGrupo("nfs");
    Texto("serie", 1, 5, 1, nf.serie);
    Texto("numDocto", 1, 15, 1, nf.numDocto);
    Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtEmissaoNF", 10, 10, 1, nf.dtEmissaoNF);
    Dec2("vlrBruto", 1, nf.vlrBruto);
    Texto("obs", 1, maxObs, 0, nf.obs);
    // The service types are written before the closing tag of nfs, which keeps them inside their
    // own invoice; the limit of 9 therefore counts per invoice, not over the whole list.
    for (std::size_t i = 0; i < nf.infoTpServ.Count(); ++i) EscreverInfoTpServ(nf.infoTpServ[i]);
    AlertarOcorrencias(nf.infoTpServ.Count(), 9, "infoTpServ",
                       "Lista de Informações sobre os tipos de serviços");
    Gerador.GravarGrupo("/nfs");
}

// The base and the withheld amount are required (occurrence 1) and go out even when zero. The
// remaining amounts are passed with occurrence 0, as optional fields.
void TEventoServicos::EscreverInfoTpServ(const TinfoTpServCollectionItem& tp) {
    Gerador.GravarGrupo("infoTpServ");
    Texto("tpServico", 1, 9, 1, tp.tpServico);
    Dec2("vlrBaseRet", 1, tp.vlrBaseRet);
    Dec2("vlrRetencao", 1, tp.vlrRetencao);
    Dec2("vlrRetSub", 0, tp.vlrRetSub);
    Dec2("vlrNRetPrinc", 0, tp.vlrNRetPrinc);
    Dec2("vlrServicos15", 0, tp.vlrServicos15);
    Dec2("vlrServicos20", 0, tp.vlrServicos20);
    Dec2("vlrServicos25", 0, tp.vlrServicos25);
    Dec2("vlrAdicional", 0, tp.vlrAdicional);
    Dec2("vlrNRetAdic", 0, tp.vlrNRetAdic);
    Gerador.GravarGrupo("/infoTpServ");
}

}  // namespace nv
