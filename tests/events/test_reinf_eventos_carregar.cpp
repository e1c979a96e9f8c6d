// Loading events from files of concatenated Reinf documents: signed ones are kept as
// they are, unsigned ones are signed and validated, every document loaded saves the
// whole container again, and bad files are refused whole with a clear error.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "events/ReinfEventos.h"
#include "support_minimos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;

namespace {

// Gives one test a folder of its own under the system's temporary path and removes it with its
// contents at the end, so counting the files in it counts only what that test put there. The
// object owns the folder: a copy would delete it while the other was still using it.
class PastaTemp {
  public:
    PastaTemp() {
        std::random_device rd;
        // Two random numbers go into the name because create_directories accepts a folder that
        // already exists, so only the name keeps concurrent runs apart.
        caminho_ = std::filesystem::temp_directory_path() /
                   ("nv-carregar-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(caminho_);
    }
    ~PastaTemp() {
        // The error_code overload reports a failed removal without throwing; an exception leaving
        // a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(caminho_, ec);
    }
    // The closing slash is part of the contract: callers append a file name directly to the
    // result.
    std::string Caminho() const { return caminho_.string() + "/"; }
    std::vector<std::string> Arquivos() const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::directory_iterator(caminho_))
            r.push_back(e.path().filename().string());
        // directory_iterator promises no order, so the names are sorted to make the result
        // repeatable.
        std::sort(r.begin(), r.end());
        return r;
    }
    std::string Gravar(const std::string& nome, const std::string& conteudo) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Binary mode keeps "\r\n" and accented bytes
        // exactly as given.
        std::ofstream(caminho_ / nome, std::ios::binary) << conteudo;
        return (caminho_ / nome).string();
    }

  private:
    std::filesystem::path caminho_;
};

