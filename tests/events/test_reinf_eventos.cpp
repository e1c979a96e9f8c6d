// The event container: the fixed order of kinds in every walk, the names and contents of
// the saved files, validation skipping R-2070 and stopping at the first failure, and the
// eleven kinds the system never fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "events/ReinfEventos.h"
#include "support_minimos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// A folder of its own for each test, removed at the end, lets the tests count the files they find
// without seeing those of another run.
class PastaTemp {
  public:
    PastaTemp() {
        std::random_device rd;
        caminho_ = std::filesystem::temp_directory_path() /
                   ("nv-eventos-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(caminho_);
    }
    ~PastaTemp() {
        std::error_code ec;
        // The form that takes an error code is used because a destructor must not throw; a folder
        // that cannot be removed is simply left behind.
        std::filesystem::remove_all(caminho_, ec);
    }
    // The slash at the end matters: the expected names are made by putting the Id straight after
    // this text.
    std::string Caminho() const { return caminho_.string() + "/"; }
    std::vector<std::string> Arquivos() const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::directory_iterator(caminho_))
            r.push_back(e.path().filename().string());
        // The order in which a directory is read is not defined, so the names are sorted to give a
        // stable result.
        std::sort(r.begin(), r.end());
        return r;
    }

  private:
    std::filesystem::path caminho_;
};

std::string Ler(const std::string& caminho) {
    // Binary mode keeps the carriage return at the end of saved files as it is on every platform.
    // A file that cannot be opened yields an empty text, not an error.
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A clock that moves one second per reading, so that the Ids tell the order in which
// the events were generated.
class RelogioContador {
  public:
    RelogioContador() : antigo_(TReinfEvento::Relogio) {
        // The readings give second 0, 1, 2 and so on, so the first Ids carry 20240601100000 and
        // 20240601100001. The function points at this object, which is why the old clock must be
        // back before the object is gone.
        TReinfEvento::Relogio = [this] { return TDataHora{2024, 6, 1, 10, 0, segundos_++}; };
    }
    ~RelogioContador() { TReinfEvento::Relogio = antigo_; }

  private:
    std::function<TDataHora()> antigo_;
    int segundos_ = 0;
};

void Contribuinte(TideContri& c) {
    c.tpInsc = TTipoInscricao::tiCNPJ;
    c.nrInsc = "11222333000181";
}

// A template is needed because the ideEvento blocks of the kinds are of different types that share
// these two fields.
template <class TIde>
void Emissao(TIde& ide) {
    ide.procEmi = TProcessoEmissao::peAplicContribuinte;
    ide.verProc = "1.0";
}

// The smallest reopening event that the schema accepts; several tests use it as the harmless event
// beside the one they are about.
void Reabertura(TevtReabreEvPer& e, const std::string& perApur) {
    e.ideEvento.perApur = perApur;
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
}

void Fechamento4099(TevtFech& e) {
    e.ideEvento.perApur = "2024-05";
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
}

// An event with one provider, one invoice and one service. The provider's totals repeat the
// figures of that invoice, so a change to one amount has to be made in all three places. The
// retention is 11% of the base: 1000 gives 110.
void ServicoTomado(TevtServTom& e, const std::string& cnpjPrestador) {
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2024-05";
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
    auto& estab = e.infoServTom.ideEstabObra;
    estab.tpInscEstab = TTipoInscricao::tiCNPJ;
    estab.nrInscEstab = "11222333000181";
    estab.indObra = TIndicadorObra::ioNaoEObra;
    auto& prest = estab.idePrestServ;
    prest.cnpjPrestador = cnpjPrestador;
    prest.vlrTotalBruto = 1000;
    prest.vlrTotalBaseRet = 1000;
    prest.vlrTotalRetPrinc = 110;
    prest.indCPRB = TIndicadorCPRB::icNaoContribuinte;
    // New adds the invoice to the provider's list and returns a reference to it, so the fields are
    // filled in place.
    auto& nf = prest.nfs.New();
    nf.serie = "1";
    nf.numDocto = "4521";
    nf.dtEmissaoNF = TDataHora::Data(2024, 5, 10);
    nf.vlrBruto = 1000;
    auto& tp = nf.infoTpServ.New();
    tp.tpServico = "100000003";
    tp.vlrBaseRet = 1000;
    tp.vlrRetencao = 110;
}

}  // namespace

