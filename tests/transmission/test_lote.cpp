// The lot of events: both lot forms byte for byte, the order of kinds, several documents
// in one text, the blank after each evento tag, the contributor of the 2.x header, the
// lot identifiers, ranges of a split lot, and both forms judged by the official XSDs
// with real signed events that xmlsec1 still accepts once wrapped.
#include <string>
#include <vector>

#include "test_lote_apoio.h"
#include "transmission/LoteEventos.h"

using namespace nv;
using namespace lote;

namespace {

// The namespace of the 2.x lot is one fixed text, so its v1_00_00 does not follow the configured
// layout version. The 1.x cases below do put the configured version, such as v1_05_01, at the end
// of theirs.
const std::string kNs2 =
    "http://www.reinf.esocial.gov.br/schemas/envioLoteEventosAssincrono/v1_00_00";

// A test gets a component of its own, configured before its body runs with layout 2.01.02 and
// contributor 11222333000181. Members are destroyed from last to first: the lot goes before the
// component it was built on, and the folder the component saves into goes last. Keep that order
// when adding members.
class Lote : public ::testing::Test {
  protected:
    Lote() { Configurar(reinf, pasta.Texto()); }
    // Replaces the lot of the previous call, so a reference returned earlier is dangling
    // afterwards. Tests that need an untouched lot call it again inside their loop; those that
    // regenerate one lot keep the first reference.
    TLoteEventos& Novo() {
        lote_ = std::make_unique<TLoteEventos>(reinf);
        return *lote_;
    }
    PastaTemp pasta;
    TNvReinf reinf;
    std::unique_ptr<TLoteEventos> lote_;
};

}  // namespace

TEST_F(Lote, SemEventosAindaEscreveOElementoDosEventos) {
    TLoteEventos& l = Novo();
    l.GerarLote();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.XML,
              "<Reinf xmlns=\"" + kNs2 +
                  "\"><envioLoteEventos><ideContribuinte><tpInsc>1</tpInsc><nrInsc>11222333"
                  "</nrInsc></ideContribuinte><eventos></eventos></envioLoteEventos></Reinf>");

    const struct {
        TVersaoReinf versao;
        const char* texto;
    } casos1x[] = {{TVersaoReinf::v1_03_00, "1_03_00"},
                   {TVersaoReinf::v1_03_02, "1_03_02"},
                   {TVersaoReinf::v1_04_00, "1_04_00"},
                   {TVersaoReinf::v1_05_00, "1_05_00"},
                   {TVersaoReinf::v1_05_01, "1_05_01"}};
    // One lot object is regenerated for each version and its whole text compared, so this also
    // shows that GerarLote reads VersaoDF at the call and leaves nothing of the former text. The
    // 1.x form has no contributor header.
    for (const auto& c : casos1x) {
        SCOPED_TRACE(c.texto);
        reinf.Configuracoes().Geral().VersaoDF = c.versao;
        l.GerarLote();
        EXPECT_EQ(l.XML, std::string("<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/"
                                     "envioLoteEventos/v") +
                             c.texto + "\"><loteEventos></loteEventos></Reinf>");
    }
    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v2_01_01;
    l.GerarLote();
    EXPECT_NE(l.XML.find("<eventos></eventos>"), std::string::npos);
}

TEST_F(Lote, FormasDoLoteComUmEventoByteAByte) {
    // The event text starts with an XML declaration while the expected `doc` is built without one,
    // so the comparison covers its removal as well as the wrapping.
    reinf.Eventos().ReinfEventos().R1000().New().Evento().TextoXML =
        Documento("evtInfoContri", IdEvento(7));
    const std::string doc = Documento("evtInfoContri", IdEvento(7), false);
    TLoteEventos& l = Novo();
    l.GerarLote();
    EXPECT_EQ(l.XML, "<Reinf xmlns=\"" + kNs2 +
                         "\"><envioLoteEventos><ideContribuinte><tpInsc>1</tpInsc><nrInsc>11222333"
                         "</nrInsc></ideContribuinte><eventos><evento Id=\"" +
                         IdEvento(7) + "\"> " + doc +
                         "</evento></eventos></envioLoteEventos></Reinf>");
    // Changing the version and generating again turns the same event into the 1.x form. The
    // attribute is then spelled id instead of Id, and the blank before the document stays.
    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v1_05_01;
    l.GerarLote();
    EXPECT_EQ(l.XML,
              "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/envioLoteEventos/v1_05_01\">"
              "<loteEventos><evento id=\"" +
                  IdEvento(7) + "\"> " + doc + "</evento></loteEventos></Reinf>");
}

