// The consultation returns: R-5011 (1.x), R-9011 and R-9015 (2.x), each also in the bare
// Reinf form with which the receipt queries answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_ret_apoio.h"
#include "transmission/RetConsulta.h"
#include "transmission/RetConsulta_R9011.h"
#include "transmission/RetConsulta_R9015.h"

using namespace nv;
using namespace nvteste;

namespace {

// Runs three readers of consultation returns, for R-5011, R-9011 and R-9015, over fixture texts
// and checks the object tree each one fills. Ler creates a reader, puts the text in
// Leitor.Arquivo, calls the reading method through a member pointer and hands back the reader,
// with the method's result in an optional flag. The L5011, L9011 and L9015 helpers bind it to one
// class each. Variants of a fixture are made with Trocar, which fails the test if the text to
// replace is gone. The later groups cover the bare receipt answer and the rules shared by the
// readers: unknown roots, repeated reads, unknown codes and broken dates.
template <class R>
std::unique_ptr<R> Ler(const std::string& texto, bool (R::*ler)(), bool* ok = nullptr) {
    auto r = std::make_unique<R>();
    r->Leitor.Arquivo = texto;
    // The result is kept apart from the reader, so a failed read still returns the partly filled
    // object for inspection.
    const bool lido = ((*r).*ler)();
    // Callers that pass no flag do not check the verdict, only the fields.
    if (ok) *ok = lido;
    return r;
}

// R is deduced from the member pointer, so the returned pointer has the concrete reader type and
// evtTotalContrib can be reached without a cast.
auto L5011(const std::string& t, bool* ok = nullptr) {
    return Ler(t, &TRetConsulta_R5011::LerR5011, ok);
}
auto L9011(const std::string& t, bool* ok = nullptr) {
    return Ler(t, &TRetConsulta_R9011::LerR9011, ok);
}
auto L9015(const std::string& t, bool* ok = nullptr) {
    return Ler(t, &TRetConsulta_R9015::LerR9015, ok);
}

// Arguments run from year down to second, as in DH(2018, 6, 11, 10, 0, 0) for 2018-06-11T10:00:00.
TDataHora DH(int a, int m, int d, int h, int mi, int s) {
    return TDataHora::Criar(a, m, d, h, mi, s);
}

// ---------------------------------------------------------------------------------
// R-5011 and R-9011

TEST(RetConsultaR5011, TotaisConsolidadosCompletos) {
    // Starts false, so the assertion below passes only if the read itself reported success.
    bool ok = false;
    const std::string texto = Fixture("evtTotalContrib_v1_05_01_completo.xml");
    auto r = L5011(texto, &ok);
    ASSERT_TRUE(ok);
    // The reader keeps the source text unchanged beside the parsed fields.
    EXPECT_EQ(r->XML, texto);
    const r5011::TEvtTotalContrib& e = r->evtTotalContrib;
    EXPECT_EQ(e.Id, "ID5011000000000000000000000000000001");
    EXPECT_EQ(e.ideEvento.perApur, "2018-05");
    EXPECT_EQ(e.ideContri.tpInsc, TTipoInscricao::tiCNPJ);
    // The contributor is identified by the 8-digit CNPJ root, though its type is still tiCNPJ.
    EXPECT_EQ(e.ideContri.nrInsc, "12345678");
    EXPECT_EQ(e.ideStatus.cdRetorno, "0");
    // The count is asserted before indexing, here and for the lists below, so a short list stops
    // the test instead of being read past its end.
    ASSERT_EQ(e.ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(e.ideStatus.regOcorrs[0].tpOcorr, 2);
    EXPECT_EQ(e.ideStatus.regOcorrs[0].localErroAviso, "/Reinf/evtFechaEvPer/ideRespInf");
    EXPECT_EQ(e.ideStatus.regOcorrs[0].codResp, "MS0125");
    EXPECT_EQ(e.ideStatus.regOcorrs[0].dscResp, "Telefone do responsável incompleto.");

    EXPECT_EQ(e.infoRecEv.nrProtEntr, "1.2.201806.0000000000000123457-ab12cd34ef56gh7890");
    EXPECT_EQ(e.infoRecEv.dhProcess, DH(2018, 6, 11, 10, 0, 0));
    // In this layout the event type is the bare number; the R-9011 and R-9015 fixtures give it
    // with an "R-" prefix, and the readers keep either form as text.
    EXPECT_EQ(e.infoRecEv.tpEv, "2099");
    EXPECT_EQ(e.infoRecEv.idEv, "ID1123456780000002024051014320700003");
    EXPECT_EQ(e.infoRecEv.hash, "RmVjaGFtZW50byBkbyBwZXJpb2Rv");

    const r5011::TInfoTotalContrib& t = e.infoTotalContrib;
    EXPECT_EQ(t.nrRecArqBase, "34567-05-2099-1805-22222");
    EXPECT_EQ(t.indExistInfo, TIndicadorExistenciaInfo::iei1);
    ASSERT_EQ(t.RTom.Count(), 2u);
    EXPECT_EQ(t.RTom[0].cnpjPrestador, "98765432000198");
    EXPECT_EQ(t.RTom[0].cno, "123456789012");  // written CNO in this layout
    EXPECT_DOUBLE_EQ(t.RTom[0].vlrTotalBaseRet, 10000.00);
    ASSERT_EQ(t.RTom[0].infoCRTom.Count(), 2u);
    EXPECT_EQ(t.RTom[0].infoCRTom[0].CRTom, "116201");
    EXPECT_DOUBLE_EQ(t.RTom[0].infoCRTom[0].VlrCRTom, 1100.00);
    EXPECT_DOUBLE_EQ(t.RTom[0].infoCRTom[0].VlrCRTomSusp, 50.25);
    EXPECT_EQ(t.RTom[0].infoCRTom[1].CRTom, "114106");
    EXPECT_EQ(t.RTom[1].cnpjPrestador, "87654321000187");
    // Empty although the first RTom has a CNO, so a value does not carry over from one item to the
    // next.
    EXPECT_EQ(t.RTom[1].cno, "");
    ASSERT_EQ(t.RTom[1].infoCRTom.Count(), 1u);
    EXPECT_DOUBLE_EQ(t.RTom[1].infoCRTom[0].VlrCRTom, 33.00);

    ASSERT_EQ(t.RPrest.Count(), 2u);
    EXPECT_EQ(t.RPrest[0].tpInscTomador, TTipoInscricao::tiCNPJ);
    // The amounts of this item all differ, so a reader that swapped principal with additional, or
    // withheld with not withheld, would be caught.
    EXPECT_EQ(t.RPrest[0].nrInscTomador, "11222333000144");
    EXPECT_DOUBLE_EQ(t.RPrest[0].vlrTotalBaseRet, 5000.00);
    EXPECT_DOUBLE_EQ(t.RPrest[0].vlrTotalRetPrinc, 550.00);
    EXPECT_DOUBLE_EQ(t.RPrest[0].vlrTotalRetAdic, 20.00);
    EXPECT_DOUBLE_EQ(t.RPrest[0].vlrTotalNRetPrinc, 30.00);
    EXPECT_DOUBLE_EQ(t.RPrest[0].vlrTotalNRetAdic, 4.50);
    // The second taker has another registration type, which shows that the code is read for each
    // item.
    EXPECT_EQ(t.RPrest[1].tpInscTomador, TTipoInscricao::tiCNO);
    EXPECT_DOUBLE_EQ(t.RPrest[1].vlrTotalRetPrinc, 11.00);
    EXPECT_DOUBLE_EQ(t.RPrest[1].vlrTotalRetAdic, 0);

    ASSERT_EQ(t.RRecRepAD.Count(), 1u);
    EXPECT_EQ(t.RRecRepAD[0].CRRecRepAD, "115102");
    EXPECT_DOUBLE_EQ(t.RRecRepAD[0].vlrCRRecRepAD, 4000.00);
    EXPECT_DOUBLE_EQ(t.RRecRepAD[0].vlrCRRecRepADSusp, 100.00);
    ASSERT_EQ(t.RComl.Count(), 2u);
    EXPECT_EQ(t.RComl[1].CRComl, "165702");
    EXPECT_DOUBLE_EQ(t.RComl[1].vlrCRComl, 2.22);
    ASSERT_EQ(t.RAquis.Count(), 1u);
    EXPECT_DOUBLE_EQ(t.RAquis[0].vlrCRAquisSusp, 7.00);
    ASSERT_EQ(t.RCPRB.Count(), 1u);
    EXPECT_EQ(t.RCPRB[0].CRCPRB, "299101");
    EXPECT_DOUBLE_EQ(t.RCPRB[0].vlrCRCPRBSusp, 45.00);
    // This list belongs to the bare receipt answer; a totals event leaves it empty.
    EXPECT_EQ(e.retornoEventos.Count(), 0u);
}

TEST(RetConsultaR5011, Minimo) {
    bool ok = false;
    auto r = L5011(Fixture("evtTotalContrib_v1_05_01_minimo.xml"), &ok);
    // The read succeeds although the return reports a failed closing. The flag speaks of the
    // parsing, while the authority's verdict is in cdRetorno.
    ASSERT_TRUE(ok);
    const auto& e = r->evtTotalContrib;
    EXPECT_EQ(e.ideStatus.cdRetorno, "1");
    EXPECT_EQ(e.ideStatus.descRetorno, "Fechamento não realizado.");
    EXPECT_EQ(e.ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(e.infoRecEv.nrProtEntr, "1.2.201806.0000000000000123457-ab12cd34ef56gh7890");
    EXPECT_EQ(e.infoTotalContrib.nrRecArqBase, "");
    EXPECT_EQ(e.infoTotalContrib.RTom.Count(), 0u);
}

// Each RTom has the infoCRTom found inside it, no more.
TEST(RetConsultaR5011, InfoCRTomFicaNoSeuRTom) {
    // The new item goes in just before code 114106 of the first RTom, making 2 + 1 = 3 there and
    // leaving the second RTom at 1. A reader that searched the whole document for infoCRTom would
    // give both the same count.
    const std::string t =
        Trocar(Fixture("evtTotalContrib_v1_05_01_completo.xml"), "<infoCRTom><CRTom>114106</CRTom>",
               "<infoCRTom><CRTom>999999</CRTom><VlrCRTom>1,00</VlrCRTom></infoCRTom>"
               "<infoCRTom><CRTom>114106</CRTom>");
    auto r = L5011(t);
    const auto& rtom = r->evtTotalContrib.infoTotalContrib.RTom;
    ASSERT_EQ(rtom.Count(), 2u);
    ASSERT_EQ(rtom[0].infoCRTom.Count(), 3u);
    EXPECT_EQ(rtom[0].infoCRTom[0].CRTom, "116201");
    EXPECT_EQ(rtom[0].infoCRTom[1].CRTom, "999999");
    EXPECT_EQ(rtom[0].infoCRTom[2].CRTom, "114106");
    ASSERT_EQ(rtom[1].infoCRTom.Count(), 1u);
    EXPECT_DOUBLE_EQ(rtom[1].infoCRTom[0].VlrCRTom, 33.00);
}

TEST(RetConsultaR9011, TotaisConsolidados2_01_02) {
    bool ok = false;
    auto r = L9011(Fixture("evtTotalContrib_v2_01_02_completo.xml"), &ok);
    ASSERT_TRUE(ok);
    const r9011::TEvtTotalContrib& e = r->evtTotalContrib;
    EXPECT_EQ(e.Id, "ID9011000000000000000000000000000001");
    EXPECT_EQ(e.ideEvento.perApur, "2024-04");
    EXPECT_EQ(e.infoRecEv.nrProtEntr, "2.202405.1234568");
    // This layout carries the closing receipt number in infoRecEv, so the field of the same name
    // in infoTotalContrib stays empty below. In the 2_01_01 fixture it is the other way round.
    EXPECT_EQ(e.infoRecEv.nrRecArqBase, "34567-05-2099-2404-22222");
    EXPECT_EQ(e.infoRecEv.dhRecepcao, DH(2024, 5, 10, 14, 32, 7));
    EXPECT_EQ(e.infoRecEv.dhProcess, DH(2024, 5, 10, 14, 40, 0));
    EXPECT_EQ(e.infoRecEv.tpEv, "R-2099");
    const r9011::TInfoTotalContrib& t = e.infoTotalContrib;
    EXPECT_EQ(t.nrRecArqBase, "");
    EXPECT_EQ(t.indExistInfo, TIndicadorExistenciaInfo::iei1);
    EXPECT_EQ(t.identEscritDCTF, "1234567890123");
    ASSERT_EQ(t.RTom.Count(), 2u);
    ASSERT_EQ(t.RTom[0].infoCRTom.Count(), 2u);
    EXPECT_DOUBLE_EQ(t.RTom[0].infoCRTom[0].VlrCRTom, 1100.00);  // written vlrCRTom
    EXPECT_DOUBLE_EQ(t.RTom[0].infoCRTom[0].VlrCRTomSusp, 50.25);
    EXPECT_EQ(t.RPrest.Count(), 2u);
    EXPECT_EQ(t.RRecRepAD.Count(), 1u);
    EXPECT_EQ(t.RComl.Count(), 2u);
    EXPECT_EQ(t.RAquis.Count(), 1u);
    EXPECT_EQ(t.RCPRB.Count(), 1u);
}

TEST(RetConsultaR9011, Layout2_01_01EMinimo) {
    auto r = L9011(Fixture("evtTotalContrib_v2_01_01_completo.xml"));
    // The receipt number is filled in infoTotalContrib and empty in infoRecEv, so code that needs
    // it for both layouts has to look in both places.
    EXPECT_EQ(r->evtTotalContrib.infoTotalContrib.nrRecArqBase, "34567-05-2099-1805-22222");
    EXPECT_EQ(r->evtTotalContrib.infoRecEv.nrRecArqBase, "");
    // A reception date that is not there leaves an empty date and does not fail the read.
    EXPECT_TRUE(r->evtTotalContrib.infoRecEv.dhRecepcao.Vazia());

    bool ok = false;
    auto m = L9011(Fixture("evtTotalContrib_v2_01_02_minimo.xml"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m->evtTotalContrib.ideStatus.cdRetorno, "1");
    EXPECT_EQ(m->evtTotalContrib.ideStatus.regOcorrs[0].codResp, "MS1040");
    EXPECT_EQ(m->evtTotalContrib.infoTotalContrib.identEscritDCTF, "");
}

// ---------------------------------------------------------------------------------
// R-9015

TEST(RetConsultaR9015, CabecalhoEReciboComFechamento) {
    bool ok = false;
    const std::string texto = Fixture("evtRetCons_v2_01_02_completo.xml");
    auto r = L9015(texto, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r->XML, texto);
    const r9015::TevtRetCons& e = r->evtRetCons;
    EXPECT_EQ(e.Id, "ID9015000000000000000000000000000001");
    EXPECT_EQ(e.ideEvento.perApur, "2024-04");
    EXPECT_EQ(e.ideContri.nrInsc, "12345678");
    EXPECT_EQ(e.ideStatus.cdRetorno, "0");
    EXPECT_EQ(e.infoRecEv.nrRecArqBase, "45678-04-4099-2404-33333");
    EXPECT_EQ(e.infoRecEv.nrProtLote, "2.202405.7654322");
    // This return identifies the batch in nrProtLote; the two protocol fields are separate and
    // neither is copied into the other.
    EXPECT_EQ(e.infoRecEv.nrProtEntr, "");
    EXPECT_EQ(e.infoRecEv.dhRecepcao, DH(2024, 5, 10, 14, 32, 7));
    EXPECT_EQ(e.infoRecEv.dhProcess, DH(2024, 5, 10, 14, 41, 0));
    EXPECT_EQ(e.infoRecEv.tpEv, "R-4099");
    EXPECT_EQ(e.infoRecEv.idEv, "ID1123456780000002024051014320700004");
    EXPECT_EQ(e.infoRecEv.hash, "RmVjaGFtZW50byA0MDAw");
    // The fixture's fechRet is 1, the second entry of the table. The first, frFechamento, is also
    // what an unknown code gives, so this value proves that the tag was read.
    EXPECT_EQ(e.infoRecEv.fechRet, TFechamentoRetencao::frReabertura);
    EXPECT_EQ(e.infoCR_CNR.nrRecArqBase, "");
    EXPECT_EQ(e.infoCR_CNR.indExistInfo, TIndicadorExistenciaInfo::iei2);
    EXPECT_EQ(e.infoCR_CNR.identEscritDCTF, "9876543210987");
}

TEST(RetConsultaR9015, TotaisPorCodigoEPeriodo) {
    auto r = L9015(Fixture("evtRetCons_v2_01_02_completo.xml"));
    const r9015::TinfoCR_CNR& c = r->evtRetCons.infoCR_CNR;
    ASSERT_EQ(c.totApurMen.Count(), 2u);
    const auto& m = c.totApurMen[0];
    // Revenue codes are text: as a number, 0588 would lose its leading zero.
    EXPECT_EQ(m.CRMen, "0588");
    // The informed, calculated and DCTF amounts lie a cent apart, and the suspended ones likewise,
    // so each of the six fields has to come from its own tag.
    EXPECT_DOUBLE_EQ(m.vlrCRMenInf, 1500.00);
    EXPECT_DOUBLE_EQ(m.vlrCRMenCalc, 1499.99);
    EXPECT_DOUBLE_EQ(m.vlrCRMenDCTF, 1500.01);
    EXPECT_DOUBLE_EQ(m.vlrCRMenSuspInf, 75.00);
    EXPECT_DOUBLE_EQ(m.vlrCRMenSuspCalc, 74.99);
    EXPECT_DOUBLE_EQ(m.vlrCRMenSuspDCTF, 75.01);
    EXPECT_EQ(m.natRend, "13002");
    EXPECT_EQ(c.totApurMen[1].CRMen, "3208");
    // An amount of zero in the second item, while the first has 1499.99, shows that items do not
    // share values.
    EXPECT_DOUBLE_EQ(c.totApurMen[1].vlrCRMenCalc, 0);

    ASSERT_EQ(c.totApurQui.Count(), 1u);
    // The four lists from here on repeat the monthly pattern with a period field added, which is
    // also kept as text.
    const auto& q = c.totApurQui[0];
    EXPECT_EQ(q.perApurQui, "2");
    EXPECT_EQ(q.CRQui, "5952");
    EXPECT_DOUBLE_EQ(q.vlrCRQuiInf, 4.65);
    EXPECT_DOUBLE_EQ(q.vlrCRQuiCalc, 4.66);
    EXPECT_DOUBLE_EQ(q.vlrCRQuiDCTF, 4.67);
    EXPECT_DOUBLE_EQ(q.vlrCRQuiSuspInf, 0.05);
    EXPECT_DOUBLE_EQ(q.vlrCRQuiSuspCalc, 0.06);  // the schema writes vlrCRQuisSuspCalc
    EXPECT_DOUBLE_EQ(q.vlrCRQuiSuspDCTF, 0.07);
    EXPECT_EQ(q.natRend, "17001");

    ASSERT_EQ(c.totApurDec.Count(), 1u);
    const auto& d = c.totApurDec[0];
    EXPECT_EQ(d.perApurDec, "3");
    EXPECT_EQ(d.CRDec, "5952");
    EXPECT_DOUBLE_EQ(d.vlrCRDecInf, 3.10);
    EXPECT_DOUBLE_EQ(d.vlrCRDecCalc, 3.20);
    EXPECT_DOUBLE_EQ(d.vlrCRDecDCTF, 3.30);
    EXPECT_DOUBLE_EQ(d.vlrCRDecSuspInf, 0.30);
    EXPECT_DOUBLE_EQ(d.vlrCRDecSuspCalc, 0.40);
    EXPECT_DOUBLE_EQ(d.vlrCRDecSuspDCTF, 0.50);
    EXPECT_EQ(d.natRend, "17002");

    ASSERT_EQ(c.totApurSem.Count(), 1u);
    const auto& s = c.totApurSem[0];
    EXPECT_EQ(s.perApurSem, "4");
    EXPECT_EQ(s.CRSem, "8045");
    EXPECT_DOUBLE_EQ(s.vlrCRSemInf, 4.50);
    EXPECT_DOUBLE_EQ(s.vlrCRSemCalc, 4.51);
    EXPECT_DOUBLE_EQ(s.vlrCRSemDCTF, 4.52);
    EXPECT_DOUBLE_EQ(s.vlrCRSemSuspInf, 0.52);
    EXPECT_DOUBLE_EQ(s.vlrCRSemSuspCalc, 0.53);
    EXPECT_DOUBLE_EQ(s.vlrCRSemSuspDCTF, 0.54);
    EXPECT_EQ(s.natRend, "15001");

    ASSERT_EQ(c.totApurDia.Count(), 1u);
    const auto& a = c.totApurDia[0];
    // The period inside the month is the day itself here, 31, where the weekly list above has 4.
    EXPECT_EQ(a.perApurDia, "31");
    EXPECT_EQ(a.CRDia, "0473");
    EXPECT_DOUBLE_EQ(a.vlrCRDiaInf, 48.15);
    EXPECT_DOUBLE_EQ(a.vlrCRDiaCalc, 48.16);
    EXPECT_DOUBLE_EQ(a.vlrCRDiaDCTF, 48.17);
    EXPECT_DOUBLE_EQ(a.vlrCRDiaSuspInf, 0.45);
    EXPECT_DOUBLE_EQ(a.vlrCRDiaSuspCalc, 0.46);
    EXPECT_DOUBLE_EQ(a.vlrCRDiaSuspDCTF, 0.47);
    EXPECT_EQ(a.natRend, "12001");
}

TEST(RetConsultaR9015, TotaisDaDctfSoComPeriodoCodigoEValoresDctf) {
    // An informed amount inside infoTotalCR is not read.
    const std::string t = Trocar(Fixture("evtRetCons_v2_01_02_completo.xml"),
                                 "<infoTotalCR><totApurMen><CRMen>0588</CRMen>",
                                 "<infoTotalCR><totApurMen><CRMen>0588</CRMen>"
                                 "<vlrCRMenInf>5,00</vlrCRMenInf><natRend>10001</natRend>");
    // The replaced text begins with infoTotalCR because code 0588 also opens the monthly list of
    // infoCR_CNR; matching the code alone could change the wrong block.
    auto r = L9015(t);
    const r9015::TinfoTotalCR& c = r->evtRetCons.infoTotalCR;
    ASSERT_EQ(c.totApurMen.Count(), 1u);
    EXPECT_EQ(c.totApurMen[0].CRMen, "0588");
    // 1600.00 here against 1500.01 for the same code in infoCR_CNR, so the two blocks cannot be
    // taken for each other.
    EXPECT_DOUBLE_EQ(c.totApurMen[0].vlrCRMenDCTF, 1600.00);
    EXPECT_DOUBLE_EQ(c.totApurMen[0].vlrCRMenSuspDCTF, 80.00);
    // The item has this field, but it stays at zero although the text now holds 5,00. A zero here
    // therefore does not mean that the return had no informed amount.
    EXPECT_DOUBLE_EQ(c.totApurMen[0].vlrCRMenInf, 0);
    EXPECT_EQ(c.totApurMen[0].natRend, "");

    ASSERT_EQ(c.totApurQui.Count(), 1u);
    // The period numbers also differ from those of infoCR_CNR: 1 against 2 here, and 2 against 3,
    // 5 against 4 and 1 against 31 in the lists below.
    EXPECT_EQ(c.totApurQui[0].perApurQui, "1");
    EXPECT_EQ(c.totApurQui[0].CRQui, "5952");
    EXPECT_DOUBLE_EQ(c.totApurQui[0].vlrCRQuiDCTF, 9.30);
    EXPECT_DOUBLE_EQ(c.totApurQui[0].vlrCRQuiSuspDCTF, 0.10);
    ASSERT_EQ(c.totApurDec.Count(), 1u);
    EXPECT_EQ(c.totApurDec[0].perApurDec, "2");
    EXPECT_DOUBLE_EQ(c.totApurDec[0].vlrCRDecDCTF, 6.60);
    ASSERT_EQ(c.totApurSem.Count(), 1u);
    EXPECT_EQ(c.totApurSem[0].perApurSem, "5");
    EXPECT_DOUBLE_EQ(c.totApurSem[0].vlrCRSemSuspDCTF, 0.30);
    ASSERT_EQ(c.totApurDia.Count(), 1u);
    EXPECT_EQ(c.totApurDia[0].perApurDia, "1");
    EXPECT_DOUBLE_EQ(c.totApurDia[0].vlrCRDiaDCTF, 96.34);
    EXPECT_DOUBLE_EQ(c.totApurDia[0].vlrCRDiaSuspDCTF, 0.40);
    // infoCR_CNR's lists are not mixed with these.
    EXPECT_EQ(r->evtRetCons.infoCR_CNR.totApurMen.Count(), 2u);
}

TEST(RetConsultaR9015, Layout2_01_01EMinimo) {
    auto r = L9015(Fixture("evtRetCons_v2_01_01_completo.xml"));
    // As with R-9011, the older layout has the receipt number in the totals block and the newer
    // one in infoRecEv.
    EXPECT_EQ(r->evtRetCons.infoCR_CNR.nrRecArqBase, "45678-04-4099-2404-33333");
    EXPECT_EQ(r->evtRetCons.infoRecEv.nrRecArqBase, "");
    EXPECT_EQ(r->evtRetCons.infoRecEv.fechRet, TFechamentoRetencao::frFechamento);

    bool ok = false;
    auto m = L9015(Fixture("evtRetCons_v2_01_02_minimo.xml"), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m->evtRetCons.ideStatus.cdRetorno, "1");
    EXPECT_EQ(m->evtRetCons.ideStatus.regOcorrs[0].dscResp, "Período já fechado.");
    // frFechamento is also the result for a code outside the table, so this value alone does not
    // tell what the return contained.
    EXPECT_EQ(m->evtRetCons.infoRecEv.fechRet, TFechamentoRetencao::frFechamento);
    EXPECT_EQ(m->evtRetCons.infoCR_CNR.totApurMen.Count(), 0u);
}

// ---------------------------------------------------------------------------------
// The bare Reinf answer of receipt queries, for the three readers.

TEST(RetConsultaReinf, DoisRecibosEmOrdemNosTresLeitores) {
    // One text goes through all three readers, since the bare answer does not depend on which
    // event was asked about.
    const std::string t = Fixture("recibos_chave_evento.xml");
    auto a = L5011(t);
    auto b = L9011(t);
    auto c = L9015(t);
    const r5011::TRetornoEventosCollection& ra = a->evtTotalContrib.retornoEventos;
    const r9011::TRetornoEventosCollection& rb = b->evtTotalContrib.retornoEventos;
    const r9015::TRetornoEventosCollection& rc = c->evtRetCons.retornoEventos;
    ASSERT_EQ(ra.Count(), 2u);
    ASSERT_EQ(rb.Count(), 2u);
    ASSERT_EQ(rc.Count(), 2u);
    // The braced list needs elements of a single pointer type, so the R-9011 item is cast to the
    // R-5011 item type. The fields checked only for R-9011, such as tpProc, are read through rb
    // after the loop.
    for (const r5011::TRetornoEventosCollectionItem* i :
         {&ra[0], &rc[0], static_cast<const r5011::TRetornoEventosCollectionItem*>(&rb[0])}) {
        EXPECT_EQ(i->Id, "ID1123456780000002018061009152700001");
        // The reception time stays as the 14 digits received; it is not turned into a TDataHora
        // like the dates of the events.
        EXPECT_EQ(i->dtHoraRecebimento, "20180610091540");
        EXPECT_EQ(i->nrProtocolo, "1.2.201806.0000000000000123456");
        EXPECT_EQ(i->nrRecibo, "12345-67-2010-1805-12345");
        EXPECT_EQ(i->situacaoEvento, "1");
        EXPECT_EQ(i->aplicacaoRecepcao, "1");
        EXPECT_EQ(i->iniValid, "2018-01");
        EXPECT_EQ(i->fimValid, "2018-12");
    }
    EXPECT_EQ(ra[1].Id, "ID1123456780000002018061009152700002");
    EXPECT_EQ(ra[1].situacaoEvento, "3");
    // The second receipt has no protocol, and the first one's number must not show up in it.
    EXPECT_EQ(ra[1].nrProtocolo, "");
    EXPECT_EQ(rb[0].tpProc, "1");
    EXPECT_EQ(rb[0].nrProc, "00012345620184010000");
    EXPECT_EQ(rb[1].tpProc, "");
    EXPECT_EQ(a->evtTotalContrib.ideStatus.cdRetorno, "0");
    EXPECT_EQ(c->evtRetCons.ideStatus.descRetorno, "Sucesso.");
    // The bare answer has no totals event around it, so the event's own Id stays empty while the
    // status is filled.
    EXPECT_EQ(a->evtTotalContrib.Id, "");
}

TEST(RetConsultaReinf, EntidadeLigadaNoR9011) {
    // The first tpProc belongs to the first receipt, so the linked entity is inserted there and
    // read from item 0.
    const std::string t = Trocar(Fixture("recibos_chave_evento.xml"), "<tpProc>1</tpProc>",
                                 "<tpEntLig>2</tpEntLig><cnpjLig>55666777000188</cnpjLig>"
                                 "<tpProc>1</tpProc>");
    auto b = L9011(t);
    EXPECT_EQ(b->evtTotalContrib.retornoEventos[0].tpEntLig, "2");
    EXPECT_EQ(b->evtTotalContrib.retornoEventos[0].cnpjLig, "55666777000188");
}

TEST(RetConsultaReinf, ErroComOcorrencia) {
    const std::string t = Fixture("recibos_chave_evento_erro.xml");
    auto a = L5011(t);
    // A reference into the reader, valid as long as a owns it.
    const TideStatus& s = a->evtTotalContrib.ideStatus;
    EXPECT_EQ(s.cdRetorno, "1");
    EXPECT_EQ(s.descRetorno, "Consulta com erro.");
    ASSERT_EQ(s.regOcorrs.Count(), 1u);
    EXPECT_EQ(s.regOcorrs[0].tpOcorr, 1);
    EXPECT_EQ(s.regOcorrs[0].localErroAviso, "/consultar/nrInsc");
    // An occurrence may come without a code; the description then carries the message.
    EXPECT_EQ(s.regOcorrs[0].codResp, "");
    EXPECT_EQ(s.regOcorrs[0].dscResp, "Contribuinte não encontrado.");
    // The temporary reader lives until the end of the statement, long enough for the count to be
    // taken from it.
    EXPECT_EQ(L9015(t)->evtRetCons.ideStatus.regOcorrs.Count(), 1u);
    // An answer with an error has a status and occurrences but no receipts, so callers must not
    // index the list before checking its count.
    EXPECT_EQ(L9011(t)->evtTotalContrib.retornoEventos.Count(), 0u);
}

// ---------------------------------------------------------------------------------
// Common rules.

TEST(RetConsulta, SemRaizConhecidaTudoVazioEVerdadeiro) {
    // The inner names are ones a return can use, but the outer element is not a known root, so
    // nothing below it may be picked up.
    const std::string t =
        "<outro><evtTotal id=\"X\"><ideStatus><cdRetorno>1</cdRetorno>"
        "</ideStatus></evtTotal></outro>";
    bool ok = false;
    auto a = L5011(t, &ok);
    // Finding no known root is not a failure. A true result with an empty cdRetorno is how a
    // caller can notice that nothing was recognised.
    EXPECT_TRUE(ok);
    EXPECT_EQ(a->evtTotalContrib.ideStatus.cdRetorno, "");
    EXPECT_EQ(a->XML, t);
    auto b = L9011(t, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(b->evtTotalContrib.Id, "");
    auto c = L9015(t, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(c->evtRetCons.ideStatus.cdRetorno, "");
}

TEST(RetConsulta, LerDuasVezesAcrescenta) {
    // The reader is used directly because Ler makes a new one for each call and the point here is
    // to read twice with the same object.
    TRetConsulta_R5011 a;
    a.Leitor.Arquivo = Fixture("evtTotalContrib_v1_05_01_completo.xml");
    ASSERT_TRUE(a.LerR5011());
    ASSERT_TRUE(a.LerR5011());
    // Lists grow and are not cleared: 2 + 2 = 4 RTom, and 1 + 1 = 2 occurrences below. Use a new
    // reader for each text unless the sums are wanted.
    EXPECT_EQ(a.evtTotalContrib.infoTotalContrib.RTom.Count(), 4u);
    EXPECT_EQ(a.evtTotalContrib.ideStatus.regOcorrs.Count(), 2u);

    TRetConsulta_R9015 c;
    c.Leitor.Arquivo = Fixture("evtRetCons_v2_01_02_completo.xml");
    ASSERT_TRUE(c.LerR9015());
    ASSERT_TRUE(c.LerR9015());
    EXPECT_EQ(c.evtRetCons.infoCR_CNR.totApurMen.Count(), 4u);
    // The lists of infoTotalCR add up in the same way, 1 + 1 = 2.
    EXPECT_EQ(c.evtRetCons.infoTotalCR.totApurDia.Count(), 2u);
}

TEST(RetConsulta, CodigosForaDaTabelaLeemOPrimeiro) {
    std::string t = Fixture("evtTotalContrib_v2_01_02_completo.xml");
    t = Trocar(t, "<indExistInfo>1</indExistInfo>", "<indExistInfo>9</indExistInfo>");
    // The first taker with code 4 is the second RPrest, hence index 1 below; it would otherwise
    // read as tiCNO.
    t = Trocar(t, "<tpInscTomador>4</tpInscTomador>", "<tpInscTomador>7</tpInscTomador>");
    auto b = L9011(t);
    // An unknown code becomes the first table entry, with no error to tell 9 from a real 1.
    // Reordering a table would change what unknown codes read as.
    EXPECT_EQ(b->evtTotalContrib.infoTotalContrib.indExistInfo, TIndicadorExistenciaInfo::iei1);
    EXPECT_EQ(b->evtTotalContrib.infoTotalContrib.RPrest[1].tpInscTomador, TTipoInscricao::tiCNPJ);

    std::string u = Fixture("evtRetCons_v2_01_02_completo.xml");
    u = Trocar(u, "<fechRet>1</fechRet>", "<fechRet>7</fechRet>");
    // Unlike the 7 above, 3 is in its table, so it must give iei3 and not the first entry.
    u = Trocar(u, "<indExistInfo>2</indExistInfo>", "<indExistInfo>3</indExistInfo>");
    auto c = L9015(u);
    EXPECT_EQ(c->evtRetCons.infoRecEv.fechRet, TFechamentoRetencao::frFechamento);
    EXPECT_EQ(c->evtRetCons.infoCR_CNR.indExistInfo, TIndicadorExistenciaInfo::iei3);
}

// A malformed date ends the read with false; what came before it stays.
TEST(RetConsulta, DataMalFormadaTerminaFalsoEGuardaOLido) {
    // Starts true, so the false below has to come from the read.
    bool ok = true;
    auto a = L5011(Trocar(Fixture("evtTotalContrib_v1_05_01_completo.xml"),
                          "<dhProcess>2018-06-11T10:00:00</dhProcess>",
                          "<dhProcess>2018-02-30T10:00:00</dhProcess>"),
                   &ok);
    EXPECT_FALSE(ok);
    // The status is read before infoRecEv, so its occurrence survives the bad date. February 30
    // has a correct shape but is no calendar date, and is refused all the same.
    EXPECT_EQ(a->evtTotalContrib.ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(a->evtTotalContrib.infoRecEv.nrProtEntr,
              "1.2.201806.0000000000000123457-ab12cd34ef56gh7890");
    // The totals are read after infoRecEv, so none of them are filled. After a false result, empty
    // totals do not mean that the return had none.
    EXPECT_EQ(a->evtTotalContrib.infoTotalContrib.RTom.Count(), 0u);

    auto b = L9011(Trocar(Fixture("evtTotalContrib_v2_01_02_completo.xml"),
                          "<dhRecepcao>2024-05-10T14:32:07</dhRecepcao>",
                          "<dhRecepcao>10/05/2024 xx:yy</dhRecepcao>"),
                   &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(b->evtTotalContrib.infoRecEv.nrRecArqBase, "34567-05-2099-2404-22222");
    // Filled although dhRecepcao is broken, because the reader takes dhProcess first. What remains
    // after a failure depends on the order of reading, so moving a read changes this result.
    EXPECT_EQ(b->evtTotalContrib.infoRecEv.dhProcess, DH(2024, 5, 10, 14, 40, 0));
    EXPECT_EQ(b->evtTotalContrib.infoRecEv.tpEv, "");  // read after the broken date

    auto c = L9015(Trocar(Fixture("evtRetCons_v2_01_02_completo.xml"),
                          "<dhProcess>2024-05-10T14:41:00</dhProcess>",
                          "<dhProcess>2024-05-10T25:41:00</dhProcess>"),
                   &ok);
    // Hour 25 is refused just like an impossible day, so the time part is checked as well.
    EXPECT_FALSE(ok);
    // Read before dhProcess and therefore kept, while the lists that come later stay empty.
    EXPECT_EQ(c->evtRetCons.infoRecEv.nrProtLote, "2.202405.7654322");
    EXPECT_EQ(c->evtRetCons.infoCR_CNR.totApurMen.Count(), 0u);
}

}  // namespace
