// The sports-association events from a data file, R-2030 (resources received) and R-2040
// (resources passed on), which share the establishment inside ideContri, the detail of each
// resource and the processes behind a withholding not made.
#include "dados/PreenchedoresDados.h"
#include "events/evtAssocDespRec.h"
#include "events/evtAssocDespRep.h"

namespace nv::dados {
namespace {

using namespace assocdesp;

// `c` is the recursosRec or recursosRep entry being read, and both lists hang from it. Each
// element appends one item to the collection passed in, so the caller decides which entry owns
// them.
void LerRecursos(TCampos& c, TinfoRecursoCollection& recursos, TinfoProcCollection& processos) {
    c.Lista("infoRecurso", Obrigatorio, [&](TCampos& r) {
        TinfoRecursoCollectionItem& rec = recursos.New();
        r.Ler("tpRepasse", rec.tpRepasse, Obrigatorio);
        r.Ler("descRecurso", rec.descRecurso, Obrigatorio);
        r.Ler("vlrBruto", rec.vlrBruto, Obrigatorio);
        r.Ler("vlrRetApur", rec.vlrRetApur, Obrigatorio);
    });
    c.Lista(
        "infoProc", Opcional,
        [&](TCampos& p) {
            // The item is created inside the collection and filled through the reference, so
            // nothing has to be copied back afterwards.
            TinfoProcCollectionItem& proc = processos.New();
            p.Ler("tpProc", proc.tpProc, Obrigatorio);
            p.Ler("nrProc", proc.nrProc, Obrigatorio);
            p.Ler("codSusp", proc.codSusp);
            p.Ler("vlrNRet", proc.vlrNRet, Obrigatorio);
        },
        50);
}

// ideContri with the establishment inside it; `recursos` reads the establishment's list.
template <class TContri>
void LerIdeContriEstab(TCampos& c, TContri& contri, const char* lista,
                       const std::function<void(TCampos&)>& recursos) {
    // TContri must serve as a TideContri and also have an ideEstab. LerIdeContri is called without
    // its last argument, so infoComplContri is not read for these kinds.
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) {
        LerIdeContri(g, contri);
        g.Grupo("ideEstab", Obrigatorio, [&](TCampos& est) {
            est.Ler("tpInscEstab", contri.ideEstab.tpInscEstab);
            est.Ler("nrInscEstab", contri.ideEstab.nrInscEstab, Obrigatorio);
            est.Lista(lista, Obrigatorio, recursos);
        });
    });
}

void PreencherR2030(TCampos& c, TReinfEvento& evento) {
    // The cast is unchecked. It relies on kPreencherR2030 pairing this function with teR2030, so
    // the two must change together.
    auto& e = static_cast<r2030::TevtAssocDespRec&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    // 2.1.1 asks every resource for its origin's CNPJ; 2.1.2 takes a company abroad instead.
    const bool v212 = evento.Configuracoes().Geral().VersaoDF == TVersaoReinf::v2_01_02;
    LerIdeContriEstab(c, e.ideContri, "recursosRec", [&](TCampos& r) {
        r2030::TrecursosRecCollectionItem& rec = e.ideContri.ideEstab.recursosRec.New();
        // Under v2_01_02 a resource may come without cnpjOrigRecurso; under another layout its
        // absence is an error.
        r.Ler("cnpjOrigRecurso", rec.cnpjOrigRecurso, v212 ? Opcional : Obrigatorio);
        // Both refusals come ahead of the reads, so a value the configured layout cannot carry
        // stops the event with the reason.
        SoNoLeiaute212(r, "recEmprExt", evento);
        SoNoLeiaute212(r, "nmEmprExt", evento);
        r.Ler("recEmprExt", rec.recEmprExt);
        r.Ler("nmEmprExt", rec.nmEmprExt);
        r.Ler("vlrTotalRec", rec.vlrTotalRec, Obrigatorio);
        r.Ler("vlrTotalRet", rec.vlrTotalRet, Obrigatorio);
        r.Ler("vlrTotalNRet", rec.vlrTotalNRet);
        LerRecursos(r, rec.infoRecurso, rec.infoProc);
    });
}

void PreencherR2040(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<r2040::TevtAssocDespRep&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    // Nothing here depends on the configured layout: cnpjAssocDesp is required under every one.
    LerIdeContriEstab(c, e.ideContri, "recursosRep", [&](TCampos& r) {
        r2040::TrecursosRepCollectionItem& rep = e.ideContri.ideEstab.recursosRep.New();
        r.Ler("cnpjAssocDesp", rep.cnpjAssocDesp, Obrigatorio);
        r.Ler("vlrTotalRep", rep.vlrTotalRep, Obrigatorio);
        r.Ler("vlrTotalRet", rep.vlrTotalRet, Obrigatorio);
        r.Ler("vlrTotalNRet", rep.vlrTotalNRet);
        LerRecursos(r, rep.infoRecurso, rep.infoProc);
    });
}

// MMAAAA + the establishment.
std::string ChaveR2030(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<r2030::TevtAssocDespRec&>(evento);
    // "2024-03" and a 14-digit nrInscEstab give 6 + 14 = 20 characters, exactly the limit of
    // PR_COD, so there is no room for another part. The company code is left out.
    return MesAno(e.ideEvento.perApur) + e.ideContri.ideEstab.nrInscEstab;
}
std::string ChaveR2040(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<r2040::TevtAssocDespRep&>(evento);
    return MesAno(e.ideEvento.perApur) + e.ideContri.ideEstab.nrInscEstab;
}

}  // namespace

// `extern` is needed because a const at namespace scope is otherwise local to its source file, and
// Preenchedores() could not link to it.
extern const TPreenchedor kPreencherR2030{TTipoEventoReinf::teR2030, PreencherR2030, ChaveR2030};
extern const TPreenchedor kPreencherR2040{TTipoEventoReinf::teR2040, PreencherR2040, ChaveR2040};

}  // namespace nv::dados
