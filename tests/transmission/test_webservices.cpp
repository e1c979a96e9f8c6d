// The Reinf calls with the HTTP exchange replaced (OnTransmit): the exact requests of
// both layout families, the unwrapping and decoding of the answers, the readers fed,
// the files written per setting, the schema warning, the error texts, the component
// status, and a large batch split into lots within the services' limit.
#include <regex>
#include <string>
#include <vector>

#include "test_lote_apoio.h"
#include "transmission/ReinfWebServices.h"

using namespace nv;
using namespace lote;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Requests are compared as whole strings, so the double blanks after "Envelope" and before
// "xmlns:v1" are part of what is expected.
const std::string kEnvelopeIni =
    "<soap:Envelope  xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"  "
    "xmlns:v1=\"http://sped.fazenda.gov.br/\"><soap:Body>";
const std::string kEnvelopeFim = "</soap:Body></soap:Envelope>";
// Expected as the SOAP action of the 2.x send as well, although that request has no envelope.
const std::string kAcaoEnvio = "http://sped.fazenda.gov.br/RecepcaoLoteReinf/ReceberLoteEventos";
const std::string kPre2 = "https://pre-reinf.receita.economia.gov.br";
const std::string kPre1 = "https://preprodefdreinf.receita.fazenda.gov.br";
const std::string kProd1 = "https://reinf.receita.fazenda.gov.br";

// The path starts at the NV_SOURCE_DIR macro, so the data files are found whatever the working
// directory is.
std::string Dado(const std::string& nome) {
    return Ler(std::string(NV_SOURCE_DIR) + "/tests/transmission/data/" + nome);
}

// A lot receipt of the 2.x service, with its protocol.
std::string Recibo2x(const std::string& protocolo, int cdResposta = 1,
                     const std::string& desc = "Lote recebido com sucesso.") {
    // The arguments are put in as they are, without escaping, so they must be valid XML text. The
    // code given as cdResposta is what the tests read back as Status.cdStatus.
    return kDecl +
           "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoLoteEventosAssincrono/"
           "v1_00_00\"><retornoLoteEventosAssincrono><ideContribuinte><tpInsc>1</tpInsc><nrInsc>"
           "11222333</nrInsc></ideContribuinte><status><cdResposta>" +
           std::to_string(cdResposta) + "</cdResposta><descResposta>" + desc +
           "</descResposta></status><dadosRecepcaoLote><dhRecepcao>2024-05-10T10:00:00"
           "</dhRecepcao><versaoAplicativoRecepcao>1.0</versaoAplicativoRecepcao><protocoloEnvio>" +
           protocolo +
           "</protocoloEnvio></dadosRecepcaoLote></retornoLoteEventosAssincrono></Reinf>";
}

// The 1.x answer as .NET services send it: the return document escaped inside the
// Result element.
std::string Escapado(const std::string& xml) {
    // Works in one pass over the input, so an ampersand it has just written is not escaped again.
    // A document that already holds "&lt;" turns into "&amp;lt;", which DecodificarRetorno reduces
    // to "<"; such a document would not come back equal to the original.
    std::string r;
    for (char c : xml) {
        if (c == '<')
            r += "&lt;";
        else if (c == '>')
            r += "&gt;";
        else if (c == '&')
            r += "&amp;";
        else if (c == '"')
            r += "&quot;";
        else
            r += c;
    }
    return r;
}

// The operation name gives both wrapper elements, as in ReceberLoteEventosResponse and
// ReceberLoteEventosResult. The content goes in unchanged, so a caller who wants the .NET form has
// to pass it through Escapado first.
std::string Soap(const std::string& operacao, const std::string& conteudo) {
    return kDecl + "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><" +
           operacao + "Response xmlns=\"http://sped.fazenda.gov.br/\"><" + operacao + "Result>" +
           conteudo + "</" + operacao + "Result></" + operacao + "Response></s:Body></s:Envelope>";
}

// An XML declaration is legal only at the very start of a document, so it has to go before the
// text is nested in another element. The line breaks after it go too; text without a declaration
// loses just its leading line breaks.
std::string SemDeclaracao(std::string xml) {
    if (xml.rfind("<?", 0) == 0) xml.erase(0, xml.find("?>") + 2);
    while (!xml.empty() && (xml.front() == '\n' || xml.front() == '\r')) xml.erase(0, 1);
    return xml;
}

// Gives each test a component configured on its own temporary folder and records what its handlers
// report: the status at each change, the request and answer texts, and the log lines. The tests
// add events with Evento, put a TTransmissorFalso in place of the HTTP exchange, call the
// component, and then compare the recorded requests, these lists and the files in the folder.
class Chamadas : public ::testing::Test {
  protected:
    Chamadas() {
        Configurar(reinf, pasta.Texto());
        reinf.OnStatusChange = [this](TNvReinf& r) { situacoes.push_back(r.Situacao()); };
        reinf.OnTransmissaoEventos = [this](const std::string& xml, TEventosReinf tipo) {
            textos.emplace_back(tipo, xml);
        };
        // Leaves the flag alone, which means the error is not taken care of and is still raised.
        // Erro and the EXPECT_THROW checks depend on that.
        reinf.OnGerarLog = [this](const std::string& linha, bool&) { log.push_back(linha); };
    }
    // An unsigned stand-in event in the R-1000 list.
    void Evento(int seq, const std::string& extra = "") {
        // The event is added to the list and stays there after a send, so repeated calls build up
        // one batch. The extra text lands after the event element, just before the root closes,
        // which is where a signature belongs.
        reinf.Eventos().ReinfEventos().R1000().New().Evento().TextoXML =
            kDecl +
            "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evtInfoContribuinte/"
            "v2_01_02\"><evtInfoContri id=\"" +
            IdEvento(seq) + "\"><ideEvento/></evtInfoContri>" + extra + "</Reinf>";
    }
    // The fragment has to lie within a single log entry; text spread over two entries is not
    // found.
    bool Logou(const std::string& trecho) const {
        for (const auto& l : log)
            if (l.find(trecho) != std::string::npos) return true;
        return false;
    }
    // The message of the ENvDFeException the call raises.
    template <class F>
    std::string Erro(F&& f) {
        // Another exception type passes through and ends the test. If nothing is raised, the
        // failure is recorded but the test goes on with an empty text, so the comparison that
        // follows usually fails as well.
        try {
            f();
        } catch (const ENvDFeException& e) {
            return e.what();
        }
        ADD_FAILURE() << "nenhum erro";
        return {};
    }

