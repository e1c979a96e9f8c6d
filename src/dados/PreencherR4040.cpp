// R-4040 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtBenefNId.h"

namespace nv::dados {
namespace {

using namespace r4040;

// Fills an R-4040 event from a data file and builds its log key. Preencher reads the
// establishment, then its ideNat list by natRend, and under each of these the infoPgto payments,
// every level being written into the item its parent callback has just added. Chave joins the
// period and the establishment's number.
void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtBenefNId&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("ideEstab", Obrigatorio, [&](TCampos& g) {
        g.Ler("tpInscEstab", e.ideEstab.tpInscEstab);
        g.Ler("nrInscEstab", e.ideEstab.nrInscEstab, Obrigatorio);
        g.Ler("ideEvtAdic", e.ideEstab.ideEvtAdic);
        g.Lista("ideNat", Obrigatorio, [&](TCampos& n) {
            TideNatCollectionItem& nat = e.ideEstab.ideNat.New();
            n.Ler("natRend", nat.natRend, Obrigatorio);
            n.Lista("infoPgto", Obrigatorio, [&](TCampos& p) {
                TinfoPgtoCollectionItem& pgto = nat.infoPgto.New();
                p.Ler("dtFG", pgto.dtFG, Obrigatorio);
                p.Ler("vlrLiq", pgto.vlrLiq);
                p.Ler("vlrBaseIR", pgto.vlrBaseIR, Obrigatorio);
                p.Ler("vlrIR", pgto.vlrIR);
                p.Ler("dtEscrCont", pgto.dtEscrCont);
                p.Ler("descr", pgto.descr, Obrigatorio);
                // The processes go into the payment just created; R-4080 uses the same helper for
                // its infoRec items.
                LerInfoProcRetIR(p, pgto.infoProcRet);
            });
        });
    });
}

// MMAAAA + the establishment.
std::string Chave(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtBenefNId&>(evento);
    // For 2024-03 and a 14-digit CNPJ the key is 032024 plus those digits, 20 characters.
    return MesAno(e.ideEvento.perApur) + e.ideEstab.nrInscEstab;
}

}  // namespace

extern const TPreenchedor kPreencherR4040{TTipoEventoReinf::teR4040, Preencher, Chave};

}  // namespace nv::dados
