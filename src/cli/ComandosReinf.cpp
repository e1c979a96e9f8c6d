/*
 * Implements the commands that sign, load and check event documents or show the certificate,
 * together with the setup they share. Configurar builds the settings in layers: the ini file or
 * fixed defaults, then the command-line options, and last the choice of a token certificate. The
 * commands then work on the same TNvReinf, whose event list and SSL object carry the state between
 * the steps. A check that fails returns kFalha with its message on the error stream, while
 * unreadable input and bad settings leave as exceptions for the caller. The manual pages at the
 * end register themselves at static initialization.
 */
#include "cli/ComandosReinf.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>

#include "cli/RegistroManual.h"
#include "frame/ConfiguracoesReinf.h"
#include "frame/Instalacao.h"
#include "workflow/ArquivoIni.h"
#include "workflow/ConfiguracoesPrograma.h"
#include "xml/ConversaoReinf.h"

namespace nv::cli {

namespace {

namespace fs = std::filesystem;

// Signatures are recognised by this namespace and the local name, so the prefix a document uses
// does not matter.
constexpr const char* kNsDSig = "http://www.w3.org/2000/09/xmldsig#";

// Reads a file named on the command line, refusing what cannot be a document: a
// missing file, a folder, an empty file, a text that does not start as XML.
std::string LerArquivo(const std::string& caminho, bool exigirXML = true) {
    // One status call feeds the three tests below and does not throw. A path that cannot be
    // examined gives a status of unknown type, which exists() treats as absent, so it is reported
    // as not found.
    std::error_code ec;
    const fs::file_status st = fs::status(caminho, ec);
    if (!fs::exists(st)) throw ENvException("Arquivo não encontrado: " + caminho);
    if (fs::is_directory(st)) throw ENvException(caminho + " é uma pasta, não um arquivo.");
    if (!fs::is_regular_file(st)) throw ENvException(caminho + " não é um arquivo comum.");
    std::ifstream arq(caminho, std::ios::binary);
    if (!arq)
        throw ENvException("Não foi possível ler o arquivo " + caminho + ": " +
                           std::strerror(errno));
    std::ostringstream conteudo;
    // For an empty file this insertion sets failbit on conteudo, not on arq, so the case passes
    // the bad() test and gets the "vazio" message below.
    conteudo << arq.rdbuf();
    if (arq.bad()) throw ENvException("Não foi possível ler o arquivo " + caminho);
    std::string texto = conteudo.str();

    // A view is used only to look past the byte order mark and blanks; the text returned keeps
    // both. It points into texto, which must not change while the view is in use.
    std::string_view inicio = texto;
    if (inicio.substr(0, 3) == "\xEF\xBB\xBF") inicio.remove_prefix(3);
    // The position counts from inicio, not from texto: after a byte order mark and one line break
    // p is 1, which is texto[4]. A file with nothing but blanks counts as empty.
    const std::size_t p = inicio.find_first_not_of(" \t\r\n");
    if (p == std::string_view::npos) throw ENvException("O arquivo " + caminho + " está vazio.");
    if (exigirXML && inicio[p] != '<')
        throw ENvException("O arquivo " + caminho + " não é um documento XML.");
    return texto;
}

// The element that the signature's reference points to ("#" + its id), so that the
// digest is checked over that element, as it was made; "" when there is none.
std::string ElementoReferenciado(const std::string& xml) {
    // xmlReadMemory takes the length as an int, so a larger text would be cut or turn negative in
    // the cast. It gets the same empty answer as a document without a reference.
    if (xml.size() > static_cast<std::size_t>(INT_MAX)) return {};
    // Frees the tree on every return path. The node pointers below belong to the tree, so the
    // result is copied into a string before the document goes.
    struct Liberar {
        void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
    };
    // The flags forbid network access and keep libxml2 from printing its own messages; a text that
    // does not parse gives a null document.
    std::unique_ptr<xmlDoc, Liberar> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return {};

    // Only elements are returned: text and comment nodes are left out, and the attribute search
    // below relies on that when it reads n->properties.
    auto filhos = [](xmlNode* n) {
        std::vector<xmlNode*> r;
        for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) r.push_back(c);
        return r;
    };
    // Depth first, in document order, without recursion (documents may be deep).
    auto procurar = [&](xmlNode* raiz, const std::function<bool(xmlNode*)>& aceita) -> xmlNode* {
        std::vector<xmlNode*> pilha{raiz};
        while (!pilha.empty()) {
            xmlNode* n = pilha.back();
            pilha.pop_back();
            if (aceita(n)) return n;
            auto f = filhos(n);
            // The children go in reversed so that the first one is on top. For children b and c
            // the stack holds c, b: b and its whole subtree are visited before c, which gives
            // document order.
            pilha.insert(pilha.end(), f.rbegin(), f.rend());
        }
        return nullptr;
    };
    // libxml2 keeps the prefix apart in n->ns, so "ds:Reference" and "Reference" both match here.
    auto nome = [](xmlNode* n, const char* local) {
        return std::strcmp(reinterpret_cast<const char*>(n->name), local) == 0;
    };