// Reads the bytes unchanged, line ends included, so the result can be compared with TextoXML. A
// file that can't be opened gives an empty string.
std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Counts the files put in place in a folder, by name: the writer gives a finished file
// its name in one step, a link for a new name, a rename of a hidden link over an
// existing one.
class Gravacoes {
  public:
    explicit Gravacoes(const std::string& pasta) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Both masks are needed: a hard link to a new name is reported as IN_CREATE, and a rename
        // over an existing name as IN_MOVED_TO. Counting starts here, so files already in the
        // folder don't appear.
        if (fd_ >= 0) inotify_add_watch(fd_, pasta.c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~Gravacoes() {
        if (fd_ >= 0) close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }
    // Drains the queue, so each call reports only what happened since the previous one.
    std::map<std::string, int> Contar() {
        std::map<std::string, int> r;
        // The kernel writes inotify_event records into this buffer, and the cast below needs the
        // buffer aligned for that type.
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            // The descriptor is non-blocking, so an empty queue makes read return -1 and ends the
            // loop instead of waiting for another event.
            if (n <= 0) break;
            for (ssize_t i = 0; i < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
                // len is 0 when an event carries no name, and name must not be read then. The
                // rfind from position 0 is a prefix test: it leaves out the hidden links, which
                // raise IN_CREATE events of their own.
                const bool temporario = ev->len && std::string_view(ev->name).rfind(".nvgravar-", 0) == 0;
                if (ev->len && !temporario && (ev->mask & (IN_MOVED_TO | IN_CREATE))) ++r[ev->name];
                // Records vary in length: a fixed header, then len bytes of name with its padding.
                // With a 16-byte header and a len of 48, the next record starts 64 bytes further
                // on.
                i += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        return r;
    }

  private:
    int fd_;
};

void Contribuinte(TideContri& c) {
    c.tpInsc = TTipoInscricao::tiCNPJ;
    c.nrInsc = "11222333000181";
}

// A template because each event kind has its own ideEvento type; the type only needs procEmi and
// verProc.
template <class TIde>
void Emissao(TIde& ide) {
    ide.procEmi = TProcessoEmissao::peAplicContribuinte;
    // The encoding test searches the generated XML for exactly this version, so the two must
    // change together.
    ide.verProc = "1.0";
}

// Unsigned document of an R-2098 (as the writer leaves it).
std::string Reabertura(TComponenteReinfTeste& comp, const std::string& perApur) {
    TevtReabreEvPer e(&comp);
    e.ideEvento.perApur = perApur;
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
    // The fields must be filled before this call, since the text returned below is built from them
    // here.
    e.GerarDocumento();
    return e.TextoXML;
}

// Unsigned document of an R-4099.
std::string Fechamento4099(TComponenteReinfTeste& comp) {
    TevtFech e(&comp);
    e.ideEvento.perApur = "2024-05";
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
    e.infoFech.fechRet = TFechamentoRetencao::frFechamento;
    e.GerarDocumento();
    return e.TextoXML;
}

// Unsigned document of the smallest valid event of a kind filled by hand.
template <class TEvento>
std::string MinimoSemAssinatura(TComponenteReinfTeste& comp) {
    TEvento e(&comp);
    MinimoValido(e);
    e.GerarDocumento();
    return e.TextoXML;
}

// A document of a kind that nothing here fills, with the body its official schema asks
// for put in after ideContri: what another program could hand over.
template <class TEvento>
std::string NaoPreenchido(TComponenteReinfTeste& comp, const std::string& corpo) {
    TEvento e(&comp);
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
    // Only some kinds have a perApur. For the others the assignment is discarded at compile time,
    // which lets one template serve them all.
    if constexpr (requires { e.ideEvento.perApur; }) e.ideEvento.perApur = "2024-05";
    e.GerarDocumento();
    std::string xml = e.TextoXML;
    const std::string fim = "</" + TipoEventoElemento(e.TipoEvento()) + ">";
    // Inserting before the closing tag of the event element makes corpo its last content. An empty
    // corpo leaves the document as generated, still lacking what the schema asks for.
    xml.insert(xml.find(fim), corpo);
    return xml;
}

// Unsigned document of an R-4040 with one payment.
std::string BenefNaoIdentificado(TComponenteReinfTeste& comp) {
    r4040::TevtBenefNId e(&comp);
    Emissao(e.ideEvento);
    Contribuinte(e.ideContri);
    e.ideEvento.perApur = "2024-05";
    e.ideEstab.nrInscEstab = "11222333000181";
    r4040::TideNatCollectionItem& nat = e.ideEstab.ideNat.New();
    nat.natRend = "19001";
    r4040::TinfoPgtoCollectionItem& pgto = nat.infoPgto.New();
    pgto.dtFG = TDataHora::Data(2024, 5, 10);
    pgto.vlrLiq = 100;
    pgto.vlrBaseIR = 100;
    pgto.descr = "Pagamento";
    e.GerarDocumento();
    return e.TextoXML;
}

std::string Assinar(TComponenteReinfTeste& comp, const std::string& xml) {
    TevtReabreEvPer assinador(&comp);  // any event signs any kind
    bool ok = false;
    // The element to sign is worked out from the document itself, so xml must be of a kind that
    // TipoEventoPorXML recognises. The signing event's own fields stay unfilled because the text
    // is passed in.
    return assinador.AssinarEvento(xml, TipoEventoElemento(TipoEventoPorXML(xml, ok)));
}

// A return document R-9005 as the tax authority sends it inside a lot return.
std::string RetornoR9005() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evtRet/v2_01_02\">"
           "<evtRet id=\"ID1112223330000002024060110000000001\"><ideEvento><perApur>2024-05"
           "</perApur></ideEvento><ideContri><tpInsc>1</tpInsc><nrInsc>11222333</nrInsc>"
           "</ideContri><ideRecRetorno><ideStatus><cdRetorno>0</cdRetorno><descRetorno>"
           "SUCESSO</descRetorno></ideStatus></ideRecRetorno></evtRet></Reinf>";
}

// Gives the part of a saved file's name that comes from the Id: "ID12" becomes "12". The tests add
// the event code and its position in its list.
std::string SoDigitosId(const TReinfEvento& e) {
    std::string r;
    for (char c : e.Id)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

// Member order matters. eventos keeps a pointer to comp, so comp is built before it and destroyed
// after it; pasta comes first and so outlives both, and the folder is removed last.
struct TAmbiente {
    PastaTemp pasta;
    TComponenteReinfTeste comp;
    TEventos eventos{&comp};
    TAmbiente() { comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho()); }
};

}  // namespace

