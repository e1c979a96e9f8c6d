// The Reinf component: what its creation puts in the facade, settings reaching the
// facade after creation, the status notification, the before-signing hook and the
// processing of the events with and without saving.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "transmission/NvReinf.h"

using namespace nv;

namespace {

std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}

class PastaTemp {
  public:
    PastaTemp() {
        std::random_device rd;
        // Two random numbers make the name. create_directories accepts a folder that already
        // exists, so the name is what keeps the tests apart.
        caminho_ = std::filesystem::temp_directory_path() /
                   ("nv-nvreinf-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(caminho_);
    }
    ~PastaTemp() {
        std::error_code ec;
        std::filesystem::remove_all(caminho_, ec);
    }
    // Ends in a slash, which the tests rely on when they append file names and compare saved
    // paths.
    std::string Caminho() const { return caminho_.string() + "/"; }
    std::size_t Quantos() const {
        std::size_t n = 0;
        // Counts the entries of the folder itself, without going down into subfolders.
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(caminho_)) ++n;
        return n;
    }

  private:
    std::filesystem::path caminho_;
};

// Configured as the program configures it: OpenSSL and libxml2, the test e-CNPJ, the
// official schemas, the restricted production.
void Configurar(TNvReinf& reinf, const std::string& pastaSalvar) {
    auto& cfg = reinf.Configuracoes();
    cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cfg.Geral().VersaoDF = TVersaoReinf::v2_01_02;
    cfg.Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
    cfg.Certificados().SetSenha("1234");
    cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
    cfg.Arquivos().SetPathSalvar(pastaSalvar);
    cfg.WebServices().Ambiente = TnvTipoAmbiente::taHomologacao;
}

// These fields are enough for an R-2098 to be generated, signed and processed without an error, so
// the tests use it as their valid event.
void Reabertura(TevtReabreEvPer& e, const std::string& perApur) {
    e.ideEvento.perApur = perApur;
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
}

// xmlsec1, with the test chain as trust anchors, checks a signed document.
::testing::AssertionResult XmlsecVerifica(const std::string& xml, const std::string& raiz) {
    PastaTemp pasta;
    const std::string arquivo = pasta.Caminho() + "doc.xml";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before xmlsec1 opens it.
    std::ofstream(arquivo, std::ios::binary) << xml;
    const std::string cmd = "xmlsec1 --verify --id-attr:id " + raiz + " --trusted-pem '" +
                            Pki("ca-raiz.pem") + "' --untrusted-pem '" +
                            Pki("ca-intermediaria.pem") + "' '" + arquivo + "' 2>&1";
    std::string saida;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return ::testing::AssertionFailure() << "xmlsec1 não executou";
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) saida.append(buf.data(), n);
    // pclose waits for the command and returns a wait status, not an exit code, so a normal exit
    // is checked before its code. If xmlsec1 is not installed the shell ends with 127, which is
    // reported as a refusal.
    const int st = pclose(p);
    if (WIFEXITED(st) && WEXITSTATUS(st) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "xmlsec1 recusou: " << saida;
}

