// Bad input for every return reader: nothing crashes or throws, a broken date or number
// ends the read with false and keeps what was read, and large answers are read whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_ret_apoio.h"
#include "transmission/RetConsulta.h"
#include "transmission/RetConsulta_R9011.h"
#include "transmission/RetConsulta_R9015.h"
#include "transmission/RetEnvioLote.h"
#include "transmission/RetEventos.h"

using namespace nv;
using namespace nvteste;

namespace {

// Pairs a reader's class name, printed in failure messages, with a callable that takes only the
// text. The common signature lets readers of unrelated classes run in one loop.
struct TLeitorTeste {
    const char* nome;
    std::function<bool(const std::string&)> ler;
};

// Adapts a reading method of any record class to a function from text to bool; R is deduced from
// the member pointer. The record is built inside the lambda, so each call starts empty and nothing
// read from one text can reach the next. It is destroyed on return, so a caller gets the result
// but not the fields.
template <class R>
std::function<bool(const std::string&)> Com(bool (R::*ler)()) {
    return [ler](const std::string& t) {
        R r;
        r.Leitor.Arquivo = t;
        return (r.*ler)();
    };
}

// The list is built once, on the first call, and the reference stays valid afterwards. A reader
// added here is picked up by both the garbage test and the truncation test.
const std::vector<TLeitorTeste>& Leitores() {
    static const std::vector<TLeitorTeste> l = {
        {"TRetEnvioLote", Com(&TRetEnvioLote::LerRetorno)},
        {"TevtRet", Com(&TevtRet::LerEvtRet)},
        {"TRetConsulta_R5011", Com(&TRetConsulta_R5011::LerR5011)},
        {"TRetConsulta_R9011", Com(&TRetConsulta_R9011::LerR9011)},
        {"TRetConsulta_R9015", Com(&TRetConsulta_R9015::LerR9015)},
    };
    return l;
}

// Texts that are not answers: each reader returns (true: nothing it knows was found) and
// never throws.
TEST(EntradasRuins, TextosQueNaoSaoRespostas) {
    // The binary text gives its length of 7 because it begins with a zero byte: built from the
    // pointer alone, the string would stop there and be empty. The two runs of 100000 brackets
    // would expose a reader that recurses once per bracket.
    const std::vector<std::string> textos = {
        "",
        "isto não é XML",
        std::string("\0\x01\xff\xfe<\0>", 7),
        "<<<>>></></>",
        "<Reinf",
        "<Reinf>",
        "</Reinf></Reinf><Reinf>",
        "<Reinf xmlns=\"a\"><ideStatus><cdRetorno>",
        "<retornoLoteEventosAssincrono><status><cdResposta>",
        "<retornoLoteEventos id=\"x\"><retornoEventos><evento id=\"a\"><evtTotal id=\"",
        "<evtRet id='a'><infoTotal><ideEstab><totApurMen><CRMen>1</CRMen>",
        "<evtTotalContrib><infoTotalContrib><RTom><RTom><RTom>",
        "<evtRetCons><infoCR_CNR><totApurDia></totApurDia></totApurDia></infoCR_CNR>",
        "<retornoEventos><evento/><evento></evento><evento>",
        "<![CDATA[<Reinf><ideStatus><cdRetorno>1</cdRetorno></ideStatus></Reinf>",
        std::string(100000, '<'),
        std::string(100000, '>'),
    };
    for (const auto& l : Leitores())
        for (const auto& t : textos) {
            // Only the absence of an exception is checked in this loop; the result is stored and
            // then discarded. The message shows at most 60 characters, which keeps the
            // 100000-character texts out of the log.
            bool ok = false;
            EXPECT_NO_THROW(ok = l.ler(t)) << l.nome << ": " << t.substr(0, 60);
            (void)ok;
        }

    // Empty input: true, nothing read.
    TRetEnvioLote r;
    EXPECT_TRUE(r.LerRetorno());
    EXPECT_EQ(r.eventos.Count(), 0u);
    EXPECT_EQ(r.Status.cdStatus, 0);
}

// Every fixture cut at many points: each reader survives every cut.
TEST(EntradasRuins, RespostasTruncadas) {
    // Each XML fixture goes to each reader, also to those written for another kind of answer, so a
    // reader meets foreign tags as well as cut ones.
    for (const auto& e : fs::directory_iterator(PastaFixtures())) {
        if (e.path().extension() != ".xml") continue;
        const std::string t = LerArquivo(e.path());
        // The cuts fall at 0, 53, 106 and so on, always below the full size. The first gives an
        // empty text, and the whole file is not tried here. A smaller step tests more positions,
        // but the cost grows with files times readers times cuts.
        for (std::size_t corte = 0; corte < t.size(); corte += 53)
            for (const auto& l : Leitores())
                EXPECT_NO_THROW(l.ler(t.substr(0, corte)))
                    << l.nome << " " << e.path().filename() << " @" << corte;
    }
}

// A cut answer: what its closed groups hold is read.
TEST(EntradasRuins, TruncadaGuardaOQueVeioAntes) {
    const std::string t = Fixture("lote_1x_completo.xml");
    // Both cuts below are measured from this start tag, so the fixture has to keep this exact id
    // on its third event.
    const std::size_t terceiro = t.find("<evento id=\"ID1123456780000002018061009152700003\">");
    TRetEnvioLote r;
    // The status and the first two events lie whole before this cut, yet they are not read: what
    // counts is that the outer group is closed.
    r.Leitor.Arquivo = t.substr(0, terceiro + 200);
    // Without its end tag the retornoLoteEventos group is not found at all: nothing is
    // read, as for an answer of another kind.
    EXPECT_TRUE(r.LerRetorno());
    EXPECT_EQ(r.Status.cdStatus, 0);
    EXPECT_EQ(r.eventos.Count(), 0u);

    // Cut inside the last event but with the closing tags restored: two events whole.
    TRetEnvioLote s;
    // The cut falls just before the third start tag, and the end tags are added innermost first,
    // so the text is complete again with two events.
    s.Leitor.Arquivo = t.substr(0, terceiro) + "</retornoEventos></retornoLoteEventos></Reinf>";
    EXPECT_TRUE(s.LerRetorno());
    ASSERT_EQ(s.eventos.Count(), 2u);
    EXPECT_EQ(s.eventos[1].evtTotal.ideStatus.regOcorrs.Count(), 2u);
}

// ---------------------------------------------------------------------------------
// Malformed dates and numbers in the lot return.

TEST(EntradasRuins, DataMalFormadaNoEvtTotalTerminaOLote) {
    std::string t = Fixture("lote_1x_completo.xml");
    // Minute 61 makes the date invalid. This timestamp is the one of the second event, so there is
    // one good event before the failure and one after it.
    t = Trocar(t, "<dhProcess>2018-06-10T09:15:42</dhProcess>",
               "<dhProcess>2018-06-10T09:61:42</dhProcess>");
    TRetEnvioLote r;
    r.Leitor.Arquivo = t;
    EXPECT_FALSE(r.LerRetorno());
    // The lot status and its occurrences precede the events and so survive the failure. The count
    // is 2 and not 1 because the event with the broken date stays in the list, partly filled.
    EXPECT_EQ(r.Status.cdStatus, 202);
    EXPECT_EQ(r.Status.Ocorrencias.Count(), 2u);
    ASSERT_EQ(r.eventos.Count(), 2u);  // the third is never reached
    EXPECT_EQ(r.eventos[0].evtTotal.infoTotal.RComl.Count(), 3u);
    // The broken one keeps what was read before its date.
    EXPECT_EQ(r.eventos[1].Id, "ID1123456780000002018061009152700002");
    EXPECT_EQ(r.eventos[1].evtTotal.ideStatus.regOcorrs.Count(), 2u);
    // The protocol number is empty in the unaltered fixture too, as this event was refused there.
    EXPECT_EQ(r.eventos[1].evtTotal.infoRecEv.nrProtEntr, "");
    EXPECT_EQ(r.eventos[1].evtTotal.infoRecEv.tpEv, "");
}

// The date fails early in the lot itself, not inside an event. The taxpayer and the status come
// before it and are kept; the application version and all the events come after it and stay empty.
TEST(EntradasRuins, DataMalFormadaNaRecepcaoDoLote) {
    const std::string t = Trocar(Fixture("lote_2x_consulta.xml"),
                                 "<dhRecepcao>2024-05-10T14:32:07.123-03:00</dhRecepcao>",
                                 "<dhRecepcao>amanhã</dhRecepcao>");
    TRetEnvioLote r;
    r.Leitor.Arquivo = t;
    EXPECT_FALSE(r.LerRetorno());
    EXPECT_EQ(r.Status.cdStatus, 3);
    EXPECT_EQ(r.IdeContribuinte.nrInsc, "12345678");
    EXPECT_EQ(r.dadosRecepcaoLote.versaoAplicativoRecepcao, "");
    EXPECT_EQ(r.eventos.Count(), 0u);
}

// Unlike a broken date, none of these four values ends the read: it returns true and reaches all
// three events. The altered tipo of 300 has no check of its own; it only must not stop the
// reading.
TEST(EntradasRuins, NumerosEstranhosNaoQuebram) {
    std::string t = Fixture("lote_1x_completo.xml");
    t = Trocar(t, "<cdStatus>202</cdStatus>", "<cdStatus>99999999999999999999</cdStatus>");
    t = Trocar(t, "<tipo>2</tipo>", "<tipo>300</tipo>");
    t = Trocar(t, "<vlrTotalBaseRet>10000,00</vlrTotalBaseRet>",
               "<vlrTotalBaseRet>1e999</vlrTotalBaseRet>");
    t = Trocar(t, "<VlrCRTom>1100,00</VlrCRTom>", "<VlrCRTom>abc</VlrCRTom>");
    TRetEnvioLote r;
    r.Leitor.Arquivo = t;
    EXPECT_TRUE(r.LerRetorno());
    EXPECT_EQ(r.Status.cdStatus, 0);  // beyond 32 bits: not a number
    ASSERT_EQ(r.eventos.Count(), 3u);
    // 1e999 is beyond the range of a double, about 1.8e308, and must come out as 0 and not as
    // infinity. Text without digits gives 0 as well.
    EXPECT_DOUBLE_EQ(r.eventos[0].evtTotal.infoTotal.RTom.vlrTotalBaseRet, 0);
    EXPECT_DOUBLE_EQ(r.eventos[0].evtTotal.infoTotal.RTom.infoCRTom[0].VlrCRTom, 0);
}

// ---------------------------------------------------------------------------------
// Large answers are read whole (their speed is measured by hand, not here).

std::string CorpoReinf(const std::string& arquivo) {
    // Drops whatever precedes the root element, such as the XML declaration, which may stand only
    // at the start of a document. The rest can then be embedded in another answer.
    const std::string t = Fixture(arquivo);
    return t.substr(t.find("<Reinf"));
}

TEST(EntradasRuins, LoteEnormeComMilharesDeEventos) {
    const std::string total = CorpoReinf("evtRet_v2_01_02_minimo.xml");
    const std::string t0 = Fixture("lote_2x_consulta.xml");
    // Takes the first retornoEvento with both its tags; 16 is the length of the end tag, which
    // find alone would leave out.
    const std::string tot = t0.substr(
        t0.find("<retornoEvento>"), t0.find("</retornoEvento>") + 16 - t0.find("<retornoEvento>"));
    std::string t =
        "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoLoteEventosAssincrono/"
        "v1_00_00\"><retornoLoteEventosAssincrono><status><cdResposta>2</cdResposta>"
        "<descResposta>ok</descResposta></status><retornoEventos>";
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        t += "<evento Id=\"ID" + std::to_string(i) + "\">";
        // Odd positions get the evtRet document and even ones the evtTotal block. With n = 3000
        // the last event, 2999, is therefore an evtRet and the one before it, 2998, an evtTotal,
        // which is what the last checks rely on.
        t += i % 2 ? "<retornoEvento>" + total + "</retornoEvento>" : tot;
        t += "</evento>";
    }
    t += "</retornoEventos></retornoLoteEventosAssincrono></Reinf>";
    // Guards the purpose of the test: if the fixtures shrank, the text could fall below 4 MiB and
    // no longer count as large. It takes about 1400 bytes per event to pass.
    ASSERT_GT(t.size(), 4u * 1024 * 1024);

