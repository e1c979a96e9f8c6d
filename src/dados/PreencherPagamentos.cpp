// The payment events from a data file, R-4010 (individual beneficiary) and R-4020 (legal
// entity), which share the judicial expenses, the judicial process and the payment abroad.
#include <cstdio>

#include "dados/PreenchedoresDados.h"
#include "events/evtRetPF.h"
#include "events/evtRetPJ.h"

namespace nv::dados {
namespace {

// A group the writer brings out only when `campo` is above zero: given in the file, it
// must be, or its data would be dropped without a word.
void ExigirPositivo(TCampos& c, const char* campo, double valor) {
    // Zero is refused as well as a negative value. Call it after the field has been read, since it
    // tests the value stored in the event.
    if (valor <= 0) c.Recusar(campo, "deve ser maior que zero");
}

// A template because R-4010 and R-4020 each have their own type for the expenses. R-4010 uses it
// twice, under infoProcJud and under infoRRA.
template <class TDesp>
void LerDespProcJud(TCampos& c, TDesp& desp) {
    c.Grupo("despProcJud", Opcional, [&](TCampos& d) {
        d.Ler("vlrDespCustas", desp.vlrDespCustas, Obrigatorio);
        // Inside the group's callback on purpose: the amount must be positive only when the file
        // brings despProcJud at all.
        ExigirPositivo(d, "vlrDespCustas", desp.vlrDespCustas);
        d.Ler("vlrDespAdvogados", desp.vlrDespAdvogados, Obrigatorio);
        d.Lista(
            "ideAdv", Opcional,
            [&](TCampos& a) {
                // `auto` because the item's type differs between the two kinds.
                auto& adv = desp.ideAdv.New();
                a.Ler("tpInscAdv", adv.tpInscAdv, Obrigatorio);
                a.Ler("nrInscAdv", adv.nrInscAdv, Obrigatorio);
                a.Ler("vlrAdv", adv.vlrAdv);
            },
            99);
    });
}

// Works for both kinds as long as TProcJud has these members. The expenses are read from `j`, so
// in the file they sit inside infoProcJud and not beside it.
template <class TProcJud>
void LerInfoProcJud(TCampos& c, TProcJud& proc) {
    c.Grupo("infoProcJud", Opcional, [&](TCampos& j) {
        j.Ler("nrProc", proc.nrProc, Obrigatorio);
        j.Ler("indOrigRec", proc.indOrigRec, Obrigatorio);
        j.Ler("cnpjOrigRecurso", proc.cnpjOrigRecurso);
        j.Ler("desc", proc.desc);
        LerDespProcJud(j, proc.despProcJud);
    });
}

// `relacao` reads what only one of the kinds has (relFontPg of R-4020).
template <class TPgtoExt>
void LerInfoPgtoExt(TCampos& c, TPgtoExt& ext, const std::function<void(TCampos&)>& relacao) {
    c.Grupo("infoPgtoExt", Opcional, [&](TCampos& x) {
        x.Ler("indNIF", ext.indNIF, Obrigatorio);
        // Optional whatever indNIF says; no rule ties the two fields together here.
        x.Ler("nifBenef", ext.nifBenef);
        // Runs with the TCampos of infoPgtoExt, so the kind's extra field is looked up inside this
        // group and its errors are reported there.
        relacao(x);
        x.Ler("frmTribut", ext.frmTribut, Obrigatorio);
        x.Grupo("endExt", Opcional, [&](TCampos& a) {
            // No address field is required by itself; the test after the reads asks for at least
            // one of two. A city alone is refused, a postal code alone is enough.
            auto& end = ext.endExt;
            a.Ler("dscLograd", end.dscLograd);
            a.Ler("nrLograd", end.nrLograd);
            a.Ler("complem", end.complem);
            a.Ler("bairro", end.bairro);
            a.Ler("cidade", end.cidade);
            a.Ler("estado", end.estado);
            a.Ler("codPostal", end.codPostal);
            a.Ler("telef", end.telef);
            // The writer brings the address out with a street or a postal code.
            if (end.dscLograd.empty() && end.codPostal.empty())
                a.Recusar("dscLograd", "informe dscLograd ou codPostal no endereço");
        });
    });
}

namespace pf {

using namespace r4010;

// compFP: "AAAA-MM", or the year alone ("AAAA") for a thirteenth salary.
void LerCompFP(TCampos& c, TinfoPgtoCollectionItem& info) {
    // Read as text first because its form depends on indDecTerc, which must already be in `info`
    // when this runs.
    std::string texto;
    c.Ler("compFP", texto);
    // An absent or empty compFP is accepted and leaves info.compFP as it was.
    if (texto.empty()) return;
    const bool decTerc = info.indDecTerc == "S";
    int ano = 0, mes = 1;
    char resto = 0;
    // `resto` catches what follows the number, so the count of converted items must be exact. For
    // a year, "2024" converts 1 item and passes, while "202x" converts 2 and fails. For a month,
    // "2024-03" converts 2 and passes, "2024-3x" converts 3 and fails, and "2024-13" fails the
    // range of `mes`. The length test comes first and stops a short form such as "2024-3".
    const bool ok = decTerc ? texto.size() == 4 && std::sscanf(texto.c_str(), "%4d%c", &ano,
                                                                &resto) == 1
                            : texto.size() == 7 && texto[4] == '-' &&
                                  std::sscanf(texto.c_str(), "%4d-%2d%c", &ano, &mes, &resto) ==
                                      2 &&
                                  mes >= 1 && mes <= 12;
    // The year must be at least 1, which refuses "0000" even though it has the right form.
    if (!ok || ano < 1)
        c.Recusar("compFP", decTerc ? "deve ser o ano \"AAAA\" (indDecTerc S)"
                                    : "deve ser um mês no formato \"AAAA-MM\"");
    // The day is always 1. For a thirteenth salary `mes` still has its initial 1, so "2024" is
    // stored as 1 January 2024, and "2024-03" as 1 March 2024.
    info.compFP = TDataHora::Data(ano, mes, 1);
}

void LerInfoPgto(TCampos& p, TinfoPgtoCollectionItem& info, const TReinfEvento& evento) {
    p.Ler("dtFG", info.dtFG, Obrigatorio);
    // Must stay ahead of LerCompFP, which chooses between the year and the month form by this
    // value.
    p.Ler("indDecTerc", info.indDecTerc);
    LerCompFP(p, info);
    p.Ler("vlrRendBruto", info.vlrRendBruto, Obrigatorio);
    p.Ler("vlrRendTrib", info.vlrRendTrib);
    p.Ler("vlrIR", info.vlrIR);
    p.Ler("indRRA", info.indRRA);
    p.Ler("indFciScp", info.indFciScp);
    p.Ler("nrInscFciScp", info.nrInscFciScp);
    p.Ler("percSCP", info.percSCP);
    p.Ler("indJud", info.indJud);
    p.Ler("paisResidExt", info.paisResidExt);
    // The event is passed down to this level only for its configured layout; the refusals come
    // before the two reads they guard.
    SoNoLeiaute212(p, "dtEscrCont", evento);
    SoNoLeiaute212(p, "observ", evento);
    p.Ler("dtEscrCont", info.dtEscrCont);
    p.Ler("observ", info.observ);
    p.Lista(
        "detDed", Opcional,
        [&](TCampos& d) {
            // benefPen below hangs from this deduction, not from the payment, so each deduction
            // has its own list of dependants.
            TdetDedCollectionItem& ded = info.detDed.New();
            d.Ler("indTpDeducao", ded.indTpDeducao, Obrigatorio);
            d.Ler("vlrDeducao", ded.vlrDeducao, Obrigatorio);
            d.Ler("infoEntid", ded.infoEntid);
            d.Ler("nrInscPrevComp", ded.nrInscPrevComp);
            d.Ler("vlrPatrocFunp", ded.vlrPatrocFunp);
            d.Lista(
                "benefPen", Opcional,
                [&](TCampos& b) {
                    TbenefPenCollectionItem& pen = ded.benefPen.New();
                    b.Ler("cpfDep", pen.cpfDep, Obrigatorio);
                    b.Ler("vlrDepen", pen.vlrDepen, Obrigatorio);
                },
                99);
        },
        25);
    p.Lista(
        "rendIsento", Opcional,
        [&](TCampos& r) {
            TrendIsentoCollectionItem& isento = info.rendIsento.New();
            // Must be read before the dtLaudo test, which depends on the type of this same item.
            r.Ler("tpIsencao", isento.tpIsencao, Obrigatorio);
            r.Ler("vlrIsento", isento.vlrIsento, Obrigatorio);
            r.Ler("descRendimento", isento.descRendimento);
            // The medical report goes with the exemption for serious illness only.
            if (isento.tpIsencao != TTipoIsencao::tis6 && r.Tem("dtLaudo"))
                r.Recusar("dtLaudo", "apenas com tpIsencao 6");
            // A date can reach this read only with tis6. The reverse is not demanded: an item of
            // that type without dtLaudo is accepted.
            r.Ler("dtLaudo", isento.dtLaudo);
        },
        25);
    p.Lista(
        "infoProcRet", Opcional,
        [&](TCampos& r) {
            // This kind's process fields differ from those LerInfoProcRetIR reads, so they are
            // spelled out here, along with a list of suspended deductions for each process.
            TinfoProcRetCollectionItem& proc = info.infoProcRet.New();
            r.Ler("tpProcRet", proc.tpProcRet, Obrigatorio);
            r.Ler("nrProcRet", proc.nrProcRet, Obrigatorio);
            r.Ler("codSusp", proc.codSusp);
            r.Ler("vlrNRetido", proc.vlrNRetido);
            r.Ler("vlrDepJud", proc.vlrDepJud);
            r.Ler("vlrCmpAnoCal", proc.vlrCmpAnoCal);
            r.Ler("vlrCmpAnoAnt", proc.vlrCmpAnoAnt);
            r.Ler("vlrRendSusp", proc.vlrRendSusp);
            r.Lista(
                "dedSusp", Opcional,
                [&](TCampos& d) {
                    TdedSuspCollectionItem& ded = proc.dedSusp.New();
                    d.Ler("indTpDeducao", ded.indTpDeducao, Obrigatorio);
                    // Optional, unlike vlrDeducao in detDed, so a suspended deduction may be given
                    // by its type and dependants alone.
                    d.Ler("vlrDedSusp", ded.vlrDedSusp);
                    d.Lista(
                        "benefPen", Opcional,
                        [&](TCampos& b) {
                            // Has its own item type with vlrDepenSusp; the benefPen of detDed,
                            // under the same element name, holds vlrDepen instead.
                            TbenefPenSuspCollectionItem& pen = ded.benefPen.New();
                            b.Ler("cpfDep", pen.cpfDep, Obrigatorio);
                            b.Ler("vlrDepenSusp", pen.vlrDepenSusp, Obrigatorio);
                        },
                        99);
                },
                25);
        },
        50);
    p.Grupo("infoRRA", Opcional, [&](TCampos& r) {
        TinfoRRA& rra = info.infoRRA;
        r.Ler("tpProcRRA", rra.tpProcRRA, Obrigatorio);
        // The process number may be missing here, although infoProcJud requires its nrProc.
        r.Ler("nrProcRRA", rra.nrProcRRA);
        r.Ler("indOrigRec", rra.indOrigRec, Obrigatorio);
        r.Ler("descRRA", rra.descRRA);
        r.Ler("qtdMesesRRA", rra.qtdMesesRRA, Obrigatorio);
        // The field is both required and above zero: leaving it out fails in the read, and giving
        // 0 fails here.
        ExigirPositivo(r, "qtdMesesRRA", rra.qtdMesesRRA);
        r.Ler("cnpjOrigRecurso", rra.cnpjOrigRecurso);
        LerDespProcJud(r, rra.despProcJud);
    });
    LerInfoProcJud(p, info.infoProcJud);
    // R-4010 has nothing to add to the payment abroad, hence the empty function. A relFontPg in
    // its file is left unread and counts as an unknown field.
    LerInfoPgtoExt(p, info.infoPgtoExt, [](TCampos&) {});
}

// Serves both the holder's infoReemb and a dependant's infoReembDep: `nome` is the element to look
// for and `lista` the collection that receives the items, so the two arguments must match.
void LerReembolsos(TCampos& c, const char* nome, TinfoReembCollection& lista) {
    c.Lista(
        nome, Opcional,
        [&](TCampos& r) {
            TinfoReembCollectionItem& reemb = lista.New();
            r.Ler("tpInsc", reemb.tpInsc, Obrigatorio);
            r.Ler("nrInsc", reemb.nrInsc, Obrigatorio);
            r.Ler("vlrReemb", reemb.vlrReemb);
            r.Ler("vlrReembAnt", reemb.vlrReembAnt);
        },
        99);
}

void LerIdeBenef(TCampos& b, TideBenef& benef, const TReinfEvento& evento) {
    b.Ler("cpfBenef", benef.cpfBenef, Obrigatorio);
    b.Ler("nmBenef", benef.nmBenef);
    SoNoLeiaute212(b, "ideEvtAdic", evento);
    b.Ler("ideEvtAdic", benef.ideEvtAdic);
    b.Lista(
        "ideDep", Opcional,
        [&](TCampos& d) {
            TideDepCollectionItem& dep = benef.ideDep.New();
            d.Ler("cpfDep", dep.cpfDep, Obrigatorio);
            d.Ler("relDep", dep.relDep, Obrigatorio);
            d.Ler("descrDep", dep.descrDep);
        },
        999);
    // Optional, so a beneficiary may come with health-plan data and no payment; R-4020 requires
    // this list. Once an idePgto is given, it needs at least its natRend and infoPgto.
    b.Lista(
        "idePgto", Opcional,
        [&](TCampos& p) {
            TidePgtoCollectionItem& pgto = benef.idePgto.New();
            p.Ler("natRend", pgto.natRend, Obrigatorio);
            // This observ belongs to idePgto and is read under every layout; the one inside
            // infoPgto is refused before 2.1.2.
            p.Ler("observ", pgto.observ);
            p.Lista(
                "infoPgto", Obrigatorio,
                [&](TCampos& i) { LerInfoPgto(i, pgto.infoPgto.New(), evento); }, 999);
        },
        100);
    b.Lista(
        "ideOpSaude", Opcional,
        [&](TCampos& o) {
            // The holder's vlrSaude is read into this item and each dependant's into its own entry
            // of infoDependPl; nothing here adds them up or compares them.
            TideOpSaudeCollectionItem& op = benef.ideOpSaude.New();
            o.Ler("nrInsc", op.nrInsc, Obrigatorio);
            o.Ler("regANS", op.regANS);
            o.Ler("vlrSaude", op.vlrSaude, Obrigatorio);
            LerReembolsos(o, "infoReemb", op.infoReemb);
            o.Lista(
                "infoDependPl", Opcional,
                [&](TCampos& d) {
                    TinfoDependPlCollectionItem& dep = op.infoDependPl.New();
                    d.Ler("cpfDep", dep.cpfDep, Obrigatorio);
                    d.Ler("vlrSaude", dep.vlrSaude, Obrigatorio);
                    LerReembolsos(d, "infoReembDep", dep.infoReembDep);
                },
                99);
        },
        99);
}

void Preencher(TCampos& c, TReinfEvento& evento) {
    // Unchecked cast: kPreencherR4010 must go on pairing this function with teR4010.
    auto& e = static_cast<TevtRetPF&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    // The final `true` makes LerIdeContri accept infoComplContri with natJur.
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri, true); });
    // Here the establishment stands beside ideContri, not inside it.
    c.Grupo("ideEstab", Obrigatorio, [&](TCampos& g) {
        g.Ler("tpInscEstab", e.ideEstab.tpInscEstab);
        g.Ler("nrInscEstab", e.ideEstab.nrInscEstab, Obrigatorio);
        g.Grupo("ideBenef", Obrigatorio,
                [&](TCampos& b) { LerIdeBenef(b, e.ideEstab.ideBenef, evento); });
    });
}