    // Declared before the component, so it is built first and destroyed last: the folder outlives
    // the component that writes into it.
    PastaTemp pasta;
    TNvReinf reinf;
    std::vector<TSituacaoReinf> situacoes;
    std::vector<std::pair<TEventosReinf, std::string>> textos;
    std::vector<std::string> log;
};

}  // namespace

// ---------------------------------------------------------------------------------

TEST(Retorno, ConteudoDoElemento) {
    // An empty result has three meanings here: the element is absent, it is empty, or it is not
    // closed. The nested case shows that depth is counted: the content runs to the outer closing
    // tag and not to the first one met. The self-closed case shows that the first match decides,
    // even when a fuller element follows.
    struct Caso {
        const char* nome;
        std::string texto, elemento, esperado;
    } casos[] = {
        {"sem prefixo", "<a><Reinf xmlns=\"x\"><b/></Reinf></a>", "Reinf", "<b/>"},
        {"com prefixo", "<s:Body><ns2:Reinf a=\"1\">t</ns2:Reinf></s:Body>", "Reinf", "t"},
        {"outra caixa", "<REINF>t</reinf>", "Reinf", "t"},
        {"aninhado do mesmo nome", "<Reinf><x><Reinf>in</Reinf></x>fim</Reinf><Reinf>2</Reinf>",
         "Reinf", "<x><Reinf>in</Reinf></x>fim"},
        {"nome que só começa igual", "<ReinfX>no</ReinfX><Reinf>sim</Reinf>", "Reinf", "sim"},
        {"vazio autofechado", "<Reinf/><Reinf>depois</Reinf>", "Reinf", ""},
        {"sem fechamento", "<Reinf>aberto", "Reinf", ""},
        {"ausente", "<html>erro</html>", "Reinf", ""},
        {"atributo com >", "<Reinf a=\"1>2\">t</Reinf>", "Reinf", "t"},
        {"comentário e CDATA não contam", "<!-- <Reinf> --><![CDATA[<Reinf>]]><Reinf>ok</Reinf>",
         "Reinf", "ok"},
        {"declaração antes", kDecl + "<Reinf>d</Reinf>", "Reinf", "d"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ConteudoElemento(c.texto, c.elemento), c.esperado);
    }
}

TEST(Retorno, DecodificacaoNaOrdemDosServicos) {
    EXPECT_EQ(DecodificarRetorno("&lt;a b=&quot;1&quot;&gt;x&#39;y&#45;z&apos;w&lt;/a&gt;"),
              "<a b=\"1\">x'y-z'w</a>");
    // One call removes two levels: "&amp;lt;" becomes "&lt;" and then "<". Reordering the
    // replacements would change this result.
    EXPECT_EQ(DecodificarRetorno("&amp;lt;"), "<");  // "&amp;" first, as the services do
    EXPECT_EQ(DecodificarRetorno("&aacute;&Aacute;&acirc;&Acirc;&atilde;&Atilde;&agrave;&Agrave;"
                                 "&eacute;&Eacute;&ecirc;&Ecirc;&iacute;&Iacute;&oacute;&Oacute;"
                                 "&otilde;&Otilde;&ocirc;&Ocirc;&uacute;&Uacute;&uuml;&Uuml;"
                                 "&ccedil;&Ccedil;"),
              "áÁâÂãÃàÀéÉêÊíÍóÓõÕôÔúÚüÜçÇ");
    // Entities outside the known list pass through untouched. "&#39;" and "&#45;" are decoded
    // above but "&#233;" is not, so numeric references are not handled in general.
    EXPECT_EQ(DecodificarRetorno("&ntilde;&#233; sem mudança"), "&ntilde;&#233; sem mudança");
}

// ---------------------------------------------------------------------------------

TEST_F(Chamadas, EnvioLote2xCorpoEnderecoERetorno) {
    Evento(1);
    Evento(2);
    // The braces hold the answers to hand out, here one with its body and HTTP status. The
    // requests the component makes are kept in t.pedidos.
    TTransmissorFalso t(reinf, {{Recibo2x("2.202405.0000000000000000042"), 201}});
    ASSERT_TRUE(reinf.TransmitirLote());
    ASSERT_EQ(t.pedidos.size(), 1u);
    const TPedido& p = t.pedidos[0];
    EXPECT_EQ(p.URL, kPre2 + "/recepcao/lotes");
    EXPECT_EQ(p.MimeType, "application/xml");
    EXPECT_EQ(p.SoapAction, kAcaoEnvio);
    TEnvioLote& envio = reinf.WebServices().EnvioLote();
    EXPECT_EQ(envio.Servico, kAcaoEnvio);
    // In 2.x the lot itself is the body: the declaration and the lot's XML, with no envelope
    // around them. Conteudo is the same text without the declaration.
    EXPECT_EQ(p.Dados, kDecl + envio.Lote().XML);
    EXPECT_EQ(envio.Conteudo, envio.Lote().XML);
    EXPECT_EQ(EventosDoLote(p.Dados).size(), 2u);
    // Off for 2.x, where an answer with an error status can still carry a document worth reading;
    // the 422 test below relies on it. The 1.x calls expect it on.
    EXPECT_FALSE(envio.ChecarStatusHttp);
    // The layout's own number, although the address used comes from the 2.10 key of the table.
    EXPECT_EQ(envio.VersaoServico, "2.22");

    // Retorno: the content of the answer's Reinf element, read by the lot return.
    EXPECT_EQ(envio.Retorno, ConteudoElemento(Recibo2x("2.202405.0000000000000000042"), "Reinf"));
    EXPECT_TRUE(envio.Retorno.starts_with("<retornoLoteEventosAssincrono>"));
    EXPECT_EQ(envio.RetEnvioLote().Status.cdStatus, 1);
    EXPECT_EQ(envio.RetEnvioLote().dadosRecepcaoLote.protocoloEnvio,
              "2.202405.0000000000000000042");
    ASSERT_EQ(reinf.WebServices().Lotes().size(), 1u);
    EXPECT_EQ(reinf.WebServices().Lotes()[0].Protocolo(), "2.202405.0000000000000000042");
    EXPECT_EQ(reinf.WebServices().Lotes()[0].QuantidadeEventos, 2);

    ASSERT_EQ(textos.size(), 2u);
    // The handler is given the unwrapped texts, Conteudo and Retorno, and not the bytes that were
    // exchanged.
    EXPECT_EQ(textos[0], std::make_pair(TEventosReinf::erEnvioLote, envio.Conteudo));
    EXPECT_EQ(textos[1], std::make_pair(TEventosReinf::erRetornoLote, envio.Retorno));
    EXPECT_TRUE(Logou("Inicio TEnvioLote"));
    // These lines form one log entry, with a blank before each line break; Logou would not find
    // them if they were logged one by one.
    EXPECT_TRUE(
        Logou("Versão Layout: 2_01_02 \r\nAmbiente: 2 \r\nStatus Código: 1 \r\n"
              "Status Descrição: Lote recebido com sucesso. \r\n"));
    EXPECT_EQ(situacoes, (std::vector<TSituacaoReinf>{TSituacaoReinf::srEnviandoLote,
                                                      TSituacaoReinf::srOcioso}));
}

