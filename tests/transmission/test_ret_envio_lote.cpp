// The lot return reader over the tax authority's answers of both families: the 1.x
// synchronous answer, the 2.x reception and consultation answers, and the bare Reinf
// answer of the receipt queries; with the event returns (evtTotal, evtRet) inside them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_ret_apoio.h"
#include "transmission/RetEnvioLote.h"

using namespace nv;
using namespace nvteste;

namespace {

// Result of one reading: the filled record and what LerRetorno returned. The record is held by
// pointer, so a TLido can be returned and moved without the record itself being copied or moved.
struct TLido {
    std::unique_ptr<TRetEnvioLote> ret = std::make_unique<TRetEnvioLote>();
    bool ok = false;
};

// Reads a text into a fresh record. It asserts nothing: when the reading fails, the partly filled
// record still comes back, and each test decides whether ok must be true. References taken into
// the record are valid only while the TLido lives.
TLido Ler(const std::string& texto) {
    TLido l;
    l.ret->Leitor.Arquivo = texto;
    l.ok = l.ret->LerRetorno();
    return l;
}

// Builds an expected date down to the second; it has no argument for fractions or for a time zone
// offset.
TDataHora DH(int a, int m, int d, int h, int mi, int s) {
    return TDataHora::Criar(a, m, d, h, mi, s);
}

// Tells whether an evtTotal was left unread by sampling fields from its identification, status,
// receipt and totals. It does not look at every member: RTom, for instance, is not checked.
bool EvtTotalVazio(const TEvtTotal& e) {
    return e.Id.empty() && e.ideStatus.cdRetorno.empty() && e.infoRecEv.nrProtEntr.empty() &&
           e.infoRecEv.dhProcess.Vazia() && e.infoTotal.nrRecArqBase.empty() &&
           e.infoTotal.RComl.Count() == 0;
}

// Same idea for evtRet, with the monthly list standing for the totals.
bool EvtRetVazio(const TevtRet& e) {
    return e.Id.empty() && e.ideStatus.cdRetorno.empty() && e.infoRecEv.nrProtLote.empty() &&
           e.infoTotal.ideEstab.totApurMen.Count() == 0;
}

// ---------------------------------------------------------------------------------
// 1.x

TEST(RetEnvioLote1x, LoteComOcorrenciasETresEventosEmOrdem) {
    // Checks the lot level first, then the order and identity of the events. The contents of the
    // event returns are checked in the next two tests.
    auto l = Ler(Fixture("lote_1x_completo.xml"));
    ASSERT_TRUE(l.ok);
    const TRetEnvioLote& r = *l.ret;
    EXPECT_EQ(r.Id, "ID1123456780000002018061009150000001");
    EXPECT_EQ(r.IdeTransmissor.IdTransmissor, "12345678000195");
    EXPECT_EQ(r.Status.cdStatus, 202);
    EXPECT_EQ(r.Status.descRetorno, "Lote processado com advertências.");

    ASSERT_EQ(r.Status.Ocorrencias.Count(), 2u);
    // An occurrence code is kept twice, as text and as an integer. For the plain code 1010 both
    // agree; for MS0030 only the text keeps the prefix and the leading zeros.
    const auto& o1 = r.Status.Ocorrencias[0];
    EXPECT_EQ(o1.tipo, 2);
    EXPECT_EQ(o1.localizacao, "/Reinf/loteEventos/evento[2]");
    EXPECT_EQ(o1.codigo, 1010);
    EXPECT_EQ(o1.codigoTexto, "1010");
    EXPECT_EQ(o1.descricao, "Evento com erro de conteúdo.");
    const auto& o2 = r.Status.Ocorrencias[1];
    EXPECT_EQ(o2.tipo, 1);
    // An occurrence without a location leaves an empty text and does not end the reading.
    EXPECT_EQ(o2.localizacao, "");
    EXPECT_EQ(o2.codigo, 30);  // the integer keeps only the digits
    EXPECT_EQ(o2.codigoTexto, "MS0030");

    // 2.x-only parts stay empty.
    EXPECT_TRUE(r.dadosRecepcaoLote.dhRecepcao.Vazia());
    EXPECT_EQ(r.dadosRecepcaoLote.protocoloEnvio, "");
    EXPECT_EQ(r.IdeContribuinte.nrInsc, "");

    ASSERT_EQ(r.eventos.Count(), 3u);
    const char* ids[] = {"ID1123456780000002018061009152700001",
                         "ID1123456780000002018061009152700002",
                         "ID1123456780000002018061009152700003"};
    const char* idsRet[] = {"ID5001000000000000000000000000000001",
                            "ID5001000000000000000000000000000002",
                            "ID5001000000000000000000000000000003"};
    // Two identifiers must not be mixed up: the one on the evento element, which belongs to the
    // event that was sent, and the one on the evtTotal inside it, which belongs to its return.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& ev = r.eventos[i];
        EXPECT_EQ(ev.Id, ids[i]);
        EXPECT_EQ(ev.evtTotal.Id, idsRet[i]);
        // The inner content is the event's own document, whole.
        EXPECT_EQ(ev.XML.rfind("<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evtTotal/"
                               "v1_05_01\"><evtTotal id=\"" +
                                   std::string(idsRet[i]) + "\">",
                               0),
                  0u);
        // The last 8 characters are exactly the end tag, so nothing follows the inner document,
        // not even white space.
        EXPECT_EQ(ev.XML.substr(ev.XML.size() - 8), "</Reinf>");
        EXPECT_TRUE(EvtRetVazio(ev.evtRet));
    }
}