// MMAAAA + the beneficiary's CPF, as the window logs the period and its party.
std::string Chave(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtRetPF&>(evento);
    // "2024-03" and an 11-digit CPF give 6 + 11 = 17 characters, within the 20 of PR_COD.
    return MesAno(e.ideEvento.perApur) + e.ideEstab.ideBenef.cpfBenef;
}

}  // namespace pf

namespace pj {

using namespace r4020;

// Shares its name with the reader in `pf`. The separate namespaces are needed because r4010 and
// r4020 both have a TinfoPgtoCollectionItem, and importing both into one scope would make the name
// ambiguous.
void LerInfoPgto(TCampos& p, TinfoPgtoCollectionItem& info, const TReinfEvento& evento) {
    p.Ler("dtFG", info.dtFG, Obrigatorio);
    p.Ler("vlrBruto", info.vlrBruto, Obrigatorio);
    p.Ler("indFciScp", info.indFciScp);
    p.Ler("nrInscFciScp", info.nrInscFciScp);
    p.Ler("percSCP", info.percSCP);
    p.Ler("indJud", info.indJud);
    p.Ler("paisResidExt", info.paisResidExt);
    SoNoLeiaute212(p, "dtEscrCont", evento);
    SoNoLeiaute212(p, "observ", evento);
    p.Ler("dtEscrCont", info.dtEscrCont);
    p.Ler("observ", info.observ);
    p.Grupo("retencoes", Opcional, [&](TCampos& r) {
        // Each amount is optional by itself, and the test at the end needs them all read first. A
        // vlrBaseIR of 1000 alone is refused; with a vlrIR of 15 the group passes. A new amount
        // that can bring the group out must be added to that test and to its message.
        Tretencoes& ret = info.retencoes;
        r.Ler("vlrBaseIR", ret.vlrBaseIR);
        r.Ler("vlrIR", ret.vlrIR);
        r.Ler("vlrBaseAgreg", ret.vlrBaseAgreg);
        r.Ler("vlrAgreg", ret.vlrAgreg);
        r.Ler("vlrBaseCSLL", ret.vlrBaseCSLL);
        r.Ler("vlrCSLL", ret.vlrCSLL);
        r.Ler("vlrBaseCofins", ret.vlrBaseCofins);
        r.Ler("vlrCofins", ret.vlrCofins);
        r.Ler("vlrBasePP", ret.vlrBasePP);
        r.Ler("vlrPP", ret.vlrPP);
        // The writer brings the group out for a withheld amount; bases alone would be lost.
        if (ret.vlrIR == 0 && ret.vlrAgreg == 0 && ret.vlrCSLL == 0 && ret.vlrCofins == 0 &&
            ret.vlrPP == 0)
            r.Recusar("vlrIR", "informe ao menos um valor retido (vlrIR, vlrAgreg, vlrCSLL, "
                               "vlrCofins ou vlrPP)");
    });
    p.Lista(
        "infoProcRet", Opcional,
        [&](TCampos& r) {
            // The same trio of fields repeats for IR, CSLL, Cofins and PP. None of the twelve is
            // required, so a process may name only the taxes it touches.
            TinfoProcRetCollectionItem& proc = info.infoProcRet.New();
            r.Ler("tpProcRet", proc.tpProcRet, Obrigatorio);
            r.Ler("nrProcRet", proc.nrProcRet, Obrigatorio);
            r.Ler("codSusp", proc.codSusp);
            r.Ler("vlrBaseSuspIR", proc.vlrBaseSuspIR);
            r.Ler("vlrNIR", proc.vlrNIR);
            r.Ler("vlrDepIR", proc.vlrDepIR);
            r.Ler("vlrBaseSuspCSLL", proc.vlrBaseSuspCSLL);
            r.Ler("vlrNCSLL", proc.vlrNCSLL);
            r.Ler("vlrDepCSLL", proc.vlrDepCSLL);
            r.Ler("vlrBaseSuspCofins", proc.vlrBaseSuspCofins);
            r.Ler("vlrNCofins", proc.vlrNCofins);
            r.Ler("vlrDepCofins", proc.vlrDepCofins);
            r.Ler("vlrBaseSuspPP", proc.vlrBaseSuspPP);
            r.Ler("vlrNPP", proc.vlrNPP);
            r.Ler("vlrDepPP", proc.vlrDepPP);
        },
        50);
    LerInfoProcJud(p, info.infoProcJud);
    LerInfoPgtoExt(p, info.infoPgtoExt, [&](TCampos& x) {
        // Reads into the same infoPgtoExt that LerInfoPgtoExt is filling. It is required only when
        // the file has that group.
        x.Ler("relFontPg", info.infoPgtoExt.relFontPg, Obrigatorio);
    });
}

void Preencher(TCampos& c, TReinfEvento& evento) {
    auto& e = static_cast<TevtRetPJ&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEventoPeriodico(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri, true); });
    c.Grupo("ideEstab", Obrigatorio, [&](TCampos& g) {
        g.Ler("tpInscEstab", e.ideEstab.tpInscEstab);
        g.Ler("nrInscEstab", e.ideEstab.nrInscEstab, Obrigatorio);
        g.Grupo("ideBenef", Obrigatorio, [&](TCampos& b) {
            TideBenef& benef = e.ideEstab.ideBenef;
            // Optional, although the protocol key is built from it; see Chave below.
            b.Ler("cnpjBenef", benef.cnpjBenef);
            b.Ler("nmBenef", benef.nmBenef);
            // 2.1.1 asks every beneficiary for it; 2.1.2 only the exempt or immune.
            const bool v212 = evento.Configuracoes().Geral().VersaoDF == TVersaoReinf::v2_01_02;
            // Under v2_01_02 the field may be left out; under another layout its absence is an
            // error.
            b.Ler("isenImun", benef.isenImun, v212 ? Opcional : Obrigatorio);
            SoNoLeiaute212(b, "ideEvtAdic", evento);
            b.Ler("ideEvtAdic", benef.ideEvtAdic);
            // Required at both levels: the event needs an idePgto, and each idePgto an infoPgto.
            b.Lista(
                "idePgto", Obrigatorio,
                [&](TCampos& p) {
                    TidePgtoCollectionItem& pgto = benef.idePgto.New();
                    p.Ler("natRend", pgto.natRend, Obrigatorio);
                    p.Ler("observ", pgto.observ);
                    p.Lista(
                        "infoPgto", Obrigatorio,
                        [&](TCampos& i) { LerInfoPgto(i, pgto.infoPgto.New(), evento); }, 999);
                },
                100);
        });
    });
}

// MMAAAA + the beneficiary's CNPJ, as the window logs the period and its party.
std::string Chave(TReinfEvento& evento, const std::string&) {
    auto& e = static_cast<TevtRetPJ&>(evento);
    // With a 14-digit CNPJ the key takes 6 + 14 = 20 characters, the whole of PR_COD. For a
    // beneficiary without cnpjBenef only the period is left, such as "032024".
    return MesAno(e.ideEvento.perApur) + e.ideEstab.ideBenef.cnpjBenef;
}

}  // namespace pj

}  // namespace

// The qualified names choose between the two Preencher and Chave pairs. Crossing them would still
// compile, since the signatures are equal, and the casts would then treat the event as the wrong
// type.
extern const TPreenchedor kPreencherR4010{TTipoEventoReinf::teR4010, pf::Preencher, pf::Chave};
extern const TPreenchedor kPreencherR4020{TTipoEventoReinf::teR4020, pj::Preencher, pj::Chave};

}  // namespace nv::dados