TEST_F(Chamadas, EnvioLote1xEnvelopeEnderecoERetornosPorEvento) {
    auto& cfg = reinf.Configuracoes();
    cfg.Geral().VersaoDF = TVersaoReinf::v1_05_01;
    cfg.WebServices().Ambiente = TnvTipoAmbiente::taProducao;
    // A signed event: the envelope goes as it is, without a declaration in front.
    Evento(1, "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>");
    const std::string retorno = Dado("lote_1x_completo.xml");
    // This single answer also serves the two later sends of the test.
    TTransmissorFalso t(reinf, {{Soap("ReceberLoteEventos", Escapado(retorno))}});
    ASSERT_TRUE(reinf.TransmitirLote());
    ASSERT_EQ(t.pedidos.size(), 1u);
    const TPedido& p = t.pedidos[0];
    TEnvioLote& envio = reinf.WebServices().EnvioLote();
    // 1.51 in production: the 1.40 reception address.
    EXPECT_EQ(p.URL, kProd1 + "/WsREINF/RecepcaoLoteReinf.svc");
    EXPECT_EQ(p.MimeType, "text/xml");
    EXPECT_EQ(p.SoapAction, kAcaoEnvio);
    EXPECT_TRUE(envio.ChecarStatusHttp);
    EXPECT_EQ(p.Dados, kEnvelopeIni + "<v1:ReceberLoteEventos><v1:loteEventos>" + envio.Conteudo +
                           "</v1:loteEventos></v1:ReceberLoteEventos>" + kEnvelopeFim);
    // Inside the lot the event starts directly with its root element: the declaration that Evento
    // puts in front has been dropped, since one in the middle of a document would make it
    // malformed.
    EXPECT_TRUE(envio.Conteudo.starts_with(
        "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/envioLoteEventos/v1_05_01\">"
        "<loteEventos><evento id=\"" +
        IdEvento(1) + "\"> <Reinf "));

    // The escaped document came back whole, and its three events were read and saved.
    EXPECT_EQ(envio.Retorno, retorno);
    TRetEnvioLote& r = envio.RetEnvioLote();
    EXPECT_EQ(r.Status.cdStatus, 202);
    ASSERT_EQ(r.eventos.Count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The file name comes from the event's Id in the answer, so two returns with the same Id
        // and type would share one name.
        const std::string arquivo = pasta.Arquivo(r.eventos.Items(i).Id + "-R5001.xml");
        ASSERT_TRUE(std::filesystem::exists(arquivo)) << arquivo;
        EXPECT_NE(Ler(arquivo).find(r.eventos.Items(i).XML), std::string::npos);
    }
    EXPECT_TRUE(Logou("Versão Layout: 1_05_01 \r\nAmbiente: 1 \r\nStatus Código: 202"));

    // Arquivos.Salvar off: no per-event file.
    for (const auto& f : pasta.Arquivos()) std::filesystem::remove(pasta.Arquivo(f));
    cfg.Arquivos().Salvar = false;
    ASSERT_TRUE(reinf.TransmitirLote());
    // Relies on the folder having been emptied just before, as the first send left files with this
    // very suffix.
    for (const auto& f : pasta.Arquivos()) EXPECT_EQ(f.find("-R5001.xml"), std::string::npos) << f;

    // Unsigned, the envelope gets the UTF-8 declaration in front.
    reinf.Eventos().Limpar();
    Evento(2);
    ASSERT_TRUE(reinf.TransmitirLote());
    // The requests of the three sends are collected in one list, so the latest is at the back.
    EXPECT_EQ(t.pedidos.back().Dados,
              kDecl + kEnvelopeIni + "<v1:ReceberLoteEventos><v1:loteEventos>" + envio.Conteudo +
                  "</v1:loteEventos></v1:ReceberLoteEventos>" + kEnvelopeFim);
}

TEST_F(Chamadas, Envio2xRespondidoCom422TemOCorpoLido) {
    Evento(1);
    TTransmissorFalso t(reinf, {{Dado("lote_2x_recusado.xml"), 422}});
    // True means that an answer was received and read, not that the lot was accepted: here the
    // service refuses it, with status 7 and a list of occurrences. A caller has to look at Status
    // to know the outcome.
    ASSERT_TRUE(reinf.TransmitirLote());
    TRetEnvioLote& r = reinf.WebServices().EnvioLote().RetEnvioLote();
    EXPECT_EQ(r.Status.cdStatus, 7);
    EXPECT_GT(r.Status.Ocorrencias.Count(), 0u);
    EXPECT_EQ(reinf.WebServices().EnvioLote().HttpResultCode(), 422);
}