    xmlNode* raiz = xmlDocGetRootElement(doc.get());
    if (!raiz) return {};
    // Takes the first signature in document order; later ones are not looked at. An element
    // without a namespace has a null ns, hence the test before href is read.
    xmlNode* assinatura = procurar(raiz, [&](xmlNode* n) {
        return nome(n, "Signature") && n->ns &&
               std::strcmp(reinterpret_cast<const char*>(n->ns->href), kNsDSig) == 0;
    });
    if (!assinatura) return {};
    xmlNode* referencia = procurar(assinatura, [&](xmlNode* n) { return nome(n, "Reference"); });
    if (!referencia) return {};
    // xmlGetProp returns an allocated copy, or null without the attribute, so the text is copied
    // before it is freed.
    xmlChar* uri = xmlGetProp(referencia, reinterpret_cast<const xmlChar*>("URI"));
    std::string alvo = uri ? reinterpret_cast<const char*>(uri) : "";
    xmlFree(uri);
    // Only a reference inside the same document counts: "#ID1" becomes "ID1", while an empty URI,
    // a lone "#" or an external address gives no element.
    if (alvo.size() < 2 || alvo[0] != '#') return {};
    alvo.erase(0, 1);

    // Searches from the root, not from the signature, since an enveloped signature sits inside the
    // element it refers to. If an id is repeated, the first element in document order wins.
    xmlNode* elemento = procurar(raiz, [&](xmlNode* n) {
        for (xmlAttr* a = n->properties; a; a = a->next) {
            const std::string atributo = reinterpret_cast<const char*>(a->name);
            // The id is found by attribute name in these three spellings, so no DTD or schema has
            // to declare it as an ID.
            if (atributo != "id" && atributo != "Id" && atributo != "ID") continue;
            xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
            const bool igual = v && alvo == reinterpret_cast<const char*>(v);
            xmlFree(v);
            if (igual) return true;
        }
        return false;
    });
    // The local name without prefix, which ValidarAssinatura passes on to the signature check.
    return elemento ? reinterpret_cast<const char*>(elemento->name) : "";
}

// Zero-padded day first: day 5, month 3 of 2026 gives "05/03/2026". That takes 11 of the 16 bytes
// with the terminator, and snprintf cuts anything longer.
std::string DataBR(const TDataHora& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", d.dia, d.mes, d.ano);
    return b;
}

std::string TipoChave(TTipoChave t) {
    switch (t) {
        case TTipoChave::tkA1:
            return "A1";
        case TTipoChave::tkA3:
            return "A3";
        default:
            return "desconhecido";
    }
}

// With a token module and no certificate named: the one certificate of the tokens.
void EscolherCertificadoDoToken(TNvReinf& reinf) {
    TDFeSSL& ssl = reinf.SSL();
    // Leaves the settings alone unless the mode is the one Configurar sets for --pkcs11 and no
    // file, data, URL or serial names a certificate. An explicit choice therefore wins over the
    // token search.
    if (ssl.SSLCryptLib() != TSSLCryptLib::cryWinCrypt || !ssl.ArquivoPFX().empty() ||
        !ssl.DadosPFX().empty() || !ssl.URLPFX().empty() || !ssl.NumeroSerie().empty())
        return;
    // Has to run before the list is read, because it fills it.
    ssl.LerCertificadosStore();
    const auto& lista = ssl.ListaCertificados();
    if (lista.empty())
        throw ENvException("Nenhum certificado encontrado nos tokens do módulo " +
                           ssl.ModuloPKCS11);
    // With several certificates none is picked: the exception lists serial, holder and expiry so
    // that the user can repeat the command with --serie.
    if (lista.size() > 1) {
        std::string texto = "Há " + std::to_string(lista.size()) +
                            " certificados nos tokens; escolha um com --serie:";
        for (const auto& c : lista)
            texto += "\n  " + c.Serie + "  " + c.NomeTitular + "  " + DataBR(c.Vencimento);
        throw ENvException(texto);
    }
    // Exactly one certificate is left at this point, so front() is valid.
    reinf.Configuracoes().Certificados().SetNumeroSerie(lista.front().Serie);
}

}  // namespace