// Covers an accepted event with every group filled. The amounts arrive with a decimal comma, such
// as 10000,00, and must become the matching double.
TEST(RetEnvioLote1x, EvtTotalComTodosOsGrupos) {
    auto l = Ler(Fixture("lote_1x_completo.xml"));
    ASSERT_TRUE(l.ok);
    // This reference points into the record owned by l, which therefore has to stay in scope until
    // the end of the test.
    const TEvtTotal& e = l.ret->eventos[0].evtTotal;
    EXPECT_EQ(e.ideEvento.perApur, "2018-05");
    EXPECT_EQ(e.ideContri.tpInsc, TTipoInscricao::tiCNPJ);
    EXPECT_EQ(e.ideContri.nrInsc, "12345678");
    EXPECT_EQ(e.ideStatus.cdRetorno, "0");
    EXPECT_EQ(e.ideStatus.descRetorno, "Sucesso.");
    EXPECT_EQ(e.ideStatus.regOcorrs.Count(), 0u);

    // The protocol number is nrProtEntr here; nrProtLote stays empty because it is filled by other
    // returns, as the evtRet of the 2.x consultation shows.
    EXPECT_EQ(e.infoRecEv.nrProtEntr, "1.2.201806.0000000000000123456-ab12cd34ef56gh7890");
    EXPECT_EQ(e.infoRecEv.dhProcess, DH(2018, 6, 10, 9, 15, 40));
    EXPECT_TRUE(e.infoRecEv.dhRecepcao.Vazia());
    EXPECT_EQ(e.infoRecEv.tpEv, "2010");
    EXPECT_EQ(e.infoRecEv.idEv, "ID1123456780000002018061009152700001");
    EXPECT_EQ(e.infoRecEv.hash, "aGFzaCBkbyBhcnF1aXZvIHByb2Nlc3NhZG8gcGVsbyBmaXNjbw==");
    EXPECT_EQ(e.infoRecEv.nrProtLote, "");

    // RTom, RPrest and RRecEspetDesp are single groups in the record, while RRecRepAD, RComl,
    // RAquis and RCPRB are lists. Only the lists, and infoCRTom inside RTom, need a count before
    // they are indexed.
    const TinfoTotal& t = e.infoTotal;
    EXPECT_EQ(t.nrRecArqBase, "12345-67-2010-1805-12345");
    EXPECT_EQ(t.RTom.cnpjPrestador, "98765432000198");
    EXPECT_DOUBLE_EQ(t.RTom.vlrTotalBaseRet, 10000.00);
    ASSERT_EQ(t.RTom.infoCRTom.Count(), 2u);
    EXPECT_EQ(t.RTom.infoCRTom[0].CRTom, "1162");
    EXPECT_DOUBLE_EQ(t.RTom.infoCRTom[0].VlrCRTom, 1100.00);
    EXPECT_DOUBLE_EQ(t.RTom.infoCRTom[0].VlrCRTomSusp, 50.25);
    EXPECT_EQ(t.RTom.infoCRTom[1].CRTom, "116201");
    EXPECT_DOUBLE_EQ(t.RTom.infoCRTom[1].VlrCRTom, 200.10);
    EXPECT_DOUBLE_EQ(t.RTom.infoCRTom[1].VlrCRTomSusp, 0);

    EXPECT_EQ(t.RPrest.tpInscTomador, TTipoInscricao::tiCNO);
    EXPECT_EQ(t.RPrest.nrInscTomador, "11222333000144");
    EXPECT_DOUBLE_EQ(t.RPrest.vlrTotalBaseRet, 5000.00);
    EXPECT_DOUBLE_EQ(t.RPrest.vlrTotalRetPrinc, 550.00);
    EXPECT_DOUBLE_EQ(t.RPrest.vlrTotalRetAdic, 20.00);
    EXPECT_DOUBLE_EQ(t.RPrest.vlrTotalNRetPrinc, 30.00);
    EXPECT_DOUBLE_EQ(t.RPrest.vlrTotalNRetAdic, 4.50);

    ASSERT_EQ(t.RRecRepAD.Count(), 2u);
    EXPECT_EQ(t.RRecRepAD[0].cnpjAssocDesp, "22333444000155");
    EXPECT_DOUBLE_EQ(t.RRecRepAD[0].vlrTotalRep, 80000.00);
    EXPECT_EQ(t.RRecRepAD[0].CRRecRepAD, "115102");
    EXPECT_DOUBLE_EQ(t.RRecRepAD[0].vlrCRRecRepAD, 4000.00);
    EXPECT_DOUBLE_EQ(t.RRecRepAD[0].vlrCRRecRepADSusp, 100.00);
    EXPECT_EQ(t.RRecRepAD[1].cnpjAssocDesp, "33444555000166");
    EXPECT_DOUBLE_EQ(t.RRecRepAD[1].vlrCRRecRepADSusp, 0);

    // The first and the last of three entries are checked, which fixes the order as well as the
    // count.
    ASSERT_EQ(t.RComl.Count(), 3u);
    EXPECT_EQ(t.RComl[0].CRComl, "165701");
    EXPECT_DOUBLE_EQ(t.RComl[0].vlrCRComl, 1.11);
    EXPECT_DOUBLE_EQ(t.RComl[0].vlrCRComlSusp, 0.50);
    EXPECT_EQ(t.RComl[2].CRComl, "164605");
    EXPECT_DOUBLE_EQ(t.RComl[2].vlrCRComl, 3.33);

    ASSERT_EQ(t.RAquis.Count(), 1u);
    EXPECT_EQ(t.RAquis[0].CRAquis, "165601");
    EXPECT_DOUBLE_EQ(t.RAquis[0].vlrCRAquis, 700.00);
    EXPECT_DOUBLE_EQ(t.RAquis[0].vlrCRAquisSusp, 7.00);

    ASSERT_EQ(t.RCPRB.Count(), 2u);
    EXPECT_EQ(t.RCPRB[0].CRCPRB, "299101");
    EXPECT_DOUBLE_EQ(t.RCPRB[0].vlrCRCPRB, 4500.00);
    EXPECT_DOUBLE_EQ(t.RCPRB[0].vlrCRCPRBSusp, 45.00);
    EXPECT_EQ(t.RCPRB[1].CRCPRB, "298501");

    EXPECT_EQ(t.RRecEspetDesp.CRRecEspetDesp, "115101");
    EXPECT_DOUBLE_EQ(t.RRecEspetDesp.vlrReceitaTotal, 123456.78);
    EXPECT_DOUBLE_EQ(t.RRecEspetDesp.vlrCRRecEspetDesp, 6172.84);
    EXPECT_DOUBLE_EQ(t.RRecEspetDesp.vlrCRRecEspetDespSusp, 12.34);
}

