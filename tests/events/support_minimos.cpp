/*
 * Fills event objects with fixed sample values. Shared helpers set the sender and contributor
 * fields, then a MinimoValido overload adds the fields of its own event and, where the event has
 * lists, appends items through the Nova and Novo functions. Those functions return a reference to
 * the item just appended, so a caller can change it or nest another item inside. Lists are
 * appended to and not cleared first, so pass a freshly built event: a second call would leave two
 * items.
 */
#include "support_minimos.h"

namespace nvteste {

using namespace nv;

namespace {

// Works on any ideEvento type that has procEmi and verProc, so the table events can use it without
// the period fields that Periodo adds.
template <class TIde>
void Emissao(TIde& ide) {
    ide.procEmi = TProcessoEmissao::peAplicContribuinte;
    ide.verProc = "1.0";
}

void Periodo(TIdeEvento2& ide) {
    Emissao(ide);
    ide.indRetif = TIndicadorRetificacao::irOriginal;
    ide.perApur = "2024-05";
}

void Contribuinte(TideContri& c) {
    c.tpInsc = TTipoInscricao::tiCNPJ;
    c.nrInsc = "11222333000181";
}

// The r2030 and r2040 events are separate types with the same member names, which this template
// relies on. The establishment repeats the contributor's CNPJ. No list item is added here; the
// callers do that next.
template <class TEv>
void CabecalhoAssociacao(TEv& e) {
    Periodo(e.ideEvento);
    Contribuinte(e.ideContri);
    e.ideContri.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    e.ideContri.ideEstab.nrInscEstab = "11222333000181";
}

}  // namespace

void MinimoValido(TevtTabLig& e) {
    e.Operacao = TOperacaoTabela::otInclusao;
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
    e.infoLig.ideEntLig.tpEntLig = TTipoEntidadeLigada::tel2;
    e.infoLig.ideEntLig.cnpjLig = "44555666000172";
    e.infoLig.ideEntLig.iniValid = "2024-01";
}

TinfoSuspCollectionItem& NovaSuspensao(TideProcesso& proc) {
    auto& s = proc.infoSusp.New();
    s.indSusp = TIndicadorSuspensao::is01;
    s.dtDecisao = TDataHora::Data(2023, 11, 20);
    s.indDeposito = TSimNao::snNao;
    return s;
}

// An administrative process with one suspension.
void MinimoValido(TevtTabProcesso& e) {
    e.Operacao = TOperacaoTabela::otInclusao;
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
    auto& proc = e.infoProcesso.ideProcesso;
    proc.tpProc = TTipoProcesso::tpAdministrativo;
    proc.nrProc = "123";
    proc.iniValid = "2024-01";
    NovaSuspensao(proc);
}

TinfoTpServCollectionItem& NovoTipoServico(TnfsCollectionItem& nf) {
    auto& tp = nf.infoTpServ.New();
    tp.tpServico = "100000003";
    tp.vlrBaseRet = 1000;
    tp.vlrRetencao = 110;
    return tp;
}

// The invoice comes back without a service type. Pass it to NovoTipoServico to give it one, as
// MinimoValido does.
TnfsCollectionItem& NovaNota(TnfsCollection& nfs) {
    auto& nf = nfs.New();
    nf.serie = "1";
    nf.numDocto = "4521";
    nf.dtEmissaoNF = TDataHora::Data(2024, 5, 10);
    nf.vlrBruto = 1000;
    return nf;
}

// One taker, one invoice of one service type.
void MinimoValido(TevtServPrest& e) {
    Periodo(e.ideEvento);
    Contribuinte(e.ideContri);
    auto& estab = e.infoServPrest.ideEstabPrest;
    estab.tpInscEstabPrest = TTipoInscricao::tiCNPJ;
    estab.nrInscEstabPrest = "11222333000181";
    auto& tom = estab.ideTomador;
    tom.tpInscTomador = TTipoInscricao::tiCNPJ;
    tom.nrInscTomador = "44555666000172";
    tom.indObra = TIndicadorObra::ioNaoEObra;
    // These totals are constants that match the single invoice added below: 1000 gross, 1000 of
    // base and 110 withheld, or 11% of the base. They do not follow later changes to the invoices.
    tom.vlrTotalBruto = 1000;
    tom.vlrTotalBaseRet = 1000;
    tom.vlrTotalRetPrinc = 110;
    NovoTipoServico(NovaNota(tom.nfs));
}

assocdesp::TinfoRecursoCollectionItem& NovoRecurso(assocdesp::TinfoRecursoCollection& lista) {
    auto& r = lista.New();
    r.descRecurso = "Patrocinio";
    r.vlrBruto = 10000;
    r.vlrRetApur = 500;
    return r;
}

// Neither association MinimoValido calls this, so their minimal events carry no process until a
// test adds one.
assocdesp::TinfoProcCollectionItem& NovoProcesso(assocdesp::TinfoProcCollection& lista) {
    auto& p = lista.New();
    p.tpProc = TTipoProcesso::tpJudicial;
    p.nrProc = "123";
    p.vlrNRet = 50;
    return p;
}

r2030::TrecursosRecCollectionItem& NovoRecebido(r2030::TevtAssocDespRec& e) {
    auto& r = e.ideContri.ideEstab.recursosRec.New();
    r.cnpjOrigRecurso = "44555666000172";
    // Matches the one infoRecurso item appended below, 10000 gross with 500 withheld. Adding a
    // second item does not update these totals.
    r.vlrTotalRec = 10000;
    r.vlrTotalRet = 500;
    NovoRecurso(r.infoRecurso);
    return r;
}

r2040::TrecursosRepCollectionItem& NovoRepassado(r2040::TevtAssocDespRep& e) {
    auto& r = e.ideContri.ideEstab.recursosRep.New();
    r.cnpjAssocDesp = "44555666000172";
    r.vlrTotalRep = 10000;
    r.vlrTotalRet = 500;
    NovoRecurso(r.infoRecurso);
    return r;
}

void MinimoValido(r2030::TevtAssocDespRec& e) {
    CabecalhoAssociacao(e);
    NovoRecebido(e);
}

void MinimoValido(r2040::TevtAssocDespRep& e) {
    CabecalhoAssociacao(e);
    NovoRepassado(e);
}

}  // namespace nvteste