TEST_F(Chamadas, ArquivosGravadosPorConfiguracao) {
    Evento(1);
    struct Caso {
        // The two settings are independent. The first governs the inner documents, the second the
        // "-soap" files with the exchanged texts, so the four combinations give four, two, two and
        // no files.
        bool geral, ws;
        std::vector<std::string> sufixos;
    } casos[] = {
        {true, true, {"-env-lot-soap.xml", "-env-lot.xml", "-rec-soap.xml", "-rec.xml"}},
        {true, false, {"-env-lot.xml", "-rec.xml"}},
        {false, true, {"-env-lot-soap.xml", "-rec-soap.xml"}},
        {false, false, {}},
    };
    const std::string recibo = Recibo2x("2.202405.0000000000000000001");
    TTransmissorFalso t(reinf, {{recibo, 201}});
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.geral) + std::to_string(c.ws));
        // The files of the previous combination have to go, or they would be counted for this one.
        for (const auto& f : pasta.Arquivos()) std::filesystem::remove(pasta.Arquivo(f));
        reinf.Configuracoes().Geral().Salvar = c.geral;
        reinf.Configuracoes().WebServices().Salvar = c.ws;
        ASSERT_TRUE(reinf.TransmitirLote());
        std::vector<std::string> sufixos;
        // Splits a name into 14 leading digits, which differ from run to run and are not compared,
        // and the suffix. With a single lot no lot number stands between them, unlike in the test
        // with three lots.
        const std::regex nome(R"((\d{14})(-.*))");
        for (const auto& f : pasta.Arquivos()) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(f, m, nome)) << f;
            sufixos.push_back(m[2]);
            const std::string texto = Ler(pasta.Arquivo(f));
            EXPECT_TRUE(texto.starts_with(kDecl)) << f;
            // The "-soap" answer is stored exactly as it arrived, while "-rec.xml" is the
            // unwrapped Retorno with a declaration added, which is why the two are compared with
            // different texts.
            if (m[2] == "-rec-soap.xml") {
                EXPECT_EQ(texto, recibo);
            } else if (m[2] == "-rec.xml") {
                EXPECT_EQ(texto, kDecl + reinf.WebServices().EnvioLote().Retorno);
            } else if (m[2] == "-env-lot.xml") {
                EXPECT_EQ(texto, kDecl + reinf.WebServices().EnvioLote().Conteudo);
            }
        }
        // The expected lists are in character order, where a hyphen comes before a dot:
        // "-env-lot-soap.xml" precedes "-env-lot.xml".
        std::sort(sufixos.begin(), sufixos.end());
        EXPECT_EQ(sufixos, c.sufixos);
    }
}

// ---------------------------------------------------------------------------------

TEST_F(Chamadas, Consulta2xEUmGetSemCorpoEGravaUmArquivoPorRetorno) {
    reinf.Configuracoes().WebServices().Salvar = true;
    TTransmissorFalso t(reinf, {{Dado("lote_2x_consulta.xml")}});
    ASSERT_TRUE(reinf.ConsultarProtocolo("2.202405.1234567"));
    ASSERT_EQ(t.pedidos.size(), 1u);
    // In 2.x the protocol travels as the last segment of the address, so the request body is
    // empty.
    EXPECT_EQ(t.pedidos[0].URL, kPre2 + "/consulta/lotes/2.202405.1234567");
    EXPECT_EQ(t.pedidos[0].Dados, "");
    EXPECT_EQ(t.pedidos[0].MimeType, "application/xml");
    TConsultar& c = reinf.WebServices().Consultar();
    EXPECT_FALSE(c.ChecarStatusHttp);
    EXPECT_EQ(c.Servico,
              "http://sped.fazenda.gov.br/ConsultasReinf/ConsultaResultadoFechamento2099");
    // The request element is still built although nothing is sent as the body; it has no effect on
    // what the service receives, which is the protocol in the address.
    EXPECT_EQ(c.Conteudo,
              "<consultar xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"  "
              "xmlns:v1=\"http://sped.fazenda.gov.br/\"><v1:tpInsc>1</v1:tpInsc><v1:nrInsc>"
              "11222333</v1:nrInsc><v1:numeroProtocoloFechamento>2.202405.1234567"
              "</v1:numeroProtocoloFechamento></consultar>");
    // Two steps show here. The element's tags are put back around its content, without the
    // original attributes, and the entities are decoded afterwards. A failure prints just the
    // expression, not the two long texts.
    EXPECT_TRUE(c.Retorno == DecodificarRetorno("<retornoLoteEventosAssincrono>" +
                                                ConteudoElemento(Dado("lote_2x_consulta.xml"),
                                                                 "retornoLoteEventosAssincrono") +
                                                "</retornoLoteEventosAssincrono>"));
    // Decoding leaves a bare ampersand in Retorno, which ordinary XML text does not allow. The
    // four events expected below show that the readers have to cope with it.
    EXPECT_NE(c.Retorno.find("José da Silva & Filhos"), std::string::npos);
    ASSERT_EQ(c.RetEnvioLote().eventos.Count(), 4u);
    EXPECT_EQ(c.RetEnvioLote().Status.cdStatus, 3);
    EXPECT_FALSE(c.RetConsulta_R9011().evtTotalContrib.Id.empty());
    EXPECT_FALSE(c.RetConsulta_R9015().evtRetCons.Id.empty());

    std::vector<std::string> esperados;
    // Matched by position with the events of the answer: the first is saved as R9001, the second
    // as R9005, then R9011 and R9015. Reordering the data file would require reordering this list.
    const char* sufixos[] = {"-R9001.xml", "-R9005.xml", "-R9011.xml", "-R9015.xml"};
    for (std::size_t i = 0; i < 4; ++i)
        esperados.push_back(c.RetEnvioLote().eventos.Items(i).Id + sufixos[i]);
    for (const char* s : {"-ped-sit-soap.xml", "-ped-sit.xml", "-sit-soap.xml", "-sit.xml"})
        esperados.push_back(std::string("2.202405.1234567") + s);
    std::sort(esperados.begin(), esperados.end());
    // Compares the complete listing, so an extra file fails the test too. Just the expected names
    // are sorted here, hence Arquivos() must return its own in order.
    EXPECT_EQ(pasta.Arquivos(), esperados);
    EXPECT_EQ(textos.size(), 2u);
    EXPECT_EQ(textos[0].first, TEventosReinf::erEnvioConsulta);
    EXPECT_EQ(textos[1], std::make_pair(TEventosReinf::erRetornoConsulta, c.Retorno));
    EXPECT_TRUE(Logou("Versão Layout: 2_01_02 \r\nAmbiente: 2 \r\n"));

    // With Arquivos.Salvar off, none of the four.
    for (const auto& f : pasta.Arquivos()) std::filesystem::remove(pasta.Arquivo(f));
    reinf.Configuracoes().Arquivos().Salvar = false;
    ASSERT_TRUE(reinf.ConsultarProtocolo("2.202405.1234567"));
    for (const auto& f : pasta.Arquivos()) EXPECT_EQ(f.find("-R90"), std::string::npos) << f;
    // What remains is the request and the answer, each in its plain and its "-soap" form.
    EXPECT_EQ(pasta.Arquivos().size(), 4u);

    // What the user typed stays one path segment and one plain file name.
    ASSERT_TRUE(reinf.ConsultarProtocolo("../x?y z"));
    // In the address the slash, the question mark and the blank are percent-encoded and the dots
    // stay. The file name follows another rule: just the slash is replaced, by an underscore,
    // giving ".._x?y z".
    EXPECT_EQ(t.pedidos.back().URL, kPre2 + "/consulta/lotes/..%2Fx%3Fy%20z");
    for (const auto& f : pasta.Arquivos()) EXPECT_EQ(f.find('/'), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(pasta.Arquivo(".._x?y z-sit.xml")));

    // The R-5011 record belongs to the 1.x layouts.
    EXPECT_EQ(Erro([&] { c.RetConsulta(); }),
              "Propriedade RetConsulta disponível apenas até a versão 1_05_01, utilize a "
              "RetConsulta_R9011 para versões posteriores");
}