// A refused event still gives a successful reading: the refusal is data, found in cdRetorno and
// regOcorrs.
TEST(RetEnvioLote1x, EventoRecusadoTemOcorrenciasESemProtocoloNemTotais) {
    auto l = Ler(Fixture("lote_1x_completo.xml"));
    ASSERT_TRUE(l.ok);
    const TEvtTotal& e = l.ret->eventos[1].evtTotal;
    EXPECT_EQ(e.ideStatus.cdRetorno, "1");
    ASSERT_EQ(e.ideStatus.regOcorrs.Count(), 2u);
    const auto& o = e.ideStatus.regOcorrs[0];
    EXPECT_EQ(o.tpOcorr, 1);
    EXPECT_EQ(o.localErroAviso, "/Reinf/evtServTom/infoServTom/ideEstabTom/nrInscEstab");
    // The code of an event occurrence is a single text and keeps its prefix, unlike a lot
    // occurrence, which also has an integer form.
    EXPECT_EQ(o.codResp, "MS1010");
    EXPECT_EQ(o.dscResp, "O estabelecimento informado não está cadastrado.");
    EXPECT_EQ(e.ideStatus.regOcorrs[1].tpOcorr, 2);
    // Well-formed XML text writes this ampersand as an entity, so the record must hold the decoded
    // character.
    EXPECT_EQ(e.ideStatus.regOcorrs[1].dscResp, "Período de apuração já fechado & reaberto.");
    EXPECT_EQ(e.infoRecEv.nrProtEntr, "");
    // The processing date is present although the event was refused. The malformed date test in
    // test_ret_entradas_ruins.cpp replaces this very value.
    EXPECT_EQ(e.infoRecEv.dhProcess, DH(2018, 6, 10, 9, 15, 42));
    EXPECT_EQ(e.infoTotal.nrRecArqBase, "");
    EXPECT_EQ(e.infoTotal.RTom.cnpjPrestador, "");
    EXPECT_EQ(e.infoTotal.RComl.Count(), 0u);
}

// Occurrences and events are optional: without them the lists stay empty and the reading is still
// successful.
TEST(RetEnvioLote1x, LoteMinimo) {
    auto l = Ler(Fixture("lote_1x_minimo.xml"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.ret->Status.cdStatus, 201);
    EXPECT_EQ(l.ret->Status.descRetorno, "Lote processado com sucesso.");
    EXPECT_EQ(l.ret->Status.Ocorrencias.Count(), 0u);
    EXPECT_EQ(l.ret->eventos.Count(), 0u);
    EXPECT_EQ(l.ret->IdeTransmissor.IdTransmissor, "12345678000195");
}

// A cdStatus of 0 can therefore mean that the element was missing. The description that belongs to
// the same status must still be read.
TEST(RetEnvioLote1x, StatusSemCdStatusDaZeroEVerdadeiro) {
    const std::string t = Trocar(Fixture("lote_1x_minimo.xml"), "<cdStatus>201</cdStatus>", "");
    auto l = Ler(t);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.ret->Status.cdStatus, 0);
    EXPECT_EQ(l.ret->Status.descRetorno, "Lote processado com sucesso.");
}

