// The event base: Id rules, header and namespace per layout, the ideEvento forms and
// ideContri per contributor type, signing, read-back and validation messages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "events/ReinfEvento.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// A reopening event written straight on the base: form B without indRetif, ideContri.
class TEventoBase : public TReinfEvento {
  public:
    using TReinfEvento::TReinfEvento;
    TIdeEvento2 ideEvento;
    TideContri ideContri;
    bool GerarDocumento() override {
        // The body is handed over as a function, so the base can set up the root, the namespace
        // and the Id before it runs and wrap any exception that it throws.
        return GerarDocumentoPadrao("evtReabreEvPer", "evtReabreEvPer", ideContri, [this] {
            // The last argument keeps indRetif out of the document; FormaBERecibo runs through
            // both of its values.
            EscreverIdeEventoPeriodico(ideEvento, true, false);
            EscreverIdeContri(ideContri);
        });
    }
    // The base is tested under the R-2098 kind, whose official schema can then judge the signed
    // documents.
    TTipoEventoReinf TipoEvento() const override { return TTipoEventoReinf::teR2098; }
};

// The Id is left alone, so GerarDocumento makes one unless the test sets it. The CNPJ is given
// with all 14 digits, and the shorter forms are cut from it by the code under test.
void Preencher(TEventoBase& e) {
    e.ideEvento.perApur = "2026-11";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
}

// The clock is a static member shared by all events, so the old one is put back in the destructor,
// which also runs when an ASSERT leaves the test early.
class RelogioFixo {
  public:
    RelogioFixo() {
        antigo_ = TReinfEvento::Relogio;
        // This moment appears in the Ids as 20261130080509; the one-digit hour, minute and second
        // show that each is padded to two places.
        TReinfEvento::Relogio = [] { return TDataHora{2026, 11, 30, 8, 5, 9}; };
    }
    ~RelogioFixo() { TReinfEvento::Relogio = antigo_; }

  private:
    std::function<TDataHora()> antigo_;
};

}  // namespace

TEST(ReinfEvento, ComponenteSemConfiguracaoReinfERecusado) {
    TNvDFe generico;
    EXPECT_THROW(
        {
            try {
                TEventoBase e(&generico);
            } catch (const ENvReinfException& ex) {
                EXPECT_STREQ(ex.what(), "Parâmetro ANvReinf precisa ser do tipo TNvReinf.");
                // The exception is raised again after its text is checked, because EXPECT_THROW
                // has to see it leave the block.
                throw;
            }
        },
        ENvReinfException);
    // A null component must be refused with the same exception type and not end in a crash.
    EXPECT_THROW(TEventoBase(nullptr), ENvReinfException);
}

// An Id is ID, one digit for the registration type, 14 digits of the number, 14 of date and time
// and 5 of sequence: 2 + 1 + 14 + 14 + 5 = 36. A company's number is its root filled up with
// zeros, 11222333000000; a public body keeps 11222333000181; a CPF becomes 52998224725000. Of the
// sequence 123456 only the last five digits, 23456, remain.
TEST(ReinfEvento, IdPorTipoDeContribuinteESequencia) {
    RelogioFixo relogio;
    struct Caso {
        TContribuinte tipo;
        TTipoInscricao tpInsc;
        std::string nrInsc;
        int seq;
        std::string esperado;
    } casos[] = {
        {TContribuinte::tcPessoaJuridica, TTipoInscricao::tiCNPJ, "11222333000181", 1,
         "ID1112223330000002026113008050900001"},
        {TContribuinte::tcOrgaoPublico, TTipoInscricao::tiCNPJ, "11222333000181", 42,
         "ID1112223330001812026113008050900042"},
        {TContribuinte::tcPessoaFisica, TTipoInscricao::tiCPF, "52998224725", 123456,
         "ID2529982247250002026113008050923456"},
        // The root is cut from the first eight characters, punctuation dropped.
        {TContribuinte::tcPessoaJuridica, TTipoInscricao::tiCNPJ, "11.222.333/0001-81", 7,
         "ID1112223000000002026113008050900007"},
    };
    TComponenteReinfTeste comp;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nrInsc);
        // The component is shared by the cases, so the contributor type has to be set before each
        // Id is made; it decides between the root and the full number.
        comp.Cfg().Geral().TipoContribuinte = c.tipo;
        TEventoBase e(&comp);
        std::string id = e.CriarId(c.nrInsc, c.seq, c.tpInsc, TReinfEvento::Relogio());
        EXPECT_EQ(id, c.esperado);
        EXPECT_EQ(id.size(), 36u);
    }
}

