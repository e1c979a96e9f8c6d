#include "events/evtTabProcesso.h"

#include "xml/TipoCampo.h"

namespace nv {

bool TevtTabProcesso::GerarDocumento() {
    return GerarDocumentoPadrao("evtTabProcesso", "evtTabProcesso", ideContri, [this] {
        EscreverIdeEvento(ideEvento);
        EscreverIdeContri(ideContri, true, false);

        EscreverInfoTabela("infoProcesso", Operacao, infoProcesso,
                           [this] { EscreverIdeProcesso(); });
    });
}

void TevtTabProcesso::EscreverIdeProcesso() {
    const TideProcesso& proc = infoProcesso.ideProcesso;
    const bool judicial = proc.tpProc == TTipoProcesso::tpJudicial;
    Gerador.GravarGrupo("ideProcesso");
    Texto("tpProc", 1, 1, 1, CodigoReinf(proc.tpProc));
    // 2.1.1 asks for at least three characters; 2.1.2 for digits only, from one.
    Texto("nrProc", VersaoLayout == TVersaoReinf::v2_01_01 ? 3 : 1, 21, 1, proc.nrProc);
    Texto("iniValid", 7, 7, 1, proc.iniValid);
    Texto("fimValid", 7, 7, 0, proc.fimValid);

    // An exclusion names the process and its validity only.
    if (Operacao != TOperacaoTabela::otExclusao) {
        // Who filed the suit: a question for judicial processes alone.
        if (judicial) Texto("indAutoria", 1, 1, 0, CodigoReinf(proc.indAutoria));
        for (std::size_t i = 0; i < proc.infoSusp.Count(); ++i) EscreverInfoSusp(proc.infoSusp[i]);
        AlertarOcorrencias(proc.infoSusp.Count(), 50, "infoSusp",
                           "Informações de suspensão de exigibilidade de tributos");
        const TdadosProcJud& dados = proc.dadosProcJud;
        if (judicial || !dados.ufVara.empty() || !dados.codMunic.empty() || !dados.idVara.empty())
            EscreverDadosProcJud(dados);
    }
    Gerador.GravarGrupo("/ideProcesso");
}

void TevtTabProcesso::EscreverInfoSusp(const TinfoSuspCollectionItem& susp) {
    Gerador.GravarGrupo("infoSusp");
    Texto("codSusp", 1, 14, 0, susp.codSusp);
    Texto("indSusp", 2, 2, 1, CodigoReinf(susp.indSusp));
    Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtDecisao", 10, 10, 1, susp.dtDecisao);
    Texto("indDeposito", 1, 1, 1, CodigoReinf(susp.indDeposito));
    Gerador.GravarGrupo("/infoSusp");
}

void TevtTabProcesso::EscreverDadosProcJud(const TdadosProcJud& dados) {
    Gerador.GravarGrupo("dadosProcJud");
    Texto("ufVara", 2, 2, 1, dados.ufVara);
    // Text, not a number: a missing code must not go out as seven zeros.
    Texto("codMunic", 7, 7, 1, dados.codMunic);
    Texto("idVara", 1, 4, 1, dados.idVara);
    Gerador.GravarGrupo("/dadosProcJud");
}

}  // namespace nv
