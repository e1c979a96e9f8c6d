// R-4080 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtRetRec.h"

namespace nv::dados {
namespace {

using namespace r4080;

// Fills an R-4080 event from a data file and builds its log key. The establishment holds a single
// paying source, ideFont; under it come the ideRend list and, for each entry, the infoRec items
// with their dates, values and processes. Chave reads the period and the source's CNPJ back from
// the filled event.
void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtRetRec&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("ideEstab", Obrigatorio, [&](TCampos& g) {
        g.Ler("tpInscEstab", e.ideEstab.tpInscEstab);
        g.Ler("nrInscEstab", e.ideEstab.nrInscEstab, Obrigatorio);
        g.Grupo("ideFont", Obrigatorio, [&](TCampos& f) {
            TideFont& font = e.ideEstab.ideFont;
            f.Ler("cnpjFont", font.cnpjFont, Obrigatorio);
            f.Lista("ideRend", Obrigatorio, [&](TCampos& r) {
                TideRendCollectionItem& rend = font.ideRend.New();
                r.Ler("natRend", rend.natRend, Obrigatorio);
                r.Ler("observ", rend.observ);
                r.Lista("infoRec", Obrigatorio, [&](TCampos& i) {
                    TinfoRecCollectionItem& rec = rend.infoRec.New();
                    i.Ler("dtFG", rec.dtFG, Obrigatorio);
                    i.Ler("vlrBruto", rec.vlrBruto, Obrigatorio);
                    i.Ler("vlrBaseIR", rec.vlrBaseIR, Obrigatorio);
                    i.Ler("vlrIR", rec.vlrIR, Obrigatorio);
                    // This observ belongs to one infoRec item and is separate from the observ of
                    // the enclosing ideRend; both may be left out.
                    i.Ler("observ", rec.observ);
                    LerInfoProcRetIR(i, rec.infoProcRet);
                });
            });
        });
    });
}

// MMAAAA + the paying source (one source per event).
std::string Chave(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtRetRec&>(evento);
    // The receiving establishment is not in the key, so events of one month and one source share
    // it whatever their nrInscEstab.
    return MesAno(e.ideEvento.perApur) + e.ideEstab.ideFont.cnpjFont;
}

}  // namespace

extern const TPreenchedor kPreencherR4080{TTipoEventoReinf::teR4080, Preencher, Chave};

}  // namespace nv::dados
