// The 1.x SOAP services of the sandbox: lot reception with R-5001 returns and the
// consolidated consultation with R-5011, judged by curl, the official XSDs and xmlsec1.
#include <regex>

#include "support_sandbox.h"

using namespace teste;

namespace {

// SOAPAction values. Sending one to the service of another operation gives a fault, which the last
// test relies on by crossing them with the paths.
const char* const kAcaoRecepcao = "http://sped.fazenda.gov.br/RecepcaoLoteReinf/ReceberLoteEventos";
const char* const kAcaoConsolidada =
    "http://sped.fazenda.gov.br/ConsultasReinf/ConsultaInformacoesConsolidadas";
const char* const kAcaoFechamento =
    "http://sped.fazenda.gov.br/ConsultasReinf/ConsultaResultadoFechamento2099";
// The signature is a sibling of the signed element, directly under the root Reinf. Matching by
// local-name() keeps the path independent of namespaces, but it is anchored at the root and so
// fits only the extracted lot, not the SOAP envelope.
const char* const kAssinaturaDoLote = "/*[local-name()='Reinf']/*[local-name()='Signature']";

// The lot return inside the SOAP answer, checked by its XSD and its signature both
// standalone and in place.
std::string RetornoLote1(const TRespostaHttp& r) {
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    // After a failure the caller still gets the text, possibly empty, and has to guard its own
    // indexing.
    EXPECT_EQ(r.status, 200) << r.corpo;
    std::string lote = Conteudo(r.corpo, "ReceberLoteEventosResult");
    EXPECT_FALSE(lote.empty()) << r.corpo;
    EXPECT_TRUE(XsdAceita(lote, "retornoLoteEventos-v1_05_01.xsd"));
    EXPECT_TRUE(AssinaturaValida(lote, "retornoLoteEventos", kAssinaturaDoLote));
    // The same signature is verified again inside the whole answer: namespaces declared by the
    // envelope can enter the canonical form, so a signature that holds for the extracted text may
    // still break in place.
    EXPECT_TRUE(
        AssinaturaValida(r.corpo, "retornoLoteEventos",
                         "//*[local-name()='retornoLoteEventos']/../*[local-name()='Signature']"));
    return lote;
}

}  // namespace

TEST(Soap1x, RecepcaoDevolveUmR5001AssinadoPorEventoNosDoisCaminhos) {
    TSandbox s;
    // Shared by both passes, so event ids do not repeat in the sandbox: 1 and 2 on the first path,
    // 3 and 4 on the second.
    int seq = 0;
    // A contributor per path, each with its R-1000 first.
    const char* contribuintes[] = {"11222333", "11444777"};
    for (const char* caminho : {"/WsREINF/RecepcaoLoteReinf.svc", "/RecepcaoLoteReinf.svc"}) {
        SCOPED_TRACE(caminho);
        // Picks the contributor from the events already numbered: 0 / 2 = 0 on the first pass, 2 /
        // 2 = 1 on the second. This holds only while a pass creates exactly two events.
        const std::string nrInsc = contribuintes[seq / 2];
        // A braced list is evaluated left to right, so the two increments are ordered and
        // evtInfoContri gets the lower number.
        const std::vector<std::string> eventos = {
            EventoAssinado("evtInfoContri", IdEvento(++seq, nrInsc), nrInsc),
            EventoAssinado("evtServTom", IdEvento(++seq, nrInsc), nrInsc)};
        TRespostaHttp r = s.Soap(caminho, kAcaoRecepcao, EnvelopeRecepcao1(Lote1(eventos)));
        std::string lote = RetornoLote1(r);
        EXPECT_EQ(Campo(lote, "cdStatus"), "0");
        // The expected transmitter stays the same on the second pass, where the contributor is
        // 11444777, so it does not follow the contributor of the events.
        EXPECT_EQ(Campo(lote, "IdTransmissor"), "11222333000181");
        auto retornos = RetornosEventos1(lote);
        // Must stop the test here, since the code below indexes both returns.
        ASSERT_EQ(retornos.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& [id, doc] = retornos[i];
            // Returns are expected in the order the events were sent, paired by position and then
            // confirmed by id.
            EXPECT_EQ(id, IdDoEvento(eventos[i]));
            EXPECT_TRUE(XsdAceita(doc, "evtTotal-v1_05_01.xsd"));
            EXPECT_TRUE(AssinaturaValida(doc, "evtTotal"));
            EXPECT_EQ(Campo(doc, "cdRetorno"), "0");
            EXPECT_EQ(Campo(doc, "idEv"), id);
            EXPECT_EQ(Campo(doc, "nrProtEntr").size(), 49u) << doc;
            EXPECT_FALSE(Campo(doc, "nrRecArqBase").empty());
        }
        EXPECT_EQ(Campo(retornos[1].second, "cnpjPrestador"), "11444777000161");
        // 11% of the 1000,00 in the event, written with a decimal comma. The closing test expects
        // the same proportion, 220,00 on 2000,00.
        EXPECT_EQ(Campo(retornos[1].second, "VlrCRTom"), "110,00");
        // R-1000 has no period: it is totalled in the month received.
        EXPECT_TRUE(std::regex_match(Campo(retornos[0].second, "perApur"),
                                     std::regex("20[0-9]{2}-[0-9]{2}")));
    }
}

