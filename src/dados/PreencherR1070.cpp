// R-1070 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtTabProcesso.h"

namespace nv::dados {
namespace {

void LerIdeProcesso(TCampos& g, TideProcesso& proc, TOperacaoTabela o) {
    g.Ler("tpProc", proc.tpProc, Obrigatorio);
    g.Ler("nrProc", proc.nrProc, Obrigatorio);
    LerValidade(g, proc.iniValid, proc.fimValid);
    // An exclusion names the process and its validity only.
    if (o == TOperacaoTabela::otExclusao) return;
    // Who filed the suit is asked of judicial processes alone.
    if (proc.tpProc != TTipoProcesso::tpJudicial && g.Tem("indAutoria"))
        g.Recusar("indAutoria", "apenas para processo judicial (tpProc 2)");
    g.Ler("indAutoria", proc.indAutoria);
    g.Lista(
        "infoSusp", Obrigatorio,
        [&](TCampos& s) {
            TinfoSuspCollectionItem& susp = proc.infoSusp.New();
            s.Ler("codSusp", susp.codSusp);
            s.Ler("indSusp", susp.indSusp, Obrigatorio);
            s.Ler("dtDecisao", susp.dtDecisao, Obrigatorio);
            s.Ler("indDeposito", susp.indDeposito, Obrigatorio);
        },
        50);
    // A judicial process names its court.
    g.Grupo("dadosProcJud", proc.tpProc == TTipoProcesso::tpJudicial ? Obrigatorio : Opcional,
            [&](TCampos& d) {
                d.Ler("ufVara", proc.dadosProcJud.ufVara, Obrigatorio);
                d.Ler("codMunic", proc.dadosProcJud.codMunic, Obrigatorio);
                d.Ler("idVara", proc.dadosProcJud.idVara, Obrigatorio);
            });
}

void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtTabProcesso&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEvento(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    LerInfoTabela(c, "infoProcesso", e.Operacao, e.infoProcesso,
                  [&](TCampos& op, TOperacaoTabela o) {
                      op.Grupo("ideProcesso", Obrigatorio, [&](TCampos& g) {
                          LerIdeProcesso(g, e.infoProcesso.ideProcesso, o);
                      });
                  });
}

// The process number (a judicial one has 20 digits; the log's key takes 20 characters).
std::string Chave(TReinfEvento& evento, const std::string&) {
    return static_cast<TevtTabProcesso&>(evento).infoProcesso.ideProcesso.nrProc.substr(0, 20);
}

}  // namespace

extern const TPreenchedor kPreencherR1070{TTipoEventoReinf::teR1070, Preencher, Chave};

}  // namespace nv::dados