// Only the first RTom, RPrest and RRecEspetDesp are read; the amounts that older layouts
// carry (and the published 1.5.1 schema no longer does) are read too.
TEST(RetEnvioLote1x, GruposUnicosSoOPrimeiroECamposDeLayoutsAnteriores) {
    // The amounts differ from field to field, such as 9,01 to 9,06 within RComl, so a reader that
    // put one value into a neighbouring member would fail. RTom and RRecEspetDesp appear twice
    // with different contents, to show which one is kept.
    const std::string evt =
        "<Reinf><evtTotal id=\"IDX\"><infoTotal><ideEstab>"
        "<RTom><cnpjPrestador>11111111000111</cnpjPrestador><vlrTotalBaseRet>1,00</vlrTotalBaseRet>"
        "<vlrTotalRetPrinc>2,00</vlrTotalRetPrinc><vlrTotalRetAdic>3,00</vlrTotalRetAdic>"
        "<vlrTotalNRetPrinc>4,00</vlrTotalNRetPrinc><vlrTotalNRetAdic>5,00</vlrTotalNRetAdic>"
        "<infoCRTom><CRTom>1162</CRTom><VlrCRTom>6,00</VlrCRTom></infoCRTom></RTom>"
        "<RTom><cnpjPrestador>22222222000122</cnpjPrestador>"
        "<infoCRTom><CRTom>9999</CRTom></infoCRTom></RTom>"
        "<RRecRepAD><cnpjAssocDesp>1</cnpjAssocDesp><vlrTotalRet>7,00</vlrTotalRet>"
        "<vlrTotalNRet>8,00</vlrTotalNRet></RRecRepAD>"
        "<RComl><vlrCPApur>9,01</vlrCPApur><vlrRatApur>9,02</vlrRatApur>"
        "<vlrSenarApur>9,03</vlrSenarApur><vlrCPSusp>9,04</vlrCPSusp><vlrRatSusp>9,05</vlrRatSusp>"
        "<vlrSenarSusp>9,06</vlrSenarSusp><CRComl>1</CRComl></RComl>"
        "<RCPRB><codRec>123</codRec><vlrCPApurTotal>10,01</vlrCPApurTotal>"
        "<vlrCPRBSusp>10,02</vlrCPRBSusp><CRCPRB>2991</CRCPRB></RCPRB>"
        "<RRecEspetDesp><vlrCPApurTotal>11,01</vlrCPApurTotal><vlrCPSuspTotal>11,02</"
        "vlrCPSuspTotal>"
        "<CRRecEspetDesp>A</CRRecEspetDesp></RRecEspetDesp>"
        "<RRecEspetDesp><CRRecEspetDesp>B</CRRecEspetDesp></RRecEspetDesp>"
        "</ideEstab></infoTotal></evtTotal></Reinf>";
    // Here retornoLoteEventos is itself the root, with no Reinf around it and no namespace, and
    // the reader must accept that.
    const std::string t =
        "<retornoLoteEventos id=\"L\"><status><cdStatus>1</cdStatus></status>"
        "<retornoEventos><evento id=\"E1\">" +
        evt + "</evento></retornoEventos></retornoLoteEventos>";
    auto l = Ler(t);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.ret->eventos.Count(), 1u);
    const TinfoTotal& i = l.ret->eventos[0].evtTotal.infoTotal;
    EXPECT_EQ(i.RTom.cnpjPrestador, "11111111000111");
    EXPECT_DOUBLE_EQ(i.RTom.vlrTotalRetPrinc, 2.00);
    EXPECT_DOUBLE_EQ(i.RTom.vlrTotalRetAdic, 3.00);
    EXPECT_DOUBLE_EQ(i.RTom.vlrTotalNRetPrinc, 4.00);
    EXPECT_DOUBLE_EQ(i.RTom.vlrTotalNRetAdic, 5.00);
    ASSERT_EQ(i.RTom.infoCRTom.Count(), 1u);  // not the second RTom's
    EXPECT_EQ(i.RTom.infoCRTom[0].CRTom, "1162");
    ASSERT_EQ(i.RRecRepAD.Count(), 1u);
    EXPECT_DOUBLE_EQ(i.RRecRepAD[0].vlrTotalRet, 7.00);
    EXPECT_DOUBLE_EQ(i.RRecRepAD[0].vlrTotalNRet, 8.00);
    ASSERT_EQ(i.RComl.Count(), 1u);
    EXPECT_DOUBLE_EQ(i.RComl[0].vlrCPApur, 9.01);
    EXPECT_DOUBLE_EQ(i.RComl[0].vlrRatApur, 9.02);
    EXPECT_DOUBLE_EQ(i.RComl[0].vlrSenarApur, 9.03);
    EXPECT_DOUBLE_EQ(i.RComl[0].vlrCPSusp, 9.04);
    EXPECT_DOUBLE_EQ(i.RComl[0].vlrRatSusp, 9.05);
    EXPECT_DOUBLE_EQ(i.RComl[0].vlrSenarSusp, 9.06);
    ASSERT_EQ(i.RCPRB.Count(), 1u);
    // codRec is an integer, while the CR codes next to it are texts.
    EXPECT_EQ(i.RCPRB[0].codRec, 123);
    EXPECT_DOUBLE_EQ(i.RCPRB[0].vlrCPApurTotal, 10.01);
    EXPECT_DOUBLE_EQ(i.RCPRB[0].vlrCPRBSusp, 10.02);
    EXPECT_EQ(i.RRecEspetDesp.CRRecEspetDesp, "A");
    EXPECT_DOUBLE_EQ(i.RRecEspetDesp.vlrCPApurTotal, 11.01);
    EXPECT_DOUBLE_EQ(i.RRecEspetDesp.vlrCPSuspTotal, 11.02);
}

