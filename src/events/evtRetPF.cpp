/*
 * Turns one beneficiary's payments into the event document, walking the tree under ideEstab from
 * the outside in. GerarDocumento estimates the size, then gives GerarDocumentoPadrao a lambda that
 * writes header, contributor and establishment; from there each Escrever method opens its group,
 * writes its fields, calls the methods for nested groups and closes it. All of them append to the
 * same Gerador, so the order of calls is the order of elements in the document. Small helpers
 * leave out empty optional values, and Limite reports lists that are too long without shortening
 * them.
 */
#include "events/evtRetPF.h"

#include <cstdio>

namespace nv::r4010 {

namespace {

// Blank like the writer sees it: the writer trims these bytes, so a blank text is empty.
bool Preenchido(const std::string& s) {
    // The cast matters where char is signed: bytes of accented UTF-8 letters would be negative and
    // count as blank. A text of spaces and tabs gives false, and so does an empty one.
    for (char c : s)
        if (static_cast<unsigned char>(c) > ' ') return true;
    return false;
}

}  // namespace

TevtRetPF::TevtRetPF(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtRetPF::GerarDocumento() {
    // Room for a usual event (header, dependants, plain payments) in one allocation.
    std::size_t estimativa = 640 + 80 * ideEstab.ideBenef.ideDep.Count();
    // Example: two dependants and one idePgto with three payments give 640 + 160 + 48 + 672 = 1520
    // bytes.
    for (std::size_t i = 0; i < ideEstab.ideBenef.idePgto.Count(); ++i)
        estimativa += 48 + 224 * ideEstab.ideBenef.idePgto[i].infoPgto.Count();
    // The estimate is added to the current size because reserve takes a total capacity. It is no
    // limit: a longer document just makes the string grow again.
    Gerador.ArquivoFormatoXML.reserve(Gerador.ArquivoFormatoXML.size() + estimativa);

    return GerarDocumentoPadrao("evt4010PagtoBeneficiarioPF", "evtRetPF", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, true);
        EscreverIdeContri(ideContri, true);
        EscreverIdeEstab();
    });
}

// Passes occurrence 0 for the caller. Only a truly empty string is stopped here; one made of
// blanks still goes on to the writer.
void TevtRetPF::TextoOpc(const std::string& tag, int16_t min, int16_t max,
                         const std::string& valor) {
    if (!valor.empty()) Texto(tag, min, max, 0, valor);
}

// The occurrence decides what a zero means: vlrIR (0) disappears, while vlrRendBruto (1) is still
// handed to the generator. The comparison is exact, so 0.004 or a negative amount is not treated
// as absent.
void TevtRetPF::Valor2(const std::string& tag, int16_t ocorrencia, double valor) {
    if (ocorrencia == 0 && valor == 0) return;
    Gerador.GravarCampo(TTipoCampoXML::tcxDec2, "", tag, 1, 14, ocorrencia, valor);
}

// Follows the same rule as Valor2, with DataVazia in the place of zero: an empty required date
// still reaches the generator.
void TevtRetPF::Data(const std::string& tag, int16_t min, int16_t ocorrencia,
                     const TDataHora& valor) {
    if (ocorrencia == 0 && valor.DataVazia()) return;
    Gerador.GravarCampo(TTipoCampoXML::tcxData, "", tag, min, 10, ocorrencia, valor);
}

// A list exactly at its maximum raises no alert: 100 idePgto items pass, 101 do not.
void TevtRetPF::Limite(std::size_t quantidade, std::size_t maximo, const char* tag,
                       const char* descricao) {
    // Checked here so that the texts are only built for an alert.
    if (quantidade > maximo) AlertarOcorrencias(quantidade, maximo, tag, descricao);
}

