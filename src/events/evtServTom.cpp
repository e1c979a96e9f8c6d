#include "events/evtServTom.h"

#include "xml/TipoCampo.h"

namespace nv {

TevtServTom::TevtServTom(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtServTom::GerarDocumento() {
    return GerarDocumentoPadrao("evtTomadorServicos", "evtServTom", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, true);
        EscreverIdeContri(ideContri, true);
        GerarInfoServTom();
    });
}

void TevtServTom::Dec2(const std::string& tag, int16_t ocorrencia, double valor) {
    Gerador.GravarCampo(TTipoCampoXML::tcxDec2, "", tag, 1, 14, ocorrencia, valor);
}

void TevtServTom::GerarInfoServTom() {
    const TideEstabObra& estab = infoServTom.ideEstabObra;
    Gerador.GravarGrupo("infoServTom");
    Gerador.GravarGrupo("ideEstabObra");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(estab.tpInscEstab));
    Texto("nrInscEstab", 1, 14, 1, estab.nrInscEstab);
    Texto("indObra", 1, 1, 1, CodigoReinf(estab.indObra));
    GerarIdePrestServ(estab.idePrestServ);
    Gerador.GravarGrupo("/ideEstabObra");
    Gerador.GravarGrupo("/infoServTom");
}

void TevtServTom::GerarIdePrestServ(const TidePrestServ& prest) {
    Gerador.GravarGrupo("idePrestServ");
    Texto("cnpjPrestador", 14, 14, 1, prest.cnpjPrestador);
    Dec2("vlrTotalBruto", 1, prest.vlrTotalBruto);
    Dec2("vlrTotalBaseRet", 1, prest.vlrTotalBaseRet);
    Dec2("vlrTotalRetPrinc", 1, prest.vlrTotalRetPrinc);
    Dec2("vlrTotalRetAdic", 0, prest.vlrTotalRetAdic);
    Dec2("vlrTotalNRetPrinc", 0, prest.vlrTotalNRetPrinc);
    Dec2("vlrTotalNRetAdic", 0, prest.vlrTotalNRetAdic);
    Texto("indCPRB", 1, 1, 1, CodigoReinf(prest.indCPRB));

    for (std::size_t i = 0; i < prest.nfs.Count(); ++i) GerarNfs(prest.nfs[i]);
    AlertarOcorrencias(prest.nfs.Count(), 999, "nfs", "Lista de Notas Fiscais");

    for (std::size_t i = 0; i < prest.infoProcRetPr.Count(); ++i) {
        const TinfoProcRetPrCollectionItem& proc = prest.infoProcRetPr[i];
        Gerador.GravarGrupo("infoProcRetPr");
        Texto("tpProcRetPrinc", 1, 1, 1, CodigoReinf(proc.tpProcRetPrinc));
        Texto("nrProcRetPrinc", 1, 21, 1, proc.nrProcRetPrinc);
        Gerador.GravarCampo(TTipoCampoXML::tcxInteiro, "", "codSuspPrinc", 1, 14, 0,
                            static_cast<int64_t>(proc.codSuspPrinc));
        Dec2("valorPrinc", 1, proc.valorPrinc);
        Gerador.GravarGrupo("/infoProcRetPr");
    }
    AlertarOcorrencias(prest.infoProcRetPr.Count(), 50, "infoProcRetPr", "Lista de Processos");

    for (std::size_t i = 0; i < prest.infoProcRetAd.Count(); ++i) {
        const TinfoProcRetAdCollectionItem& proc = prest.infoProcRetAd[i];
        Gerador.GravarGrupo("infoProcRetAd");
        Texto("tpProcRetAdic", 1, 1, 1, CodigoReinf(proc.tpProcRetAdic));
        Texto("nrProcRetAdic", 1, 21, 1, proc.nrProcRetAdic);
        Gerador.GravarCampo(TTipoCampoXML::tcxInteiro, "", "codSuspAdic", 1, 14, 0,
                            static_cast<int64_t>(proc.codSuspAdic));
        Dec2("valorAdic", 1, proc.valorAdic);
        Gerador.GravarGrupo("/infoProcRetAd");
    }
    AlertarOcorrencias(prest.infoProcRetAd.Count(), 50, "infoProcRetAd", "Lista de Processos");

    Gerador.GravarGrupo("/idePrestServ");
}

void TevtServTom::GerarNfs(const TnfsCollectionItem& nf) {
    Gerador.GravarGrupo("nfs");
    Texto("serie", 1, 5, 1, nf.serie);
    Texto("numDocto", 1, 15, 1, nf.numDocto);
    Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtEmissaoNF", 10, 10, 1, nf.dtEmissaoNF);
    Dec2("vlrBruto", 1, nf.vlrBruto);
    Texto("obs", 1, 255, 0, nf.obs);
    for (std::size_t i = 0; i < nf.infoTpServ.Count(); ++i) GerarInfoTpServ(nf.infoTpServ[i]);
    AlertarOcorrencias(nf.infoTpServ.Count(), 9, "infoTpServ",
                       "Lista de Informações sobre os tipos de serviços");
    Gerador.GravarGrupo("/nfs");
}

void TevtServTom::GerarInfoTpServ(const TinfoTpServCollectionItem& tp) {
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
