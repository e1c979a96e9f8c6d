// The 2.x asynchronous service of the sandbox, judged by curl, xmllint with the official
// return XSDs and xmlsec1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "support_sandbox.h"

using namespace teste;

namespace {

// Schema of the lot-level answer; receipts, refusals and consultations of a lot are all checked
// against it, while each event's own return has a schema of its own.
const char* const kXsdRetornoLote = "retornoLoteEventosAssincrono-v1_00_00.xsd";

// Every per-event return: official XSD, server signature, and the client's mapping.
void ConferirRetornos(const std::string& consulta, const std::vector<std::string>& eventos) {
    auto retornos = RetornosEventos2(consulta);
    // A wrong count stops here, before retornos[i] could run past its end. The ASSERT leaves this
    // helper and not the calling test, so a caller that indexes the returns must check the size
    // again.
    ASSERT_EQ(retornos.size(), eventos.size()) << consulta;
    for (std::size_t i = 0; i < eventos.size(); ++i) {
        const auto& [id, doc] = retornos[i];
        SCOPED_TRACE(id);
        // The Id appears twice, on the wrapper around the return and as idEv inside the signed
        // document, and both have to be the sent event's.
        EXPECT_EQ(id, IdDoEvento(eventos[i]));
        EXPECT_EQ(Campo(doc, "idEv"), IdDoEvento(eventos[i]));
        EXPECT_TRUE(XsdAceita(doc, XsdDoRetorno(doc)));
        EXPECT_TRUE(AssinaturaValida(doc, RaizDoRetorno(doc)));
    }
}

// The protocol is the key for ConsultarLote2. A refused lot is expected to have none, so the tests
// assert status 201 before they use this value.
std::string Protocolo(const TRespostaHttp& r) {
    return Campo(r.corpo, "protocoloEnvio");
}

}  // namespace