// An event's cdRetorno is text and keeps its leading zeros. The status of the lot is a number, so
// there the same 007 becomes 7, as the cases of CodigoStatus2x show.
TEST(RetEnvioLote1x, CdRetornoGuardaOTextoComoVeio) {
    const std::string t = Trocar(Fixture("lote_1x_completo.xml"), "<cdRetorno>0</cdRetorno>",
                                 "<cdRetorno>007</cdRetorno>");
    auto l = Ler(t);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.ret->eventos[0].evtTotal.ideStatus.cdRetorno, "007");
}

// ---------------------------------------------------------------------------------
// 2.x

TEST(RetEnvioLote2x, RecepcaoDoLote) {
    // The first 2.x answer only confirms that the lot arrived: it has a protocol number and a
    // reception date, but no processing data and no events.
    auto l = Ler(Fixture("lote_2x_recepcao.xml"));
    ASSERT_TRUE(l.ok);
    const TRetEnvioLote& r = *l.ret;
    EXPECT_EQ(r.IdeContribuinte.tpInsc, TTipoInscricao::tiCNPJ);
    EXPECT_EQ(r.IdeContribuinte.nrInsc, "12345678");
    EXPECT_EQ(r.Status.cdStatus, 1);
    EXPECT_EQ(r.Status.descRetorno, "Lote recebido com sucesso.");
    EXPECT_EQ(r.dadosRecepcaoLote.dhRecepcao, DH(2024, 5, 10, 14, 32, 7));
    EXPECT_EQ(r.dadosRecepcaoLote.versaoAplicativoRecepcao, "1.9.0.0");
    EXPECT_EQ(r.dadosRecepcaoLote.protocoloEnvio, "2.202405.1234567");
    EXPECT_EQ(r.dadosProcessamentoLote.versaoAplicativoProcessamentoLote, "");
    // 1.x-only parts stay empty.
    EXPECT_EQ(r.Id, "");
    EXPECT_EQ(r.IdeTransmissor.IdTransmissor, "");
    EXPECT_EQ(r.eventos.Count(), 0u);
}