TEST_F(Lote, OrdemDosTiposEDepoisOrdemDaLista) {
    auto& ev = reinf.Eventos().ReinfEventos();
    // Added R-2010, R-1000, R-2010: the lot starts with the R-1000.
    ev.R2010().New().Evento().TextoXML = Documento("evtServTom", IdEvento(1));
    ev.R1000().New().Evento().TextoXML = Documento("evtInfoContri", IdEvento(2));
    ev.R2010().New().Evento().TextoXML = Documento("evtServTom", IdEvento(3));
    TLoteEventos& l = Novo();
    l.GerarLote();
    auto eventos = EventosDoLote(l.XML);
    ASSERT_EQ(eventos.size(), 3u);
    // Filled as 1 (R-2010), 2 (R-1000), 3 (R-2010) and expected as 2, 1, 3: kinds are ordered
    // first, and inside one kind the order of insertion is kept.
    EXPECT_EQ(eventos[0].first, IdEvento(2));
    EXPECT_EQ(eventos[1].first, IdEvento(1));
    EXPECT_EQ(eventos[2].first, IdEvento(3));

    // One event in every list, filled from the last list to the first: the lot follows
    // the container's order of kinds whatever the filling order.
    ev.Limpar();
    const auto& listas = ev.Listas();
    // The index is a signed int because the loop counts down past zero; with std::size_t the test
    // k >= 0 would hold forever. List k gets the Id of sequence 100 + k, so the position in the
    // lot can be checked against the list number below.
    for (int k = static_cast<int>(listas.size()) - 1; k >= 0; --k)
        listas[static_cast<std::size_t>(k)]->NovoEvento().TextoXML =
            Documento("evt" + std::to_string(k), IdEvento(100 + k));
    l.GerarLote();
    eventos = EventosDoLote(l.XML);
    ASSERT_EQ(eventos.size(), listas.size());
    const std::vector<TTipoEventoReinf> ordem = {
        TTipoEventoReinf::teR1000, TTipoEventoReinf::teR1050, TTipoEventoReinf::teR1070,
        TTipoEventoReinf::teR2010, TTipoEventoReinf::teR2020, TTipoEventoReinf::teR2030,
        TTipoEventoReinf::teR2040, TTipoEventoReinf::teR2050, TTipoEventoReinf::teR2055,
        TTipoEventoReinf::teR2060, TTipoEventoReinf::teR2070, TTipoEventoReinf::teR2098,
        TTipoEventoReinf::teR2099, TTipoEventoReinf::teR3010, TTipoEventoReinf::teR4010,
        TTipoEventoReinf::teR4020, TTipoEventoReinf::teR4040, TTipoEventoReinf::teR4080,
        TTipoEventoReinf::teR4099, TTipoEventoReinf::teR9000};
    for (std::size_t k = 0; k < ordem.size(); ++k) {
        EXPECT_EQ(listas[k]->TipoEvento(), ordem[k]) << k;
        EXPECT_EQ(eventos[k].first, IdEvento(100 + static_cast<int>(k))) << k;
    }

    // An event never generated (empty text) adds nothing.
    ev.R2060().NovoEvento();
    l.GerarLote();
    EXPECT_EQ(l.Count(), static_cast<int>(listas.size()));
}