// Opens ideEstab and ideBenef and keeps both open while the dependants, payments and health plans
// are written, since these are children of the beneficiary. The two closing calls must stay in
// reverse order of the opening ones.
void TevtRetPF::EscreverIdeEstab() {
    Gerador.GravarGrupo("ideEstab");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(ideEstab.tpInscEstab));
    Texto("nrInscEstab", 1, 14, 1, ideEstab.nrInscEstab);

    const TideBenef& benef = ideEstab.ideBenef;
    Gerador.GravarGrupo("ideBenef");
    Texto("cpfBenef", 11, 11, 1, benef.cpfBenef);
    TextoOpc("nmBenef", 1, 70, benef.nmBenef);
    if (VersaoLayout == TVersaoReinf::v2_01_02) TextoOpc("ideEvtAdic", 1, 8, benef.ideEvtAdic);

    EscreverIdeDep(benef.ideDep);

    for (std::size_t i = 0; i < benef.idePgto.Count(); ++i) EscreverIdePgto(benef.idePgto[i]);
    Limite(benef.idePgto.Count(), 100, "idePgto", "Identificação do rendimento");

    for (std::size_t i = 0; i < benef.ideOpSaude.Count(); ++i)
        EscreverIdeOpSaude(benef.ideOpSaude[i]);
    Limite(benef.ideOpSaude.Count(), 99, "ideOpSaude",
           "Identificação da operadora do plano privado coletivo empresarial de assistência "
           "à saúde");

    Gerador.GravarGrupo("/ideBenef");
    Gerador.GravarGrupo("/ideEstab");
}

// An empty list writes nothing at all, as there is no wrapper group around the items. The same
// holds for the other list methods below.
void TevtRetPF::EscreverIdeDep(const TideDepCollection& deps) {
    for (std::size_t i = 0; i < deps.Count(); ++i) {
        const TideDepCollectionItem& dep = deps[i];
        Gerador.GravarGrupo("ideDep");
        Texto("cpfDep", 1, 11, 1, dep.cpfDep);
        Texto("relDep", 1, 2, 1, CodigoReinf(dep.relDep));
        TextoOpc("descrDep", 1, 30, dep.descrDep);
        Gerador.GravarGrupo("/ideDep");
    }
    Limite(deps.Count(), 999, "ideDep", "Lista de Dependentes");
}

// One group per nature of income, with its payments nested inside. The limit of 999 counts the
// payments of this group, not those of the whole event.
void TevtRetPF::EscreverIdePgto(const TidePgtoCollectionItem& pgto) {
    Gerador.GravarGrupo("idePgto");
    Texto("natRend", 5, 5, 1, pgto.natRend);
    TextoOpc("observ", 1, 30, pgto.observ);
    for (std::size_t i = 0; i < pgto.infoPgto.Count(); ++i) EscreverInfoPgto(pgto.infoPgto[i]);
    Limite(pgto.infoPgto.Count(), 999, "infoPgto",
           "Informações relativas ao rendimento pago/creditado");
    Gerador.GravarGrupo("/idePgto");
}

// Writes one payment: its own fields first, then the nested groups. The three lists decide for
// themselves by being empty or not, while the three single groups are switched by one key field
// each, tested here.
void TevtRetPF::EscreverInfoPgto(const TinfoPgtoCollectionItem& info) {
    Gerador.GravarGrupo("infoPgto");
    Data("dtFG", 10, 1, info.dtFG);
    if (!info.compFP.DataVazia()) {
        // A thirteenth salary belongs to the year, not to a month.
        char buf[48];
        // For December 2023, "S" gives "2023" with size 4, and any other value, even a lowercase
        // "s", gives "2023-12" with size 7. Zero padding keeps the month at two digits, so March
        // becomes "2023-03" and fits the fixed length.
        if (info.indDecTerc == "S") {
            std::snprintf(buf, sizeof buf, "%04d", info.compFP.ano);
            Texto("compFP", 4, 4, 0, buf);
        } else {
            std::snprintf(buf, sizeof buf, "%04d-%02d", info.compFP.ano, info.compFP.mes);
            Texto("compFP", 7, 7, 0, buf);
        }
    }
    TextoOpc("indDecTerc", 1, 1, info.indDecTerc);
    Valor2("vlrRendBruto", 1, info.vlrRendBruto);
    Valor2("vlrRendTrib", 0, info.vlrRendTrib);
    Valor2("vlrIR", 0, info.vlrIR);
    TextoOpc("indRRA", 1, 1, info.indRRA);
    TextoOpc("indFciScp", 1, 1, info.indFciScp);
    TextoOpc("nrInscFciScp", 14, 14, info.nrInscFciScp);
    // Goes straight to the generator because Valor2 is tied to the two-decimal type, and this
    // percentage uses the one-decimal type. Zero means not informed.
    if (info.percSCP != 0)
        Gerador.GravarCampo(TTipoCampoXML::tcxDec1, "", "percSCP", 1, 4, 0, info.percSCP);
    TextoOpc("indJud", 1, 1, info.indJud);
    TextoOpc("paisResidExt", 1, 3, info.paisResidExt);
    if (VersaoLayout == TVersaoReinf::v2_01_02) {
        Data("dtEscrCont", 1, 0, info.dtEscrCont);
        TextoOpc("observ", 1, 200, info.observ);
    }

    EscreverDetDed(info.detDed);
    EscreverRendIsento(info.rendIsento);
    EscreverInfoProcRet(info.infoProcRet);
    // The number of months alone switches this group on; indRRA is written above but not
    // consulted.
    if (info.infoRRA.qtdMesesRRA > 0) EscreverInfoRRA(info.infoRRA);
    // Preenchido is used instead of empty() so that a process number made only of blanks does not
    // open a group whose required field would come out empty. The next test does the same for
    // frmTribut.
    if (Preenchido(info.infoProcJud.nrProc)) EscreverInfoProcJud(info.infoProcJud);
    if (Preenchido(info.infoPgtoExt.frmTribut)) EscreverInfoPgtoExt(info.infoPgtoExt);
    Gerador.GravarGrupo("/infoPgto");
}

