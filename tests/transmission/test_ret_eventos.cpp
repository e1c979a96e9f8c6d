// R-9005 (evtRet) read on its own: status, receipt and the withholding totals per
// collection code and period (monthly, fortnightly, ten-day, weekly, daily).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_ret_apoio.h"
#include "transmission/RetEnvioLote.h"
#include "transmission/RetEventos.h"

using namespace nv;
using namespace nvteste;

namespace {

// Runs LerEvtRet once over the XML text itself; Arquivo receives the content, not a path. The
// object comes back even when the read fails, so a test can inspect what was filled before the
// failure. Tests that leave ok null check the fields alone.
std::unique_ptr<TevtRet> Ler(const std::string& texto, bool* ok = nullptr) {
    auto r = std::make_unique<TevtRet>();
    r->Leitor.Arquivo = texto;
    const bool lido = r->LerEvtRet();
    if (ok) *ok = lido;
    return r;
}

// Walks the header groups in the 2_01_02 layout: event Id, status with its occurrence, receipt
// block, then the establishment. Here the base receipt number sits in infoRecEv, and its infoTotal
// counterpart must stay empty.
TEST(EvtRet, CabecalhoStatusERecibo2_01_02) {
    bool ok = false;
    const std::string texto = Fixture("evtRet_v2_01_02_completo.xml");
    auto r = Ler(texto, &ok);
    ASSERT_TRUE(ok);
    // XML keeps the whole input unchanged, not just the evtRet element.
    EXPECT_EQ(r->XML, texto);
    EXPECT_EQ(r->Id, "ID9005000000000000000000000000000001");
    EXPECT_EQ(r->ideEvento.perApur, "2024-04");
    EXPECT_EQ(r->ideContri.tpInsc, TTipoInscricao::tiCNPJ);
    EXPECT_EQ(r->ideContri.nrInsc, "12345678");
    EXPECT_EQ(r->ideStatus.cdRetorno, "0");
    EXPECT_EQ(r->ideStatus.descRetorno, "Sucesso.");
    // ASSERT rather than EXPECT, because the lines below index the list and must not run if it is
    // empty.
    ASSERT_EQ(r->ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(r->ideStatus.regOcorrs[0].tpOcorr, 2);
    EXPECT_EQ(r->ideStatus.regOcorrs[0].codResp, "MS1300");
    EXPECT_EQ(r->ideStatus.regOcorrs[0].dscResp, "Advertência: valor acima da média.");
    EXPECT_EQ(r->ideStatus.regOcorrs[0].localErroAviso,
              "/Reinf/evtRetPF/ideEstab/ideBenef/idePgto/infoPgto/vlrRendBruto");

    const TInfoRecEv& i = r->infoRecEv;
    EXPECT_EQ(i.nrRecArqBase, "23456-04-4010-2404-11111");
    EXPECT_EQ(i.nrProtLote, "2.202405.7654321");
    EXPECT_EQ(i.nrProtEntr, "");
    // Date and time arrive as one text value and are compared as a parsed TDataHora, so each
    // component has to land in its place.
    EXPECT_EQ(i.dhRecepcao, TDataHora::Criar(2024, 5, 10, 14, 32, 7));
    EXPECT_EQ(i.dhProcess, TDataHora::Criar(2024, 5, 10, 14, 33, 1));
    EXPECT_EQ(i.tpEv, "R-4010");
    EXPECT_EQ(i.idEv, "ID1123456780000002024051014320700002");
    EXPECT_EQ(i.hash, "UmV0ZW7n9WVzIGRvIGJlbmVmaWNp4XJpbw==");

    EXPECT_EQ(r->infoTotal.nrRecArqBase, "");  // moved to infoRecEv in this layout
    const r9005::TideEstab& e = r->infoTotal.ideEstab;
    EXPECT_EQ(e.tpInsc, TTipoInscricao::tiCNPJ);
    EXPECT_EQ(e.nrInsc, "12345678000195");
    EXPECT_EQ(e.nrInscBenef, "12345678909");
    // A literal ampersand must be escaped in XML, so this expects the decoded character and not
    // the entity.
    EXPECT_EQ(e.nmBenef, "José da Silva & Filhos");
    EXPECT_EQ(e.ideEvtAdic, "ADIC0001");
}

// The informed, calculated and suspended amounts differ from each other (1500.00 against 1499.99,
// 75.00 against 74.99), so a value read into a neighbouring field fails here.
TEST(EvtRet, TotaisMensaisPorCodigoDeReceita) {
    auto r = Ler(Fixture("evtRet_v2_01_02_completo.xml"));
    const auto& men = r->infoTotal.ideEstab.totApurMen;
    ASSERT_EQ(men.Count(), 2u);
    // Collection codes are compared as text, which preserves the leading zero.
    EXPECT_EQ(men[0].CRMen, "0588");
    EXPECT_DOUBLE_EQ(men[0].vlrBaseCRMen, 10000.00);
    EXPECT_DOUBLE_EQ(men[0].vlrBaseCRMenSusp, 500.00);
    EXPECT_EQ(men[0].natRend, "13002");
    EXPECT_DOUBLE_EQ(men[0].totApurTribMen.vlrCRMenInf, 1500.00);
    EXPECT_DOUBLE_EQ(men[0].totApurTribMen.vlrCRMenCalc, 1499.99);
    EXPECT_DOUBLE_EQ(men[0].totApurTribMen.vlrCRMenSuspInf, 75.00);
    EXPECT_DOUBLE_EQ(men[0].totApurTribMen.vlrCRMenSuspCalc, 74.99);
    // A code without its tax group keeps zeros.
    EXPECT_EQ(men[1].CRMen, "3208");
    EXPECT_EQ(men[1].natRend, "13001");
    EXPECT_DOUBLE_EQ(men[1].totApurTribMen.vlrCRMenInf, 0);
}

// Each period kind has its own list and its own field suffix (Qui, Dec, Sem, Dia). The checks look
// mainly at the last item of a list, which also shows that repeated groups are appended in
// document order.
TEST(EvtRet, TotaisQuinzenaisDecendiaisSemanaisEDiarios) {
    auto r = Ler(Fixture("evtRet_v2_01_02_completo.xml"));
    const r9005::TideEstab& e = r->infoTotal.ideEstab;

    ASSERT_EQ(e.totApurQui.Count(), 2u);
    EXPECT_EQ(e.totApurQui[0].perApurQui, TPeriodoQuinzenal::pq1);
    EXPECT_EQ(e.totApurQui[1].perApurQui, TPeriodoQuinzenal::pq2);
    EXPECT_EQ(e.totApurQui[1].CRQui, "5952");
    EXPECT_DOUBLE_EQ(e.totApurQui[1].vlrBaseCRQui, 200.00);
    EXPECT_DOUBLE_EQ(e.totApurQui[1].vlrBaseCRQuiSusp, 1.00);
    EXPECT_EQ(e.totApurQui[1].natRend, "17001");
    EXPECT_DOUBLE_EQ(e.totApurQui[1].totApurTribQui.vlrCRQuiInf, 4.65);
    EXPECT_DOUBLE_EQ(e.totApurQui[1].totApurTribQui.vlrCRQuiCalc, 4.66);
    EXPECT_DOUBLE_EQ(e.totApurQui[1].totApurTribQui.vlrCRQuiSuspInf, 0.05);
    EXPECT_DOUBLE_EQ(e.totApurQui[1].totApurTribQui.vlrCRQuiSuspCalc, 0.06);

    ASSERT_EQ(e.totApurDec.Count(), 3u);
    const TPeriodoDecendial decendios[] = {TPeriodoDecendial::pd1, TPeriodoDecendial::pd2,
                                           TPeriodoDecendial::pd3};
    // The expected amounts grow with the position, so items cannot be swapped unnoticed. For i =
    // 2, n is 3: period pd3, base 30, informed 3.10 and calculated 3.20, while the suspended
    // amounts stay the same in all three.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& d = e.totApurDec[i];
        const double n = static_cast<double>(i + 1);
        EXPECT_EQ(d.perApurDec, decendios[i]);
        EXPECT_EQ(d.CRDec, "5952");
        EXPECT_DOUBLE_EQ(d.vlrBaseCRDec, n * 10);
        EXPECT_DOUBLE_EQ(d.vlrBaseCRDecSusp, 0.10);
        EXPECT_EQ(d.natRend, "17002");
        EXPECT_DOUBLE_EQ(d.totApurTribDec.vlrCRDecInf, n + 0.10);
        EXPECT_DOUBLE_EQ(d.totApurTribDec.vlrCRDecCalc, n + 0.20);
        EXPECT_DOUBLE_EQ(d.totApurTribDec.vlrCRDecSuspInf, 0.30);
        EXPECT_DOUBLE_EQ(d.totApurTribDec.vlrCRDecSuspCalc, 0.40);
    }

    ASSERT_EQ(e.totApurSem.Count(), 2u);
    EXPECT_EQ(e.totApurSem[0].perApurSem, TPeriodoSemanal::ps1);
    // The second weekly item is week 5, so the period must come from its code and not from its
    // position in the list.
    EXPECT_EQ(e.totApurSem[1].perApurSem, TPeriodoSemanal::ps5);
    EXPECT_EQ(e.totApurSem[1].CRSem, "8045");
    EXPECT_DOUBLE_EQ(e.totApurSem[1].vlrBaseCRSem, 500.00);
    EXPECT_DOUBLE_EQ(e.totApurSem[1].vlrBaseCRSemSusp, 2.00);
    EXPECT_EQ(e.totApurSem[1].natRend, "15001");
    EXPECT_DOUBLE_EQ(e.totApurSem[1].totApurTribSem.vlrCRSemInf, 5.50);
    EXPECT_DOUBLE_EQ(e.totApurSem[1].totApurTribSem.vlrCRSemCalc, 5.51);
    EXPECT_DOUBLE_EQ(e.totApurSem[1].totApurTribSem.vlrCRSemSuspInf, 0.52);
    EXPECT_DOUBLE_EQ(e.totApurSem[1].totApurTribSem.vlrCRSemSuspCalc, 0.53);

    ASSERT_EQ(e.totApurDia.Count(), 1u);
    // The daily period is kept as the day's text, unlike the other three, which map to enum
    // members.
    EXPECT_EQ(e.totApurDia[0].perApurDia, "15");
    EXPECT_EQ(e.totApurDia[0].CRDia, "0473");
    EXPECT_DOUBLE_EQ(e.totApurDia[0].vlrBaseCRDia, 321.00);
    EXPECT_DOUBLE_EQ(e.totApurDia[0].vlrBaseCRDiaSusp, 3.00);
    EXPECT_EQ(e.totApurDia[0].natRend, "12001");
    EXPECT_DOUBLE_EQ(e.totApurDia[0].totApurTribDia.vlrCRDiaInf, 48.15);
    EXPECT_DOUBLE_EQ(e.totApurDia[0].totApurTribDia.vlrCRDiaCalc, 48.16);
    EXPECT_DOUBLE_EQ(e.totApurDia[0].totApurTribDia.vlrCRDiaSuspInf, 0.45);
    EXPECT_DOUBLE_EQ(e.totApurDia[0].totApurTribDia.vlrCRDiaSuspCalc, 0.46);
}

// The 2_01_01 layout carries the base receipt number in infoTotal, the reverse of 2_01_02. The
// same reader serves both, and what a layout lacks, such as the reception time or ideEvtAdic,
// stays empty. Code that needs the receipt has to look at both places.
TEST(EvtRet, Layout2_01_01ComReciboEmInfoTotal) {
    bool ok = false;
    auto r = Ler(Fixture("evtRet_v2_01_01_completo.xml"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r->infoTotal.nrRecArqBase, "23456-04-4010-2404-11111");
    EXPECT_EQ(r->infoRecEv.nrRecArqBase, "");
    EXPECT_TRUE(r->infoRecEv.dhRecepcao.Vazia());
    EXPECT_EQ(r->infoRecEv.nrProtLote, "2.202405.7654321");
    EXPECT_EQ(r->infoTotal.ideEstab.ideEvtAdic, "");
    EXPECT_EQ(r->infoTotal.ideEstab.totApurDia.Count(), 1u);
}

// Optional groups that are absent do not fail the read: text fields stay empty and lists have zero
// items, while the status and the event type are still filled.
TEST(EvtRet, Minimo) {
    bool ok = false;
    auto r = Ler(Fixture("evtRet_v2_01_02_minimo.xml"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r->ideStatus.cdRetorno, "1");
    ASSERT_EQ(r->ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(r->ideStatus.regOcorrs[0].dscResp, "CPF do beneficiário inválido.");
    EXPECT_EQ(r->infoRecEv.nrProtLote, "");
    EXPECT_EQ(r->infoRecEv.tpEv, "R-4010");
    EXPECT_EQ(r->infoTotal.ideEstab.nrInsc, "");
    EXPECT_EQ(r->infoTotal.ideEstab.totApurMen.Count(), 0u);
}

TEST(EvtRet, SoOPrimeiroIdeEstabELido) {
    std::string t = Fixture("evtRet_v2_01_01_completo.xml");
    const std::size_t fim = t.find("</infoTotal>");
    // Inserted just before the closing tag, the extra establishment follows the original inside
    // the same infoTotal. Overwriting would give 99999999999, and merging would give three monthly
    // totals instead of two.
    t.insert(fim,
             "<ideEstab><tpInsc>2</tpInsc><nrInsc>99999999999</nrInsc>"
             "<totApurMen><CRMen>9999</CRMen></totApurMen></ideEstab>");
    auto r = Ler(t);
    EXPECT_EQ(r->infoTotal.ideEstab.nrInsc, "12345678000195");
    EXPECT_EQ(r->infoTotal.ideEstab.totApurMen.Count(), 2u);
}

// Renaming the tag leaves the same number under nrProtEntr only. Neither protocol field picks it
// up, yet tpEv is still read, so the missing lot protocol does not stop the rest of the group.
TEST(EvtRet, SemNrProtLoteOSegundoCampoFicaVazioMesmoComNrProtEntr) {
    const std::string t =
        Trocar(Fixture("evtRet_v2_01_01_completo.xml"), "<nrProtLote>2.202405.7654321</nrProtLote>",
               "<nrProtEntr>2.202405.7654321</nrProtEntr>");
    auto r = Ler(t);
    EXPECT_EQ(r->infoRecEv.nrProtLote, "");
    EXPECT_EQ(r->infoRecEv.nrProtEntr, "");
    EXPECT_EQ(r->infoRecEv.tpEv, "R-4010");
}

// Period codes outside their lists read as the first member.
TEST(EvtRet, CodigosDePeriodoForaDaListaLeemOPrimeiro) {
    std::string t = Fixture("evtRet_v2_01_01_completo.xml");
    // The replacements cover different kinds of unknown code: a number past the end of the list, a
    // letter, and an empty element. All of them fall back without an error.
    t = Trocar(t, "<perApurSem>5</perApurSem>", "<perApurSem>6</perApurSem>");
    t = Trocar(t, "<perApurQui>2</perApurQui>", "<perApurQui>X</perApurQui>");
    t = Trocar(t, "<perApurDec>3</perApurDec>", "<perApurDec></perApurDec>");
    // The search text includes the full registration number so that the establishment's tpInsc is
    // the one changed, as other groups have a tpInsc too.
    t = Trocar(t, "<tpInsc>1</tpInsc><nrInsc>12345678000195",
               "<tpInsc>9</tpInsc><nrInsc>12345678000195");
    auto r = Ler(t);
    const r9005::TideEstab& e = r->infoTotal.ideEstab;
    EXPECT_EQ(e.totApurSem[1].perApurSem, TPeriodoSemanal::ps1);
    EXPECT_EQ(e.totApurQui[1].perApurQui, TPeriodoQuinzenal::pq1);
    EXPECT_EQ(e.totApurDec[2].perApurDec, TPeriodoDecendial::pd1);
    EXPECT_EQ(e.tpInsc, TTipoInscricao::tiCNPJ);
    // The fields after the empty period code are still read, so the fallback affects that one
    // value only.
    EXPECT_EQ(e.totApurDec[2].CRDec, "5952");
}

// A true result means that nothing failed, not that an evtRet was found. With another event in the
// text, XML is stored and the fields keep their defaults, so callers tell the two apart by an
// empty Id.
TEST(EvtRet, SemEvtRetNadaELidoEVerdadeiro) {
    bool ok = false;
    const std::string t = Fixture("evtTotalContrib_v2_01_02_completo.xml");
    auto r = Ler(t, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(r->XML, t);
    EXPECT_EQ(r->Id, "");
    EXPECT_EQ(r->ideStatus.cdRetorno, "");
    // evtRetCons is not evtRet.
    auto c = Ler(Fixture("evtRetCons_v2_01_02_completo.xml"), &ok);
    EXPECT_TRUE(ok);
    // The element name has to match whole; a prefix match would have taken evtRetCons for evtRet
    // and filled the Id.
    EXPECT_EQ(c->Id, "");
}

// Month 13, day 45 and hour 99 cannot form a date. The failure ends the read at that point without
// undoing earlier assignments, so the order of reading decides what survives: Id, status and lot
// protocol are kept, and the totals stay empty. A false result therefore comes with a partly
// filled object.
TEST(EvtRet, DataMalFormadaTerminaFalsoEGuardaOLido) {
    const std::string t = Trocar(Fixture("evtRet_v2_01_02_completo.xml"),
                                 "<dhProcess>2024-05-10T14:33:01</dhProcess>",
                                 "<dhProcess>2024-13-45T99:00:00</dhProcess>");
    // Starts as true so that the false below can only come from the read.
    bool ok = true;
    auto r = Ler(t, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r->Id, "ID9005000000000000000000000000000001");
    EXPECT_EQ(r->ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(r->infoRecEv.nrProtLote, "2.202405.7654321");  // read before the date
    EXPECT_EQ(r->infoTotal.ideEstab.nrInsc, "");             // never reached
}

// In the lot, a broken evtRet ends only its own read.
TEST(EvtRet, NoLoteUmEvtRetQuebradoNaoParaOsOutros) {
    std::string t = Fixture("lote_2x_consulta.xml");
    t = Trocar(t, "<dhProcess>2024-05-10T14:33:01</dhProcess>", "<dhProcess>ontem</dhProcess>");
    TRetEnvioLote lote;
    lote.Leitor.Arquivo = t;
    // The lot still reports success, so this result does not reveal that one of its events was cut
    // short.
    EXPECT_TRUE(lote.LerRetorno());
    ASSERT_EQ(lote.eventos.Count(), 4u);
    // The broken event keeps its slot in the list with the Id read before the bad date, while its
    // totals, which come after, are empty.
    EXPECT_EQ(lote.eventos[1].evtRet.Id, "ID9005000000000000000000000000000001");
    EXPECT_EQ(lote.eventos[1].evtRet.infoTotal.ideEstab.nrInsc, "");
    // An event after the broken one is still read, which shows that the loop over the lot went on.
    EXPECT_EQ(lote.eventos[3].Id, "ID1123456780000002024051014320700004");
}

}  // namespace