TEST(ReinfEventos, ListasNaOrdemFixaDeTipos) {
    TComponenteReinfTeste comp;
    TReinfEventos eventos(&comp);
    // This order is what generation, signing, validation and saving follow, so a kind moved in the
    // container changes the order of the whole batch.
    const std::vector<std::string> ordem = {"R-1000", "R-1050", "R-1070", "R-2010", "R-2020",
                                            "R-2030", "R-2040", "R-2050", "R-2055", "R-2060",
                                            "R-2070", "R-2098", "R-2099", "R-3010", "R-4010",
                                            "R-4020", "R-4040", "R-4080", "R-4099", "R-9000"};
    std::vector<std::string> codigos;
    for (auto* l : eventos.Listas()) codigos.push_back(TipoEventoCodigo(l->TipoEvento()));
    EXPECT_EQ(codigos, ordem);

    // Each list builds events of its own kind, bound to the container's component.
    for (auto* l : eventos.Listas()) {
        // One event is added to each list on the way, which is why the count afterwards is 20, the
        // number of kinds above.
        TReinfEvento& e = l->NovoEvento();
        EXPECT_EQ(e.TipoEvento(), l->TipoEvento()) << TipoEventoCodigo(l->TipoEvento());
        EXPECT_EQ(&e.Componente(), &comp);
        EXPECT_EQ(eventos.Lista(l->TipoEvento()), l);
    }
    EXPECT_EQ(eventos.Count(), 20);
    EXPECT_EQ(eventos.R2010().Items(0).TipoEvento(), TTipoEventoReinf::teR2010);
    EXPECT_EQ(eventos.R4010().New().TipoEvento(), TTipoEventoReinf::teR4010);
    EXPECT_EQ(eventos.Count(), 21);
    // The list of R-2010 holds the single event added in the loop, at index 0, so index 1 must be
    // refused and not read past the end.
    EXPECT_THROW(eventos.R2010().Items(1), std::out_of_range);

    for (TTipoEventoReinf retorno :
         {TTipoEventoReinf::teR5001, TTipoEventoReinf::teR5011, TTipoEventoReinf::teR9001,
          TTipoEventoReinf::teR9005, TTipoEventoReinf::teR9011, TTipoEventoReinf::teR9015})
        EXPECT_EQ(eventos.Lista(retorno), nullptr);

    eventos.Limpar();
    EXPECT_EQ(eventos.Count(), 0);
}

TEST(ReinfEventos, ComponenteQueNaoEReinfERecusado) {
    TNvDFe generico;
    // Both containers check the component when they are built, the first against a generic one and
    // the second against a null pointer, so no event can be added to a container without a valid
    // configuration.
    EXPECT_THROW(TReinfEventos{&generico}, ENvReinfException);
    EXPECT_THROW(TEventos{nullptr}, ENvReinfException);
}