// A missing reception date leaves the member empty and the reading true. Only a date that is
// present and malformed ends it with false.
TEST(RetEnvioLote2x, LoteMinimo) {
    auto l = Ler(Fixture("lote_2x_minimo.xml"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.ret->Status.cdStatus, 1);
    EXPECT_TRUE(l.ret->dadosRecepcaoLote.dhRecepcao.Vazia());
    EXPECT_EQ(l.ret->Status.Ocorrencias.Count(), 0u);
}

// A refused lot is also read successfully. The reason is in cdStatus and the occurrences, where
// MS0030 becomes 30 by the same rule as in the 1.x answers.
TEST(RetEnvioLote2x, LoteRecusadoComOcorrencias) {
    auto l = Ler(Fixture("lote_2x_recusado.xml"));
    ASSERT_TRUE(l.ok);
    const TStatus& s = l.ret->Status;
    EXPECT_EQ(s.cdStatus, 7);
    EXPECT_EQ(s.descRetorno, "Lote recusado: há ocorrências.");
    ASSERT_EQ(s.Ocorrencias.Count(), 2u);
    EXPECT_EQ(s.Ocorrencias[0].codigoTexto, "MS0030");
    EXPECT_EQ(s.Ocorrencias[0].codigo, 30);
    EXPECT_EQ(s.Ocorrencias[0].tipo, 1);
    EXPECT_EQ(s.Ocorrencias[0].localizacao, "/Reinf/envioLoteEventos");
    EXPECT_EQ(s.Ocorrencias[0].descricao,
              "O namespace informado no documento XML não é um namespace reconhecido.");
    EXPECT_EQ(s.Ocorrencias[1].codigo, 1002);
    EXPECT_EQ(s.Ocorrencias[1].tipo, 2);
    EXPECT_EQ(s.Ocorrencias[1].localizacao, "");
}

// Each event fills only the record its content matches; the R-9011 and R-9015 returns
// fill neither (the consultation hands them to their own readers).
TEST(RetEnvioLote2x, ConsultaComUmEventoDeCadaTipo) {
    auto l = Ler(Fixture("lote_2x_consulta.xml"));
    ASSERT_TRUE(l.ok);
    const TRetEnvioLote& r = *l.ret;
    EXPECT_EQ(r.Status.cdStatus, 3);
    EXPECT_EQ(r.dadosProcessamentoLote.versaoAplicativoProcessamentoLote, "2.4.1.0");
    ASSERT_EQ(r.eventos.Count(), 4u);
    // The four ids differ only in their last digit, which runs from 1 to 4, so this also proves
    // the order of the events.
    for (std::size_t i = 0; i < 4; ++i)  // the Id attribute of the 2.x evento
        EXPECT_EQ(r.eventos[i].Id, "ID112345678000000202405101432070000" + std::to_string(i + 1));

    const auto& r9001 = r.eventos[0];
    EXPECT_EQ(r9001.evtTotal.Id, "ID9001000000000000000000000000000001");
    EXPECT_TRUE(EvtRetVazio(r9001.evtRet));
    // In a 2.x event the kept text includes the retornoEvento wrapper, whereas in a 1.x event it
    // starts directly at the inner Reinf. Code that uses XML has to cope with both.
    EXPECT_NE(r9001.XML.find("<retornoEvento><Reinf"), std::string::npos);

    const auto& r9005 = r.eventos[1];
    EXPECT_EQ(r9005.evtRet.Id, "ID9005000000000000000000000000000001");
    EXPECT_EQ(r9005.evtRet.infoRecEv.nrProtLote, "2.202405.7654321");
    // The evtRet record keeps the same text as its event, wrapper included.
    EXPECT_EQ(r9005.evtRet.XML, r9005.XML);
    EXPECT_TRUE(EvtTotalVazio(r9005.evtTotal));

    for (std::size_t i : {2u, 3u}) {
        EXPECT_TRUE(EvtTotalVazio(r.eventos[i].evtTotal)) << i;
        EXPECT_TRUE(EvtRetVazio(r.eventos[i].evtRet)) << i;
    }
    // Nothing is filled for these two, but their text is kept whole, which is what another reader
    // needs to work on them.
    EXPECT_NE(r.eventos[2].XML.find("</evtTotalContrib>"), std::string::npos);
    EXPECT_NE(r.eventos[3].XML.find("</evtRetCons>"), std::string::npos);
}

TEST(RetEnvioLote2x, EvtTotalDoLayout2_01_02) {
    auto l = Ler(Fixture("lote_2x_consulta.xml"));
    ASSERT_TRUE(l.ok);
    const TEvtTotal& e = l.ret->eventos[0].evtTotal;
    EXPECT_EQ(e.ideEvento.perApur, "2024-04");
    // The base receipt number changes place with the layout: infoRecEv here, infoTotal in 2.01.01
    // and in the 1.x answers. The reader fills the member that matches where it stood and leaves
    // the other empty, so a caller that serves several layouts has to look at both.
    EXPECT_EQ(e.infoRecEv.nrRecArqBase, "12345-05-2010-2404-67890");
    EXPECT_EQ(e.infoRecEv.nrProtEntr, "2.202405.1234567");
    EXPECT_EQ(e.infoRecEv.dhRecepcao, DH(2024, 5, 10, 14, 32, 7));
    EXPECT_EQ(e.infoRecEv.dhProcess, DH(2024, 5, 10, 14, 32, 9));
    EXPECT_EQ(e.infoRecEv.tpEv, "R-2010");
    EXPECT_EQ(e.infoTotal.nrRecArqBase, "");  // moved to infoRecEv in this layout
    EXPECT_EQ(e.infoTotal.RTom.infoCRTom.Count(), 1u);
    // The 1.x answers write this element as VlrCRTom, so both spellings must end up in the same
    // member.
    EXPECT_DOUBLE_EQ(e.infoTotal.RTom.infoCRTom[0].VlrCRTom, 1100.00);  // written vlrCRTom
    EXPECT_EQ(e.infoTotal.RPrest.tpInscTomador, TTipoInscricao::tiCNPJ);
    EXPECT_EQ(e.infoTotal.RComl.Count(), 1u);
    EXPECT_DOUBLE_EQ(e.infoTotal.RRecEspetDesp.vlrReceitaTotal, 123456.78);
}

// Counterpart of the test above: the receipt number is in infoTotal, for evtTotal and evtRet
// alike, and this layout gives the event no reception date.
TEST(RetEnvioLote2x, EvtTotalDoLayout2_01_01) {
    auto l = Ler(Fixture("lote_2x_consulta_v2_01_01.xml"));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.ret->eventos.Count(), 4u);
    const TEvtTotal& e = l.ret->eventos[0].evtTotal;
    EXPECT_EQ(e.infoTotal.nrRecArqBase, "12345-05-2010-2404-67890");
    EXPECT_EQ(e.infoRecEv.nrRecArqBase, "");
    EXPECT_TRUE(e.infoRecEv.dhRecepcao.Vazia());
    EXPECT_EQ(l.ret->eventos[1].evtRet.infoTotal.nrRecArqBase, "23456-04-4010-2404-11111");
    EXPECT_EQ(l.ret->Status.cdStatus, 2);
}

