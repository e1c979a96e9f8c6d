// R-3010 from a data file.
#include <cstdio>

#include "dados/PreenchedoresDados.h"
#include "events/evtEspDesportivo.h"

namespace nv::dados {
namespace {

using namespace r3010;

// Fills an R-3010 event from a data file and builds its log key. Preencher reads the event's date
// and the contributor, and inside the contributor the establishment, which owns both the list of
// boletim items and the receitaTotal group. LerBoletim fills one item with its match data, ticket
// revenue and other revenue. Chave then joins the stored date and the establishment's number, so
// it depends on Preencher having run.
void LerBoletim(TCampos& b, TboletimCollectionItem& bol) {
    b.Ler("nrBoletim", bol.nrBoletim, Obrigatorio);
    b.Ler("tpCompeticao", bol.tpCompeticao, Obrigatorio);
    b.Ler("categEvento", bol.categEvento, Obrigatorio);
    b.Ler("modDesportiva", bol.modDesportiva, Obrigatorio);
    b.Ler("nomeCompeticao", bol.nomeCompeticao, Obrigatorio);
    b.Ler("cnpjMandante", bol.cnpjMandante, Obrigatorio);
    b.Ler("cnpjVisitante", bol.cnpjVisitante);
    b.Ler("nomeVisitante", bol.nomeVisitante);
    b.Ler("pracaDesportiva", bol.pracaDesportiva, Obrigatorio);
    b.Ler("codMunic", bol.codMunic);
    b.Ler("uf", bol.uf, Obrigatorio);
    b.Ler("qtdePagantes", bol.qtdePagantes, Obrigatorio);
    b.Ler("qtdeNaoPagantes", bol.qtdeNaoPagantes, Obrigatorio);
    b.Lista("receitaIngressos", Obrigatorio, [&](TCampos& r) {
        TreceitaIngressosCollectionItem& i = bol.receitaIngressos.New();
        r.Ler("tpIngresso", i.tpIngresso, Obrigatorio);
        r.Ler("descIngr", i.descIngr, Obrigatorio);
        r.Ler("qtdeIngrVenda", i.qtdeIngrVenda, Obrigatorio);
        r.Ler("qtdeIngrVendidos", i.qtdeIngrVendidos, Obrigatorio);
        r.Ler("qtdeIngrDev", i.qtdeIngrDev, Obrigatorio);
        r.Ler("precoIndiv", i.precoIndiv, Obrigatorio);
        r.Ler("vlrTotal", i.vlrTotal, Obrigatorio);
    });
    // Unlike receitaIngressos, this list may be absent, but an entry that is present must have its
    // three fields.
    b.Lista("outrasReceitas", Opcional, [&](TCampos& r) {
        ToutrasReceitasCollectionItem& o = bol.outrasReceitas.New();
        r.Ler("tpReceita", o.tpReceita, Obrigatorio);
        r.Ler("vlrReceita", o.vlrReceita, Obrigatorio);
        r.Ler("descReceita", o.descReceita, Obrigatorio);
    });
}

void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtEspDesportivo&>(evento);
    // This event is identified by a full date, dtApuracao, and not by a month, hence
    // LerIdeEventoApuracao here; Chave needs the day as well.
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoApuracao(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) {
        LerIdeContri(g, e.ideContri);
        // The establishment is read from g, not from c, because in this event ideEstab is nested
        // in ideContri, both in the file and in the structure.
        g.Grupo("ideEstab", Obrigatorio, [&](TCampos& est) {
            TideEstab& estab = e.ideContri.ideEstab;
            est.Ler("tpInscEstab", estab.tpInscEstab);
            est.Ler("nrInscEstab", estab.nrInscEstab, Obrigatorio);
            est.Lista("boletim", Obrigatorio,
                      [&](TCampos& b) { LerBoletim(b, estab.boletim.New()); });
            est.Grupo("receitaTotal", Obrigatorio, [&](TCampos& t) {
                TreceitaTotal& total = estab.receitaTotal;
                t.Ler("vlrReceitaTotal", total.vlrReceitaTotal, Obrigatorio);
                t.Ler("vlrCP", total.vlrCP, Obrigatorio);
                t.Ler("vlrCPSuspTotal", total.vlrCPSuspTotal);
                t.Ler("vlrReceitaClubes", total.vlrReceitaClubes, Obrigatorio);
                t.Ler("vlrRetParc", total.vlrRetParc, Obrigatorio);
                // The processes hang from the establishment's total, not from a single boletim, so
                // they are read here and not in LerBoletim.
                t.Lista("infoProc", Opcional, [&](TCampos& p) {
                    TinfoProcCollectionItem& proc = total.infoProc.New();
                    p.Ler("tpProc", proc.tpProc, Obrigatorio);
                    p.Ler("nrProc", proc.nrProc, Obrigatorio);
                    p.Ler("codSusp", proc.codSusp);
                    p.Ler("vlrCPSusp", proc.vlrCPSusp, Obrigatorio);
                });
            });
        });
    });
}

// DDMMAA of the show + the establishment (20 characters).
std::string Chave(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtEspDesportivo&>(evento);
    const TDataHora& d = e.ideEvento.dtApuracao;
    char data[16];
    // The remainders keep each part to two digits, so the text and its terminator fit well within
    // the 16 bytes. For 5 March 2024 the result is 050324; a date whose parts are all zero gives
    // 000000.
    std::snprintf(data, sizeof data, "%02d%02d%02d", d.dia % 100, d.mes % 100, d.ano % 100);
    // The sum builds a new std::string from the local buffer, so nothing returned points to data
    // after the function ends.
    return data + e.ideContri.ideEstab.nrInscEstab;
}

}  // namespace

extern const TPreenchedor kPreencherR3010{TTipoEventoReinf::teR3010, Preencher, Chave};

}  // namespace nv::dados