TEST(Recepcao2x, ConteudoQueNaoEhXmlOuDeOutroTipoRecebe415) {
    TSandbox s;
    const std::string lote = Lote2({EventoAssinado("evtInfoContri", IdEvento(1))});
    // The valid lot is refused twice for its content type alone, text/xml included; the last two
    // cases have the right type and a body that does not parse as XML.
    struct {
        const char* tipo;
        std::string corpo;
    } casos[] = {
        {"text/plain", lote},
        {"application/json", "{\"lote\": 1}"},
        {"text/xml", lote},
        {"application/xml", "isto não é XML"},
        {"application/xml", "<Reinf><aberto></Reinf>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + " " + c.corpo.substr(0, 20));
        TRespostaHttp r = s.Pedir("POST", "/recepcao/lotes", c.corpo, c.tipo);
        EXPECT_EQ(r.rc, 0) << r.erro;
        EXPECT_EQ(r.status, 415) << r.corpo;
    }
    // Nothing was recorded by the refusals.
    EXPECT_EQ(s.ConsultarLote2("2.202601.0000000000000000001").status, 404);
}

TEST(Recepcao2x, LoteForaDoSchemaRecebe422ComOcorrencias) {
    TSandbox s;
    // An XML declaration is legal only at the very start of a document, and this event is pasted
    // into the middle of one.
    const std::string evento = SemDeclaracao(EventoAssinado("evtInfoContri", IdEvento(1)));
    const std::string ns =
        "http://www.reinf.esocial.gov.br/schemas/envioLoteEventosAssincrono/v1_00_00";
    // These bodies are well-formed XML, so the expected answer is 422 with occurrences and not the
    // 415 of an unreadable body. The DOCTYPE case is well-formed too: its entity a is declared and
    // expands to b.
    struct {
        const char* nome;
        std::string lote;
    } casos[] = {
        {"sem ideContribuinte", "<Reinf xmlns=\"" + ns +
                                    "\"><envioLoteEventos><eventos><evento Id=\"ID1\"> " + evento +
                                    "</evento></eventos></envioLoteEventos></Reinf>"},
        {"evento sem Id", "<Reinf xmlns=\"" + ns +
                              "\"><envioLoteEventos><ideContribuinte><tpInsc>1</"
                              "tpInsc><nrInsc>11222333</nrInsc></ideContribuinte>"
                              "<eventos><evento> " +
                              evento + "</evento></eventos></envioLoteEventos></Reinf>"},
        {"nenhum evento", "<Reinf xmlns=\"" + ns +
                              "\"><envioLoteEventos><ideContribuinte><tpInsc>1</"
                              "tpInsc><nrInsc>11222333</nrInsc></ideContribuinte>"
                              "<eventos></eventos></envioLoteEventos></Reinf>"},
        {"namespace de outro lote",
         "<Reinf "
         "xmlns=\"http://www.reinf.esocial.gov.br/schemas/envioLoteEventos/v1_05_01\"><loteEventos>"
         "<evento id=\"ID1\"> " +
             evento + "</evento></loteEventos></Reinf>"},
        {"nrInsc inválido", "<Reinf xmlns=\"" + ns +
                                "\"><envioLoteEventos><ideContribuinte><tpInsc>1</"
                                "tpInsc><nrInsc>ABC</nrInsc></ideContribuinte>"
                                "<eventos><evento Id=\"ID1\"> " +
                                evento + "</evento></eventos></envioLoteEventos></Reinf>"},
        {"DOCTYPE", "<!DOCTYPE Reinf [<!ENTITY a \"b\">]><Reinf xmlns=\"" + ns + "\">&a;</Reinf>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TRespostaHttp r = s.EnviarLote2(c.lote);
        EXPECT_EQ(r.status, 422) << r.corpo;
        EXPECT_EQ(Campo(r.corpo, "cdResposta"), "7");
        EXPECT_FALSE(Campos(r.corpo, "codigo").empty()) << r.corpo;
        EXPECT_TRUE(XsdAceita(r.corpo, kXsdRetornoLote));
        EXPECT_EQ(Campo(r.corpo, "protocoloEnvio"), "");
    }
}

TEST(Recepcao2x, MaisDe50EventosRecebe422E50SaoAceitos) {
    TSandbox s;
    // An R-1000 must be in force before any R-2010 is accepted. Its Id uses 100, outside the 1 to
    // 51 of the loop below, so that it cannot be taken for a repeated event.
    ASSERT_EQ(s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(100))})).status, 201);
    // One R-2010 per month, so that no two share a key.
    std::vector<std::string> ids, periodos;
    for (int i = 1; i <= 51; ++i) {
        ids.push_back(IdEvento(i));
        char p[8];
        // i - 1 counts months from 2026-01: i = 12 gives 2026-12, i = 13 gives 2027-01, and i = 51
        // gives year 2026 + 50 / 12 = 2030 and month 50 % 12 + 1 = 3, so 2030-03. Seven characters
        // and the terminator fill p exactly.
        std::snprintf(p, sizeof p, "%04d-%02d", 2026 + (i - 1) / 12, (i - 1) % 12 + 1);
        periodos.push_back(p);
    }
    std::vector<std::string> eventos = EventosAssinados("evtServTom", ids, periodos);

    TRespostaHttp r = s.EnviarLote2(Lote2(eventos));
    EXPECT_EQ(r.status, 422) << r.corpo;
    EXPECT_EQ(Campo(r.corpo, "cdResposta"), "7");
    EXPECT_EQ(Campo(r.corpo, "codigo"), "MS0022");
    EXPECT_NE(Campo(r.corpo, "descricao").find("51"), std::string::npos) << r.corpo;
    EXPECT_TRUE(XsdAceita(r.corpo, kXsdRetornoLote));

    // Taking one off leaves exactly 50, the largest accepted lot. The same signed events go out
    // again, so their success also shows that the refused lot recorded none of them; otherwise
    // they would come back as duplicates.
    eventos.pop_back();
    r = s.EnviarLote2(Lote2(eventos));
    ASSERT_EQ(r.status, 201) << r.corpo;
    TRespostaHttp c = s.ConsultarLote2(Protocolo(r));
    // Code 2 means every event was accepted; a single refusal would turn it into 3.
    EXPECT_EQ(Campo(c.corpo, "cdResposta"), "2") << c.corpo;
    EXPECT_EQ(RetornosEventos2(c.corpo).size(), 50u);
    EXPECT_TRUE(XsdAceita(c.corpo, kXsdRetornoLote));
}