// Events added out of order are generated, signed, validated and saved in container
// order, each name carrying its index within its own list.
TEST(ReinfEventos, ProcessarESalvarNaOrdemDoContainer) {
    RelogioContador relogio;
    PastaTemp pasta;
    TComponenteReinfTeste comp;
    comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho());
    TEventos eventos(&comp);
    auto& re = eventos.ReinfEventos();
    // The events are added as R-4099, R-2010, R-2098, R-2010, so neither the order between kinds
    // nor the grouping of the two R-2010 is right to begin with.
    Fechamento4099(re.R4099().New().Evento());
    ServicoTomado(re.R2010().New().Evento(), "44555666000172");
    Reabertura(re.R2098().New().Evento(), "2024-04");
    ServicoTomado(re.R2010().New().Evento(), "99888777000166");

    // Processar has to come before SalvarArquivos: it creates the Ids that name the files and the
    // signed text that fills them.
    eventos.Processar();
    eventos.SalvarArquivos();

    struct Esperado {
        TReinfEvento* evento;
        // The index counts within one list: the second R-2010 ends in 1, while R-2098 and R-4099
        // start again at 0.
        std::string sufixo;
    } esperados[] = {{&re.R2010()[0].Evento(), "-R-2010-0"},
                     {&re.R2010()[1].Evento(), "-R-2010-1"},
                     {&re.R2098()[0].Evento(), "-R-2098-0"},
                     {&re.R4099()[0].Evento(), "-R-4099-0"}};
    ASSERT_EQ(eventos.Gerados().Count(), 4);
    std::string idAnterior;
    for (int i = 0; i < 4; ++i) {
        const auto& g = eventos.Gerados()[i];
        TReinfEvento& e = *esperados[i].evento;
        SCOPED_TRACE(esperados[i].sufixo);
        EXPECT_EQ(g.TipoEvento, e.TipoEvento());
        ASSERT_EQ(e.Id.size(), 36u);
        // The Id is listed without its two leading letters, which leaves 34 characters, and the
        // file name starts with the same digits.
        EXPECT_EQ(g.IdEvento, e.Id.substr(2));
        // The path is kept without an extension, so a reader has to add .xml to open the file, as
        // is done below.
        EXPECT_EQ(g.Caminho, pasta.Caminho() + e.Id.substr(2) + esperados[i].sufixo);
        // The entry points at the event in the list and does not hold a copy, so it is valid only
        // as long as the list keeps that event.
        EXPECT_EQ(g.Evento, &e);
        // Generated in this order: the clock's seconds in the Ids grow.
        EXPECT_LT(idAnterior, e.Id);
        idAnterior = e.Id;

        EXPECT_TRUE(EventoAceito(e));
        const std::string arquivo = Ler(g.Caminho + ".xml");
        // A line break is added at the end of the file but not to TextoXML.
        EXPECT_EQ(arquivo, e.TextoXML + "\r\n");
        // The signature is checked on the bytes read from disk, so neither saving nor the added
        // line break may spoil it.
        EXPECT_TRUE(XmlsecVerifica(arquivo, TipoEventoElemento(e.TipoEvento())));
    }
    EXPECT_EQ(pasta.Arquivos().size(), 4u);
}

// The kinds filled by hand go through the same walks: added in reverse, they come out
// generated, signed, validated and saved in container order.
TEST(ReinfEventos, TiposPreenchidosNaOrdemDoContainer) {
    PastaTemp pasta;
    TComponenteReinfTeste comp;
    comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho());
    TEventos eventos(&comp);
    auto& re = eventos.ReinfEventos();
    // R-2040 goes in first and R-1050 last, the exact reverse of the order expected below.
    MinimoValido(re.R2040().New().Evento());
    MinimoValido(re.R2030().New().Evento());
    MinimoValido(re.R2020().New().Evento());
    MinimoValido(re.R1070().New().Evento());
    MinimoValido(re.R1050().New().Evento());

    eventos.Processar();
    eventos.SalvarArquivos();

    const std::string ordem[] = {"R-1050", "R-1070", "R-2020", "R-2030", "R-2040"};
    ASSERT_EQ(eventos.Gerados().Count(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto& g = eventos.Gerados()[i];
        SCOPED_TRACE(ordem[i]);
        EXPECT_EQ(TipoEventoCodigo(g.TipoEvento), ordem[i]);
        EXPECT_EQ(g.Caminho, pasta.Caminho() + g.IdEvento + "-" + ordem[i] + "-0");
        // Each kind has a single event here, so index 0 of its list is the one that the saved
        // entry must point at.
        TReinfEvento& e = re.Lista(g.TipoEvento)->Evento(0);
        EXPECT_EQ(g.Evento->TextoXML, e.TextoXML);
        EXPECT_TRUE(EventoAceito(e));
    }
}

TEST(ReinfEventos, ContainerVazioNaoFazNada) {
    PastaTemp pasta;
    TComponenteReinfTeste comp;
    // The folder named here does not exist. The listing at the end would show subfolders too, so
    // its being empty proves that a save with no events does not create it.
    comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho() + "nao-criada/");
    TEventos eventos(&comp);
    eventos.Gerados().New();  // left over from an earlier save
    EXPECT_NO_THROW(eventos.Processar());
    EXPECT_NO_THROW(eventos.SalvarArquivos());
    EXPECT_EQ(eventos.Gerados().Count(), 0);
    EXPECT_TRUE(pasta.Arquivos().empty());
}