// Events are judged one by one: two bad ones between two good ones make the lot status 2, yet the
// good ones are still accepted.
TEST(Soap1x, EventoSemSchemaOuAssinaturaRecebeOcorrencia) {
    TSandbox s;
    // Swaps the event's namespace for one the service does not recognise, which must give MS0030.
    // If the searched version ever leaves the event, find returns npos and replace throws
    // std::out_of_range.
    const std::string v1 =
        EventoAssinado("evtInfoContri", IdEvento(1), "11222333", "2026-01",
                       [](std::string& x) { x.replace(x.find("v2_01_02"), 8, "v1_05_01"); });
    std::string alterado = EventoAssinado("evtServTom", IdEvento(2));
    // Changed after the event was signed, so the content no longer matches its signature and
    // MS0040 is expected.
    alterado.replace(alterado.find("1000,00"), 7, "9000,00");
    const std::string bom = EventoAssinado("evtServTom", IdEvento(3));
    TRespostaHttp r = s.Soap("/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao,
                             EnvelopeRecepcao1(Lote1({EventoAssinado("evtInfoContri", IdEvento(4)),
                                                      v1, alterado, bom})));
    std::string lote = RetornoLote1(r);
    EXPECT_EQ(Campo(lote, "cdStatus"), "2");
    auto retornos = RetornosEventos1(lote);
    ASSERT_EQ(retornos.size(), 4u);
    // Drops the return of evtInfoContri, sent first so that the contributor exists. From here
    // index 0 is v1, 1 is alterado and 2 is bom, which lines up with codigos.
    retornos.erase(retornos.begin());
    const char* codigos[] = {"MS0030", "MS0040"};
    for (int i = 0; i < 2; ++i) {
        const std::string& doc = retornos[i].second;
        EXPECT_EQ(Campo(doc, "cdRetorno"), "1");
        EXPECT_EQ(Campo(doc, "codResp"), codigos[i]) << doc;
        // A refused event gets no protocol and no totals, but its return must still satisfy the
        // schema and carry a valid signature.
        EXPECT_EQ(Campo(doc, "nrProtEntr"), "");
        EXPECT_EQ(doc.find("<infoTotal>"), std::string::npos);
        EXPECT_TRUE(XsdAceita(doc, "evtTotal-v1_05_01.xsd"));
        EXPECT_TRUE(AssinaturaValida(doc, "evtTotal"));
    }
    EXPECT_NE(Campo(retornos[0].second, "dscResp").find("não é um namespace reconhecido"),
              std::string::npos);
    EXPECT_EQ(Campo(retornos[2].second, "cdRetorno"), "0");
}