// A refused event may bring little more than its status. The absent groups keep their empty values
// and do not end the reading, in evtTotal as in evtRet.
TEST(RetEnvioLote2x, EventosMinimosRecusados) {
    auto l = Ler(Fixture("lote_2x_consulta_minimo.xml"));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.ret->eventos.Count(), 2u);
    const TEvtTotal& t = l.ret->eventos[0].evtTotal;
    EXPECT_EQ(t.ideStatus.cdRetorno, "1");
    ASSERT_EQ(t.ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(t.ideStatus.regOcorrs[0].tpOcorr, 3);
    EXPECT_EQ(t.ideStatus.regOcorrs[0].localErroAviso, "");
    EXPECT_EQ(t.infoRecEv.nrProtEntr, "");
    EXPECT_EQ(t.infoTotal.RTom.cnpjPrestador, "");
    const TevtRet& r = l.ret->eventos[1].evtRet;
    EXPECT_EQ(r.ideStatus.regOcorrs.Count(), 1u);
    EXPECT_EQ(r.infoRecEv.nrRecArqBase, "");
    EXPECT_EQ(r.infoTotal.ideEstab.nrInsc, "");
}

// The consultation hands the reader the content of retornoLoteEventosAssincrono wrapped
// again in a bare element; the reading is the same.
TEST(RetEnvioLote2x, ConteudoReembrulhadoComoAConsultaEntrega) {
    const std::string t = Fixture("lote_2x_consulta.xml");
    const std::string abre = "<retornoLoteEventosAssincrono>";
    const std::string fecha = "</retornoLoteEventosAssincrono>";
    // Moves past the start tag, so that only the content is taken. The second argument of substr
    // is a length, hence the subtraction of i from the position of the end tag.
    const std::size_t i = t.find(abre) + abre.size();
    const std::string conteudo = t.substr(i, t.find(fecha) - i);
    // The rewrapped text has lost the Reinf root with its namespace, so the reader must depend on
    // neither.
    auto l = Ler(abre + conteudo + fecha);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.ret->eventos.Count(), 4u);
    EXPECT_EQ(l.ret->Status.cdStatus, 3);
    // Checks a list deep inside the second event, to show that the nested contents arrive as well
    // as the counts.
    EXPECT_EQ(l.ret->eventos[1].evtRet.infoTotal.ideEstab.totApurDec.Count(), 3u);
}

// ---------------------------------------------------------------------------------
// The bare Reinf answer of receipt queries.

TEST(RetEnvioLoteReinf, RecibosChaveEventoSemRetornoAssincrono) {
    const std::string t = Fixture("recibos_chave_evento.xml");
    // Makes sure that the fixture really lacks the 2.x group; with it, the test would take the
    // other path and prove nothing about the bare answer.
    ASSERT_EQ(t.find("retornoLoteEventosAssincrono"), std::string::npos);
    auto l = Ler(t);
    ASSERT_TRUE(l.ok);
    // In this kind of answer the status comes from ideStatus: cdRetorno fills cdStatus and
    // descRetorno the description. The 0 is a real code here, as the description read with it
    // shows.
    EXPECT_EQ(l.ret->Status.cdStatus, 0);
    EXPECT_EQ(l.ret->Status.descRetorno, "Sucesso.");
    ASSERT_EQ(l.ret->eventos.Count(), 2u);
    EXPECT_EQ(l.ret->eventos[0].Id, "ID1123456780000002018061009152700001");
    EXPECT_EQ(l.ret->eventos[1].Id, "ID1123456780000002018061009152700002");
    // The receipt number is looked for in the kept text, since these events carry no evtTotal or
    // evtRet for the reader to fill.
    EXPECT_NE(l.ret->eventos[0].XML.find("<nrRecibo>12345-67-2010-1805-12345</nrRecibo>"),
              std::string::npos);
    EXPECT_TRUE(EvtTotalVazio(l.ret->eventos[0].evtTotal));
    EXPECT_EQ(l.ret->Id, "");
}

// ok tells that the text could be read, not that the query succeeded. An error from the tax
// authority gives true with a nonzero cdStatus.
TEST(RetEnvioLoteReinf, RecibosComErro) {
    auto l = Ler(Fixture("recibos_chave_evento_erro.xml"));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.ret->Status.cdStatus, 1);
    EXPECT_EQ(l.ret->Status.descRetorno, "Consulta com erro.");
    EXPECT_EQ(l.ret->eventos.Count(), 0u);
}

// A bare Reinf/ideStatus whose retornoEventos carries event returns has them read.
TEST(RetEnvioLoteReinf, IdeStatusComRetornoDeEventos) {
    const std::string evt = Fixture("evtRet_v2_01_02_minimo.xml");
    // Cuts off what precedes the root, so that the document can be placed inside retornoEvento.
    const std::string corpo = evt.substr(evt.find("<Reinf"));
    const std::string t =
        "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoRecibosChaveEvento/"
        "v1_05_01\"><ideStatus><cdRetorno>3</cdRetorno><descRetorno>Ok</descRetorno></ideStatus>"
        "<retornoEventos><evento Id=\"IDA\"><retornoEvento>" +
        corpo + "</retornoEvento></evento></retornoEventos></Reinf>";
    auto l = Ler(t);
    ASSERT_TRUE(l.ok);
    // Both the answer and the embedded event have an ideStatus. The codes differ, 3 outside and 1
    // inside, so a reader that took the inner one for the answer would be noticed.
    EXPECT_EQ(l.ret->Status.cdStatus, 3);
    ASSERT_EQ(l.ret->eventos.Count(), 1u);
    // The attribute is written Id here and id in the 1.x lot; both fill the same member.
    EXPECT_EQ(l.ret->eventos[0].Id, "IDA");
    EXPECT_EQ(l.ret->eventos[0].evtRet.ideStatus.cdRetorno, "1");
}

