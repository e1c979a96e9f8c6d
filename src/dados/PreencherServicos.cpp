// The two service events from a data file, R-2010 (services taken) and R-2020 (services
// provided), which share the invoices and the processes behind a withholding not made.
#include "dados/PreenchedoresDados.h"
#include "events/evtServPrest.h"
#include "events/evtServTom.h"

namespace nv::dados {
namespace {

// Fills the R-2010 and R-2020 events from a data file and builds their log keys. Each Preencher
// function reads its own establishment and the single other party of the event, then passes that
// party's group to LerNfs for the invoices and to LerProcessosRetencao for the processes. These
// helpers take the target collections as parameters, which lets both events use them though their
// structures differ. The Chave functions read the period and the other party from the event, so
// they must run after the filling.
void LerNfs(TCampos& c, TnfsCollection& nfs) {
    c.Lista("nfs", Obrigatorio, [&](TCampos& n) {
        TnfsCollectionItem& nf = nfs.New();
        n.Ler("serie", nf.serie, Obrigatorio);
        n.Ler("numDocto", nf.numDocto, Obrigatorio);
        n.Ler("dtEmissaoNF", nf.dtEmissaoNF, Obrigatorio);
        n.Ler("vlrBruto", nf.vlrBruto, Obrigatorio);
        n.Ler("obs", nf.obs);
        n.Lista(
            "infoTpServ", Obrigatorio,
            [&](TCampos& t) {
                // The item is added to the invoice of the enclosing callback, so the service types
                // of one nfs entry do not mix with those of the next.
                TinfoTpServCollectionItem& tp = nf.infoTpServ.New();
                t.Ler("tpServico", tp.tpServico, Obrigatorio);
                t.Ler("vlrBaseRet", tp.vlrBaseRet, Obrigatorio);
                t.Ler("vlrRetencao", tp.vlrRetencao, Obrigatorio);
                t.Ler("vlrRetSub", tp.vlrRetSub);
                t.Ler("vlrNRetPrinc", tp.vlrNRetPrinc);
                t.Ler("vlrServicos15", tp.vlrServicos15);
                t.Ler("vlrServicos20", tp.vlrServicos20);
                t.Ler("vlrServicos25", tp.vlrServicos25);
                t.Ler("vlrAdicional", tp.vlrAdicional);
                t.Ler("vlrNRetAdic", tp.vlrNRetAdic);
            },
            9);
    });
}

// codSuspPrinc/codSuspAdic: the writer leaves 0 out, so a code must be positive.
void LerCodSusp(TCampos& c, const char* nome, int& destino) {
    c.Ler(nome, destino);
    // A value of 0 in destino could also mean that the field was absent, so Tem tells the two
    // apart: a missing code passes, while a written 0 is refused here instead of being dropped
    // later by the writer.
    if (c.Tem(nome) && destino == 0) c.Recusar(nome, "deve ser maior que zero");
}

// Reads two independent optional lists, one for the principal withholding and one for the
// additional. They need separate loops because both the item types and the field names differ, as
// in nrProcRetPrinc and nrProcRetAdic. Either may be present without the other.
void LerProcessosRetencao(TCampos& c, TinfoProcRetPrCollection& principais,
                          TinfoProcRetAdCollection& adicionais) {
    c.Lista(
        "infoProcRetPr", Opcional,
        [&](TCampos& p) {
            TinfoProcRetPrCollectionItem& proc = principais.New();
            p.Ler("tpProcRetPrinc", proc.tpProcRetPrinc, Obrigatorio);
            p.Ler("nrProcRetPrinc", proc.nrProcRetPrinc, Obrigatorio);
            LerCodSusp(p, "codSuspPrinc", proc.codSuspPrinc);
            p.Ler("valorPrinc", proc.valorPrinc, Obrigatorio);
        },
        50);
    c.Lista(
        "infoProcRetAd", Opcional,
        [&](TCampos& p) {
            TinfoProcRetAdCollectionItem& proc = adicionais.New();
            p.Ler("tpProcRetAdic", proc.tpProcRetAdic, Obrigatorio);
            p.Ler("nrProcRetAdic", proc.nrProcRetAdic, Obrigatorio);
            LerCodSusp(p, "codSuspAdic", proc.codSuspAdic);
            p.Ler("valorAdic", proc.valorAdic, Obrigatorio);
        },
        50);
}

// Reads the services taken: ideEstabObra is the contributor's side and idePrestServ, nested in it,
// the one provider. A second provider therefore needs an event of its own.
void PreencherR2010(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtServTom&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("infoServTom", Obrigatorio, [&](TCampos& info) {
        info.Grupo("ideEstabObra", Obrigatorio, [&](TCampos& g) {
            TideEstabObra& estab = e.infoServTom.ideEstabObra;
            g.Ler("tpInscEstab", estab.tpInscEstab);
            g.Ler("nrInscEstab", estab.nrInscEstab, Obrigatorio);
            // In R-2010 indObra belongs to the establishment; in R-2020 it is read from the
            // service taker's group.
            g.Ler("indObra", estab.indObra, Obrigatorio);
            g.Grupo("idePrestServ", Obrigatorio, [&](TCampos& p) {
                TidePrestServ& prest = estab.idePrestServ;
                p.Ler("cnpjPrestador", prest.cnpjPrestador, Obrigatorio);
                p.Ler("vlrTotalBruto", prest.vlrTotalBruto, Obrigatorio);
                p.Ler("vlrTotalBaseRet", prest.vlrTotalBaseRet, Obrigatorio);
                p.Ler("vlrTotalRetPrinc", prest.vlrTotalRetPrinc, Obrigatorio);
                p.Ler("vlrTotalRetAdic", prest.vlrTotalRetAdic);
                p.Ler("vlrTotalNRetPrinc", prest.vlrTotalNRetPrinc);
                p.Ler("vlrTotalNRetAdic", prest.vlrTotalNRetAdic);
                p.Ler("indCPRB", prest.indCPRB, Obrigatorio);
                // The group p is passed on, not g, because nfs and the process lists are looked up
                // inside idePrestServ.
                LerNfs(p, prest.nfs);
                LerProcessosRetencao(p, prest.infoProcRetPr, prest.infoProcRetAd);
            });
        });
    });
}

// Reads the services provided, with the roles turned round: ideEstabPrest is the contributor's
// establishment and ideTomador the one customer. The totals have the same names as in
// PreencherR2010 but are stored in the TideTomador.
void PreencherR2020(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtServPrest&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    c.Grupo("infoServPrest", Obrigatorio, [&](TCampos& info) {
        info.Grupo("ideEstabPrest", Obrigatorio, [&](TCampos& g) {
            TideEstabPrest& estab = e.infoServPrest.ideEstabPrest;
            // The establishment fields end in Prest here, unlike tpInscEstab and nrInscEstab in
            // R-2010; these texts are the names looked up in the data file, so they cannot be
            // swapped.
            g.Ler("tpInscEstabPrest", estab.tpInscEstabPrest);
            g.Ler("nrInscEstabPrest", estab.nrInscEstabPrest, Obrigatorio);
            g.Grupo("ideTomador", Obrigatorio, [&](TCampos& t) {
                TideTomador& tom = estab.ideTomador;
                t.Ler("tpInscTomador", tom.tpInscTomador);
                t.Ler("nrInscTomador", tom.nrInscTomador, Obrigatorio);
                t.Ler("indObra", tom.indObra, Obrigatorio);
                t.Ler("vlrTotalBruto", tom.vlrTotalBruto, Obrigatorio);
                t.Ler("vlrTotalBaseRet", tom.vlrTotalBaseRet, Obrigatorio);
                t.Ler("vlrTotalRetPrinc", tom.vlrTotalRetPrinc, Obrigatorio);
                t.Ler("vlrTotalRetAdic", tom.vlrTotalRetAdic);
                t.Ler("vlrTotalNRetPrinc", tom.vlrTotalNRetPrinc);
                t.Ler("vlrTotalNRetAdic", tom.vlrTotalNRetAdic);
                LerNfs(t, tom.nfs);
                LerProcessosRetencao(t, tom.infoProcRetPr, tom.infoProcRetAd);
            });
        });
    });
}

// MMAAAA + the provider, as the window logs the period and its party.
std::string ChaveR2010(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtServTom&>(evento);
    // For 2024-03 and a 14-digit CNPJ this gives 032024 plus the CNPJ, 20 characters; the
    // contributor's own establishment is left out.
    return MesAno(e.ideEvento.perApur) + e.infoServTom.ideEstabObra.idePrestServ.cnpjPrestador;
}

// MMAAAA + the service taker (CNPJ or CNO).
std::string ChaveR2020(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtServPrest&>(evento);
    // A CNPJ makes 6 + 14 = 20 characters and a CNO, with 12 digits, makes 18, so the key's length
    // varies with the kind of registration.
    return MesAno(e.ideEvento.perApur) +
           e.infoServPrest.ideEstabPrest.ideTomador.nrInscTomador;
}

}  // namespace

// The three members must belong to the same event: both functions cast to the concrete type
// without a check, so pairing one with another kind would make them read and write the wrong
// structure.
extern const TPreenchedor kPreencherR2010{TTipoEventoReinf::teR2010, PreencherR2010, ChaveR2010};
extern const TPreenchedor kPreencherR2020{TTipoEventoReinf::teR2020, PreencherR2020, ChaveR2020};

}  // namespace nv::dados