TEST_F(Chamadas, Consulta1xEnvelopesPorVersaoERetornoR5011) {
    // The operation changes within the 1.x family, and the names of the two child elements change
    // with it: 1.30 and 1.50 ask for ConsultaInformacoesConsolidadas with the long names, 1.51 for
    // ConsultaResultadoFechamento2099 with the short ones.
    struct Caso {
        TVersaoReinf versao;
        const char* operacao;
        const char* tipo;
        const char* numero;
        std::string url;
    } casos[] = {
        {TVersaoReinf::v1_05_00, "ConsultaInformacoesConsolidadas", "tipoInscricaoContribuinte",
         "numeroInscricaoContribuinte", kPre1 + "/WsREINFConsultas/ConsultasReinf.svc"},
        {TVersaoReinf::v1_03_00, "ConsultaInformacoesConsolidadas", "tipoInscricaoContribuinte",
         "numeroInscricaoContribuinte", kPre1 + "/ConsultasReinf.svc"},
        {TVersaoReinf::v1_05_01, "ConsultaResultadoFechamento2099", "tpInsc", "nrInsc",
         kPre1 + "/WsREINFConsultas/ConsultasReinf.svc"},
    };
    const std::string r5011 = Dado("evtTotalContrib_v1_05_01_completo.xml");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.operacao + std::string(" ") + VersaoReinfTexto(c.versao));
        reinf.Configuracoes().Geral().VersaoDF = c.versao;
        for (const auto& f : pasta.Arquivos()) std::filesystem::remove(pasta.Arquivo(f));
        // Created anew for each version, so its request list starts empty and the count of one
        // below holds.
        TTransmissorFalso t(reinf, {{Soap(c.operacao, Escapado(r5011))}});
        ASSERT_TRUE(reinf.ConsultarProtocolo("1.2.201806.0000000000000123457"));
        const std::string op = c.operacao;
        const std::string acao = "http://sped.fazenda.gov.br/ConsultasReinf/" + op;
        const std::string filhos = std::string("<v1:") + c.tipo + ">1</v1:" + c.tipo +
                                   "><v1:" + c.numero + ">11222333</v1:" + c.numero +
                                   "><v1:numeroProtocoloFechamento>1.2.201806.0000000000000123457"
                                   "</v1:numeroProtocoloFechamento>";
        ASSERT_EQ(t.pedidos.size(), 1u);
        EXPECT_EQ(t.pedidos[0].URL, c.url);
        EXPECT_EQ(t.pedidos[0].SoapAction, acao);
        EXPECT_EQ(t.pedidos[0].MimeType, "text/xml");
        // The consultation is unsigned, so the declaration goes in front of the envelope, as with
        // an unsigned lot.
        EXPECT_EQ(t.pedidos[0].Dados, kDecl + kEnvelopeIni + "<v1:" + op + ">" + filhos +
                                          "</v1:" + op + ">" + kEnvelopeFim);
        TConsultar& con = reinf.WebServices().Consultar();
        EXPECT_TRUE(con.ChecarStatusHttp);
        // Of ConsultaResultadoFechamento2099 the Response element is taken, Result and all.
        if (op == "ConsultaResultadoFechamento2099")
            EXPECT_EQ(con.Retorno, "<" + op + "Result>" + r5011 + "</" + op + "Result>");
        else
            EXPECT_EQ(con.Retorno, r5011);
        // Holds for both shapes of Retorno above, so the reader has to find the event whether or
        // not the Result element surrounds it.
        EXPECT_EQ(con.RetConsulta().evtTotalContrib.Id, "ID5011000000000000000000000000000001");
        EXPECT_EQ(con.RetConsulta().evtTotalContrib.infoRecEv.nrProtEntr,
                  "1.2.201806.0000000000000123457-ab12cd34ef56gh7890");
        EXPECT_TRUE(std::filesystem::exists(pasta.Arquivo("12345678-R5011.xml")));
    }

    // The other answer element of the 1.x consultation is read too.
    TTransmissorFalso t(
        reinf,
        {{kDecl + "<Envelope><Body><ConsultaResultadoFechamento2099Response>" +
          SemDeclaracao(r5011) + "</ConsultaResultadoFechamento2099Response></Body></Envelope>"}});
    // The loop ends with the layout at 1.51, so this call expects the Response element. The
    // document sits in it directly, unescaped and with no Result element, and has to be read all
    // the same.
    ASSERT_TRUE(reinf.ConsultarProtocolo("1"));
    EXPECT_EQ(reinf.WebServices().Consultar().RetConsulta().evtTotalContrib.Id,
              "ID5011000000000000000000000000000001");
}

