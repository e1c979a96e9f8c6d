// R-2055 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtAqProd.h"

namespace nv::dados {
namespace {

using namespace r2055;

// Fills an R-2055 event from a data file and builds its log key. One event holds one acquirer and,
// inside it, one producer; the repeated parts are the detAquis items and the court processes under
// each of them. Preencher follows that nesting with callbacks that write into the event, and Chave
// later picks the period and the producer from it.
void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtAqProd&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("infoAquisProd", Obrigatorio, [&](TCampos& info) {
        info.Grupo("ideEstabAdquir", Obrigatorio, [&](TCampos& g) {
            TideEstabAdquir& adq = e.infoAquisProd.ideEstabAdquir;
            g.Ler("tpInscAdq", adq.tpInscAdq);
            g.Ler("nrInscAdq", adq.nrInscAdq, Obrigatorio);
            g.Grupo("ideProdutor", Obrigatorio, [&](TCampos& p) {
                TideProdutor& prod = adq.ideProdutor;
                p.Ler("tpInscProd", prod.tpInscProd, Obrigatorio);
                p.Ler("nrInscProd", prod.nrInscProd, Obrigatorio);
                p.Ler("indOpcCP", prod.indOpcCP);
                p.Lista("detAquis", Obrigatorio, [&](TCampos& d) {
                    // The inner callback captures det by reference, so it has to run before this
                    // callback returns; a Lista that put its callbacks off would leave them with a
                    // dangling name.
                    TdetAquisCollectionItem& det = prod.detAquis.New();
                    d.Ler("indAquis", det.indAquis, Obrigatorio);
                    d.Ler("vlrBruto", det.vlrBruto, Obrigatorio);
                    d.Ler("vlrCPDescPR", det.vlrCPDescPR, Obrigatorio);
                    d.Ler("vlrRatDescPR", det.vlrRatDescPR, Obrigatorio);
                    d.Ler("vlrSenarDesc", det.vlrSenarDesc, Obrigatorio);
                    d.Lista("infoProcJud", Opcional, [&](TCampos& j) {
                        TinfoProcJudCollectionItem& proc = det.infoProcJud.New();
                        j.Ler("nrProcJud", proc.nrProcJud, Obrigatorio);
                        j.Ler("codSusp", proc.codSusp);
                        j.Ler("vlrCPNRet", proc.vlrCPNRet);
                        j.Ler("vlrRatNRet", proc.vlrRatNRet);
                        j.Ler("vlrSenarNRet", proc.vlrSenarNRet);
                    });
                });
            });
        });
    });
}

// MMAAAA + the producer (the log's key has room for one party only).
std::string Chave(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtAqProd&>(evento);
    // The acquirer takes no part, so events of one month that differ only in nrInscAdq share a
    // key. For 2024-03, a producer with an 11-digit CPF gives 6 + 11 = 17 characters and one with
    // a 14-digit CNPJ gives 20.
    return MesAno(e.ideEvento.perApur) + e.infoAquisProd.ideEstabAdquir.ideProdutor.nrInscProd;
}

}  // namespace

extern const TPreenchedor kPreencherR2055{TTipoEventoReinf::teR2055, Preencher, Chave};

}  // namespace nv::dados
