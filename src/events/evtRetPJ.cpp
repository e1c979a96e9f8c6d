/*
 * Turns the event object into XML by walking down its data: establishment, beneficiary, nature of
 * income, payment, and below each payment its withholdings, processes and payment-abroad details.
 * GerarDocumento hands GerarDocumentoPadrao a lambda, and the private methods write nested groups
 * through the shared Gerador. The order of the calls is the order of the elements, so moving a
 * line moves an element in the document. The values come from the public members, which have to be
 * filled before GerarDocumento is called.
 */
#include "events/evtRetPJ.h"

namespace nv::r4020 {

TevtRetPJ::TevtRetPJ(TNvDFe* componente) : TReinfEvento(componente) {}

// The lambda captures this and reads ideEvento, ideContri and ideEstab when it runs, so it works
// on the members themselves, not on a copy. The result is passed on unchanged from
// GerarDocumentoPadrao.
bool TevtRetPJ::GerarDocumento() {
    return GerarDocumentoPadrao("evt4020PagtoBeneficiarioPJ", "evtRetPJ", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, true);
        EscreverIdeContri(ideContri, true);
        EscreverIdeEstab();
    });
}

// An event holds one establishment with one beneficiary, both plain members, so there is no loop
// at these two levels; repetition starts at idePgto.
void TevtRetPJ::EscreverIdeEstab() {
    Gerador.GravarGrupo("ideEstab");
    Texto("tpInscEstab", 1, 1, 1, CodigoReinf(ideEstab.tpInscEstab));
    Texto("nrInscEstab", 1, 14, 1, ideEstab.nrInscEstab);

    const TideBenef& benef = ideEstab.ideBenef;
    Gerador.GravarGrupo("ideBenef");
    Texto("cnpjBenef", 14, 14, 0, benef.cnpjBenef);
    Texto("nmBenef", 1, 70, 0, benef.nmBenef);
    Texto("isenImun", 1, 1, 0, CodigoReinf(benef.isenImun));
    if (VersaoLayout == TVersaoReinf::v2_01_02) Texto("ideEvtAdic", 1, 8, 0, benef.ideEvtAdic);

    // The loop does not stop at the limit: with 101 items, 101 groups are written, and only then
    // is the count handed over with the maximum of 100.
    for (std::size_t i = 0; i < benef.idePgto.Count(); ++i) EscreverIdePgto(benef.idePgto[i]);
    AlertarOcorrencias(benef.idePgto.Count(), 100, "idePgto", "Identificação do rendimento");

    Gerador.GravarGrupo("/ideBenef");
    Gerador.GravarGrupo("/ideEstab");
}

void TevtRetPJ::EscreverIdePgto(const TidePgtoCollectionItem& pgto) {
    Gerador.GravarGrupo("idePgto");
    Texto("natRend", 5, 5, 1, pgto.natRend);
    Texto("observ", 1, 30, 0, pgto.observ);
    // Payments nest under their nature of income: two idePgto items with three payments each give
    // two idePgto groups and six infoPgto groups.
    for (std::size_t i = 0; i < pgto.infoPgto.Count(); ++i) EscreverInfoPgto(pgto.infoPgto[i]);
    AlertarOcorrencias(pgto.infoPgto.Count(), 999, "infoPgto",
                       "Informações relativas ao rendimento pago/creditado");
    Gerador.GravarGrupo("/idePgto");
}

void TevtRetPJ::EscreverInfoPgto(const TinfoPgtoCollectionItem& info) {
    Gerador.GravarGrupo("infoPgto");
    Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtFG", 10, 10, 1, info.dtFG);
    Dec2("vlrBruto", 1, info.vlrBruto);
    Texto("indFciScp", 1, 1, 0, info.indFciScp);
    Texto("nrInscFciScp", 14, 14, 0, info.nrInscFciScp);
    Gerador.GravarCampo(TTipoCampoXML::tcxDec1, "", "percSCP", 1, 4, 0, info.percSCP);
    Texto("indJud", 1, 1, 0, info.indJud);
    Texto("paisResidExt", 1, 3, 0, info.paisResidExt);
    // These two fields belong to layout 2.1.2 alone. Under another layout their values stay in the
    // object and are not written.
    if (VersaoLayout == TVersaoReinf::v2_01_02) {
        Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtEscrCont", 1, 10, 0, info.dtEscrCont);
        Texto("observ", 1, 200, 0, info.observ);
    }

    EscreverRetencoes(info.retencoes);

    for (std::size_t i = 0; i < info.infoProcRet.Count(); ++i)
        EscreverInfoProcRet(info.infoProcRet[i]);
    AlertarOcorrencias(info.infoProcRet.Count(), 50, "infoProcRet",
                       "Informações de processos relacionados a não retenção de tributos ou a "
                       "depósitos judiciais");

    // The process number decides for the whole group: with nrProc empty, a filled description or
    // expense is not written either. It also means that nrProc, mandatory inside the group, has a
    // value there.
    if (!info.infoProcJud.nrProc.empty()) EscreverInfoProcJud(info.infoProcJud);
    // Here frmTribut is the switch, so a tax number or foreign address without it does not bring
    // the group out.
    if (!info.infoPgtoExt.frmTribut.empty()) EscreverInfoPgtoExt(info.infoPgtoExt);
    Gerador.GravarGrupo("/infoPgto");
}