std::string ArquivoConfiguracoesDoComando(const TOpcoesReinf& opcoes) {
    return opcoes.Ini ? *opcoes.Ini : TConfiguracoesPrograma::CaminhoPadrao();
}

// Without --ini the defaults of the structure apply: the program's default settings file is not
// consulted, unlike in ArquivoConfiguracoesDoComando.
TOpcoesConsultaLote OpcoesConsultaDoComando(const TOpcoesReinf& opcoes) {
    if (!opcoes.Ini) return {};
    TConfiguracoesPrograma programa;
    programa.Ler(*opcoes.Ini);
    return programa.WebService.OpcoesConsulta();
}

// The order of the blocks decides which setting wins. With both --pfx and --serie given, the
// serial block runs later and clears the file, so the serial stays.
void Configurar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& erros) {
    TConfiguracoesReinf& cfg = reinf.Configuracoes();
    // The handler holds a reference to erros, so that stream must stay alive as long as reinf can
    // log.
    reinf.OnGerarLog = [&erros](const std::string& linha, bool&) {
        // Errors come back as the exception that follows; say them once.
        if (linha.rfind("ERRO: ", 0) != 0) erros << linha << "\n";
    };

    if (opcoes.Ini) {
        std::error_code ec;
        // A file named on the command line must exist; a mistyped path stops here instead of
        // reaching Ler.
        if (!fs::is_regular_file(*opcoes.Ini, ec))
            throw ENvException("Arquivo de configurações não encontrado: " + *opcoes.Ini);
        TConfiguracoesPrograma programa;
        programa.OnAviso = [&erros](const std::string& m) { erros << "Aviso: " << m << "\n"; };
        programa.Ler(*opcoes.Ini);
        programa.Aplicar(reinf, "");
    } else {
        // Without an ini file the base is the test environment (homologação), layout 2.01.02 and
        // saving into the current folder, so production has to be asked for.
        cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
        cfg.Geral().VersaoDF = TVersaoReinf::v2_01_02;
        cfg.Geral().Salvar = true;
        cfg.WebServices().Ambiente = TnvTipoAmbiente::taHomologacao;
        cfg.Arquivos().SetPathSchemas(PathSchemasPrograma(PathPrograma()));
        cfg.Arquivos().SetPathSalvar(fs::current_path().string());
    }

    if (opcoes.Versao) {
        bool ok = false;
        // The version is converted into a local first, so an unknown text leaves the configuration
        // unchanged.
        const TVersaoReinf v = LerVersaoReinf(*opcoes.Versao, ok);
        if (!ok) throw EUsoIncorreto("Versão de leiaute desconhecida: " + *opcoes.Versao);
        cfg.Geral().VersaoDF = v;
    }
    // Only the exact text "producao" selects production; another value gives homologação. Without
    // the option the value from the base stays.
    if (opcoes.Ambiente)
        cfg.WebServices().Ambiente = *opcoes.Ambiente == "producao"
                                         ? TnvTipoAmbiente::taProducao
                                         : TnvTipoAmbiente::taHomologacao;
    if (opcoes.Schemas) cfg.Arquivos().SetPathSchemas(fs::absolute(*opcoes.Schemas).string());
    if (opcoes.Saida) {
        const fs::path pasta = fs::absolute(*opcoes.Saida);
        std::error_code ec;
        // The result of the creation is ignored on purpose of the next test: what counts is
        // whether the folder is there afterwards, be it new or already present.
        fs::create_directories(pasta, ec);
        if (!fs::is_directory(pasta, ec))
            throw ENvException("Não foi possível usar a pasta de saída " + pasta.string());
        cfg.Arquivos().SetPathSalvar(pasta.string());
        // Naming an output folder also turns saving on, even if the ini file had it off.
        cfg.Geral().Salvar = true;
    }
    // Must come before the token search at the end, which looks at this mode and lists the
    // certificates of this module.
    if (opcoes.Pkcs11) {
        reinf.SSL().ModuloPKCS11 = *opcoes.Pkcs11;
        cfg.Geral().SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
    }
    if (opcoes.Pfx) {
        // The other sources are cleared so that a certificate named in the ini file does not
        // remain beside the one given here.
        cfg.Certificados().SetNumeroSerie("");
        cfg.Certificados().SetURLPFX("");
        cfg.Certificados().SetDadosPFX("");
        cfg.Certificados().SetArquivoPFX(fs::absolute(*opcoes.Pfx).string());
    }
    if (opcoes.Serie) {
        // The same clearing in the other direction: a leftover PFX file, URL or data would compete
        // with the serial.
        cfg.Certificados().SetArquivoPFX("");
        cfg.Certificados().SetURLPFX("");
        cfg.Certificados().SetDadosPFX("");
        cfg.Certificados().SetNumeroSerie(*opcoes.Serie);
    }
    if (opcoes.SenhaEnv) {
        // The option carries the name of a variable, not the password. An undefined variable is a
        // usage error, while one defined as empty is accepted.
        const char* valor = std::getenv(opcoes.SenhaEnv->c_str());
        if (!valor)
            throw EUsoIncorreto("A variável de ambiente " + *opcoes.SenhaEnv +
                                " (--senha-env) não está definida.");
        std::string senha = valor;
        cfg.Certificados().SetSenha(senha);
        // Wipes the local copy before it is released; unlike a plain memset, OPENSSL_cleanse is
        // not dropped by the optimiser.
        OPENSSL_cleanse(senha.data(), senha.size());
    }
    // Runs last because it needs the final certificate sources. The two validation commands are
    // not in the list and so work without a token; a new command that signs or sends must be added
    // here.
    if (opcoes.Comando == "certificado" || opcoes.Comando == "assinar" ||
        opcoes.Comando == "carregar" || opcoes.Comando == "enviar" || opcoes.Comando == "consultar")
        EscolherCertificadoDoToken(reinf);
}