TEST(CarregarEventos, TresDocumentosAssinadosSalvosAposCadaUm) {
    TAmbiente a;
    // An R-4099 between two R-2098 makes the order in the text differ from the order by list: the
    // third document must become item 1 of R2098.
    const std::string docs[] = {Assinar(a.comp, Reabertura(a.comp, "2024-04")),
                                Assinar(a.comp, Fechamento4099(a.comp)),
                                Assinar(a.comp, Reabertura(a.comp, "2024-05"))};
    const std::string arquivo =
        a.pasta.Gravar("lote.txt", docs[0] + "\r\n" + docs[1] + "\n\n" + docs[2] + "\r\n");
    // Created after lote.txt is written, so the input file isn't counted among the saved ones.
    Gravacoes gravacoes(a.pasta.Caminho());
    ASSERT_TRUE(gravacoes.Ok());

    EXPECT_TRUE(a.eventos.CarregarArquivo(arquivo));

    auto& re = a.eventos.ReinfEventos();
    EXPECT_EQ(re.Count(), 3);
    ASSERT_EQ(re.R2098().Count(), 2);
    ASSERT_EQ(re.R4099().Count(), 1);
    // Stored as they came, Ids read from the documents.
    EXPECT_EQ(re.R2098()[0].Evento().TextoXML, docs[0]);
    EXPECT_EQ(re.R4099()[0].Evento().TextoXML, docs[1]);
    EXPECT_EQ(re.R2098()[1].Evento().TextoXML, docs[2]);
    for (auto* l : re.Listas())
        for (int i = 0; i < l->Count(); ++i) EXPECT_EQ(l->Evento(i).Id.size(), 36u);

    // After each document the whole container is saved: the first event three times,
    // the second twice, the third once.
    const std::string nomes[] = {SoDigitosId(re.R2098()[0].Evento()) + "-R-2098-0.xml",
                                 SoDigitosId(re.R4099()[0].Evento()) + "-R-4099-0.xml",
                                 SoDigitosId(re.R2098()[1].Evento()) + "-R-2098-1.xml"};
    // The three saves put 1, 2 and 3 files in place, six in total. Looking up a missing name would
    // add it with 0 and fail its own check, so the final size of 3 shows that no other name was
    // written.
    auto contagem = gravacoes.Contar();
    EXPECT_EQ(contagem[nomes[0]], 3);
    EXPECT_EQ(contagem[nomes[1]], 2);
    EXPECT_EQ(contagem[nomes[2]], 1);
    EXPECT_EQ(contagem.size(), 3u);

    ASSERT_EQ(a.eventos.Gerados().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& g = a.eventos.Gerados()[i];
        // Caminho has no extension, and the saved file ends with a line break that TextoXML
        // doesn't hold.
        EXPECT_EQ(Ler(g.Caminho + ".xml"), g.Evento->TextoXML + "\r\n");
        EXPECT_TRUE(XmlsecVerifica(g.Evento->TextoXML, TipoEventoElemento(g.TipoEvento)));
    }
}

// Loaded unsigned, a document is signed, its Id read back and validated; the outside
// judges accept the result.
TEST(CarregarEventos, DocumentoSemAssinaturaEAssinadoEValidado) {
    TAmbiente a;
    const std::string documentos[] = {MinimoSemAssinatura<TevtTabLig>(a.comp),
                                      MinimoSemAssinatura<TevtTabProcesso>(a.comp),
                                      MinimoSemAssinatura<TevtServPrest>(a.comp),
                                      MinimoSemAssinatura<r2030::TevtAssocDespRec>(a.comp),
                                      MinimoSemAssinatura<r2040::TevtAssocDespRep>(a.comp)};
    const std::string benef = BenefNaoIdentificado(a.comp);
    const std::string reabre = Reabertura(a.comp, "2024-04");

    // The first two documents touch and the rest are separated by line breaks, so splitting can't
    // depend on a separator.
    std::string texto = benef + reabre;
    for (const auto& d : documentos) texto += "\r\n" + d;
    EXPECT_TRUE(a.eventos.CarregarTexto(texto));

    auto& re = a.eventos.ReinfEventos();
    ASSERT_EQ(re.Count(), 7);
    for (TReinfEvento* e : std::vector<TReinfEvento*>{
             &re.R1050()[0].Evento(), &re.R1070()[0].Evento(), &re.R2020()[0].Evento(),
             &re.R2030()[0].Evento(), &re.R2040()[0].Evento(), &re.R2098()[0].Evento(),
             &re.R4040()[0].Evento()}) {
        SCOPED_TRACE(TipoEventoCodigo(e->TipoEvento()));
        EXPECT_NE(e->TextoXML.find("<Signature"), std::string::npos);
        EXPECT_EQ(e->Id.size(), 36u);
        // Checks that the Id kept in the object is the one in the signed text; the leading space
        // stops a longer attribute name ending in "id" from matching.
        EXPECT_NE(e->TextoXML.find(" id=\"" + e->Id + "\""), std::string::npos);
        EXPECT_TRUE(EventoAceito(*e));
    }
    // Repeated saves must reuse the same names: seven events leave seven files, however often each
    // was rewritten.
    EXPECT_EQ(a.pasta.Arquivos().size(), 7u);
}