TEST(ReinfEventos, LimparEsvaziaListasEGerados) {
    PastaTemp pasta;
    TComponenteReinfTeste comp;
    comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho());
    TEventos eventos(&comp);
    Reabertura(eventos.ReinfEventos().R2098().New().Evento(), "2024-04");
    eventos.Processar();
    eventos.SalvarArquivos();
    ASSERT_EQ(eventos.Gerados().Count(), 1);
    // The saved entries point at events in the lists, so both have to be emptied together; an
    // entry left behind would point at an event that is gone.
    eventos.Limpar();
    EXPECT_EQ(eventos.ReinfEventos().Count(), 0);
    EXPECT_EQ(eventos.Gerados().Count(), 0);
}

// Saving twice writes the same names again (the newest document wins), and Gerados
// holds only the last save.
TEST(ReinfEventos, SalvarDeNovoSobrescreve) {
    PastaTemp pasta;
    TComponenteReinfTeste comp;
    comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho());
    TEventos eventos(&comp);
    auto& e = eventos.ReinfEventos().R2098().New().Evento();
    Reabertura(e, "2024-04");
    eventos.Processar();
    eventos.SalvarArquivos();
    const std::string caminho = eventos.Gerados()[0].Caminho + ".xml";
    // The text is changed after signing and validation, and saving writes it as it stands. The Id
    // is the same, so the file name is too, and the first document is replaced.
    e.TextoXML += "<!-- nova -->";
    eventos.SalvarArquivos();
    // The count stays at 1 because each save empties the list before it adds its own entries;
    // otherwise it would be 2.
    EXPECT_EQ(eventos.Gerados().Count(), 1);
    EXPECT_EQ(Ler(caminho), e.TextoXML + "\r\n");
    EXPECT_EQ(pasta.Arquivos().size(), 1u);
}

// A save error goes to the log as "ERRO: ..." and raises; a handler that takes it over
// keeps the batch going but nothing unwritten is listed.
TEST(ReinfEventos, FalhaAoSalvar) {
    PastaTemp pasta;
    const std::string bloqueio = pasta.Caminho() + "arquivo";
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before the loop needs it.
    std::ofstream(bloqueio) << "x";
    for (bool tratar : {false, true}) {
        SCOPED_TRACE(tratar ? "tratado" : "sem tratar");
        TComponenteReinfTeste comp;
        // A folder below a plain file cannot be created.
        comp.Cfg().Arquivos().SetPathSalvar(bloqueio + "/sub/");
        std::vector<std::string> log;
        // The second parameter is an answer to the component: setting it to true says that the
        // error was dealt with and must not be raised.
        comp.OnGerarLog = [&](const std::string& m, bool& tratado) {
            log.push_back(m);
            tratado = tratar;
        };
        TEventos eventos(&comp);
        Reabertura(eventos.ReinfEventos().R2098().New().Evento(), "2024-04");
        eventos.Processar();
        if (tratar)
            EXPECT_NO_THROW(eventos.SalvarArquivos());
        else
            EXPECT_THROW(eventos.SalvarArquivos(), ENvDFeException);
        // The log gets exactly one entry in both passes, whether the error is then raised or not.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("ERRO: Erro ao salvar.", 0), 0u) << log[0];
        EXPECT_EQ(eventos.Gerados().Count(), 0);
    }
}