int Assinar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream&) {
    const std::string& entrada = opcoes.Argumentos.at(0);
    (void)LerArquivo(entrada);
    // Everything in Gerados is written out below, so events from an earlier load have to go first.
    reinf.Eventos().Limpar();
    reinf.Eventos().CarregarArquivo(entrada, true);

    const TGeradosCollection& gerados = reinf.Eventos().Gerados();
    // A well-formed XML file may hold no event at all; without this test the command would write
    // an empty result and report success.
    if (gerados.Count() == 0)
        throw ENvException("O arquivo " + entrada + " não contém nenhum evento Reinf.");
    std::string documentos;
    for (int i = 0; i < gerados.Count(); ++i) {
        // Each document gets a line break after it, so two events give two XML documents in a row,
        // not one. ValidarAssinatura removes that final break when it reads such a file.
        documentos += gerados.Items(i).Evento->TextoXML;
        documentos += '\n';
    }
    // Nothing is written until all documents have been gathered, so a failure while loading or
    // signing leaves the output file as it was.
    if (opcoes.Argumentos.size() > 1)
        GravarArquivoAtomico(opcoes.Argumentos[1], documentos);
    else
        saida << documentos << std::flush;
    return kSucesso;
}

// Reads both files through LerArquivo for its precise messages, but only the document is passed on
// as text: Validar receives the schema as a path.
int ValidarSchema(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
                  std::ostream& erros) {
    const std::string xml = LerArquivo(opcoes.Argumentos.at(0));
    (void)LerArquivo(opcoes.Argumentos.at(1));
    std::string mensagem;
    if (reinf.SSL().Validar(xml, opcoes.Argumentos[1], mensagem)) {
        saida << "OK\n";
        return kSucesso;
    }
    // The fallback text makes sure a refusal does not print just a blank line.
    erros << (mensagem.empty() ? "Documento inválido" : mensagem) << "\n";
    return kFalha;
}

int ValidarAssinatura(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
                      std::ostream& erros) {
    std::string xml = LerArquivo(opcoes.Argumentos.at(0));
    // The final line break is not part of the document.
    if (!xml.empty() && xml.back() == '\n') xml.pop_back();
    // Together with the line above this removes one ending at most: "</Reinf>\r\n" becomes
    // "</Reinf>", and earlier blank lines stay.
    if (!xml.empty() && xml.back() == '\r') xml.pop_back();
    std::string mensagem;
    // When no referenced element is found its name is passed empty, and the verdict is left to the
    // signature check.
    if (reinf.SSL().ValidarAssinatura(xml, mensagem, ElementoReferenciado(xml), "Signature")) {
        saida << "OK\n";
        return kSucesso;
    }
    erros << (mensagem.empty() ? "Assinatura Inválida" : mensagem) << "\n";
    return kFalha;
}