TEST(ReinfEvento, IdDe36CaracteresSobreviveEOutroESubstituido) {
    TComponenteReinfTeste comp;
    TEventoBase e(&comp);
    Preencher(e);
    // The length alone decides whether an Id is kept. This one bears a date of 2020 that has
    // nothing to do with the current clock, and it stays unchanged.
    e.Id = "ID1112223330000002020010100000000001";
    e.GerarDocumento();
    EXPECT_EQ(e.Id, "ID1112223330000002020010100000000001");

    TEventoBase f(&comp);
    Preencher(f);
    f.Id = "ID123";
    f.GerarDocumento();
    EXPECT_EQ(f.Id.size(), 36u);
    EXPECT_NE(f.Id, "ID123");
    // Sequence 0 draws a random number from 00000 to 99998.
    int seq = std::stoi(f.Id.substr(31));
    EXPECT_GE(seq, 0);
    EXPECT_LE(seq, 99998);
}

// A data file of thousands of events made in the same second, each asking for a random
// sequence: no two get one Id (drawn independently, some did, and the tax authority
// refuses the second as a duplicate).
TEST(ReinfEvento, SequenciasAleatoriasDoMesmoSegundoNaoSeRepetem) {
    // With the clock stopped and one contributor, the first 31 characters of all the Ids are
    // equal, so only the sequence can tell them apart.
    RelogioFixo relogio;
    TComponenteReinfTeste comp;
    std::set<std::string> ids;
    // With 5000 independent draws out of 99999 values, about 125 equal pairs would be expected, so
    // a generator that forgets its past draws fails here almost surely.
    for (int i = 0; i < 5000; ++i) {
        // Each pass builds a new event, so the numbers already used cannot be remembered in the
        // event itself.
        TEventoBase e(&comp);
        const std::string id = e.CriarId("11222333000181", 0, TTipoInscricao::tiCNPJ,
                                         TReinfEvento::Relogio());
        const int seq = std::stoi(id.substr(31));
        ASSERT_GE(seq, 0);
        ASSERT_LE(seq, 99998);
        EXPECT_TRUE(ids.insert(id).second) << id;
    }
}