// ---------------------------------------------------------------------------------
// Status codes of the 2.x answers.

struct TCasoCodigo {
    // texto is placed between the tags exactly as given, spaces included; ok and cdStatus are what
    // the reading must then give.
    const char* texto;
    bool ok;
    int cdStatus;
};

// Has no members of its own; it only ties the parameter type to the suite name used by TEST_P and
// by the instantiation below.
class CodigoStatus2x : public ::testing::TestWithParam<TCasoCodigo> {};

// Runs each text through both places where a 2.x status code can stand: cdResposta of a reception
// answer and cdRetorno of a bare Reinf answer. The two must follow the same rules.
TEST_P(CodigoStatus2x, CdRespostaECdRetorno) {
    const TCasoCodigo& c = GetParam();
    {
        const std::string t = Trocar(Fixture("lote_2x_recepcao.xml"), "<cdResposta>1</cdResposta>",
                                     std::string("<cdResposta>") + c.texto + "</cdResposta>");
        auto l = Ler(t);
        EXPECT_EQ(l.ok, c.ok) << c.texto;
        EXPECT_EQ(l.ret->Status.cdStatus, c.cdStatus) << c.texto;
        // What came before the status stays; what comes after is read only on success.
        EXPECT_EQ(l.ret->IdeContribuinte.nrInsc, "12345678");
        // The protocol number comes after the status, so it shows whether the reading went on: it
        // is filled after 007 and empty after 1a.
        EXPECT_EQ(l.ret->dadosRecepcaoLote.protocoloEnvio, c.ok ? "2.202405.1234567" : "");
    }
    {
        const std::string t =
            Trocar(Fixture("recibos_chave_evento.xml"), "<cdRetorno>0</cdRetorno>",
                   std::string("<cdRetorno>") + c.texto + "</cdRetorno>");
        auto l = Ler(t);
        EXPECT_EQ(l.ok, c.ok) << c.texto;
        EXPECT_EQ(l.ret->Status.cdStatus, c.cdStatus) << c.texto;
        // The events also follow the status, so a code that cannot be read leaves the list empty,
        // although the text holds two.
        EXPECT_EQ(l.ret->eventos.Count(), c.ok ? 2u : 0u);
    }
}

// Spaces around the number, leading zeros and a minus sign are accepted, and an empty element
// counts as 0. The whole text must be a number: 1a does not become 1, nor 1.5. The eleven-digit
// value exceeds 2147483647, the 32-bit limit. A failure leaves cdStatus at 0. The cdStatus of a
// 1.x lot is more lenient: a value that is too large gives 0 there and the reading goes on.
INSTANTIATE_TEST_SUITE_P(Textos, CodigoStatus2x,
                         ::testing::Values(TCasoCodigo{"2", true, 2}, TCasoCodigo{" 99 ", true, 99},
                                           TCasoCodigo{"007", true, 7}, TCasoCodigo{"", true, 0},
                                           TCasoCodigo{"-1", true, -1},
                                           TCasoCodigo{"abc", false, 0},
                                           TCasoCodigo{"1a", false, 0},
                                           TCasoCodigo{"99999999999", false, 0},
                                           TCasoCodigo{"1.5", false, 0}));

// ---------------------------------------------------------------------------------
// Lists are appended to.

TEST(RetEnvioLote, LerDuasVezesAcrescentaEventosEOcorrencias) {
    TRetEnvioLote r;
    // The text is set once and read twice, so a reading must leave it intact and begin again from
    // its start.
    r.Leitor.Arquivo = Fixture("lote_1x_completo.xml");
    ASSERT_TRUE(r.LerRetorno());
    ASSERT_TRUE(r.LerRetorno());
    // Nothing is cleared between readings: 3 + 3 events and 2 + 2 occurrences. Index 3 is the
    // first event of the second pass and index 5 its last. Whoever wants only the newest answer
    // needs a new record.
    EXPECT_EQ(r.eventos.Count(), 6u);
    EXPECT_EQ(r.Status.Ocorrencias.Count(), 4u);
    EXPECT_EQ(r.eventos[3].Id, r.eventos[0].Id);
    EXPECT_EQ(r.eventos[5].evtTotal.Id, "ID5001000000000000000000000000000003");
}

TEST(RetEnvioLote, SemRaizConhecidaNadaELidoEVerdadeiro) {
    // The first text has a status group under an unknown root, and its 5 must not be picked up.
    // The second has a tag that only begins with a known name, so names must be compared whole and
    // not by prefix.
    for (const auto& t : {std::string("<outro><status><cdStatus>5</cdStatus></status></outro>"),
                          std::string("<retornoLoteEventosAssincronoX/>")}) {
        auto l = Ler(t);
        EXPECT_TRUE(l.ok) << t;
        EXPECT_EQ(l.ret->Status.cdStatus, 0) << t;
        EXPECT_EQ(l.ret->eventos.Count(), 0u) << t;
    }
}

}  // namespace