// The events are signed and saved during CarregarArquivo; what follows only lists the result.
// Output starts after the load has returned, so a failed load prints nothing on saida.
int Carregar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream&) {
    const std::string& arquivo = opcoes.Argumentos.at(0);
    (void)LerArquivo(arquivo);
    reinf.Eventos().CarregarArquivo(arquivo, true);
    saida << "XML de Eventos Carregado com Sucesso!\n \n";
    const TGeradosCollection& gerados = reinf.Eventos().Gerados();
    for (int i = 0; i < gerados.Count(); ++i) {
        saida << "Tipo Evento.: " << TipoEventoCodigo(gerados.Items(i).TipoEvento) << "\n";
        saida << "Evento Salvo: " << gerados.Items(i).Caminho << "\n";
    }
    return kSucesso;
}

// The options are unused because Configurar has already applied them. With several token
// certificates and no --serie, the list is raised from there, before this function has anything to
// show.
int Certificado(TNvReinf& reinf, const TOpcoesReinf&, std::ostream& saida, std::ostream&) {
    const TDadosCertificado& d = reinf.SSL().DadosCertificado();
    saida << "Num.Série: " << d.Serie << "\n"
          << "Subject Name: " << d.Titular << "\n"
          << "Razão Social: " << d.NomeTitular << "\n"
          << "CNPJ: " << d.DocumentoTitular << "\n"
          << "Issuer Name: " << d.Emissor << "\n"
          << "Certificadora: " << d.NomeEmissor << "\n"
          << "Data de Validade: " << DataBR(d.Vencimento) << "\n"
          << "Tipo de Chave: " << TipoChave(d.TipoChave) << "\n";
    return kSucesso;
}

// ---- manual -----------------------------------------------------------------------------