TEST_F(Lote, DocumentosDeUmTexto) {
    // `itens` holds the exact text expected for each entry and also decides the return value: an
    // empty list means AdicionarEvento must answer false. In the second case the blanks between
    // the documents and the text after the last closing tag belong to no entry.
    struct Caso {
        const char* nome;
        std::string texto;
        std::vector<std::string> itens;
    } casos[] = {
        {"dois seguidos",
         Documento("a", IdEvento(1)) + Documento("b", IdEvento(2), false),
         {Documento("a", IdEvento(1)), Documento("b", IdEvento(2), false)}},
        {"brancos entre e texto depois do último",
         Documento("a", IdEvento(1)) + "\r\n  \n" + Documento("b", IdEvento(2)) + "\n lixo",
         {Documento("a", IdEvento(1)), Documento("b", IdEvento(2))}},
        {"texto sem fim de Reinf", "<Reinf><x id=\"ID1\">", {}},
        {"vazio", "", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TLoteEventos& l = Novo();
        EXPECT_EQ(l.AdicionarEvento(c.texto), !c.itens.empty());
        ASSERT_EQ(l.Count(), static_cast<int>(c.itens.size()));
        for (std::size_t i = 0; i < c.itens.size(); ++i)
            EXPECT_EQ(l.Items(static_cast<int>(i)).XML, c.itens[i]);
    }

    // Through the container: one event whose text holds two documents gives two entries.
    reinf.Eventos().ReinfEventos().R1000().New().Evento().TextoXML =
        Documento("evtInfoContri", IdEvento(1)) + "\n" + Documento("evtInfoContri", IdEvento(2));
    TLoteEventos& l = Novo();
    l.GerarLote();
    const auto eventos = EventosDoLote(l.XML);
    ASSERT_EQ(eventos.size(), 2u);
    EXPECT_EQ(eventos[0].first, IdEvento(1));
    EXPECT_EQ(eventos[1].first, IdEvento(2));

    // Adding to a lot that already holds items keeps them (true while any is there).
    EXPECT_TRUE(l.AdicionarEvento(""));
    EXPECT_EQ(l.Count(), 2);
}

TEST_F(Lote, UmBrancoApenasEntreATagEventoEODocumento) {
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string doc = Documento("evtInfoContri", IdEvento(1), false);
    // Five spellings of one document, which differ in the declaration and the blanks after it.
    // They share one Id, which does not matter here because no schema judges this lot.
    const std::vector<std::string> textos = {
        doc, decl + doc, decl + "\n" + doc, decl + "\r\n\t  " + doc, "<?xml version='1.0'?>" + doc,
    };
    auto& lista = reinf.Eventos().ReinfEventos().R1000();
    for (const auto& t : textos) lista.New().Evento().TextoXML = t;
    TLoteEventos& l = Novo();
    for (TVersaoReinf v : {TVersaoReinf::v2_01_02, TVersaoReinf::v1_04_00}) {
        reinf.Configuracoes().Geral().VersaoDF = v;
        l.GerarLote();
        // The pattern begins with the end of the evento tag, so it matches where exactly one blank
        // stands between that tag and the Reinf element. A declaration left in, a missing blank or
        // a second one would each lower the count below five.
        EXPECT_EQ(Contar(l.XML, "\"> <Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/x/"),
                  textos.size())
            << l.XML;
        EXPECT_EQ(Contar(l.XML, "<?"), 0u) << "no declaration inside the lot";
        for (const auto& [id, documento] : EventosDoLote(l.XML)) EXPECT_EQ(documento, doc);
    }
}

TEST_F(Lote, ContribuinteDoCabecalho2x) {
    struct Caso {
        std::string id;
        const char* tpInsc;
        std::string nrInsc;
    } casos[] = {
        {"11222333000181", "1", "11222333"},
        // A CPF goes whole, as the events and the consultations carry it.
        {"52998224725", "2", "52998224725"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.id);
        reinf.Configuracoes().Geral().IdContribuinte = c.id;
        TLoteEventos& l = Novo();
        // The lot has no events here, so the contributor in the header has to come from the
        // configuration.
        l.GerarLote();
        EXPECT_NE(l.XML.find(std::string("<ideContribuinte><tpInsc>") + c.tpInsc +
                             "</tpInsc><nrInsc>" + c.nrInsc + "</nrInsc></ideContribuinte>"),
                  std::string::npos)
            << l.XML;
    }
    // Whatever is configured, the header stays well-formed.
    reinf.Configuracoes().Geral().IdContribuinte = "1<2&3";
    TLoteEventos& l = Novo();
    l.GerarLote();
    EXPECT_NE(l.XML.find("<nrInsc>1&lt;2&amp;3</nrInsc>"), std::string::npos) << l.XML;
}

TEST(ItemLote, IdentificadorDoLote) {
    // The expected values fix how IdLote reads: 38 characters after the quote that follows id=, of
    // which the digits are kept behind a new "ID". The window does not stop at the closing quote,
    // hence AB12-34 followed by 5678 gives ID12345678. With fifty sevens the letters ID take two
    // places and 36 sevens remain. The search is case-sensitive, so Id= gives an empty result.
    struct Caso {
        const char* nome;
        std::string texto;
        std::string id;
    } casos[] = {
        {"Id padrão", "<Reinf><evtX id=\"ID1112223330000002024010112000000001\">",
         "ID1112223330000002024010112000000001"},
        {"aspas simples", "<Reinf><evtX id='ID1112223330000002024010112000000001'>",
         "ID1112223330000002024010112000000001"},
        {"só os dígitos dos 38 caracteres", "<x id=\"AB12-34\"><y>5678</y></x>", "ID12345678"},
        {"mais longo que 38", "<x id=\"ID" + std::string(50, '7') + "\">",
         "ID" + std::string(36, '7')},
        {"texto curto", "<x id=\"12", "ID12"},
        {"sem id=", "<Reinf><x Id=\"ID123\"/></Reinf>", ""},
        {"o primeiro id= conta", "<a id=\"ID1\"/><b id=\"ID2\"/>", "ID12"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TItemLoteEventos item;
        item.XML = c.texto;
        EXPECT_EQ(item.IdLote(), c.id);
    }
}

TEST_F(Lote, FaixaDeUmLoteDividido) {
    auto& lista = reinf.Eventos().ReinfEventos().R1000();
    for (int i = 0; i < 120; ++i) lista.New().Evento().TextoXML = Documento("e", IdEvento(i));
    struct Caso {
        // The columns are the two arguments, then the first sequence and the number of events
        // expected. 100+50 meets the end of the 120 and gives 20; a quantity of -1 takes
        // everything; a start of 120 leaves nothing; a start of -5 counts as 0 and still gives ten
        // events, not five.
        int primeiro, quantidade, primeiroId, n;
    } casos[] = {{0, 50, 0, 50},  {50, 50, 50, 50}, {100, 50, 100, 20},
                 {0, -1, 0, 120}, {120, 50, 0, 0},  {-5, 10, 0, 10}};
    TLoteEventos& l = Novo();
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.primeiro) + "+" + std::to_string(c.quantidade));
        l.GerarLote(c.primeiro, c.quantidade);
        // The range limits what is written, not what the lot holds. A steady 120 also shows that
        // GerarLote starts its items afresh, or the second call would give 240.
        EXPECT_EQ(l.Count(), 120);
        const auto eventos = EventosDoLote(l.XML);
        ASSERT_EQ(eventos.size(), static_cast<std::size_t>(c.n));
        // front and back need at least one element. For 100+50 the last sequence is 100 + 20 - 1 =
        // 119.
        if (c.n) {
            EXPECT_EQ(eventos.front().first, IdEvento(c.primeiroId));
            EXPECT_EQ(eventos.back().first, IdEvento(c.primeiroId + c.n - 1));
        }
    }
    EXPECT_EQ(TLoteEventos::MaximoEventos(TVersaoReinf::v2_01_01), 50);
    EXPECT_EQ(TLoteEventos::MaximoEventos(TVersaoReinf::v2_01_02), 50);
    EXPECT_EQ(TLoteEventos::MaximoEventos(TVersaoReinf::v1_05_01), 100);
    EXPECT_EQ(TLoteEventos::MaximoEventos(TVersaoReinf::v1_03_00), 100);
}