// Each deduction closes its group only after its own benefPen items, so these stay attached to the
// right deduction.
void TevtRetPF::EscreverDetDed(const TdetDedCollection& deducoes) {
    for (std::size_t i = 0; i < deducoes.Count(); ++i) {
        const TdetDedCollectionItem& ded = deducoes[i];
        Gerador.GravarGrupo("detDed");
        Texto("indTpDeducao", 1, 2, 1, CodigoReinf(ded.indTpDeducao));
        Valor2("vlrDeducao", 1, ded.vlrDeducao);
        TextoOpc("infoEntid", 1, 1, ded.infoEntid);
        TextoOpc("nrInscPrevComp", 14, 14, ded.nrInscPrevComp);
        Valor2("vlrPatrocFunp", 0, ded.vlrPatrocFunp);
        for (std::size_t j = 0; j < ded.benefPen.Count(); ++j) {
            const TbenefPenCollectionItem& pen = ded.benefPen[j];
            Gerador.GravarGrupo("benefPen");
            Texto("cpfDep", 11, 11, 1, pen.cpfDep);
            Valor2("vlrDepen", 1, pen.vlrDepen);
            Gerador.GravarGrupo("/benefPen");
        }
        // Counted per deduction: two deductions with 60 beneficiaries each raise no alert,
        // although together they have 120.
        Limite(ded.benefPen.Count(), 99, "benefPen",
               "Informação dos dependentes e beneficiários da pensão alimentícia");
        Gerador.GravarGrupo("/detDed");
    }
    Limite(deducoes.Count(), 25, "detDed",
           "Informações relativas às deduções do rendimento tributável");
}

// Writes type and amount as required fields for every item; the description appears only when
// filled.
void TevtRetPF::EscreverRendIsento(const TrendIsentoCollection& isentos) {
    for (std::size_t i = 0; i < isentos.Count(); ++i) {
        const TrendIsentoCollectionItem& isento = isentos[i];
        Gerador.GravarGrupo("rendIsento");
        Texto("tpIsencao", 1, 2, 1, CodigoReinf(isento.tpIsencao));
        Valor2("vlrIsento", 1, isento.vlrIsento);
        TextoOpc("descRendimento", 1, 100, isento.descRendimento);
        // The medical report date only goes with the exemption for serious illness.
        if (isento.tpIsencao == TTipoIsencao::tis6) Data("dtLaudo", 10, 0, isento.dtLaudo);
        Gerador.GravarGrupo("/rendIsento");
    }
    Limite(isentos.Count(), 25, "rendIsento", "Rendimentos isentos ou não tributáveis");
}