namespace {

// How the certificate is chosen, for the commands that sign or send.
constexpr const char* kCertificadoDasOpcoes =
    "O certificado vem de --pfx e --senha-env (A1), de --pkcs11 e --serie (A3: sem --serie "
    "vale o único certificado dos tokens do módulo) ou do arquivo de configurações dado em "
    "--ini.";

TPaginaManual ManualAssinar() {
    TPaginaManual p;
    p.Nome = "reinf assinar";
    p.Resumo = "assina os eventos de um arquivo e os valida no schema do seu tipo";
    p.Sinopse = {"reinf assinar ENTRADA.xml [SAIDA.xml] [OPÇÕES]"};
    // The std::string wrapper is required: a literal and kCertificadoDasOpcoes are both plain
    // character pointers, which + cannot join. The same holds for the other pages that append this
    // text.
    p.Descricao =
        std::string(
            "Carrega os eventos do arquivo como \"Ler Arquivo XML\" da janela: um evento sem "
            "assinatura é assinado, sua identificação é lida de volta e ele é validado no "
            "schema do seu tipo e da versão do leiaute; um evento assinado é mantido como "
            "está. Grava os documentos em SAIDA.xml (o arquivo é trocado inteiro, nunca pela "
            "metade) ou os escreve na saída padrão.\n\n") +
        kCertificadoDasOpcoes;
    // Assinar itself returns only kSucesso; the other rows describe the exceptions that it and
    // Configurar let out.
    p.Saida = {
        {"0", "eventos assinados e validados"},
        {"1",
         "arquivo ilegível ou sem evento Reinf, certificado inválido, assinatura ou schema "
         "recusados"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {
        {"reinf assinar --pfx empresa.pfx --senha-env SENHA_PFX \\\n"
         "    r1000.xml r1000-assinado.xml",
         "Assina um R-1000 com um certificado A1:"},
        {"reinf assinar --pkcs11 /usr/lib/x86_64-linux-gnu/opensc-pkcs11.so \\\n"
         "    --senha-env PIN r2099.xml > r2099-assinado.xml",
         "Assina com o certificado do cartão (A3), o PIN lido da variável PIN:"},
    };
    return p;
}

TPaginaManual ManualValidarSchema() {
    TPaginaManual p;
    p.Nome = "reinf validar-schema";
    p.Resumo = "valida um documento XML num schema XSD";
    p.Sinopse = {"reinf validar-schema ARQUIVO.xml ESQUEMA.xsd [OPÇÕES]"};
    p.Descricao =
        "Valida o documento no schema informado, com a validação que o programa faz antes de "
        "salvar ou enviar um evento (libxml2, sem acesso à rede nem a entidades externas). "
        "Escreve OK na saída padrão quando o documento é válido; senão, a mensagem do "
        "validador na saída de erros.\n\n"
        "Os schemas oficiais do EFD-Reinf vêm com o programa, nomeados pelo evento e pela "
        "versão do leiaute: evtInfoContribuinte-v2_01_02.xsd, evtFechamento-v2_01_02.xsd...";
    // Status 1 has two sources: the kFalha of a document that breaks the schema and the exceptions
    // of LerArquivo for either file.
    p.Saida = {
        {"0", "documento válido"},
        {"1", "documento inválido, ou arquivo ilegível ou que não é XML"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {
        {"reinf validar-schema r1000-assinado.xml \\\n"
         "    /usr/share/efd-reinf/Schemas/evtInfoContribuinte-v2_01_02.xsd",
         "Valida um R-1000 assinado no schema instalado do leiaute 2.1.2:"},
    };
    return p;
}

TPaginaManual ManualValidarAssinatura() {
    TPaginaManual p;
    p.Nome = "reinf validar-assinatura";
    p.Resumo = "confere a assinatura XML de um documento";
    p.Sinopse = {"reinf validar-assinatura ARQUIVO.xml [OPÇÕES]"};
    p.Descricao =
        "Confere a assinatura envelopada do documento: o resumo do elemento que a referência "
        "aponta, calculado sobre ele como foi assinado, e o valor da assinatura, com a chave "
        "do certificado que a acompanha. Escreve OK na saída padrão quando a assinatura "
        "confere; senão, o motivo na saída de erros.";
    p.Saida = {
        {"0", "assinatura válida"},
        {"1", "assinatura inválida ou ausente, ou arquivo ilegível"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {{"reinf validar-assinatura r1000-assinado.xml",
                   "Confere a assinatura de um evento assinado:"}};
    return p;
}

TPaginaManual ManualCarregar() {
    TPaginaManual p;
    p.Nome = "reinf carregar";
    p.Resumo = "carrega os eventos de um arquivo e lista os arquivos salvos";
    p.Sinopse = {"reinf carregar ARQUIVO.xml [OPÇÕES]"};
    p.Descricao =
        std::string(
            "Carrega todos os documentos do arquivo como \"Ler Arquivo XML\" da janela (os "
            "eventos sem assinatura são assinados e validados) e lista o tipo de cada evento "
            "e o arquivo em que ele foi salvo, na pasta de --saida.\n\n") +
        kCertificadoDasOpcoes;
    p.Saida = {
        {"0", "eventos carregados e salvos"},
        {"1", "arquivo ilegível, evento inválido ou certificado recusado"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {
        {"reinf carregar --saida eventos --pfx empresa.pfx \\\n"
         "    --senha-env SENHA_PFX lote.xml",
         "Carrega os eventos de um arquivo e os salva na pasta eventos:"}};
    return p;
}

TPaginaManual ManualCertificado() {
    TPaginaManual p;
    p.Nome = "reinf certificado";
    p.Resumo = "mostra os dados do certificado configurado";
    p.Sinopse = {"reinf certificado [OPÇÕES]"};
    p.Descricao = std::string(
                      "Mostra o número de série, o titular, a razão social, o CNPJ, o emissor, a "
                      "certificadora, a data de validade e o tipo de chave (A1 ou A3) do "
                      "certificado.\n\n") +
                  kCertificadoDasOpcoes +
                  " Com --pkcs11 e mais de um certificado nos tokens, lista-os para a escolha com "
                  "--serie.";
    p.Saida = {
        {"0", "certificado lido"},
        {"1", "certificado ausente, senha errada ou token sem certificado"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {
        {"reinf certificado --pfx empresa.pfx --senha-env SENHA_PFX",
         "Mostra os dados de um certificado A1:"},
        {"reinf certificado --ini ~/.config/efd-reinf/efd-reinf.ini",
         "Mostra o certificado das configurações do programa efd-reinf:"},
    };
    return p;
}

// These constructors run before main. The pages may use kCertificadoDasOpcoes even that early,
// since a constexpr pointer to a literal needs no run-time initialization. A new command needs
// both its page function and a line here.
const TRegistroManual kManualAssinar(ManualAssinar);
const TRegistroManual kManualValidarSchema(ManualValidarSchema);
const TRegistroManual kManualValidarAssinatura(ManualValidarAssinatura);
const TRegistroManual kManualCarregar(ManualCarregar);
const TRegistroManual kManualCertificado(ManualCertificado);

}  // namespace

}  // namespace nv::cli