// The steps depend on each other: the first lot yields the receipt to exclude, the second excludes
// it and closes the period, and the protocol of the closing is the key for the consultations.
TEST(Soap1x, ConsultaDoFechamentoDevolveR5011ComOsTotaisDoPeriodo) {
    TSandbox s;
    // Two establishments take services of one provider; a third R-2010 of that provider
    // is excluded before the closing and is left out of the totals.
    const std::vector<std::string> eventos = {
        EventoAssinado("evtInfoContri", IdEvento(1)), EventoAssinado("evtServTom", IdEvento(2)),
        EventoAssinado("evtServTom", IdEvento(3), "11222333", "2026-01",
                       [](std::string& x) { Trocar(x, "11222333000181", "11222333000262"); }),
        EventoAssinado("evtServTom", IdEvento(4), "11222333", "2026-01",
                       [](std::string& x) { Trocar(x, "11222333000181", "11222333000343"); })};
    auto retornos = RetornosEventos1(RetornoLote1(s.Soap(
        "/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao, EnvelopeRecepcao1(Lote1(eventos)))));
    ASSERT_EQ(retornos.size(), 4u);
    // Index 0 is the R-1000, so index 3 is the R-2010 of establishment 11222333000343.
    const std::string excluido = Campo(retornos[3].second, "nrRecArqBase");
    // Exclusion and closing travel in one lot, exclusion first, so the closing must already see
    // its effect.
    retornos = RetornosEventos1(RetornoLote1(s.Soap(
        "/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao,
        EnvelopeRecepcao1(Lote1({EventoAssinado("evtExclusao", IdEvento(5), "11222333", "2026-01",
                                                [&excluido](std::string& x) {
                                                    Trocar(x, "@TPEVENTO@", "R-2010");
                                                    Trocar(x, "@NRRECEVT@", excluido);
                                                }),
                                 EventoAssinado("evtFechaEvPer", IdEvento(6))})))));
    ASSERT_EQ(retornos.size(), 2u);
    EXPECT_EQ(Campo(retornos[0].second, "cdRetorno"), "0") << retornos[0].second;
    const std::string protocolo = Campo(retornos[1].second, "nrProtEntr");
    const std::string recibo = Campo(retornos[1].second, "nrRecArqBase");
    // The consultations below are meaningless without a real protocol, so the test ends here if
    // there is none.
    ASSERT_EQ(protocolo.size(), 49u);

    // Two operations over three paths must lead to the same closing document, so one set of checks
    // serves them all.
    struct {
        const char* caminho;
        const char* acao;
        const char* operacao;
    } casos[] = {
        {"/WsREINFConsultas/ConsultasReinf.svc", kAcaoFechamento,
         "ConsultaResultadoFechamento2099"},
        {"/WsREINF/ConsultasReinf.svc", kAcaoConsolidada, "ConsultaInformacoesConsolidadas"},
        {"/ConsultasReinf.svc", kAcaoConsolidada, "ConsultaInformacoesConsolidadas"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caminho);
        TRespostaHttp r =
            s.Soap(c.caminho, c.acao, EnvelopeConsulta1(c.operacao, "11222333", protocolo));
        ASSERT_EQ(r.status, 200) << r.corpo;
        std::string r5011 = Conteudo(r.corpo, std::string(c.operacao) + "Result");
        EXPECT_TRUE(XsdAceita(r5011, "evtTotalContrib-v1_05_01.xsd"));
        EXPECT_TRUE(AssinaturaValida(r5011, "evtTotalContrib"));
        EXPECT_TRUE(AssinaturaValida(r.corpo, "evtTotalContrib"));  // also in place
        EXPECT_EQ(Campo(r5011, "cdRetorno"), "0");
        EXPECT_EQ(Campo(r5011, "nrProtEntr"), protocolo);
        EXPECT_EQ(Campo(r5011, "nrRecArqBase"), recibo);
        EXPECT_EQ(Campo(r5011, "perApur"), "2026-01");
        EXPECT_EQ(Campo(r5011, "tpEv"), "R-2099");
        // Two current R-2010 of the same provider: one RTom with their sums.
        EXPECT_EQ(Campos(r5011, "cnpjPrestador"), std::vector<std::string>{"11444777000161"});
        // Two events of 1000,00 give 2000,00, and 11% of that is 220,00. Had the excluded event
        // been counted, these would be 3000,00 and 330,00.
        EXPECT_EQ(Campo(r5011, "vlrTotalBaseRet"), "2000,00");
        EXPECT_EQ(Campo(r5011, "VlrCRTom"), "220,00");
        EXPECT_EQ(Campo(r5011, "indExistInfo"), "1");
    }

    // The made-up protocol has the real length of 49, so length cannot give it away. The second
    // case uses the genuine protocol with another contributor's number.
    struct {
        const char* nome;
        std::string nrInsc, protocolo;
    } recusas[] = {{"protocolo desconhecido", "11222333", std::string(49, '7')},
                   {"outro contribuinte", "11444777", protocolo}};
    for (const auto& c : recusas) {
        SCOPED_TRACE(c.nome);
        TRespostaHttp r =
            s.Soap("/WsREINFConsultas/ConsultasReinf.svc", kAcaoFechamento,
                   EnvelopeConsulta1("ConsultaResultadoFechamento2099", c.nrInsc, c.protocolo));
        // A refused consultation is not a SOAP fault: it comes with status 200, in a document of a
        // different schema from the R-5011.
        ASSERT_EQ(r.status, 200) << r.corpo;
        std::string doc = Conteudo(r.corpo, "ConsultaResultadoFechamento2099Result");
        EXPECT_TRUE(XsdAceita(doc, "retornoRecibosChaveEvento-v1_05_01.xsd"));
        EXPECT_EQ(Campo(doc, "cdRetorno"), "1");
        EXPECT_FALSE(Campo(doc, "dscResp").empty());
    }
}

// Events of a lot take effect in order. The first evtServTom precedes the R-1000 and gets MS0080;
// the third event, sent after it, is accepted; the fourth repeats the third under a new id and
// gets MS0061. The refused first one does not count as an earlier delivery, or the third would
// fail too.
TEST(Soap1x, RegrasDoServicoValemTambemNaRecepcao1x) {
    TSandbox s;
    const std::vector<std::string> eventos = {
        EventoAssinado("evtServTom", IdEvento(1)), EventoAssinado("evtInfoContri", IdEvento(2)),
        EventoAssinado("evtServTom", IdEvento(3)), EventoAssinado("evtServTom", IdEvento(4))};
    std::string lote = RetornoLote1(
        s.Soap("/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao, EnvelopeRecepcao1(Lote1(eventos))));
    EXPECT_EQ(Campo(lote, "cdStatus"), "2");
    auto retornos = RetornosEventos1(lote);
    ASSERT_EQ(retornos.size(), 4u);
    // An empty string means accepted, and the loop derives cdRetorno from it by testing the first
    // character.
    const char* esperados[] = {"MS0080", "", "", "MS0061"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string& doc = retornos[i].second;
        EXPECT_TRUE(XsdAceita(doc, "evtTotal-v1_05_01.xsd"));
        EXPECT_EQ(Campo(doc, "codResp"), esperados[i]) << doc;
        EXPECT_EQ(Campo(doc, "cdRetorno"), *esperados[i] ? "1" : "0");
    }
}

TEST(Soap1x, LoteForaDoSchemaRecebeStatusDeErroAssinado) {
    TSandbox s;
    // Ends before the version, which the cases append themselves.
    const std::string ns = "http://www.reinf.esocial.gov.br/schemas/envioLoteEventos/";
    struct {
        const char* nome;
        std::string lote;
    } casos[] = {
        {"lote vazio", "<Reinf xmlns=\"" + ns + "v1_05_01\"><loteEventos/></Reinf>"},
        {"evento sem id",
         "<Reinf xmlns=\"" + ns +
             "v1_04_00\"><loteEventos><evento><x/></evento></loteEventos></Reinf>"},
        {"namespace estranho", "<Reinf xmlns=\"urn:outro\"><loteEventos/></Reinf>"},
        {"sem lote", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // RetornoLote1 also requires status 200, the schema and the signature, so a lot refused as
        // a whole still gets a proper signed return, with no event returns in it.
        std::string lote = RetornoLote1(
            s.Soap("/WsREINF/RecepcaoLoteReinf.svc", kAcaoRecepcao, EnvelopeRecepcao1(c.lote)));
        EXPECT_EQ(Campo(lote, "cdStatus"), "1");
        EXPECT_FALSE(Campo(lote, "codigo").empty()) << lote;
        EXPECT_EQ(Campo(lote, "tipo"), "2");  // an error, in the 1.x lot return
        EXPECT_TRUE(RetornosEventos1(lote).empty());
    }
    // An older 1.x lot namespace is read by the same published schema.
    std::string antigo = Lote1({EventoAssinado("evtInfoContri", IdEvento(9))});
    // Replaces the first occurrence only; both versions have eight characters.
    antigo.replace(antigo.find("v1_05_01"), 8, "v1_04_00");
    std::string lote =
        RetornoLote1(s.Soap("/RecepcaoLoteReinf.svc", kAcaoRecepcao, EnvelopeRecepcao1(antigo)));
    EXPECT_EQ(Campo(lote, "cdStatus"), "0") << lote;
}

TEST(Soap1x, EnvelopeOuAcaoErradosSaoRecusados) {
    TSandbox s;
    // A well-formed request reused by the first four cases, so what they get refused for is the
    // media type, the action or the path, not the body.
    const std::string envelope =
        EnvelopeRecepcao1(Lote1({EventoAssinado("evtInfoContri", IdEvento(1))}));
    struct {
        const char* nome;
        const char* caminho;
        const char* tipo;
        std::string acao;
        std::string corpo;
        int status;
    } casos[] = {
        {"tipo de mídia", "/WsREINF/RecepcaoLoteReinf.svc", "application/json", kAcaoRecepcao,
         envelope, 415},
        {"ação de consulta na recepção", "/WsREINF/RecepcaoLoteReinf.svc", "text/xml",
         kAcaoFechamento, envelope, 500},
        {"recepção na consulta", "/WsREINFConsultas/ConsultasReinf.svc", "text/xml", kAcaoRecepcao,
         envelope, 500},
        {"sem SOAPAction", "/WsREINF/RecepcaoLoteReinf.svc", "text/xml", "", envelope, 500},
        {"mal formado", "/WsREINF/RecepcaoLoteReinf.svc", "text/xml", kAcaoRecepcao,
         "<soap:Envelope", 500},
        {"SOAP 1.2", "/WsREINF/RecepcaoLoteReinf.svc", "text/xml", kAcaoRecepcao,
         "<Envelope xmlns=\"http://www.w3.org/2003/05/soap-envelope\"><Body/></Envelope>", 500},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Uses Pedir instead of Soap to choose media type and action freely. The double quotes are
        // part of the header value, so the case with no action sends an empty quoted one rather
        // than leaving the header out.
        TRespostaHttp r =
            s.Pedir("POST", c.caminho, c.corpo, c.tipo, {"-H 'SOAPAction: \"" + c.acao + "\"'"});
        EXPECT_EQ(r.status, c.status) << r.corpo;
        // The 415 answer is checked by status alone. The others must be SOAP 1.1 faults, with
        // faultcode and faultstring, even when the request was a SOAP 1.2 envelope.
        if (c.status == 500) {
            EXPECT_FALSE(Campo(r.corpo, "faultcode").empty()) << r.corpo;
            EXPECT_FALSE(Conteudo(r.corpo, "faultstring").empty()) << r.corpo;
        }
    }
}