TEST(Recepcao2x, LoteValidoRecebeProtocoloEDepoisOsRetornosAssinados) {
    TSandbox s;
    // Order matters: the R-1000 has to be in force before the others are judged, and the closing
    // comes last because a closed period refuses further events of its series.
    const std::vector<std::string> eventos = {
        EventoAssinado("evtInfoContri", IdEvento(1)), EventoAssinado("evtServTom", IdEvento(2)),
        EventoAssinado("evtRetPF", IdEvento(3)), EventoAssinado("evtFechaEvPer", IdEvento(4))};
    TRespostaHttp r = s.EnviarLote2(Lote2(eventos));
    ASSERT_EQ(r.rc, 0) << r.erro;
    ASSERT_EQ(r.status, 201) << r.corpo;
    EXPECT_TRUE(XsdAceita(r.corpo, kXsdRetornoLote));
    EXPECT_EQ(Campo(r.corpo, "cdResposta"), "1");
    EXPECT_EQ(Campo(r.corpo, "nrInsc"), "11222333");
    const std::string protocolo = Protocolo(r);
    // The form is 2, year and month, then 19 digits, as in 2.202601.0000000000000000001. The month
    // is limited to 01 through 12.
    EXPECT_TRUE(
        std::regex_match(protocolo, std::regex(R"(2\.20[0-9]{2}(0[1-9]|1[0-2])\.[0-9]{19})")))
        << protocolo;
    EXPECT_TRUE(std::regex_match(Campo(r.corpo, "dhRecepcao"),
                                 std::regex(R"(20[0-9]{2}-[0-9]{2}-[0-9]{2}T[0-9:.]+-03:00)")));
    EXPECT_FALSE(Campo(r.corpo, "versaoAplicativoRecepcao").empty());

    TRespostaHttp c = s.ConsultarLote2(protocolo);
    ASSERT_EQ(c.status, 200) << c.corpo;
    EXPECT_TRUE(XsdAceita(c.corpo, kXsdRetornoLote));
    EXPECT_EQ(Campo(c.corpo, "cdResposta"), "2");
    EXPECT_EQ(Campo(c.corpo, "protocoloEnvio"), protocolo);
    ConferirRetornos(c.corpo, eventos);

    auto retornos = RetornosEventos2(c.corpo);
    // The size check inside ConferirRetornos cannot stop this test, so it is repeated before the
    // fixed indexes 0 to 3 are used.
    ASSERT_EQ(retornos.size(), 4u);
    const char* tipos[] = {"R-1000", "R-2010", "R-4010", "R-2099"};
    std::set<std::string> recibos;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& doc = retornos[i].second;
        SCOPED_TRACE(tipos[i]);
        EXPECT_EQ(Campo(doc, "tpEv"), tipos[i]);
        EXPECT_EQ(Campo(doc, "cdRetorno"), "0");
        EXPECT_FALSE(Campo(doc, "nrRecArqBase").empty());
        recibos.insert(Campo(doc, "nrRecArqBase"));
        // evtRet, which answers the R-4010, names the protocol field nrProtLote; the other returns
        // in this lot call it nrProtEntr.
        EXPECT_EQ(Campo(doc, std::string(tipos[i]) == "R-4010" ? "nrProtLote" : "nrProtEntr"),
                  protocolo);
    }
    EXPECT_EQ(recibos.size(), 4u) << "receipts must be unique";
    // R-9005 for the 4000 series, R-9011 for the closing, R-9001 for the rest; the R-2010
    // totals come from the event.
    EXPECT_NE(retornos[2].second.find("<evtRet "), std::string::npos);
    // The space after the name matters: without it the search would also match evtTotalContrib.
    EXPECT_NE(retornos[1].second.find("<evtTotal "), std::string::npos);
    EXPECT_EQ(Campo(retornos[1].second, "cnpjPrestador"), "11444777000161");
    // Amounts are compared as text with a decimal comma, just as the event template carries them:
    // base 1000,00 and 110,00 withheld.
    EXPECT_EQ(Campo(retornos[1].second, "vlrTotalBaseRet"), "1000,00");
    EXPECT_EQ(Campo(retornos[1].second, "vlrCRTom"), "110,00");
    EXPECT_EQ(Campo(retornos[2].second, "nrInscBenef"), "12345678909");
    EXPECT_NE(retornos[3].second.find("<evtTotalContrib "), std::string::npos);
}

