// R-2050 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtComProd.h"

namespace nv::dados {
namespace {

using namespace r2050;

// Fills an R-2050 event from a data file and builds its log key. Preencher goes down through
// nested callbacks, from the period and the contributor to the single establishment, its tipoCom
// list and the processes under each item, and writes straight into the event. The establishment's
// totals are taken as the file gives them, not summed from the items. Chave reads fields that
// Preencher stores, so it has to run after it.
void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtComProd&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("infoComProd", Obrigatorio, [&](TCampos& info) {
        info.Grupo("ideEstab", Obrigatorio, [&](TCampos& g) {
            TideEstab& est = e.infoComProd.ideEstab;
            g.Ler("tpInscEstab", est.tpInscEstab);
            g.Ler("nrInscEstab", est.nrInscEstab, Obrigatorio);
            g.Ler("vlrRecBrutaTotal", est.vlrRecBrutaTotal, Obrigatorio);
            g.Ler("vlrCPApur", est.vlrCPApur, Obrigatorio);
            g.Ler("vlrRatApur", est.vlrRatApur, Obrigatorio);
            g.Ler("vlrSenarApur", est.vlrSenarApur, Obrigatorio);
            g.Ler("vlrCPSuspTotal", est.vlrCPSuspTotal);
            g.Ler("vlrRatSuspTotal", est.vlrRatSuspTotal);
            g.Ler("vlrSenarSuspTotal", est.vlrSenarSuspTotal);
            g.Lista("tipoCom", Obrigatorio, [&](TCampos& t) {
                TtipoComCollectionItem& tipo = est.tipoCom.New();
                t.Ler("indCom", tipo.indCom, Obrigatorio);
                t.Ler("vlrRecBruta", tipo.vlrRecBruta, Obrigatorio);
                t.Lista("infoProc", Opcional, [&](TCampos& p) {
                    // The process is added to the tipo created by the enclosing callback, so each
                    // infoProc list stays with its own tipoCom item.
                    TinfoProcCollectionItem& proc = tipo.infoProc.New();
                    p.Ler("tpProc", proc.tpProc, Obrigatorio);
                    p.Ler("nrProc", proc.nrProc, Obrigatorio);
                    p.Ler("codSusp", proc.codSusp);
                    p.Ler("vlrCPSusp", proc.vlrCPSusp);
                    p.Ler("vlrRatSusp", proc.vlrRatSusp);
                    p.Ler("vlrSenarSusp", proc.vlrSenarSusp);
                });
            });
        });
    });
}

// MMAAAA + the establishment.
std::string Chave(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtComProd&>(evento);
    // For perApur 2024-03 the prefix is 032024; with a 14-digit CNPJ after it the key has 6 + 14 =
    // 20 characters.
    return MesAno(e.ideEvento.perApur) + e.infoComProd.ideEstab.nrInscEstab;
}

}  // namespace

extern const TPreenchedor kPreencherR2050{TTipoEventoReinf::teR2050, Preencher, Chave};

}  // namespace nv::dados