TEST(ReinfEvento, NamespaceEVersaoPorLeiaute) {
    struct Caso {
        TVersaoReinf versao;
        std::string texto;
    } casos[] = {
        {TVersaoReinf::v1_05_01, "2_01_02"},
        {TVersaoReinf::v2_01_01, "2_01_01"},
        {TVersaoReinf::v2_01_02, "2_01_02"},
        {TVersaoReinf::v1_04_00, "1_04_00"},
    };
    for (const auto& c : casos) {
        TComponenteReinfTeste comp(c.versao);
        TEventoBase e(&comp);
        Preencher(e);
        ASSERT_TRUE(e.GerarDocumento());
        EXPECT_EQ(e.TextoVersao(), c.texto);
        const std::string ns =
            "http://www.reinf.esocial.gov.br/schemas/evtReabreEvPer/v" + c.texto;
        EXPECT_NE(e.TextoXML.find("<Reinf xmlns=\"" + ns + "\">"), std::string::npos);
        // Generating also leaves the namespace in the component's SSL object, so the component
        // carries state from the last document generated.
        EXPECT_EQ(comp.SSL().NameSpaceURI, ns);
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // test for the prefix.
        EXPECT_EQ(e.TextoXML.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf", 0), 0u);
    }
}

TEST(ReinfEvento, FormaBERecibo) {
    struct Caso {
        TIndicadorRetificacao indRetif;
        bool comIndRetif;
        bool temIndRetif;
        bool temRecibo;
    } casos[] = {
        {TIndicadorRetificacao::irRetificacao, true, true, true},
        {TIndicadorRetificacao::irOriginal, true, true, false},
        // Kinds that do not write indRetif still follow the field for nrRecibo.
        {TIndicadorRetificacao::irRetificacao, false, false, true},
        {TIndicadorRetificacao::irOriginal, false, false, false},
    };
    TComponenteReinfTeste comp;
    for (const auto& c : casos) {
        TEventoBase e(&comp);
        TIdeEvento2 ide;
        ide.indRetif = c.indRetif;
        // The receipt number is filled in every case, so its presence in the text depends on
        // indRetif alone.
        ide.nrRecibo = "1.2.3";
        ide.perApur = "2026-11";
        ide.verProc = "1";
        // The block is written directly, without GerarDocumento, so the generator holds just this
        // fragment.
        e.EscreverIdeEventoPeriodico(ide, true, c.comIndRetif);
        const std::string& xml = e.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(Tem(xml, "indRetif"), c.temIndRetif) << xml;
        EXPECT_EQ(Tem(xml, "nrRecibo"), c.temRecibo) << xml;
        EXPECT_EQ(Valor(xml, "tpAmb"), "2");
        EXPECT_EQ(Valor(xml, "perApur"), "2026-11");
    }
}

// A company's CNPJ is cut to its root, 11222333, but a CPF goes out whole even under the same
// contributor type. The public body keeps all 14 digits.
TEST(ReinfEvento, IdeContriPorTipoDeContribuinte) {
    struct Caso {
        TContribuinte tipo;
        TTipoInscricao tpInsc;
        std::string nrInsc, natJur, esperado;
        bool temCompl;
    } casos[] = {
        {TContribuinte::tcPessoaJuridica, TTipoInscricao::tiCNPJ, "11222333000181", "", "11222333",
         false},
        {TContribuinte::tcPessoaJuridica, TTipoInscricao::tiCPF, "52998224725", "", "52998224725",
         false},
        {TContribuinte::tcOrgaoPublico, TTipoInscricao::tiCNPJ, "11222333000181", "1031",
         "11222333000181", true},
    };
    TComponenteReinfTeste comp;
    for (const auto& c : casos) {
        comp.Cfg().Geral().TipoContribuinte = c.tipo;
        TEventoBase e(&comp);
        TideContri ide;
        ide.tpInsc = c.tpInsc;
        ide.nrInsc = c.nrInsc;
        // Only the public body case has natJur filled, and it is the one where infoComplContri is
        // expected.
        ide.infoComplContri.natJur = c.natJur;
        e.EscreverIdeContri(ide);
        const std::string& xml = e.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(Valor(xml, "nrInsc"), c.esperado);
        EXPECT_EQ(Tem(xml, "infoComplContri"), c.temCompl);
        EXPECT_TRUE(e.Gerador.ListaDeAlertas.empty());
    }
}

TEST(ReinfEvento, AssinadoValidoNosDoisLeiautes) {
    for (TVersaoReinf v : kVersoesOficiais) {
        SCOPED_TRACE(VersaoNome(v));
        TComponenteReinfTeste comp(v);
        TEventoBase e(&comp);
        Preencher(e);
        Processar(e);
        // A signature covers the exact characters of the document, so the text is kept on one line
        // from generation to signing.
        EXPECT_EQ(e.TextoXML.find('\n'), std::string::npos);
        // After Processar the signed text has taken the place of the unsigned one in TextoXML.
        EXPECT_EQ(e.TextoXML, e.TextoAssinado);
        EXPECT_TRUE(EventoAceito(e));
    }
}

TEST(ReinfEvento, DefinirXMLAssinaLeIdEValidaSoQuandoNaoAssinado) {
    TComponenteReinfTeste comp;
    TEventoBase gerado(&comp);
    Preencher(gerado);
    ASSERT_TRUE(gerado.GerarDocumento());
    const std::string semAssinatura = gerado.TextoXML;

    TEventoBase carregado(&comp);
    // Loading an unsigned document does three things at once: it reads the Id from the text, signs
    // and validates.
    carregado.DefinirXML(semAssinatura);
    EXPECT_EQ(carregado.Id, gerado.Id);
    EXPECT_NE(carregado.TextoXML.find("<Signature"), std::string::npos);
    EXPECT_TRUE(EventoAceito(carregado));

    // A signed document is only stored: no new signature, no Id read.
    TEventoBase assinado(&comp);
    assinado.DefinirXML(carregado.TextoXML);
    EXPECT_EQ(assinado.TextoXML, carregado.TextoXML);
    // Whoever loads a signed document this way cannot count on Id, which stays empty.
    EXPECT_TRUE(assinado.Id.empty());
}

TEST(ReinfEvento, FalhaDeSchemaCurtaOuCompleta) {
    for (bool completo : {true, false}) {
        TComponenteReinfTeste comp;
        comp.Cfg().Geral().ExibirErroSchema = completo;
        TEventoBase e(&comp);
        Preencher(e);
        e.ideEvento.perApur = "11/2026";  // wrong form of the period
        // The writer lets the wrong period through; only the schema validation further down
        // refuses it.
        ASSERT_TRUE(e.GerarDocumento());
        // The text is already signed, so DefinirXML stores it without validating, and the failure
        // is left for the explicit call to ValidarEvento.
        e.DefinirXML(e.AssinarEvento(e.TextoXML, "evtReabreEvPer"));
        try {
            e.ValidarEvento(TReinfSchema::schevtReabreEvPer);
            FAIL() << "esperava falha de validação";
        } catch (const ENvReinfException& ex) {
            EXPECT_EQ(e.MensagemValidacao,
                      "Falha na validação dos dados do evento: evtReabreEvPer-v2_01_02\r\n");
            // Both messages are filled whatever the setting is. ExibirErroSchema only chooses
            // which one the exception carries, so the field name can be found in the full message
            // in either case.
            EXPECT_EQ(ex.what(), completo ? e.MensagemValidacaoCompleta : e.MensagemValidacao);
            EXPECT_NE(e.MensagemValidacaoCompleta.find("perApur"), std::string::npos);
        }
    }
}

TEST(ReinfEvento, BibliotecasQueNaoAssinamSHA256SaoRecusadas) {
    TComponenteReinfTeste comp;
    TEventoBase e(&comp);
    Preencher(e);
    ASSERT_TRUE(e.GerarDocumento());
    // The library is changed after the document was generated, which shows that the check is made
    // at the moment of signing.
    comp.Cfg().Geral().SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
    try {
        e.AssinarEvento(e.TextoXML, "evtReabreEvPer");
        FAIL();
    } catch (const ENvReinfException& ex) {
        EXPECT_STREQ(ex.what(),
                     "Necessário DigestMethod Algorithm SHA256. use xsXmlSec ou xsLibXml2 na "
                     "propriedade SSLXmlSignLib.");
    }
    comp.Cfg().Geral().SetSSLCryptLib(TSSLCryptLib::cryNone);
    EXPECT_THROW(e.AssinarEvento(e.TextoXML, "evtReabreEvPer"), ENvReinfException);
}

TEST(ReinfEvento, ErroNaGeracaoLevaPrefixoId) {
    class TEventoQueFalha : public TEventoBase {
      public:
        using TEventoBase::TEventoBase;
        bool GerarDocumento() override {
            // The body throws a plain runtime_error, which must reach the caller as an
            // ENvReinfException.
            return GerarDocumentoPadrao("evtReabreEvPer", "evtReabreEvPer", ideContri,
                                        [] { throw std::runtime_error("falhou"); });
        }
    };
    TComponenteReinfTeste comp;
    TEventoQueFalha e(&comp);
    Preencher(e);
    try {
        e.GerarDocumento();
        FAIL();
    } catch (const ENvReinfException& ex) {
        // The Id is read back from the event, so it must have been created before the body ran;
        // otherwise the message could not tell which event failed.
        EXPECT_EQ(std::string(ex.what()), "ID: " + e.Id + "\r\n falhou");
        EXPECT_EQ(e.Id.size(), 36u);
    }
}