TEST(Recepcao2x, ProtocolosSaoUnicosESequenciais) {
    TSandbox s;
    TRespostaHttp a = s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(1))}));
    TRespostaHttp b = s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(2))}));
    ASSERT_EQ(a.status, 201);
    ASSERT_EQ(b.status, 201);
    std::string pa = Protocolo(a), pb = Protocolo(b);
    EXPECT_NE(pa, pb);
    // The part after the last dot is the counter. stoll reads it in base 10, leading zeros
    // included, so 0000000000000000002 becomes 2 and must be one more than its predecessor.
    EXPECT_EQ(std::stoll(pb.substr(pb.rfind('.') + 1)),
              std::stoll(pa.substr(pa.rfind('.') + 1)) + 1);
}

TEST(Recepcao2x, ConsultaAntesDoAtrasoDizEmProcessamentoEDepoisTrazOsEventos) {
    TSandbox s([](nv::sandbox::TConfiguracao& c) { c.Atraso = 1; });
    // Taken before the lot is sent, so the time measured from here is never shorter than the time
    // since the server received it.
    const auto inicio = std::chrono::steady_clock::now();
    TRespostaHttp r = s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(1))}));
    ASSERT_EQ(r.status, 201) << r.corpo;
    TRespostaHttp antes = s.ConsultarLote2(Protocolo(r));
    // On a slow machine the consultation may already fall after the one-second delay. The
    // in-process checks would then say nothing, so they run only while less than 900 ms have
    // passed.
    if (std::chrono::steady_clock::now() - inicio < std::chrono::milliseconds(900)) {
        EXPECT_EQ(antes.status, 200);
        EXPECT_EQ(Campo(antes.corpo, "cdResposta"), "1") << antes.corpo;
        EXPECT_TRUE(RetornosEventos2(antes.corpo).empty());
        EXPECT_EQ(Campo(antes.corpo, "protocoloEnvio"), Protocolo(r));
        EXPECT_TRUE(XsdAceita(antes.corpo, kXsdRetornoLote));
    }
    std::this_thread::sleep_until(inicio + std::chrono::milliseconds(1300));
    TRespostaHttp depois = s.ConsultarLote2(Protocolo(r));
    EXPECT_EQ(Campo(depois.corpo, "cdResposta"), "2") << depois.corpo;
    EXPECT_EQ(RetornosEventos2(depois.corpo).size(), 1u);
    EXPECT_TRUE(XsdAceita(depois.corpo, kXsdRetornoLote));
}