TEST(CarregarEventos, RetornoR9005NaoAcrescentaNada) {
    TAmbiente a;
    EXPECT_FALSE(a.eventos.CarregarTexto(RetornoR9005()));
    EXPECT_EQ(a.eventos.ReinfEventos().Count(), 0);
    EXPECT_TRUE(a.pasta.Arquivos().empty());

    // Beside an event it changes nothing either; the result is whether the container
    // holds any event.
    const std::string doc = Assinar(a.comp, Reabertura(a.comp, "2024-04"));
    EXPECT_TRUE(a.eventos.CarregarTexto(doc + RetornoR9005()));
    EXPECT_EQ(a.eventos.ReinfEventos().Count(), 1);
    EXPECT_EQ(a.pasta.Arquivos().size(), 1u);
}

TEST(CarregarEventos, TextoDepoisDoUltimoDocumentoIgnorado) {
    TAmbiente a;
    const std::string doc = Assinar(a.comp, Reabertura(a.comp, "2024-04"));
    // None of these tails begins another Reinf document. One that did would be refused as
    // incomplete, as the truncated cases in the next test show.
    for (const std::string resto : {"", "\r\n", "\r\n  fim do arquivo gerado em 01/06/2024\r\n",
                                    "</evtReabreEvPer>", "<!-- comentário -->", "\x1a"}) {
        SCOPED_TRACE(resto);
        // Without this the events would add up, and the second round would find two.
        a.eventos.Limpar();
        EXPECT_TRUE(a.eventos.CarregarTexto(doc + resto));
        ASSERT_EQ(a.eventos.ReinfEventos().R2098().Count(), 1);
        EXPECT_EQ(a.eventos.ReinfEventos().R2098()[0].Evento().TextoXML, doc);
    }
}