// Returns before the group is opened, so leaving early needs no closing tag. With vlrBaseIR 1000
// and vlrIR 15 the group is written and all ten fields are passed on; with the same base and all
// five withheld amounts at zero, nothing is.
void TevtRetPJ::EscreverRetencoes(const Tretencoes& ret) {
    // Only a withheld amount brings the group out; bases alone do not.
    if (ret.vlrIR == 0 && ret.vlrAgreg == 0 && ret.vlrCSLL == 0 && ret.vlrCofins == 0 &&
        ret.vlrPP == 0)
        return;
    Gerador.GravarGrupo("retencoes");
    Dec2("vlrBaseIR", 0, ret.vlrBaseIR);
    Dec2("vlrIR", 0, ret.vlrIR);
    Dec2("vlrBaseAgreg", 0, ret.vlrBaseAgreg);
    Dec2("vlrAgreg", 0, ret.vlrAgreg);
    Dec2("vlrBaseCSLL", 0, ret.vlrBaseCSLL);
    Dec2("vlrCSLL", 0, ret.vlrCSLL);
    Dec2("vlrBaseCofins", 0, ret.vlrBaseCofins);
    Dec2("vlrCofins", 0, ret.vlrCofins);
    Dec2("vlrBasePP", 0, ret.vlrBasePP);
    Dec2("vlrPP", 0, ret.vlrPP);
    Gerador.GravarGrupo("/retencoes");
}

// The amounts come in threes for IR, CSLL, Cofins and PP; the aggregate pair of Tretencoes has no
// counterpart here. All twelve are passed as optional, while the type and number of the process
// are mandatory.
void TevtRetPJ::EscreverInfoProcRet(const TinfoProcRetCollectionItem& proc) {
    Gerador.GravarGrupo("infoProcRet");
    Texto("tpProcRet", 1, 1, 1, CodigoReinf(proc.tpProcRet));
    Texto("nrProcRet", 1, 21, 1, proc.nrProcRet);
    Texto("codSusp", 1, 14, 0, proc.codSusp);
    Dec2("vlrBaseSuspIR", 0, proc.vlrBaseSuspIR);
    Dec2("vlrNIR", 0, proc.vlrNIR);
    Dec2("vlrDepIR", 0, proc.vlrDepIR);
    Dec2("vlrBaseSuspCSLL", 0, proc.vlrBaseSuspCSLL);
    Dec2("vlrNCSLL", 0, proc.vlrNCSLL);
    Dec2("vlrDepCSLL", 0, proc.vlrDepCSLL);
    Dec2("vlrBaseSuspCofins", 0, proc.vlrBaseSuspCofins);
    Dec2("vlrNCofins", 0, proc.vlrNCofins);
    Dec2("vlrDepCofins", 0, proc.vlrDepCofins);
    Dec2("vlrBaseSuspPP", 0, proc.vlrBaseSuspPP);
    Dec2("vlrNPP", 0, proc.vlrNPP);
    Dec2("vlrDepPP", 0, proc.vlrDepPP);
    Gerador.GravarGrupo("/infoProcRet");
}

void TevtRetPJ::EscreverInfoProcJud(const TinfoProcJud& proc) {
    Gerador.GravarGrupo("infoProcJud");
    Texto("nrProc", 1, 21, 1, proc.nrProc);
    Texto("indOrigRec", 1, 1, 1, CodigoReinf(proc.indOrigRec));
    Texto("cnpjOrigRecurso", 14, 14, 0, proc.cnpjOrigRecurso);
    Texto("desc", 1, 50, 0, proc.desc);

    const TdespProcJud& desp = proc.despProcJud;
    if (desp.vlrDespCustas > 0) {
        Gerador.GravarGrupo("despProcJud");
        Dec2("vlrDespCustas", 1, desp.vlrDespCustas);
        Dec2("vlrDespAdvogados", 1, desp.vlrDespAdvogados);
        for (std::size_t i = 0; i < desp.ideAdv.Count(); ++i) {
            const TideAdvCollectionItem& adv = desp.ideAdv[i];
            Gerador.GravarGrupo("ideAdv");
            Texto("tpInscAdv", 1, 1, 1, CodigoReinf(adv.tpInscAdv));
            // Eleven to fourteen characters admit both a CPF (eleven digits) and a CNPJ
            // (fourteen).
            Texto("nrInscAdv", 11, 14, 1, adv.nrInscAdv);
            Dec2("vlrAdv", 0, adv.vlrAdv);
            Gerador.GravarGrupo("/ideAdv");
        }
        AlertarOcorrencias(desp.ideAdv.Count(), 99, "ideAdv", "Identificação do advogado");
        Gerador.GravarGrupo("/despProcJud");
    }
    Gerador.GravarGrupo("/infoProcJud");
}

void TevtRetPJ::EscreverInfoPgtoExt(const TinfoPgtoExt& ext) {
    Gerador.GravarGrupo("infoPgtoExt");
    Texto("indNIF", 1, 1, 1, CodigoReinf(ext.indNIF));
    Texto("nifBenef", 1, 30, 0, ext.nifBenef);
    Texto("relFontPg", 3, 3, 1, ext.relFontPg);
    Texto("frmTribut", 2, 2, 1, ext.frmTribut);

    const TendExt& end = ext.endExt;
    // Street or postal code is enough to open the address. With only codPostal filled, the group
    // is written and the other fields are passed as optional empty text.
    if (!end.dscLograd.empty() || !end.codPostal.empty()) {
        Gerador.GravarGrupo("endExt");
        Texto("dscLograd", 1, 80, 0, end.dscLograd);
        Texto("nrLograd", 1, 10, 0, end.nrLograd);
        Texto("complem", 1, 30, 0, end.complem);
        Texto("bairro", 1, 60, 0, end.bairro);
        Texto("cidade", 1, 40, 0, end.cidade);
        Texto("estado", 1, 40, 0, end.estado);
        Texto("codPostal", 1, 12, 0, end.codPostal);
        Texto("telef", 1, 15, 0, end.telef);
        Gerador.GravarGrupo("/endExt");
    }
    Gerador.GravarGrupo("/infoPgtoExt");
}

}  // namespace nv::r4020