TEST(ReinfEventos, ValidacaoPulaR2070EParaNaPrimeiraFalha) {
    TComponenteReinfTeste comp;
    {
        // R-2070 has no published schema here: it is signed but never validated.
        TReinfEventos re(&comp);
        auto& pg = re.R2070().New().Evento();
        pg.ideEvento.perApur = "2024-05";
        Emissao(pg.ideEvento);
        Contribuinte(pg.ideContri);
        // An event that can be validated stands after R-2070 in the container, so the walk has to
        // go past the skipped kind to reach it.
        Reabertura(re.R2098().New().Evento(), "2024-04");
        re.GerarEventos();
        re.AssinarEventos();
        EXPECT_NO_THROW(re.ValidarEventos());
        EXPECT_NE(pg.TextoXML.find("<Signature"), std::string::npos);
        // An empty message, together with the signature found above, shows that the event was
        // signed and then passed over by validation.
        EXPECT_TRUE(pg.MensagemValidacao.empty());
    }
    {
        // Two events the schema refuses (left empty): the first one raises, and
        // the walk ends there.
        TReinfEventos re(&comp);
        auto& lig = re.R1050().New().Evento();
        auto& benef = re.R4040().New().Evento();
        // The identification is filled in both, so that what the schema refuses is the missing
        // content of the event itself.
        for (TideContri* c : {&lig.ideContri, &benef.ideContri}) Contribuinte(*c);
        Emissao(lig.ideEvento);
        Emissao(benef.ideEvento);
        benef.ideEvento.perApur = "2024-05";
        re.GerarEventos();
        re.AssinarEventos();
        try {
            re.ValidarEventos();
            // This macro records the failure without leaving the function, so the checks on the
            // two messages below still run.
            ADD_FAILURE() << "validação não falhou";
        } catch (const ENvReinfException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "Falha na validação dos dados do evento: evt1050TabLig-v2_01_02\r\n", 0),
                      0u)
                << e.what();
        }
        // R-1050 comes before R-4040 in the container. A message in the first and none in the
        // second shows that the second was never reached.
        EXPECT_FALSE(lig.MensagemValidacao.empty());
        EXPECT_TRUE(benef.MensagemValidacao.empty());
    }
}

// The first signing failure ends the batch: the events after it stay unsigned.
TEST(ReinfEventos, AssinaturaParaNoPrimeiroErro) {
    TComponenteReinfTeste comp;
    TReinfEventos re(&comp);
    auto& lig = re.R1050().New().Evento();
    auto& ultimo = re.R2098().New().Evento();
    Contribuinte(lig.ideContri);
    Emissao(lig.ideEvento);
    Reabertura(ultimo, "2024-04");
    re.GerarEventos();
    // This makes sure that the last event has a document, so a missing signature below cannot be
    // put down to missing text.
    ASSERT_FALSE(ultimo.TextoXML.empty());
    // Spoiling the generated text makes signing itself fail. R-1050 is the first of the two in
    // container order, so R-2098 is still waiting at that point.
    lig.TextoXML = "isto não é XML";
    EXPECT_THROW(re.AssinarEventos(), ENvDFeException);
    EXPECT_EQ(ultimo.TextoXML.find("<Signature"), std::string::npos);
    EXPECT_TRUE(ultimo.TextoAssinado.empty());
}

// ---------------------------------------------------------------------------------
// The kinds that nothing fills.

namespace {

struct TNaoPreenchido {
    // Adds an event of the kind to the container it is given and returns it as the base type,
    // which lets one test run over kinds of different classes.
    std::function<TReinfEvento&(TReinfEventos&)> novo;
    TTipoEventoReinf tipo;
    std::string raiz, schema;
    char forma;  // 'A' tpAmb only, 'B' perApur and indRetif, 'C' dtApuracao and indRetif
};

std::vector<TNaoPreenchido> NaoPreenchidos() {
    return {
        {[](TReinfEventos& r) -> TReinfEvento& { return r.R2070().New().Evento(); },
         TTipoEventoReinf::teR2070, "evtPgtosDivs", "evtPgtosDivs", 'B'},
    };
}

// Fills the blocks these kinds hold, whatever the form of their ideEvento.
void PreencherBlocos(TReinfEvento& e) {
    // A generic lambda serves the three forms, which share these fields but have no common type
    // through which they could be reached.
    auto blocos = [](auto& ev) {
        Emissao(ev.ideEvento);
        Contribuinte(ev.ideContri);
        ev.ideContri.infoComplContri.natJur = "2062";
    };
    // The casts find out which form of ideEvento the event has. A cast that does not match gives
    // null and its block is skipped.
    if (auto* a = dynamic_cast<TEventoNaoPreenchido<TIdeEvento>*>(&e)) blocos(*a);
    if (auto* b = dynamic_cast<TEventoNaoPreenchido<TIdeEvento2>*>(&e)) {
        blocos(*b);
        // The receipt number is written only for a rectification, so indRetif has to be changed
        // for it to show up in the expected text.
        b->ideEvento.indRetif = TIndicadorRetificacao::irRetificacao;
        b->ideEvento.nrRecibo = "1234-56-7890";
        b->ideEvento.perApur = "2024-05";
    }
    if (auto* c = dynamic_cast<TEventoNaoPreenchido<TIdeEvento3>*>(&e)) {
        blocos(*c);
        // Form C keeps the default indRetif, which is why its expected text has the value 1 and no
        // receipt number.
        c->ideEvento.dtApuracao = TDataHora::Data(2024, 5, 12);
    }
}

}  // namespace