// Real events, generated, signed and validated by the component: both lot forms pass the
// official lot schemas, and every event taken back out of the lot still carries a
// signature that xmlsec1 accepts.
TEST_F(Lote, AmbasAsFormasPassamNoXsdOficialComEventosAssinados) {
    R1000(reinf, 1);
    R2010(reinf, 2, "44555666000172");
    // The retention is 11% of the base, as in the defaults of R2010: 2500.50 gives 275.055,
    // rounded to 275.06.
    R2010(reinf, 3, "22333444000181", 2500.5, 275.06);
    R4099(reinf, 4);
    reinf.Configuracoes().Geral().Salvar = false;
    // GerarLote takes the TextoXML of the events, which is filled in here; a lot generated before
    // this call would skip them as empty.
    reinf.ProcessarEventos();

    TLoteEventos& l = Novo();
    l.GerarLote();
    ASSERT_EQ(l.Count(), 4);
    EXPECT_TRUE(XsdAceita(l.XML, "envioLoteEventosAssincrono-v1_00_00.xsd"));
    const auto eventos2 = EventosDoLote(l.XML);
    ASSERT_EQ(eventos2.size(), 4u);
    const char* raizes[] = {"evtInfoContri", "evtServTom", "evtServTom", "evtFech"};
    for (std::size_t i = 0; i < eventos2.size(); ++i) {
        // The Id of the evento element and the id of the signed element have to be the same value,
        // and the item must derive that value too through IdLote.
        EXPECT_EQ(eventos2[i].first, l.Items(static_cast<int>(i)).IdLote());
        EXPECT_NE(eventos2[i].second.find("<" + std::string(raizes[i]) + " id=\"" +
                                          eventos2[i].first + "\""),
                  std::string::npos);
        EXPECT_TRUE(AssinaturaValida(eventos2[i].second, raizes[i])) << i;
    }

    // The events are not processed again, so they keep the text signed under 2.01.02 and must come
    // back identical from the 1.x lot.
    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v1_05_01;
    l.GerarLote();
    EXPECT_TRUE(XsdAceita(l.XML, "envioLoteEventos-v1_05_01.xsd"));
    const auto eventos1 = EventosDoLote(l.XML);
    ASSERT_EQ(eventos1.size(), 4u);
    for (std::size_t i = 0; i < eventos1.size(); ++i) EXPECT_EQ(eventos1[i], eventos2[i]);

    // The schemas are real judges: a lot with the same event twice is refused (the
    // identifiers are xs:ID), and so is a 2.x lot over its 50 events.
    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v2_01_02;
    l.GerarLote();
    // GerarLote refills the items from the component's events, so an item added by hand would be
    // lost there; EscreverLote writes the items as they stand. The text is copied into a string of
    // its own first, so that the call does not read from the list it is extending.
    l.AdicionarEvento(std::string(l.Items(0).Texto()));
    l.EscreverLote();
    EXPECT_FALSE(XsdAceita(l.XML, "envioLoteEventosAssincrono-v1_00_00.xsd"));
    l.Clear();
    // The 51 documents have different ids, so the refusal of the whole list below comes from the
    // number of events: the same items pass when the first 50 are written.
    for (int i = 0; i < 51; ++i) l.AdicionarEvento(Documento("e", IdEvento(i)));
    l.EscreverLote(0, 50);
    EXPECT_TRUE(XsdAceita(l.XML, "envioLoteEventosAssincrono-v1_00_00.xsd"));
    l.EscreverLote();
    EXPECT_FALSE(XsdAceita(l.XML, "envioLoteEventosAssincrono-v1_00_00.xsd"));
}