TEST_F(Chamadas, AvisoDeSchemaRegistradoOuLevantado) {
    const std::string resposta =
        kDecl +
        "<Reinf><retornoLoteEventosAssincrono><status><cdResposta>8</cdResposta>"
        "<ocorrencias><ocorrencia><codResp>MS0030</codResp><descricao>O evento está em "
        "desconformidade com o esquema XSD. O namespace X informado no documento XML não "
        "é um namespace reconhecido.</descricao></ocorrencia></ocorrencias></status>"
        "</retornoLoteEventosAssincrono></Reinf>";
    // Compared letter for letter, so this wording and the one in the component have to change
    // together.
    const std::string aviso =
        "Atenção: Os schemas da versão 2_01_02 ainda não estão diponíveis ou "
        "foram descontinuados do ambiente utilizado";
    TTransmissorFalso t(reinf, {{resposta, 422}});
    std::vector<std::string> exibidas;
    reinf.OnExibirMensagem = [&](const std::string& m) { exibidas.push_back(m); };

    // With this on, the warning also goes to OnExibirMensagem besides the log.
    reinf.Configuracoes().WebServices().Visualizar = true;
    // With the setting not yet changed, the warning is only reported and the call still returns
    // true.
    ASSERT_TRUE(reinf.ConsultarProtocolo("2.202405.1"));
    EXPECT_TRUE(Logou(aviso));
    EXPECT_NE(std::find(exibidas.begin(), exibidas.end(), aviso), exibidas.end());

    // False does not silence the warning: it turns it into an exception, whose text starts with a
    // line break, and the log entry gains the "ERRO: " prefix.
    reinf.Configuracoes().Geral().ExibirErroSchema = false;
    // The entries of the first call contain the same warning and would satisfy the check below.
    log.clear();
    EXPECT_EQ(Erro([&] { reinf.ConsultarProtocolo("2.202405.1"); }), "\r\n" + aviso);
    EXPECT_TRUE(Logou("ERRO: \r\n" + aviso));
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);

    // Without all four marks, no warning.
    t.Definir({{Dado("lote_2x_consulta.xml")}});
    log.clear();
    // The setting that raises the warning is still in force, so a warning detected by mistake
    // would end this call with an exception and not just with a log line.
    EXPECT_TRUE(reinf.ConsultarProtocolo("2.202405.1"));
    EXPECT_FALSE(Logou("Atenção"));
}

// ---------------------------------------------------------------------------------

TEST_F(Chamadas, TextosDeErroEStatusEmFalhas) {
    Evento(1);
    // An empty body, HTTP status 0 and a non-zero error code stand for an exchange that failed
    // before any HTTP answer came.
    TTransmissorFalso t(reinf, {{"", 0, 12029}});
    const std::string envio = Erro([&] { reinf.TransmitirLote(); });
    EXPECT_EQ(envio, "WebService: " + kAcaoEnvio +
                         "\r\n- Inativo ou Inoperante tente novamente.\r\nErro ao Transmitir");
    EXPECT_TRUE(Logou("ERRO: " + envio));
    const std::string consulta = Erro([&] { reinf.ConsultarProtocolo("2.202405.1"); });
    // Unlike the send, the consultation names no service and gives no advice in its text.
    // Mensagem() keeps the same text that was raised.
    EXPECT_EQ(consulta, "\r\nErro ao Transmitir");
    EXPECT_EQ(reinf.WebServices().Consultar().Mensagem(), consulta);
    // Start and end of each call, failed or not.
    EXPECT_EQ(situacoes, (std::vector<TSituacaoReinf>{
                             TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srOcioso,
                             TSituacaoReinf::srConsultando, TSituacaoReinf::srOcioso}));
    // A lot whose exchange failed leaves no entry, so an entry in this list means that its send
    // was answered.
    EXPECT_TRUE(reinf.WebServices().Lotes().empty());

    // A handler that takes the error: nothing raised, false returned.
    reinf.OnGerarLog = [](const std::string&, bool& tratado) { tratado = true; };
    EXPECT_FALSE(reinf.TransmitirLote());
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
}