TEST(Recepcao2x, ProtocoloDesconhecidoOuInvalido) {
    TSandbox s;
    // Two outcomes: a protocol of acceptable form that names no lot gives 404 with code 9, and a
    // text that is no protocol gives 422 with code 8. The short 1.202001.123 still counts as
    // well-formed. In the fourth case %2F is an encoded slash, so the text decodes to
    // 2.202601.1/../.. and must be judged as a protocol, not followed as a path.
    struct {
        std::string protocolo;
        int status;
        const char* cdResposta;
    } casos[] = {
        {"2.202601.0000000000000000999", 404, "9"},
        {"1.202001.123", 404, "9"},
        {"abc", 422, "8"},
        {"2.202601.1%2F..%2F..", 422, "8"},
        {"", 422, "8"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.protocolo);
        TRespostaHttp r = s.ConsultarLote2(c.protocolo);
        EXPECT_EQ(r.status, c.status) << r.corpo;
        EXPECT_EQ(Campo(r.corpo, "cdResposta"), c.cdResposta);
        EXPECT_TRUE(XsdAceita(r.corpo, kXsdRetornoLote));
        // The answer names the caller's contributor (from its certificate).
        EXPECT_EQ(Campo(r.corpo, "nrInsc"), "11222333");
    }
}

TEST(Recepcao2x, EventosComFalhaRecebemOcorrenciaSemRecibo) {
    const TOutraAc& outra = OutraAc();
    // evento builds the faulty event from an Id handed over at run time, because the sandbox is
    // shared by the cases and each event needs an Id not yet used.
    struct {
        const char* nome;
        std::function<std::string(const std::string& id)> evento;
        const char* codigo;
    } casos[] = {
        {"assinatura quebrada",
         [](const std::string& id) {
             std::string e = EventoAssinado("evtInfoContri", id);
             // The edit comes after signing: the signature is still there but no longer matches
             // the content. The 13 is the length of the text replaced, and the new text may be
             // longer.
             e.replace(e.find("FULANO DE TAL"), 13, "BELTRANO SILVA");
             return e;
         },
         "MS0040"},
        {"sem assinatura",
         [](const std::string& id) {
             std::string e = EventoAssinado("evtInfoContri", id);
             e.erase(e.find("<Signature"), e.find("</Signature>") + 12 - e.find("<Signature"));
             return e;
         },
         "MS0040"},
        {"fora do XSD",
         [](const std::string& id) {
             // Here the edit is made before signing, so the signature matches and the schema fault
             // is what remains to be found.
             return EventoAssinado("evtInfoContri", id, "11222333", "2026-01", [](std::string& x) {
                 x.replace(x.find("<classTrib>99</classTrib>"), 25, "<classTrib>ZZ</classTrib>");
             });
         },
         "MS0031"},
        {"namespace desconhecido",
         [](const std::string& id) {
             return EventoAssinado("evtInfoContri", id, "11222333", "2026-01", [](std::string& x) {
                 x.replace(x.find("v2_01_02"), 8, "v9_99_99");
             });
         },
         "MS0030"},
        {"contribuinte de outro lote",
         [](const std::string& id) { return EventoAssinado("evtInfoContri", id, "11444777"); },
         "MS0050"},
        {"signatário de outra AC",
         [&outra](const std::string& id) {
             return EventoAssinado("evtInfoContri", id, "11222333", "2026-01", nullptr,
                                   TAssinante{outra.Chave, outra.Certificado, "", ""});
         },
         "MS0041"},
        {"signatário vencido",
         [](const std::string& id) {
             return EventoAssinado("evtInfoContri", id, "11222333", "2026-01", nullptr,
                                   TAssinante{"", "", Pki("vencido.pfx"), "1234"});
         },
         "MS0041"},
        {"evento que não é Reinf",
         [](const std::string& id) { return "<outro id=\"" + id + "\"/>"; }, "MS0070"},
    };
    TSandbox s;
    ASSERT_EQ(s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(100))})).status, 201);
    // Both counters run on across the cases, because a repeated Id or key in the shared sandbox
    // would itself be refused. The third case uses month 2026-03 and Ids 5 and 6.
    int seq = 0, mes = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // An R-2010 of a month of its own (a key of its own), beside the faulty event.
        char periodo[8];
        std::snprintf(periodo, sizeof periodo, "2026-%02d", ++mes);
        const std::string bom = EventoAssinado("evtServTom", IdEvento(++seq), "11222333", periodo);
        const std::string ruim = c.evento(IdEvento(++seq));
        // The good event goes along to show that one faulty event does not spoil its neighbour:
        // the lot gets 201, the verdicts differ.
        TRespostaHttp r = s.EnviarLote2(Lote2({bom, ruim}));
        ASSERT_EQ(r.status, 201) << r.corpo;
        TRespostaHttp cons = s.ConsultarLote2(Protocolo(r));
        EXPECT_EQ(Campo(cons.corpo, "cdResposta"), "3") << cons.corpo;
        EXPECT_TRUE(XsdAceita(cons.corpo, kXsdRetornoLote));
        auto retornos = RetornosEventos2(cons.corpo);
        ASSERT_EQ(retornos.size(), 2u);
        EXPECT_EQ(Campo(retornos[0].second, "cdRetorno"), "0");
        EXPECT_FALSE(Campo(retornos[0].second, "nrRecArqBase").empty());
        const std::string& doc = retornos[1].second;
        EXPECT_EQ(Campo(doc, "cdRetorno"), "1") << doc;
        EXPECT_EQ(Campo(doc, "nrRecArqBase"), "");
        std::vector<std::string> codigos = Campos(doc, "codResp");
        // One fault may yield several occurrences, so the expected code is looked for among them
        // rather than in first place.
        EXPECT_NE(std::find(codigos.begin(), codigos.end(), c.codigo), codigos.end()) << doc;
        EXPECT_FALSE(Campo(doc, "dscResp").empty());
        EXPECT_TRUE(XsdAceita(doc, "evtTotal-v2_01_02.xsd"));
        EXPECT_TRUE(AssinaturaValida(doc, "evtTotal"));
    }
}