std::string Ler(const std::string& caminho) {
    // Binary mode, so that the carriage return and line feed that close a saved file reach the
    // comparison untouched.
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(NvReinf, CriacaoPreparaFachadaEContainer) {
    // No setting is made in this test, so the values checked are those that creation alone leaves
    // behind.
    TNvReinf reinf;
    EXPECT_EQ(reinf.SSL().NameSpaceURI, "http://sped.fazenda.gov.br/RecepcaoLoteReinf");
    EXPECT_EQ(reinf.GetNameSpaceURI(), reinf.SSL().NameSpaceURI);
    EXPECT_EQ(reinf.GetNomeModeloDFe(), "Reinf");
    EXPECT_EQ(reinf.SSL().SSLDgst, TSSLDgst::dgstSHA256);
    EXPECT_EQ(reinf.Situacao(), TSituacaoReinf::srOcioso);
    EXPECT_EQ(reinf.Eventos().ReinfEventos().Count(), 0);
    EXPECT_EQ(reinf.Eventos().Gerados().Count(), 0);
    // Addresses are compared: the container must refer to this very component, not to an equal
    // one.
    EXPECT_EQ(&reinf.Eventos().ReinfEventos().Componente(), &reinf);
    // The configuration is the Reinf one, also through the base's accessor.
    EXPECT_NE(dynamic_cast<TConfiguracoesReinf*>(&static_cast<TNvDFe&>(reinf).Configuracoes()),
              nullptr);
    EXPECT_EQ(reinf.Configuracoes().WebServices().ResourceName, "NvReinfServicos");

    // What the configuration holds at creation is what the facade holds.
    auto& cfg = reinf.Configuracoes();
    EXPECT_EQ(reinf.SSL().SSLCryptLib(), cfg.Geral().SSLCryptLib());
    EXPECT_EQ(reinf.SSL().SSLHttpLib(), cfg.Geral().SSLHttpLib());
    EXPECT_EQ(reinf.SSL().SSLXmlSignLib(), cfg.Geral().SSLXmlSignLib());
    EXPECT_EQ(reinf.SSL().TimeOut, cfg.WebServices().TimeOut());
    EXPECT_EQ(reinf.SSL().TimeOutPorThread, cfg.WebServices().TimeOutPorThread());
}

// The configuration's setters keep the facade in step from creation on.
TEST(NvReinf, ConfiguracaoAlteradaDepoisDaCriacaoChegaAFachada) {
    PastaTemp pasta;
    TNvReinf reinf;
    Configurar(reinf, pasta.Caminho());
    auto& ssl = reinf.SSL();
    // Configurar names no separate library for cryptography or signature: the one call to
    // SetSSLLib with libOpenSSL selects both values.
    EXPECT_EQ(ssl.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
    EXPECT_EQ(ssl.SSLXmlSignLib(), TSSLXmlSignLib::xsLibXml2);
    EXPECT_EQ(ssl.ArquivoPFX(), Pki("ecnpj.pfx"));
    EXPECT_EQ(ssl.Senha(), "1234");

    ssl.CarregarCertificadoSeNecessario();
    ASSERT_TRUE(ssl.CertificadoCarregado());
    // Kept for the end of the round trip below, where the same serial number proves that the PFX
    // file is in use again.
    const std::string serie = ssl.Serie();
    ASSERT_FALSE(serie.empty());

    // A serial number replaces the PFX file at once and unloads the certificate.
    reinf.Configuracoes().Certificados().SetNumeroSerie("ab cd 01");
    // The number is normalised on its way: blanks go and letters become capitals, so "ab cd 01"
    // reaches the facade as ABCD01. Code that compares serial numbers has to use that form.
    EXPECT_EQ(ssl.NumeroSerie(), "ABCD01");
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_TRUE(ssl.ArquivoPFX().empty());

    // Back to the file: the facade gets it again and loads the same certificate.
    reinf.Configuracoes().Certificados().SetNumeroSerie("");
    EXPECT_TRUE(ssl.NumeroSerie().empty());
    // The path is not set a second time: the configuration kept it while the serial number was in
    // force, and the facade gets it back once that number is empty.
    EXPECT_EQ(ssl.ArquivoPFX(), Pki("ecnpj.pfx"));
    EXPECT_EQ(ssl.Serie(), serie);

    reinf.Configuracoes().WebServices().SetProxyHost("proxy.local");
    reinf.Configuracoes().WebServices().SetTimeOut(12345);
    EXPECT_EQ(ssl.ProxyHost, "proxy.local");
    EXPECT_EQ(ssl.TimeOut, 12345);
}

TEST(NvReinf, SituacaoDisparaSoQuandoMuda) {
    struct Caso {
        // The values are set one after another on a new component, which starts at srOcioso.
        // Setting srOcioso first therefore fires nothing, and srConsultando twice followed by
        // srOcioso twice fires two times: once on entering srConsultando and once on leaving it.
        std::vector<TSituacaoReinf> valores;
        std::vector<TSituacaoReinf> vistos;  // what the handler reads, per firing
    } casos[] = {
        {{TSituacaoReinf::srOcioso}, {}},
        {{TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srOcioso},
         {TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srOcioso}},
        {{TSituacaoReinf::srConsultando, TSituacaoReinf::srConsultando, TSituacaoReinf::srOcioso,
          TSituacaoReinf::srOcioso},
         {TSituacaoReinf::srConsultando, TSituacaoReinf::srOcioso}},
        // Two calls in a row: start and end of each.
        {{TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srOcioso, TSituacaoReinf::srConsultando,
          TSituacaoReinf::srOcioso},
         {TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srOcioso, TSituacaoReinf::srConsultando,
          TSituacaoReinf::srOcioso}},
        {{TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srConsultando},
         {TSituacaoReinf::srEnviandoLote, TSituacaoReinf::srConsultando}},
    };
    for (const auto& c : casos) {
        TNvReinf reinf;
        std::vector<TSituacaoReinf> vistos;
        // The handler reads the state from the sender, so the test also requires that the new
        // value is stored before the notification goes out.
        reinf.OnStatusChange = [&](TNvReinf& sender) {
            EXPECT_EQ(&sender, &reinf);
            vistos.push_back(sender.Situacao());
        };
        for (TSituacaoReinf v : c.valores) reinf.SetSituacao(v);
        EXPECT_EQ(vistos, c.vistos);
        EXPECT_EQ(reinf.Situacao(), c.valores.back());
    }

    // Without a handler the value is still kept.
    TNvReinf semHandler;
    semHandler.SetSituacao(TSituacaoReinf::srConsultando);
    EXPECT_EQ(semHandler.Situacao(), TSituacaoReinf::srConsultando);
}

TEST(NvReinf, AntesDeAssinarEOGanchoDaFachada) {
    PastaTemp pasta;
    TNvReinf reinf;
    Configurar(reinf, pasta.Caminho());
    EXPECT_FALSE(reinf.OnAntesDeAssinar());

    std::vector<std::string> elementos;
    reinf.SetOnAntesDeAssinar([&](std::string&, const std::string& docElement,
                                  const std::string& infElement, const std::string&,
                                  const std::string&, const std::string&) {
        EXPECT_EQ(docElement, "Reinf");
        elementos.push_back(infElement);
    });
    EXPECT_TRUE(reinf.SSL().AntesDeAssinar);
    EXPECT_TRUE(reinf.OnAntesDeAssinar());

    Reabertura(reinf.Eventos().ReinfEventos().R2098().New().Evento(), "2024-04");
    reinf.ProcessarEventos();
    // One event gives one call, and the element named is the event's own, not the Reinf element
    // that wraps it.
    EXPECT_EQ(elementos, std::vector<std::string>{"evtReabreEvPer"});

    // Set on the facade, read through the component.
    reinf.SSL().AntesDeAssinar = nullptr;
    // Clearing the hook on the facade clears it here too, so the component must not keep a copy of
    // its own.
    EXPECT_FALSE(reinf.OnAntesDeAssinar());
}

TEST(NvReinf, ProcessarEventosComESemSalvar) {
    for (bool salvar : {true, false}) {
        SCOPED_TRACE(salvar ? "Salvar ligado" : "Salvar desligado");
        PastaTemp pasta;
        TNvReinf reinf;
        Configurar(reinf, pasta.Caminho());
        reinf.Configuracoes().Geral().Salvar = salvar;
        auto& re = reinf.Eventos().ReinfEventos();
        Reabertura(re.R2098().New().Evento(), "2024-04");
        Reabertura(re.R2098().New().Evento(), "2024-05");

        reinf.ProcessarEventos();

        for (int i = 0; i < 2; ++i) {
            const TReinfEvento& e = re.R2098()[i].Evento();
            // Checked in both runs: the events get their Id and signature whether or not they are
            // saved.
            EXPECT_EQ(e.Id.size(), 36u);
            EXPECT_TRUE(XmlsecVerifica(e.TextoXML, "evtReabreEvPer"));
        }
        if (salvar) {
            // ASSERT and not EXPECT, because the loop below indexes Gerados and must not run on a
            // shorter list.
            ASSERT_EQ(reinf.Eventos().Gerados().Count(), 2);
            EXPECT_EQ(pasta.Quantos(), 2u);
            for (int i = 0; i < 2; ++i) {
                const auto& g = reinf.Eventos().Gerados()[i];
                // Caminho has no extension. It joins the folder, the Id, the kind and the position
                // counted from 0, so the first event ends in -R-2098-0 and the second in
                // -R-2098-1. The saved file adds .xml to the name and, after the text, a line
                // break that TextoXML does not have.
                EXPECT_EQ(g.Caminho, pasta.Caminho() + g.IdEvento + "-R-2098-" + std::to_string(i));
                EXPECT_EQ(Ler(g.Caminho + ".xml"), re.R2098()[i].Evento().TextoXML + "\r\n");
            }
        } else {
            EXPECT_EQ(reinf.Eventos().Gerados().Count(), 0);
            EXPECT_EQ(pasta.Quantos(), 0u);
        }
    }
}

// An error is offered to the log as "ERRO: ..." and then raised as it was; a handler that
// takes it over stops it, and nothing is saved.
TEST(NvReinf, ErroDoProcessamentoPassaPeloLog) {
    for (bool tratar : {false, true}) {
        SCOPED_TRACE(tratar ? "tratado" : "sem tratar");
        PastaTemp pasta;
        TNvReinf reinf;
        Configurar(reinf, pasta.Caminho());
        std::vector<std::string> log;
        // `tratado` carries the handler's answer back. False lets the ENvReinfException go on to
        // the caller, true makes ProcessarEventos return without throwing; the line is logged once
        // either way.
        reinf.OnGerarLog = [&](const std::string& linha, bool& tratado) {
            log.push_back(linha);
            tratado = tratar;
        };
        auto& re = reinf.Eventos().ReinfEventos();
        // This event is valid and the R-1050 below is not. The checks at the end show that one
        // refused event keeps the whole set from being saved, this one included.
        Reabertura(re.R2098().New().Evento(), "2024-04");
        // Without a body the official schema refuses the R-1050.
        auto& lig = re.R1050().New().Evento();
        lig.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
        lig.ideContri.nrInsc = "11222333000181";
        lig.ideEvento.verProc = "1.0";

        if (tratar) {
            EXPECT_NO_THROW(reinf.ProcessarEventos());
        } else {
            EXPECT_THROW(reinf.ProcessarEventos(), ENvReinfException);
        }
        ASSERT_EQ(log.size(), 1u);
        // rfind with position 0 tests the start of the text, so whatever detail follows the
        // element name may vary.
        EXPECT_EQ(log[0].rfind("ERRO: Falha na validação dos dados do evento: evt1050TabLig", 0),
                  0u)
            << log[0];
        EXPECT_EQ(pasta.Quantos(), 0u);
        EXPECT_EQ(reinf.Eventos().Gerados().Count(), 0);
    }
}

// Signing refuses back ends that cannot do SHA-256; the refusal reaches the caller.
TEST(NvReinf, BibliotecasSemSha256Recusadas) {
    PastaTemp pasta;
    TNvReinf reinf;
    Configurar(reinf, pasta.Caminho());
    // Set after Configurar, whose SetSSLLib selects xsLibXml2; in the other order this choice
    // would be overwritten.
    reinf.Configuracoes().Geral().SetSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);
    Reabertura(reinf.Eventos().ReinfEventos().R2098().New().Evento(), "2024-04");
    try {
        reinf.ProcessarEventos();
        // Reached when nothing was thrown. A try block stands in place of EXPECT_THROW because the
        // exact message is checked too.
        ADD_FAILURE() << "assinou";
    } catch (const ENvReinfException& e) {
        EXPECT_STREQ(e.what(),
                     "Necessário DigestMethod Algorithm SHA256. use xsXmlSec ou xsLibXml2 na "
                     "propriedade SSLXmlSignLib.");
    }
    EXPECT_EQ(pasta.Quantos(), 0u);
}

// The events loaded from a file are signed with the component's certificate.
TEST(NvReinf, CarregarArquivoPeloComponente) {
    PastaTemp pasta;
    TNvReinf reinf;
    Configurar(reinf, pasta.Caminho());
    // Built outside the container, with the component as its parent. The container stays empty, so
    // the single entry in Gerados below has to come from the file.
    TevtReabreEvPer e(&reinf);
    Reabertura(e, "2024-04");
    e.GerarDocumento();
    const std::string arquivo = pasta.Caminho() + "entrada.txt";
    std::ofstream(arquivo, std::ios::binary) << e.TextoXML << "\r\n";

    EXPECT_TRUE(reinf.Eventos().CarregarArquivo(arquivo));
    ASSERT_EQ(reinf.Eventos().Gerados().Count(), 1);
    const auto& g = reinf.Eventos().Gerados()[0];
    // Gerados holds the Id without its first two characters, the letters ID.
    EXPECT_EQ(g.IdEvento, e.Id.substr(2));
    // The saved file is verified, not a text in memory. Ler returns an empty string for a file
    // that is not there, and xmlsec1 would refuse that, so this also proves that the file was
    // written.
    EXPECT_TRUE(XmlsecVerifica(Ler(g.Caminho + ".xml"), "evtReabreEvPer"));
}
