// The period events without a body of their own, from a data file: R-2098 (reopening),
// R-2099 and R-4099 (closings) and R-9000 (exclusion).
#include "dados/PreenchedoresDados.h"
#include "events/evtExclusao.h"
#include "events/evtFech.h"
#include "events/evtFechaEvPer.h"
#include "events/evtReabreEvPer.h"

namespace nv::dados {
namespace {

// The period events of these kinds take no indRetif: ideEvento is perApur and emission.
void LerIde(TCampos& c, TIdeEvento2& ide) {
    // Takes the same structure as LerIdeEventoPeriodico but leaves indRetif and nrRecibo unread,
    // so a file that gives either of them for these kinds runs into the unknown-field error.
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) {
        g.Ler("perApur", ide.perApur, Obrigatorio);
        LerIdeEvento(g, ide);
    });
}

void LerRespInf(TCampos& c, TideRespInf& r) {
    // The group may be left out, but once given it needs both the name and the CPF.
    c.Grupo("ideRespInf", Opcional, [&](TCampos& g) {
        g.Ler("nmResp", r.nmResp, Obrigatorio);
        g.Ler("cpfResp", r.cpfResp, Obrigatorio);
        g.Ler("telefone", r.telefone);
        g.Ler("email", r.email);
    });
}

// "2024-03" as "03/2024" (R-2098 and R-9000) or "032024" (the closings), as the window
// logs them.
std::string MesBarraAno(const std::string& perApur) {
    // "2024-03" becomes "032024", six characters, and then "03/2024". A year alone, "2024", passes
    // through MesAno unchanged and comes back without a bar.
    const std::string m = MesAno(perApur);
    return m.size() == 6 ? m.substr(0, 2) + "/" + m.substr(2) : m;
}

void PreencherR2098(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtReabreEvPer&>(evento);
    // A reopening consists of the period and the contributor only; ideRespInf and infoFech belong
    // to the closings.
    LerIde(c, e.ideEvento);
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
}

void PreencherR2099(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtFechaEvPer&>(evento);
    LerIde(c, e.ideEvento);
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    LerRespInf(c, e.ideRespInf);
    c.Grupo("infoFech", Obrigatorio, [&](TCampos& g) {
        r2099::TinfoFech& f = e.infoFech;
        // The flags from here to evtAquis have to be stated one by one, so a closing never falls
        // back on a default for them. Only evtPgtos and compSemMovto may be left out.
        g.Ler("evtServTm", f.evtServTm, Obrigatorio);
        g.Ler("evtServPr", f.evtServPr, Obrigatorio);
        g.Ler("evtAssDespRec", f.evtAssDespRec, Obrigatorio);
        g.Ler("evtAssDespRep", f.evtAssDespRep, Obrigatorio);
        g.Ler("evtComProd", f.evtComProd, Obrigatorio);
        g.Ler("evtCPRB", f.evtCPRB, Obrigatorio);
        g.Ler("evtAquis", f.evtAquis, Obrigatorio);
        g.Ler("evtPgtos", f.evtPgtos);
        g.Ler("compSemMovto", f.compSemMovto);
    });
}

void PreencherR4099(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtFech&>(evento);
    LerIde(c, e.ideEvento);
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    LerRespInf(c, e.ideRespInf);
    // Unlike R-2099, this closing has a single field to state, fechRet.
    c.Grupo("infoFech", Obrigatorio,
            [&](TCampos& g) { g.Ler("fechRet", e.infoFech.fechRet, Obrigatorio); });
}

void PreencherR9000(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtExclusao&>(evento);
    // Calls LerIdeEvento and not LerIde because an exclusion keeps its period in infoExclusao; its
    // ideEvento has the emission fields alone.
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEvento(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("infoExclusao", Obrigatorio, [&](TCampos& g) {
        g.Ler("tpEvento", e.infoExclusao.tpEvento, Obrigatorio);
        g.Ler("nrRecEvt", e.infoExclusao.nrRecEvt, Obrigatorio);
        g.Ler("perApur", e.infoExclusao.perApur, Obrigatorio);
    });
}

std::string ChaveR2098(TReinfEvento& e, const std::string&) {
    // Written with the bar, "03/2024", while the closings below use "032024". Rows are found by
    // this text, so the two forms must not be swapped.
    return MesBarraAno(static_cast<TevtReabreEvPer&>(e).ideEvento.perApur);
}
std::string ChaveR2099(TReinfEvento& e, const std::string&) {
    return MesAno(static_cast<TevtFechaEvPer&>(e).ideEvento.perApur);
}
std::string ChaveR4099(TReinfEvento& e, const std::string&) {
    return MesAno(static_cast<TevtFech&>(e).ideEvento.perApur);
}
std::string ChaveR9000(TReinfEvento& e, const std::string&) {
    // The period comes from infoExclusao, that is, from the event being excluded.
    return MesBarraAno(static_cast<TevtExclusao&>(e).infoExclusao.perApur);
}

}  // namespace

// The members go in the order of TPreenchedor: kind, reader, key. `extern` gives each constant the
// external linkage that Preenchedores() needs.
extern const TPreenchedor kPreencherR2098{TTipoEventoReinf::teR2098, PreencherR2098, ChaveR2098};
extern const TPreenchedor kPreencherR2099{TTipoEventoReinf::teR2099, PreencherR2099, ChaveR2099};
extern const TPreenchedor kPreencherR4099{TTipoEventoReinf::teR4099, PreencherR4099, ChaveR4099};
extern const TPreenchedor kPreencherR9000{TTipoEventoReinf::teR9000, PreencherR9000, ChaveR9000};

}  // namespace nv::dados