    TRetEnvioLote r;
    r.Leitor.Arquivo = t;
    ASSERT_TRUE(r.LerRetorno());
    ASSERT_EQ(r.eventos.Count(), static_cast<std::size_t>(n));
    EXPECT_EQ(r.eventos[n - 1].Id, "ID" + std::to_string(n - 1));
    EXPECT_EQ(r.eventos[n - 1].evtRet.ideStatus.cdRetorno, "1");
    EXPECT_EQ(r.eventos[n - 2].evtTotal.infoTotal.RComl.Count(), 1u);
    EXPECT_EQ(r.eventos[n - 2].evtTotal.Id, "ID9001000000000000000000000000000001");
}

TEST(EntradasRuins, ListasEnormesNasConsultas) {
    const int n = 5000;
    // The days run from 1 to 31 and start again: i = 30 gives 31 and i = 31 gives 1. The amount is
    // i itself, so it tells which entry was read.
    std::string dias;
    for (int i = 0; i < n; ++i)
        dias += "<totApurDia><perApurDia>" + std::to_string(i % 31 + 1) +
                "</perApurDia><CRDia>0473</CRDia><vlrCRDiaDCTF>" + std::to_string(i) +
                ",00</vlrCRDiaDCTF></totApurDia>";
    const std::string c = Trocar(Fixture("evtRetCons_v2_01_02_completo.xml"), "</infoTotalCR>",
                                 dias + "</infoTotalCR>");
    TRetConsulta_R9015 r;
    r.Leitor.Arquivo = c;
    ASSERT_TRUE(r.LerR9015());
    // The fixture has one entry of its own and the new ones follow it, so index n holds i = n - 1,
    // the amount 4999,00.
    ASSERT_EQ(r.evtRetCons.infoTotalCR.totApurDia.Count(), static_cast<std::size_t>(n + 1));
    EXPECT_DOUBLE_EQ(r.evtRetCons.infoTotalCR.totApurDia[n].vlrCRDiaDCTF, n - 1);

    std::string tom;
    for (int i = 0; i < n; ++i)
        tom += "<RTom><cnpjPrestador>" + std::to_string(i) +
               "</cnpjPrestador><infoCRTom><CRTom>1</CRTom></infoCRTom></RTom>";
    // Inserting before RPrest puts the new groups after the two RTom of the fixture. Index n + 1 =
    // 5001 is then the last one, with i = 4999. In this record RTom is a list, whereas the lot
    // return keeps a single one.
    const std::string d =
        Trocar(Fixture("evtTotalContrib_v1_05_01_completo.xml"), "<RPrest>", tom + "<RPrest>");
    TRetConsulta_R5011 s;
    s.Leitor.Arquivo = d;
    ASSERT_TRUE(s.LerR5011());
    ASSERT_EQ(s.evtTotalContrib.infoTotalContrib.RTom.Count(), static_cast<std::size_t>(n + 2));
    EXPECT_EQ(s.evtTotalContrib.infoTotalContrib.RTom[n + 1].cnpjPrestador, std::to_string(n - 1));
    EXPECT_EQ(s.evtTotalContrib.infoTotalContrib.RTom[n + 1].infoCRTom.Count(), 1u);

    std::string recibos;
    for (int i = 0; i < n; ++i)
        recibos += "<evento id=\"R" + std::to_string(i) + "\"><nrRecibo>" + std::to_string(i) +
                   "</nrRecibo></evento>";
    const std::string e = Trocar(Fixture("recibos_chave_evento.xml"), "</retornoEventos>",
                                 recibos + "</retornoEventos>");
    TRetConsulta_R9011 u;
    u.Leitor.Arquivo = e;
    ASSERT_TRUE(u.LerR9011());
    // Two events from the fixture plus n new ones, appended before the end tag, so the last index
    // is again n + 1.
    ASSERT_EQ(u.evtTotalContrib.retornoEventos.Count(), static_cast<std::size_t>(n + 2));
    EXPECT_EQ(u.evtTotalContrib.retornoEventos[n + 1].Id, "R" + std::to_string(n - 1));
}

// All the added entries share the same day and the same code, and the count must still be n + 1:
// entries that look alike are neither merged nor dropped. The amount sits one group deeper, in
// totApurTribDia, so the nested group is checked on the last entry too.
TEST(EntradasRuins, EvtRetComMilharesDePeriodos) {
    std::string dias;
    const int n = 5000;
    for (int i = 0; i < n; ++i)
        dias +=
            "<totApurDia><perApurDia>1</perApurDia><CRDia>0473</CRDia>"
            "<totApurTribDia><vlrCRDiaInf>" +
            std::to_string(i) + ",00</vlrCRDiaInf></totApurTribDia></totApurDia>";
    const std::string t =
        Trocar(Fixture("evtRet_v2_01_02_completo.xml"), "</ideEstab>", dias + "</ideEstab>");
    TevtRet r;
    r.Leitor.Arquivo = t;
    ASSERT_TRUE(r.LerEvtRet());
    ASSERT_EQ(r.infoTotal.ideEstab.totApurDia.Count(), static_cast<std::size_t>(n + 1));
    EXPECT_DOUBLE_EQ(r.infoTotal.ideEstab.totApurDia[n].totApurTribDia.vlrCRDiaInf, n - 1);
}

}  // namespace
