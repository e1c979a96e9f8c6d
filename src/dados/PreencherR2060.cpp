// R-2060 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtCPRB.h"

namespace nv::dados {
namespace {

// Fills an R-2060 event from a data file and builds its log key. Preencher reads the period, the
// contributor and the establishment with its totals, then adds a tipoCod item for each entry and
// lets LerTipoCod fill it with the activity's values, adjustments and processes. Chave uses the
// period alone, without the establishment, so events of the same month share a key.
void LerTipoCod(TCampos& t, TtipoCodCollectionItem& cod) {
    t.Ler("codAtivEcon", cod.codAtivEcon, Obrigatorio);
    t.Ler("vlrRecBrutaAtiv", cod.vlrRecBrutaAtiv, Obrigatorio);
    t.Ler("vlrExcRecBruta", cod.vlrExcRecBruta, Obrigatorio);
    t.Ler("vlrAdicRecBruta", cod.vlrAdicRecBruta, Obrigatorio);
    t.Ler("vlrBcCPRB", cod.vlrBcCPRB, Obrigatorio);
    t.Ler("vlrCPRBapur", cod.vlrCPRBapur);
    t.Lista("tipoAjuste", Opcional, [&](TCampos& a) {
        TtipoAjusteCollectionItem& aj = cod.tipoAjuste.New();
        a.Ler("tpAjuste", aj.tpAjuste, Obrigatorio);
        a.Ler("codAjuste", aj.codAjuste, Obrigatorio);
        a.Ler("vlrAjuste", aj.vlrAjuste, Obrigatorio);
        a.Ler("descAjuste", aj.descAjuste, Obrigatorio);
        a.Ler("dtAjuste", aj.dtAjuste, Obrigatorio);
    });
    t.Lista(
        "infoProc", Opcional,
        [&](TCampos& p) {
            TinfoProcCollectionItem& proc = cod.infoProc.New();
            p.Ler("tpProc", proc.tpProc, Obrigatorio);
            p.Ler("nrProc", proc.nrProc, Obrigatorio);
            p.Ler("codSusp", proc.codSusp);
            // The suspended value is mandatory once a process is listed, while codSusp just above
            // may be left out.
            p.Ler("vlrCPRBSusp", proc.vlrCPRBSusp, Obrigatorio);
        },
        50);
}

void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtCPRB&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("infoCPRB", Obrigatorio, [&](TCampos& info) {
        info.Grupo("ideEstab", Obrigatorio, [&](TCampos& g) {
            TideEstab& estab = e.infoCPRB.ideEstab;
            g.Ler("tpInscEstab", estab.tpInscEstab);
            g.Ler("nrInscEstab", estab.nrInscEstab, Obrigatorio);
            g.Ler("vlrRecBrutaTotal", estab.vlrRecBrutaTotal, Obrigatorio);
            g.Ler("vlrCPApurTotal", estab.vlrCPApurTotal, Obrigatorio);
            g.Ler("vlrCPRBSuspTotal", estab.vlrCPRBSuspTotal);
            // New() runs as the argument is evaluated, so the item is already in tipoCod when
            // LerTipoCod starts to fill it.
            g.Lista("tipoCod", Obrigatorio,
                    [&](TCampos& t) { LerTipoCod(t, estab.tipoCod.New()); });
        });
    });
}

// The period as the window logs the company's CPRB ("MM/AA"), so that its preview, its
// receipts and the period report see the event whichever way it was sent.
std::string Chave(TReinfEvento& evento, const std::string&) {
    const std::string m = MesAno(static_cast<TevtCPRB&>(evento).ideEvento.perApur);
    // For perApur 2024-03, MesAno gives 032024; positions 0-1 are the month and 4-5 the last two
    // digits of the year, so the key is 03/24. Text of another length is returned as it is, which
    // also keeps substr(4, 2) from throwing on a text shorter than four characters.
    return m.size() == 6 ? m.substr(0, 2) + "/" + m.substr(4, 2) : m;
}

}  // namespace

extern const TPreenchedor kPreencherR2060{TTipoEventoReinf::teR2060, Preencher, Chave};

}  // namespace nv::dados