TEST_F(Chamadas, RespostaSemODocumentoEsperadoEFalhaClara) {
    Evento(1);
    // The cut answer is the subtle one: its first 200 characters open the Reinf element but do not
    // close it, so it counts as missing despite the HTTP status 201. A SOAP fault arrives with
    // status 200 and is noticed because the expected Result element is not there.
    struct Caso {
        const char* nome;
        TVersaoReinf versao;
        TResposta resposta;
        std::string trecho;
    } casos[] = {
        {"texto de 415",
         TVersaoReinf::v2_01_02,
         {"Tipo de mídia não suportado", 415},
         "A resposta do webservice não contém o elemento Reinf (HTTP 415).\r\nTipo de mídia"},
        {"vazia", TVersaoReinf::v2_01_02, {"", 200}, "(HTTP 200).\r\nResposta vazia."},
        {"cortada",
         TVersaoReinf::v2_01_02,
         {Recibo2x("1").substr(0, 200), 201},
         "não contém o elemento Reinf"},
        {"falha SOAP",
         TVersaoReinf::v1_05_01,
         {kDecl + "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                  "<s:Fault><faultstring>x</faultstring></s:Fault></s:Body></s:Envelope>",
          200},
         "não contém o elemento ReceberLoteEventosResult (HTTP 200)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        reinf.Configuracoes().Geral().VersaoDF = c.versao;
        TTransmissorFalso t(reinf, {c.resposta});
        const std::string e = Erro([&] { reinf.TransmitirLote(); });
        EXPECT_TRUE(e.starts_with("WebService: ")) << e;
        EXPECT_NE(e.find(c.trecho), std::string::npos) << e;
        // The status must return to idle on the error path as well; a component left in the
        // sending state would look busy to its user.
        EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
    }
    // The consultation too, and what came is still saved as the answer.
    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v2_01_02;
    TTransmissorFalso t(reinf, {{"<html>Bad Gateway</html>", 502}});
    const std::string e = Erro([&] { reinf.ConsultarProtocolo("2.1.1"); });
    // The 2.x calls do not check the HTTP status, so the missing element is what raises the error,
    // and the status is merely quoted in its text.
    EXPECT_NE(e.find("retornoLoteEventosAssincrono (HTTP 502)"), std::string::npos) << e;
    EXPECT_NE(Ler(pasta.Arquivo("2.1.1-sit.xml")).find("Bad Gateway"), std::string::npos);
}

TEST_F(Chamadas, EnderecoNaoDefinido) {
    const std::string arquivo = pasta.Arquivo("tabela.ini");
    // Holds a production section only, while the component runs in the test environment. A table
    // file replaces the built-in table, so no address is found and none is borrowed from either
    // source.
    Escrever(arquivo, "[Reinf_P]\nEnviarLoteEventos_2.10=https://x/r\n");
    // Has to come before the first call, because the component loads its table once.
    reinf.Configuracoes().Arquivos().SetIniServicos(arquivo);
    TTransmissorFalso t(reinf);
    EXPECT_EQ(Erro([&] { reinf.TransmitirLote(); }), "URL não definida para: TEnvioLote");
    EXPECT_EQ(Erro([&] { reinf.ConsultarProtocolo("1"); }), "URL não definida para: TConsultar");
    // The error comes up before anything is sent; the fake transmitter is here to prove it and
    // needs no answers.
    EXPECT_TRUE(t.pedidos.empty());
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
}

// ---------------------------------------------------------------------------------

TEST_F(Chamadas, CentoEVinteEventosVaoEmTresLotes2x) {
    // The sequence numbers 0 to 119 go into the event ids, which lets the checks below tell the
    // order and the lot of each event.
    for (int i = 0; i < 120; ++i) Evento(i);
    int n = 0;
    std::vector<TResposta> respostas;
    // Each answer has a protocol ending in its own digit, so a mix-up between lots would show.
    for (int i = 1; i <= 3; ++i)
        respostas.push_back({Recibo2x("2.202405.00000000000000000" + std::to_string(i)), 201});
    TTransmissorFalso t(reinf, respostas);
    t.aoTransmitir = [&](const TPedido& p) {
        // The schema belongs to the 2.x lot, so the check is limited to the first three requests.
        // The 1.x sends at the end of the test have another structure and would not pass it.
        if (++n <= 3) {
            EXPECT_TRUE(
                XsdAceita(SemDeclaracao(p.Dados), "envioLoteEventosAssincrono-v1_00_00.xsd"));
        }
    };
    ASSERT_TRUE(reinf.TransmitirLote());
    ASSERT_EQ(t.pedidos.size(), 3u);
    int seq = 0;
    const std::size_t tamanhos[] = {50, 50, 20};
    for (std::size_t l = 0; l < 3; ++l) {
        const auto eventos = EventosDoLote(t.pedidos[l].Dados);
        ASSERT_EQ(eventos.size(), tamanhos[l]);
        // The counter runs on from lot to lot, so a lost, repeated or reordered event breaks the
        // sequence at that point.
        for (const auto& [id, doc] : eventos) EXPECT_EQ(id, IdEvento(seq++));
    }
    const auto& lotes = reinf.WebServices().Lotes();
    ASSERT_EQ(lotes.size(), 3u);
    for (std::size_t l = 0; l < 3; ++l) {
        EXPECT_EQ(lotes[l].Protocolo(), "2.202405.00000000000000000" + std::to_string(l + 1));
        // A zero-based position in the whole batch and not in the lot: 0, 50 and 100.
        EXPECT_EQ(lotes[l].PrimeiroEvento, static_cast<int>(l) * 50);
        EXPECT_EQ(lotes[l].QuantidadeEventos, static_cast<int>(tamanhos[l]));
    }
    // Compares addresses: EnvioLote gives access to the last lot's own return object and not to a
    // copy. The returns of earlier lots are reached through the list.
    EXPECT_EQ(&reinf.WebServices().EnvioLote().RetEnvioLote(), lotes.back().RetEnvioLote.get());
    // Each lot keeps its own request and answer files, also within one second.
    const std::regex nome(R"(\d{14}-([123])-env-lot\.xml)");
    std::vector<std::string> lotesGravados;
    for (const auto& f : pasta.Arquivos()) {
        std::smatch m;
        if (!std::regex_match(f, m, nome)) continue;
        lotesGravados.push_back(m[1]);
        const auto eventos = EventosDoLote(Ler(pasta.Arquivo(f)));
        ASSERT_FALSE(eventos.empty());
        // Ties the number in the name to the content: the file of lot 2 must start with event (2 -
        // 1) * 50 = 50.
        EXPECT_EQ(eventos.front().first, IdEvento((std::stoi(m[1]) - 1) * 50)) << f;
    }
    std::sort(lotesGravados.begin(), lotesGravados.end());
    EXPECT_EQ(lotesGravados, (std::vector<std::string>{"1", "2", "3"}));
    int arquivosResposta = 0;
    for (const auto& f : pasta.Arquivos())
        arquivosResposta += std::regex_match(f, std::regex(R"(\d{14}-[123]-rec\.xml)"));
    // Counts the answers by name alone; the requests' contents were checked above.
    EXPECT_EQ(arquivosResposta, 3);
    // Start and end of each of the three sends.
    EXPECT_EQ(situacoes.size(), 6u);
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);

    // In 1.x up to 100 per lot.
    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v1_05_01;
    // Besides replacing the answers this clears the recorded requests, otherwise the count below
    // would be five and not two.
    t.Definir({{Soap("ReceberLoteEventos", Escapado(Dado("lote_1x_minimo.xml")))}});
    ASSERT_TRUE(reinf.TransmitirLote());
    ASSERT_EQ(t.pedidos.size(), 2u);
    EXPECT_EQ(EventosDoLote(t.pedidos[0].Dados).size(), 100u);
    EXPECT_EQ(EventosDoLote(t.pedidos[1].Dados).size(), 20u);
    // The list is rebuilt by each TransmitirLote: the three lots of the first send are gone.
    EXPECT_EQ(reinf.WebServices().Lotes().size(), 2u);
}