TEST(Recepcao2x, EventoJaRecebidoEhDuplicado) {
    TSandbox s;
    ASSERT_EQ(s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(100))})).status, 201);
    const std::string evento = EventoAssinado("evtRetPF", IdEvento(7));
    TRespostaHttp a = s.EnviarLote2(Lote2({evento}));
    ASSERT_EQ(a.status, 201);
    const std::string recibo =
        Campo(RetornosEventos2(s.ConsultarLote2(Protocolo(a)).corpo).at(0).second, "nrRecArqBase");
    ASSERT_FALSE(recibo.empty());

    TRespostaHttp b = s.EnviarLote2(Lote2({evento}));
    ASSERT_EQ(b.status, 201);
    TRespostaHttp c = s.ConsultarLote2(Protocolo(b));
    EXPECT_EQ(Campo(c.corpo, "cdResposta"), "3");
    const std::string doc = RetornosEventos2(c.corpo).at(0).second;
    EXPECT_EQ(Campo(doc, "codResp"), "MS0060");
    EXPECT_NE(Campo(doc, "dscResp").find(recibo), std::string::npos) << doc;
    EXPECT_TRUE(XsdAceita(doc, "evtRet-v2_01_02.xsd"));
    EXPECT_TRUE(AssinaturaValida(doc, "evtRet"));
}

TEST(Recepcao2x, MetodoOuCaminhoErrado) {
    TSandbox s;
    EXPECT_EQ(s.Pedir("GET", "/recepcao/lotes").status, 405);
    EXPECT_EQ(s.Pedir("POST", "/consulta/lotes/2.202601.1", "<a/>", "application/xml").status, 405);
    EXPECT_EQ(s.Pedir("GET", "/WsREINF/RecepcaoLoteReinf.svc").status, 405);
    EXPECT_EQ(s.Pedir("GET", "/nao/existe").status, 404);
}