// Three levels are nested here: process, suspended deduction, and the beneficiaries of that
// deduction. Each level checks its own count right after its loop, before the parent group closes.
void TevtRetPF::EscreverInfoProcRet(const TinfoProcRetCollection& processos) {
    for (std::size_t i = 0; i < processos.Count(); ++i) {
        const TinfoProcRetCollectionItem& proc = processos[i];
        Gerador.GravarGrupo("infoProcRet");
        Texto("tpProcRet", 1, 1, 1, CodigoReinf(proc.tpProcRet));
        Texto("nrProcRet", 1, 21, 1, proc.nrProcRet);
        TextoOpc("codSusp", 1, 14, proc.codSusp);
        // The five amounts are independent and optional, so a process may show any subset of them,
        // or none.
        Valor2("vlrNRetido", 0, proc.vlrNRetido);
        Valor2("vlrDepJud", 0, proc.vlrDepJud);
        Valor2("vlrCmpAnoCal", 0, proc.vlrCmpAnoCal);
        Valor2("vlrCmpAnoAnt", 0, proc.vlrCmpAnoAnt);
        Valor2("vlrRendSusp", 0, proc.vlrRendSusp);
        for (std::size_t j = 0; j < proc.dedSusp.Count(); ++j) {
            const TdedSuspCollectionItem& ded = proc.dedSusp[j];
            Gerador.GravarGrupo("dedSusp");
            Texto("indTpDeducao", 1, 1, 1, CodigoReinf(ded.indTpDeducao));
            Valor2("vlrDedSusp", 0, ded.vlrDedSusp);
            for (std::size_t k = 0; k < ded.benefPen.Count(); ++k) {
                const TbenefPenSuspCollectionItem& pen = ded.benefPen[k];
                Gerador.GravarGrupo("benefPen");
                Texto("cpfDep", 11, 11, 1, pen.cpfDep);
                Valor2("vlrDepenSusp", 1, pen.vlrDepenSusp);
                Gerador.GravarGrupo("/benefPen");
            }
            Limite(ded.benefPen.Count(), 99, "benefPen",
                   "Informação das deduções suspensas por dependentes e beneficiários da "
                   "pensão alimentícia");
            Gerador.GravarGrupo("/dedSusp");
        }
        Limite(proc.dedSusp.Count(), 25, "dedSusp",
               "Detalhamento das deduções com exigibilidade suspensa");
        Gerador.GravarGrupo("/infoProcRet");
    }
    Limite(processos.Count(), 50, "infoProcRet",
           "Informações de processos relacionados a não retenção de tributos ou a depósitos "
           "judiciais");
}

// Expects qtdMesesRRA above zero, which EscreverInfoPgto has already checked.
void TevtRetPF::EscreverInfoRRA(const TinfoRRA& rra) {
    Gerador.GravarGrupo("infoRRA");
    Texto("tpProcRRA", 1, 1, 1, CodigoReinf(rra.tpProcRRA));
    TextoOpc("nrProcRRA", 1, 21, rra.nrProcRRA);
    Texto("indOrigRec", 1, 1, 1, CodigoReinf(rra.indOrigRec));
    TextoOpc("descRRA", 1, 50, rra.descRRA);
    // The count of months is a double written with the one-decimal type, so 2.5 months keeps its
    // fraction.
    Gerador.GravarCampo(TTipoCampoXML::tcxDec1, "", "qtdMesesRRA", 1, 4, 1, rra.qtdMesesRRA);
    TextoOpc("cnpjOrigRecurso", 14, 14, rra.cnpjOrigRecurso);
    // The costs decide alone: with vlrDespCustas at 0, lawyers' fees and the ideAdv list are left
    // out as well, even when filled.
    if (rra.despProcJud.vlrDespCustas > 0) EscreverDespProcJud(rra.despProcJud);
    Gerador.GravarGrupo("/infoRRA");
}

// Called only with a non-blank nrProc. The expenses follow the same rule on vlrDespCustas as in
// EscreverInfoRRA.
void TevtRetPF::EscreverInfoProcJud(const TinfoProcJud& proc) {
    Gerador.GravarGrupo("infoProcJud");
    Texto("nrProc", 1, 21, 1, proc.nrProc);
    Texto("indOrigRec", 1, 1, 1, CodigoReinf(proc.indOrigRec));
    TextoOpc("cnpjOrigRecurso", 14, 14, proc.cnpjOrigRecurso);
    TextoOpc("desc", 1, 50, proc.desc);
    if (proc.despProcJud.vlrDespCustas > 0) EscreverDespProcJud(proc.despProcJud);
    Gerador.GravarGrupo("/infoProcJud");
}

// Shared by the accumulated income and the judicial process, so a change here alters both groups.
// Both amounts are required: fees of zero are still passed on once the costs have opened the
// group.
void TevtRetPF::EscreverDespProcJud(const TdespProcJud& desp) {
    Gerador.GravarGrupo("despProcJud");
    Valor2("vlrDespCustas", 1, desp.vlrDespCustas);
    Valor2("vlrDespAdvogados", 1, desp.vlrDespAdvogados);
    for (std::size_t i = 0; i < desp.ideAdv.Count(); ++i) {
        const TideAdvCollectionItem& adv = desp.ideAdv[i];
        Gerador.GravarGrupo("ideAdv");
        Texto("tpInscAdv", 1, 1, 1, CodigoReinf(adv.tpInscAdv));
        // The range covers both kinds of inscription: 11 digits for a CPF, 14 for a CNPJ.
        Texto("nrInscAdv", 11, 14, 1, adv.nrInscAdv);
        Valor2("vlrAdv", 0, adv.vlrAdv);
        Gerador.GravarGrupo("/ideAdv");
    }
    Limite(desp.ideAdv.Count(), 99, "ideAdv", "Identificação do advogado");
    Gerador.GravarGrupo("/despProcJud");
}