TEST_F(Chamadas, FalhaNoSegundoLoteMantemOPrimeiro) {
    // Sixty events make a lot of 50 and one of 10; the second answer below is a failed exchange.
    for (int i = 0; i < 60; ++i) Evento(i);
    TTransmissorFalso t(reinf, {{Recibo2x("2.202405.0000000000000000001"), 201}, {"", 0, 7}});
    EXPECT_THROW(reinf.TransmitirLote(), ENvDFeException);
    EXPECT_EQ(t.pedidos.size(), 2u);
    // The first lot has already reached the service, so its protocol has to stay available for a
    // later consultation although the call as a whole raised an error.
    ASSERT_EQ(reinf.WebServices().Lotes().size(), 1u);
    EXPECT_EQ(reinf.WebServices().Lotes()[0].Protocolo(), "2.202405.0000000000000000001");
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
}

TEST_F(Chamadas, SemEventosEnviaUmLoteVazio) {
    TTransmissorFalso t(reinf, {{Dado("lote_2x_recusado.xml"), 422}});
    ASSERT_TRUE(reinf.TransmitirLote());
    ASSERT_EQ(t.pedidos.size(), 1u);
    // An empty list is not an error and does not skip the send: one lot goes out with an empty
    // events element, and its refusal by the service is read like any other answer.
    EXPECT_NE(t.pedidos[0].Dados.find("<eventos></eventos>"), std::string::npos);
    EXPECT_EQ(reinf.WebServices().Lotes().size(), 1u);
}

TEST_F(Chamadas, DuasChamadasSeguidasDisparamDuasMudancasCada) {
    Evento(1);
    // The answers are handed out in order, the receipt to the send and the second document to the
    // consultation.
    TTransmissorFalso t(reinf, {{Recibo2x("2.1.1"), 201}, {Dado("lote_2x_consulta.xml")}});
    ASSERT_TRUE(reinf.TransmitirLote());
    ASSERT_TRUE(reinf.ConsultarProtocolo("2.1.1"));
    EXPECT_EQ(situacoes, (std::vector<TSituacaoReinf>{
                             TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srOcioso,
                             TSituacaoReinf::srConsultando, TSituacaoReinf::srOcioso}));
}

// ---------------------------------------------------------------------------------

TEST_F(Chamadas, ConsultaDeReciboDeEvento) {
    // This reference is used for both layouts below, so the fields set here also apply to the 1.x
    // request.
    TConsultarReciboEvento& c = reinf.WebServices().ConsultarReciboEvento();
    EXPECT_EQ(c.CodigoEvento, "1000");
    // The type and the code are separate fields, set together here so that they name the same
    // event: the address shows "R2099" and the operation name "2099".
    c.TipoEvento = TTipoEventoReinf::teR2099;
    c.CodigoEvento = "2099";
    c.perApur = "2024-05";
    TTransmissorFalso t(reinf, {{Dado("recibos_chave_evento.xml")}});
    ASSERT_TRUE(c.Realizar());
    ASSERT_EQ(t.pedidos.size(), 1u);
    // The order of the segments matters: the event, the registration type, the registration number
    // and the period.
    EXPECT_EQ(t.pedidos[0].URL, kPre2 + "/consulta/reciboevento/R2099/1/11222333/2024-05");
    EXPECT_EQ(t.pedidos[0].Dados, "");
    EXPECT_EQ(c.Retorno, Dado("recibos_chave_evento.xml"));
    EXPECT_GT(c.RetConsulta_R9011().evtTotalContrib.retornoEventos.Count(), 0u);
    EXPECT_EQ(c.Servico, "http://sped.fazenda.gov.br/ConsultasReinf/ConsultaReciboEvento2099");
    // This consultation has no protocol, so the period and the event form the file name. Asking
    // again for the same pair would lead to the same name.
    EXPECT_TRUE(std::filesystem::exists(pasta.Arquivo("2024-05-R2099-con.xml")));

    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v1_05_01;
    // Also empties the request list, so index 0 below is the 1.x request and not the earlier 2.x
    // one.
    t.Definir({{Soap("ConsultaReciboEvento2099", Escapado(Dado("recibos_chave_evento.xml")))}});
    ASSERT_TRUE(c.Realizar());
    const std::string& dados = t.pedidos[0].Dados;
    EXPECT_TRUE(dados.starts_with(kDecl + kEnvelopeIni +
                                  "<v1:ConsultaReciboEvento2099><v1:tipoEvento>"
                                  "2099</v1:tipoEvento>"))
        << dados;
    EXPECT_TRUE(dados.ends_with("</v1:ConsultaReciboEvento2099>" + kEnvelopeFim)) << dados;
    EXPECT_EQ(t.pedidos[0].URL, kPre1 + "/WsREINFConsultas/ConsultasReinf.svc");
    // The same data file is read through RetConsulta in 1.x and through RetConsulta_R9011 in 2.x:
    // the layout in use decides which record a caller has to ask for.
    EXPECT_GT(c.RetConsulta().evtTotalContrib.retornoEventos.Count(), 0u);
}