TEST(Recepcao2x, MesmoEventoDuasVezesNoLoteSoOPrimeiroEhAceito) {
    TSandbox s;
    const std::string e = SemDeclaracao(EventoAssinado("evtInfoContri", IdEvento(1)));
    // The wrappers get different Ids while the event inside is identical, so the duplicate is
    // found by the event's own Id. Lote2 with no events supplies the envelope to insert into.
    std::string lote = Lote2({});
    lote.insert(lote.find("</eventos>"),
                "<evento Id=\"IDa\"> " + e + "</evento><evento Id=\"IDb\"> " + e + "</evento>");
    TRespostaHttp r = s.EnviarLote2(lote);
    ASSERT_EQ(r.status, 201) << r.corpo;
    auto retornos = RetornosEventos2(s.ConsultarLote2(Protocolo(r)).corpo);
    ASSERT_EQ(retornos.size(), 2u);
    EXPECT_EQ(retornos[0].first, "IDa");
    EXPECT_EQ(Campo(retornos[0].second, "cdRetorno"), "0");
    EXPECT_EQ(retornos[1].first, "IDb");
    EXPECT_EQ(Campo(retornos[1].second, "codResp"), "MS0060");
}

TEST(Recepcao2x, EntradasHostisNaoDerrubamOServidor) {
    TSandbox s;
    const std::string ns =
        "http://www.reinf.esocial.gov.br/schemas/envioLoteEventosAssincrono/v1_00_00";
    std::string profundo = "<Reinf xmlns=\"" + ns + "\">";
    for (int i = 0; i < 5000; ++i) profundo += "<a>";
    std::string bomba = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
    // i runs from 1 to 9 and declares b through j, each holding ten bare ampersands, so the &j;
    // used below is the last one declared.
    for (int i = 1; i < 10; ++i)
        bomba += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"" +
                 std::string(10, '&') + "\">";  // deliberately malformed references too
    bomba += "]><Reinf xmlns=\"" + ns + "\">&j;</Reinf>";
    // A DOCTYPE is expected to give 422 even with broken entities inside, while the other bodies
    // give 415 as unreadable XML. The bytes ff and fe never occur in valid UTF-8.
    struct {
        const char* nome;
        std::string corpo;
        int status;
    } casos[] = {
        {"aninhamento profundo", profundo, 415},
        {"entidades em DOCTYPE", bomba, 422},
        {"UTF-8 inválido", "<Reinf xmlns=\"" + ns + "\">\xff\xfe</Reinf>", 415},
        {"corpo vazio", " ", 415},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TRespostaHttp r = s.EnviarLote2(c.corpo);
        EXPECT_EQ(r.status, c.status) << r.corpo.substr(0, 300) << r.erro;
    }
    // An event that breaks its XSD in many places gets a bounded list of occurrences.
    std::string ruim =
        EventoAssinado("evtServTom", IdEvento(1), "11222333", "2026-01", [](std::string& x) {
            std::string nfs = x.substr(x.find("<nfs>"), x.find("</nfs>") + 6 - x.find("<nfs>"));
            std::string estragada = nfs;
            estragada.replace(estragada.find("<serie>1</serie>"), 16, "<serie></serie><lixo/>");
            // Each copy has an empty serie and an unknown lixo, so 30 copies offer far more faults
            // than the 12 occurrences allowed below.
            for (int i = 0; i < 30; ++i) x.insert(x.find("<nfs>"), estragada);
        });
    TRespostaHttp r = s.EnviarLote2(Lote2({ruim}));
    ASSERT_EQ(r.status, 201) << r.corpo;
    std::string doc = RetornosEventos2(s.ConsultarLote2(Protocolo(r)).corpo).at(0).second;
    std::size_t n = Campos(doc, "codResp").size();
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, 12u) << doc;
    EXPECT_TRUE(XsdAceita(doc, "evtTotal-v2_01_02.xsd"));
    // Still serving.
    EXPECT_EQ(s.ConsultarLote2("2.202601.0000000000000000999").status, 404);
}