// Whatever is wrong, the text is refused with a clear message before anything of it is
// loaded or saved; a document that fails signing or validation is taken back.
TEST(CarregarEventos, TextosRuinsRecusadosSemCarregarNada) {
    TComponenteReinfTeste base;
    const std::string assinado = Assinar(base, Reabertura(base, "2024-04"));
    const std::string semAssinatura = Reabertura(base, "2024-05");
    // R-1050 without the entity's CNPJ and validity: the official schema refuses it.
    const std::string invalido = NaoPreenchido<TevtTabLig>(base, "");
    // mensagem is looked for anywhere in the error text, so a case can give just the stable part
    // and leave out the parser's own details.
    struct Caso {
        std::string nome, texto, mensagem;
        int carregados;  // events loaded (and saved) before the failure
    } casos[] = {
        {"vazio", "", "O texto não contém nenhum documento Reinf.", 0},
        {"só brancos", " \r\n\t", "O texto não contém nenhum documento Reinf.", 0},
        {"outro documento XML", "<?xml version=\"1.0\"?><NFe><infNFe/></NFe>",
         "O texto não contém nenhum documento Reinf.", 0},
        {"texto qualquer", "isto não é um documento", "O texto não contém nenhum documento Reinf.",
         0},
        {"documento truncado", semAssinatura.substr(0, semAssinatura.size() / 2),
         "Documento Reinf incompleto: o texto termina antes de \"</Reinf>\".", 0},
        {"último documento truncado", assinado + "\r\n" + assinado.substr(0, assinado.size() - 3),
         "O último documento Reinf do texto está incompleto", 0},
        {"segundo documento truncado no meio", assinado + semAssinatura.substr(0, 120) + assinado,
         "Documento 2 do texto: Documento Reinf malformado: ", 0},
        {"assinado com um byte a menos no meio",
         assinado + assinado.substr(0, 300) + assinado.substr(301),
         "Documento 2 do texto: Documento Reinf malformado: ", 0},
        {"tipo desconhecido",
         "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evtNovo/v2_01_02\">"
         "<evtNovo id=\"ID1112223330000002024060110000000001\"/></Reinf>",
         "Documento 1 do texto: Nenhum evento Reinf reconhecido no documento.", 0},
        {"segundo de tipo desconhecido", assinado + "<Reinf><evtNovo/></Reinf>",
         "Documento 2 do texto: Nenhum evento Reinf reconhecido no documento.", 0},
        {"só o fechamento", "lixo</Reinf>", "Documento 1 do texto: Documento Reinf malformado", 0},
        {"XML malformado com nome de evento",
         "<Reinf xmlns=\"x\"><evtInfoContri id=\"ID1\"><ideEvento></Reinf>",
         "Documento 1 do texto: Documento Reinf malformado", 0},
        {"entidade externa",
         "<!DOCTYPE Reinf [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><Reinf xmlns=\"x\">"
         "<evtInfoContri id=\"ID1\">&x;</evtInfoContri></Reinf>",
         "Documento 1 do texto: Documento Reinf malformado: declaração DOCTYPE não permitida", 0},
        {"falha de validação depois de um bom", assinado + invalido,
         "Falha na validação dos dados do evento: evt1050TabLig-v2_01_02", 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new folder and container for each case, so the counts below belong to that case alone.
        TAmbiente a;
        try {
            a.eventos.CarregarTexto(c.texto);
            ADD_FAILURE() << "texto aceito";
        } catch (const ENvDFeException& e) {
            EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << e.what();
        }
        // In the last case the valid first document stays and the refused second is removed,
        // leaving 1; in the others the error comes before anything is added.
        EXPECT_EQ(a.eventos.ReinfEventos().Count(), c.carregados);
        EXPECT_EQ(a.pasta.Arquivos().size(), static_cast<std::size_t>(c.carregados));
        // The element name is fixed because the only event that survives in these cases is a
        // reopening. A case that keeps another kind would need its own name here.
        for (const auto& nome : a.pasta.Arquivos())
            EXPECT_TRUE(XmlsecVerifica(Ler(a.pasta.Caminho() + nome), "evtReabreEvPer")) << nome;
    }
}

TEST(CarregarEventos, CarregarXMLRecusaDocumentoQueNaoEEventoReinf) {
    TComponenteReinfTeste comp;
    // Calls the container directly, so the messages lack the "Documento N do texto" prefix seen in
    // the previous test and are compared from their first character.
    TReinfEventos re(&comp);
    struct Caso {
        std::string xml, mensagem;
    } casos[] = {
        {"<Reinf><nada/></Reinf>", "Nenhum evento Reinf reconhecido no documento."},
        {"<Outro><evtInfoContri id=\"ID1\"/></Outro>",
         "O documento não é um documento Reinf (elemento raiz Outro)."},
        {"<Reinf><evtInfoContri>", "Documento Reinf malformado: "},
        {"", "Documento Reinf malformado: "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.xml);
        try {
            re.CarregarXML(c.xml);
            ADD_FAILURE() << "documento aceito";
        } catch (const ENvReinfException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.mensagem, 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(re.Count(), 0);
    EXPECT_FALSE(re.CarregarIni("[evtInfoContri]\nId=1\n"));
    EXPECT_EQ(re.Count(), 0);
}

TEST(CarregarEventos, ArquivoUTF8ComBOMOuWindows1252) {
    TAmbiente a;
    // The issuing application's version with accents, in both encodings.
    std::string utf8 = Reabertura(a.comp, "2024-04");
    const std::string verProc = "<verProc>1.0</verProc>";
    // The edit is made on an unsigned document, because changing a signed one would invalidate its
    // digest. Loading signs the edited text.
    utf8.replace(utf8.find(verProc), verProc.size(), "<verProc>Versão 1.0</verProc>");
    std::string cp1252 = utf8;
    // "Versão" takes 7 bytes in UTF-8, where ã needs two, and 6 in windows-1252. The declared
    // encoding is changed next so that it agrees with the bytes.
    cp1252.replace(cp1252.find("Versão"), 7, "Vers\xE3o");
    cp1252.replace(cp1252.find("UTF-8"), 5, "windows-1252");

    const std::string comBom = a.pasta.Gravar("bom.xml", "\xEF\xBB\xBF" + utf8);
    const std::string ansi = a.pasta.Gravar("ansi.xml", cp1252);
    EXPECT_TRUE(a.eventos.CarregarArquivo(comBom));
    EXPECT_TRUE(a.eventos.CarregarArquivo(ansi));
    auto& lista = a.eventos.ReinfEventos().R2098();
    ASSERT_EQ(lista.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TReinfEvento& e = lista[i].Evento();
        // Both inputs must end up as the same UTF-8 text, whatever encoding the file had.
        EXPECT_NE(e.TextoXML.find("<verProc>Versão 1.0</verProc>"), std::string::npos);
        EXPECT_TRUE(EventoAceito(e));
    }
}

TEST(CarregarEventos, ArquivoQueNaoSeLe) {
    TAmbiente a;
    EXPECT_THROW(a.eventos.CarregarArquivo(a.pasta.Caminho() + "nao-existe.xml"), ENvDFeException);
    // On Linux a directory can be opened for reading but not read, so this covers a failure that
    // comes after the open.
    EXPECT_THROW(a.eventos.CarregarArquivo(a.pasta.Caminho()), ENvDFeException);
    // The INI path reads the file and loads nothing.
    const std::string ini = a.pasta.Gravar("eventos.ini", "[evtInfoContri]\n");
    EXPECT_FALSE(a.eventos.CarregarArquivo(ini, false));
    EXPECT_EQ(a.eventos.ReinfEventos().Count(), 0);
}