// Called only when frmTribut is filled, which is why it can be written as required.
void TevtRetPF::EscreverInfoPgtoExt(const TinfoPgtoExt& ext) {
    Gerador.GravarGrupo("infoPgtoExt");
    Texto("indNIF", 1, 1, 1, CodigoReinf(ext.indNIF));
    TextoOpc("nifBenef", 1, 30, ext.nifBenef);
    Texto("frmTribut", 2, 2, 1, ext.frmTribut);
    const TendExt& end = ext.endExt;
    // Street or postal code must be filled for the address to appear; a city or telephone alone
    // does not open the group.
    if (Preenchido(end.dscLograd) || Preenchido(end.codPostal)) {
        Gerador.GravarGrupo("endExt");
        TextoOpc("dscLograd", 1, 80, end.dscLograd);
        TextoOpc("nrLograd", 1, 10, end.nrLograd);
        TextoOpc("complem", 1, 30, end.complem);
        TextoOpc("bairro", 1, 60, end.bairro);
        TextoOpc("cidade", 1, 40, end.cidade);
        TextoOpc("estado", 1, 40, end.estado);
        TextoOpc("codPostal", 1, 12, end.codPostal);
        TextoOpc("telef", 1, 15, end.telef);
        Gerador.GravarGrupo("/endExt");
    }
    Gerador.GravarGrupo("/infoPgtoExt");
}

// Writes the holder's amount and reimbursements first, then one infoDependPl per dependant with
// that person's own amount and reimbursements.
void TevtRetPF::EscreverIdeOpSaude(const TideOpSaudeCollectionItem& op) {
    Gerador.GravarGrupo("ideOpSaude");
    Texto("nrInsc", 14, 14, 1, op.nrInsc);
    TextoOpc("regANS", 1, 6, op.regANS);
    Valor2("vlrSaude", 1, op.vlrSaude);
    EscreverReembolsos(op.infoReemb, "infoReemb",
                       "Informação de reembolso do titular do plano de saúde coletivo "
                       "empresarial");
    for (std::size_t i = 0; i < op.infoDependPl.Count(); ++i) {
        const TinfoDependPlCollectionItem& dep = op.infoDependPl[i];
        Gerador.GravarGrupo("infoDependPl");
        Texto("cpfDep", 11, 11, 1, dep.cpfDep);
        Valor2("vlrSaude", 1, dep.vlrSaude);
        EscreverReembolsos(dep.infoReembDep, "infoReembDep",
                           "Informação de reembolso do dependente do plano de saúde coletivo "
                           "empresarial");
        Gerador.GravarGrupo("/infoDependPl");
    }
    Limite(op.infoDependPl.Count(), 99, "infoDependPl",
           "Informações de dependente do plano de saúde coletivo empresarial");
    Gerador.GravarGrupo("/ideOpSaude");
}

// Serves holder and dependants, whose reimbursements have the same fields but different element
// names. The closing tag is built from the same parameter as the opening one, so "infoReembDep"
// always ends with "/infoReembDep".
void TevtRetPF::EscreverReembolsos(const TinfoReembCollection& reembolsos, const std::string& tag,
                                   const char* descricao) {
    for (std::size_t i = 0; i < reembolsos.Count(); ++i) {
        const TinfoReembCollectionItem& r = reembolsos[i];
        Gerador.GravarGrupo(tag);
        Texto("tpInsc", 1, 1, 1, CodigoReinf(r.tpInsc));
        Texto("nrInsc", 11, 14, 1, r.nrInsc);
        Valor2("vlrReemb", 0, r.vlrReemb);
        Valor2("vlrReembAnt", 0, r.vlrReembAnt);
        Gerador.GravarGrupo("/" + tag);
    }
    // Checked per list passed in, so the holder and each dependant have their own limit of 99;
    // descricao serves only this alert.
    Limite(reembolsos.Count(), 99, tag.c_str(), descricao);
}

}  // namespace nv::r4010