TEST(EventosNaoPreenchidos, EscrevemIdeEventoEIdeContriNoDocumentoDoTipo) {
    RelogioContador relogio;
    for (TVersaoReinf versao : kVersoesOficiais) {
        TComponenteReinfTeste comp(versao);
        TReinfEventos re(&comp);
        for (const auto& k : NaoPreenchidos()) {
            SCOPED_TRACE(k.raiz + " " + VersaoNome(versao));
            TReinfEvento& e = k.novo(re);
            EXPECT_EQ(e.TipoEvento(), k.tipo);
            EXPECT_EQ(TipoEventoElemento(k.tipo), k.raiz);
            PreencherBlocos(e);
            ASSERT_TRUE(e.GerarDocumento());
            const std::string& xml = e.TextoXML;
            // The namespace joins the base address, the schema name and the layout, ending for
            // example in evtPgtosDivs/v2_01_02.
            const std::string ns =
                std::string(BaseNamespaceReinf) + k.schema + "/v" + VersaoReinfTexto(versao);
            EXPECT_NE(xml.find("<Reinf xmlns=\"" + ns + "\"><" + k.raiz + " id=\"" + e.Id +
                               "\">"
                               "<ideEvento>"),
                      std::string::npos)
                << xml;
            // The namespace is the one the official schema of the kind declares.
            if (k.tipo != TTipoEventoReinf::teR2070) {
                const std::string xsd = Ler(std::string(NV_SCHEMAS_DIR) + "/" + k.schema + "-v" +
                                            VersaoReinfTexto(versao) + ".xsd");
                EXPECT_NE(xsd.find("targetNamespace=\"" + ns + "\""), std::string::npos);
            }
            // The end of ideEvento is the same in the three forms; only the part before it, held
            // in ide, differs.
            const std::string fimIde =
                "<tpAmb>2</tpAmb><procEmi>1</procEmi>"
                "<verProc>1.0</verProc></ideEvento>";
            // The piece runs up to the closing Reinf tag, so joined to ideEvento it covers the
            // whole body and leaves no room for an unexpected element.
            const std::string contri =
                "<ideContri><tpInsc>1</tpInsc><nrInsc>11222333</nrInsc>"
                "<infoComplContri><natJur>2062</natJur>"
                "</infoComplContri></ideContri></" +
                k.raiz + "></Reinf>";
            // It stays empty for form A, where tpAmb is the first element of ideEvento.
            std::string ide;
            if (k.forma == 'B')
                ide =
                    "<indRetif>2</indRetif><nrRecibo>1234-56-7890</nrRecibo>"
                    "<perApur>2024-05</perApur>";
            else if (k.forma == 'C')
                ide = "<indRetif>1</indRetif><dtApuracao>2024-05-12</dtApuracao>";
            EXPECT_NE(xml.find("<ideEvento>" + ide + fimIde + contri), std::string::npos) << xml;

            // Signed, the document goes back to the kind's list when loaded.
            const std::string assinado = e.AssinarEvento(xml, k.raiz);
            // A second container starts empty, so whatever is found in it can only come from the
            // loaded text.
            TReinfEventos outro(&comp);
            EXPECT_TRUE(outro.CarregarXML(assinado));
            auto* lista = outro.Lista(k.tipo);
            // An ASSERT is used because the lines below read index 0, which must exist.
            ASSERT_EQ(lista->Count(), 1);
            // The total of the container is also 1, so the document did not end up in another list
            // as well.
            EXPECT_EQ(outro.Count(), 1);
            EXPECT_EQ(lista->Evento(0).TextoXML, assinado);
            // The Id is filled here, although DefinirXML alone reads none from a signed document,
            // so loading through the container must supply it.
            EXPECT_EQ(lista->Evento(0).Id, e.Id);
            EXPECT_TRUE(XmlsecVerifica(assinado, k.raiz));
        }
    }
}
