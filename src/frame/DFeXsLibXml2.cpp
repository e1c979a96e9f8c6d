#include "frame/DFeXsLibXml2.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "frame/Base64.h"
#include "frame/CacheSchemas.h"

namespace nv {

namespace {

constexpr const char* kNsDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kNsDSigMore = "http://www.w3.org/2001/04/xmldsig-more#";
constexpr const char* kNsXmlEnc = "http://www.w3.org/2001/04/xmlenc#";
constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr const char* kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr const char* kErroParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";

std::atomic<bool> gLibXml2Iniciada{false};
std::mutex gTravaLibXml2;

// --- owners of libxml2 objects

struct LiberarDoc {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct LiberarXmlChar {
    void operator()(xmlChar* p) const { xmlFree(p); }
};
struct LiberarBuffer {
    void operator()(xmlBufferPtr b) const { xmlBufferFree(b); }
};
struct LiberarValidCtxt {
    void operator()(xmlSchemaValidCtxtPtr c) const { xmlSchemaFreeValidCtxt(c); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberarDoc>;

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
const char* C(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

// --- parsing

void SemMensagem(void*, xmlErrorPtr) {}

// Nothing outside the text is ever read: no external DTD, no external entity.
xmlParserInputPtr RecusarEntidadeExterna(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

// Parses the text without touching anything outside it: no network, no external
// DTD or entity (the resolver refuses them), entities left unexpanded. IDs are still
// detected and attribute defaults of the internal subset applied. libxml2's own
// limits (no XML_PARSE_HUGE) refuse entity bombs and oversized nodes.
DocPtr LerXml(const std::string& texto, std::string& msgErro) {
    msgErro.clear();
    if (texto.empty() || texto.size() > static_cast<size_t>(INT_MAX)) {
        msgErro = kErroParse;
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(texto.data(), static_cast<int>(texto.size()));
    if (!ctxt) {
        msgErro = kErroParse;
        return nullptr;
    }
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ctxt->sax->serror = SemMensagem;
    ctxt->sax->resolveEntity = RecusarEntidadeExterna;
    ctxt->replaceEntities = 0;
    ctxt->validate = 0;
    ctxt->loadsubset = XML_DETECT_IDS | XML_COMPLETE_ATTRS;

    xmlParseDocument(ctxt);
    DocPtr doc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    if (!ctxt->wellFormed || !doc) {
        msgErro = kErroParse;
        const xmlError* erro = xmlCtxtGetLastError(ctxt);
        if (erro && erro->code != 0) {
            TErroLibXml2 texto_erro;
            texto_erro.Registrar(erro);
            msgErro += texto_erro.Texto();
        }
        doc.reset();
    }
    xmlFreeParserCtxt(ctxt);
    return doc;
}

DocPtr LerXmlOuFalhar(const std::string& texto) {
    std::string erro;
    DocPtr doc = LerXml(texto, erro);
    if (!doc) throw ENvDFeException(erro);
    return doc;
}

// --- node search

std::string NomeLocal(const std::string& nome) {
    auto p = nome.rfind(':');
    return p == std::string::npos ? nome : nome.substr(p + 1);
}

bool EhElemento(xmlNodePtr n, const char* nome) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, X(nome));
}

// Depth first, in document order, starting with `inicio` itself.
xmlNodePtr LocalizarElemento(xmlNodePtr inicio, const std::string& nome) {
    if (!inicio || nome.empty()) return nullptr;
    const std::string local = NomeLocal(nome);
    xmlNodePtr n = inicio;
    while (n) {
        if (EhElemento(n, local.c_str())) return n;
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        while (n && n != inicio && !n->next) n = n->parent;
        if (!n || n == inicio) break;
        n = n->next;
    }
    return nullptr;
}

std::vector<xmlNodePtr> LocalizarTodos(xmlNodePtr inicio, const std::string& nome) {
    std::vector<xmlNodePtr> r;
    for (xmlNodePtr n = inicio ? inicio->children : nullptr; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (EhElemento(n, nome.c_str())) r.push_back(n);
        auto filhos = LocalizarTodos(n, nome);
        r.insert(r.end(), filhos.begin(), filhos.end());
    }
    return r;
}

bool EhAssinatura(xmlNodePtr n) {
    return EhElemento(n, "Signature") && n->ns && xmlStrEqual(n->ns->href, X(kNsDSig));
}

// The signature beside the signed element (searched from the parent's last child
// back to it), else the root's last element child.
xmlNodePtr LocalizarAssinatura(xmlDocPtr doc, xmlNodePtr infNo) {
    if (infNo && infNo->parent) {
        for (xmlNodePtr n = infNo->parent->last; n && n != infNo; n = n->prev)
            if (EhAssinatura(n)) return n;
        for (xmlNodePtr n = infNo; n; n = n->next)
            if (EhAssinatura(n)) return n;
    }
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz) return nullptr;
    xmlNodePtr ultimo = raiz->last;
    while (ultimo && ultimo->type != XML_ELEMENT_NODE) ultimo = ultimo->prev;
    if (EhAssinatura(ultimo)) return ultimo;
    for (xmlNodePtr n = raiz->next; n; n = n->next)
        if (EhAssinatura(n)) return n;
    return nullptr;
}

// --- canonical form (C14N 1.0, inclusive, without comments)

struct Subarvore {
    xmlNodePtr topo;
};

int VisivelNaSubarvore(void* dados, xmlNodePtr no, xmlNodePtr pai) {
    auto* s = static_cast<Subarvore*>(dados);
    xmlNodePtr n = (!no || no->type == XML_NAMESPACE_DECL) ? pai : no;
    for (; n; n = n->parent)
        if (n == s->topo) return 1;
    return 0;
}

std::string TextoC14N(xmlChar* saida, int tamanho) {
    std::unique_ptr<xmlChar, LiberarXmlChar> dono(saida);
    if (tamanho < 0 || !saida) throw ENvDFeException("Erro ao aplicar transformação C14N");
    return std::string(C(saida), static_cast<size_t>(tamanho));
}

int GravarEmString(void* contexto, const char* buffer, int len) {
    static_cast<std::string*>(contexto)->append(buffer, static_cast<size_t>(len));
    return len;
}

int C14NNoLugar(xmlDocPtr doc, xmlNodePtr topo, std::string& resultado) {
    xmlOutputBufferPtr saida =
        xmlOutputBufferCreateIO(GravarEmString, nullptr, &resultado, nullptr);
    if (!saida) return -1;
    Subarvore s{topo};
    int r = xmlC14NExecute(doc, VisivelNaSubarvore, &s, XML_C14N_1_0, nullptr, 0, saida);
    int fim = xmlOutputBufferClose(saida);
    return r < 0 || fim < 0 ? -1 : 0;
}

// Copying the element into a new document with the root's declarations gives the
// same canonical text as canonicalizing it in place when no ancestor below the root
// declares namespaces and no ancestor carries xml:* attributes (which C14N would
// inherit). In place avoids duplicating large trees.
bool CopiaEquivaleAoLugar(xmlNodePtr elemento, xmlNodePtr raiz) {
    for (xmlNodePtr a = elemento->parent; a && a->type == XML_ELEMENT_NODE; a = a->parent) {
        if (a != raiz && a->nsDef) return false;
        for (xmlAttrPtr p = a->properties; p; p = p->next)
            if (p->ns && p->ns->prefix && xmlStrEqual(p->ns->prefix, X("xml"))) return false;
    }
    return true;
}

// Whole document when `elemento` is null; the root canonicalized in place; any other
// element copied into a new document that also receives the root's namespace
// declarations.
std::string Canonizar(xmlDocPtr doc, xmlNodePtr elemento) {
    TErroLibXml2 silencio;  // C14N reports on stderr otherwise
    if (!elemento) {
        xmlChar* saida = nullptr;
        int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &saida);
        return TextoC14N(saida, n);
    }
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (elemento == raiz || CopiaEquivaleAoLugar(elemento, raiz)) {
        std::string resultado;
        if (C14NNoLugar(doc, elemento, resultado) < 0)
            throw ENvDFeException("Erro ao aplicar transformação C14N");
        return resultado;
    }

    DocPtr novo(xmlNewDoc(X("1.0")));
    xmlNodePtr copia = novo ? xmlDocCopyNode(elemento, novo.get(), 1) : nullptr;
    if (!copia) throw ENvDFeException("Erro ao selecionar os elementos do XML.");
    xmlDocSetRootElement(novo.get(), copia);
    if (raiz) {
        for (xmlNsPtr ns = raiz->nsDef; ns; ns = ns->next) {
            bool jaDeclarado = false;
            for (xmlNsPtr d = copia->nsDef; d && !jaDeclarado; d = d->next)
                jaDeclarado = xmlStrEqual(d->prefix, ns->prefix);
            if (!jaDeclarado) xmlNewNs(copia, ns->href, ns->prefix);
        }
    }
    xmlChar* saida = nullptr;
    int n = xmlC14NDocDumpMemory(novo.get(), nullptr, XML_C14N_1_0, nullptr, 0, &saida);
    return TextoC14N(saida, n);
}

// --- line breaks

bool TemQuebra(const xmlChar* s) {
    return s && std::strchr(C(s), '\n');
}

// The output is one line. Line feeds inside character data are dropped before the
// digest, so that the signature covers exactly what is delivered.
// True when something was removed.
bool RetirarQuebrasDoConteudo(xmlNodePtr n) {
    bool alterou = false;
    while (n) {
        xmlNodePtr proximo = n->next;
        switch (n->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                if (TemQuebra(n->content)) {
                    alterou = true;
                    std::string s(C(n->content));
                    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
                    if (s.empty() && n->type == XML_TEXT_NODE) {
                        xmlUnlinkNode(n);
                        xmlFreeNode(n);
                    } else {
                        xmlNodeSetContent(n, X(s.c_str()));
                    }
                }
                break;
            case XML_ELEMENT_NODE:
                alterou = RetirarQuebrasDoConteudo(n->children) || alterou;
                break;
            default:
                break;
        }
        n = proximo;
    }
    return alterou;
}

void RetirarQuebrasDeLinha(std::string& s) {
    // Usually only the serializer's final line feed: the text before the first break is
    // left as it is.
    const char* ini = s.data();
    const char* lf = static_cast<const char*>(std::memchr(ini, '\n', s.size()));
    const char* cr = static_cast<const char*>(std::memchr(ini, '\r', s.size()));
    if (!lf && !cr) return;
    const std::size_t primeira =
        static_cast<std::size_t>(((lf && cr) ? std::min(lf, cr) : (lf ? lf : cr)) - ini);
    s.erase(std::remove_if(s.begin() + static_cast<std::ptrdiff_t>(primeira), s.end(),
                           [](char c) { return c == '\r' || c == '\n'; }),
            s.end());
}

// --- serialization

std::string Serializar(xmlDocPtr doc, bool comDeclaracao) {
    std::unique_ptr<xmlBuffer, LiberarBuffer> buffer(xmlBufferCreate());
    if (!buffer) throw ENvDFeException("Erro ao inicializar a Biblioteca LibXML2");
    int opcoes = XML_SAVE_NO_EMPTY | XML_SAVE_AS_XML;
    if (!comDeclaracao) opcoes |= XML_SAVE_NO_DECL;
    xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buffer.get(), "UTF-8", opcoes);
    if (!ctx) throw ENvDFeException("Erro ao inicializar a Biblioteca LibXML2");
    long r = xmlSaveDoc(ctx, doc);
    xmlSaveClose(ctx);
    if (r < 0) throw ENvDFeException("Erro ao inicializar a Biblioteca LibXML2");
    return std::string(C(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

std::string SemBrancos(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (unsigned char c : s)
        if (!std::isspace(c)) r += static_cast<char>(c);
    return r;
}

std::string ConteudoDe(xmlNodePtr n) {
    if (!n) return {};
    std::unique_ptr<xmlChar, LiberarXmlChar> c(xmlNodeGetContent(n));
    return c ? std::string(C(c.get())) : std::string();
}

std::string Atributo(xmlNodePtr n, const char* nome) {
    if (!n) return {};
    std::unique_ptr<xmlChar, LiberarXmlChar> v(xmlGetProp(n, X(nome)));
    return v ? std::string(C(v.get())) : std::string();
}

// --- algorithms of the signature

struct Algoritmos {
    TSSLDgst Dgst;
    std::string Assinatura;
    std::string Digest;
};

// SHA-256 and SHA-512 as chosen; every other digest signs with SHA-1, the algorithm
// that the template then names.
Algoritmos AlgoritmosDe(TSSLDgst dgst) {
    switch (dgst) {
        case TSSLDgst::dgstSHA256:
            return {dgst, std::string(kNsDSigMore) + "rsa-sha256",
                    std::string(kNsXmlEnc) + "sha256"};
        case TSSLDgst::dgstSHA512:
            return {dgst, std::string(kNsDSigMore) + "rsa-sha512",
                    std::string(kNsXmlEnc) + "sha512"};
        default:
            return {TSSLDgst::dgstSHA1, std::string(kNsDSig) + "rsa-sha1",
                    std::string(kNsDSig) + "sha1"};
    }
}

// SignedInfo as this signer writes it. With `declararNamespace` it is also its
// canonical form inside the Signature element: the inherited default namespace
// declared on it, and nothing else to change, as long as the URI needs no escaping
// (UriSemEscape).
std::string TextoSignedInfo(const Algoritmos& alg, const std::string& uri,
                            const std::string& digest, bool declararNamespace) {
    std::string s;
    s.reserve(640);
    s += "<SignedInfo";
    if (declararNamespace) {
        s += " xmlns=\"";
        s += kNsDSig;
        s += "\"";
    }
    s += "><CanonicalizationMethod Algorithm=\"";
    s += kC14N;
    s += "\"></CanonicalizationMethod><SignatureMethod Algorithm=\"";
    s += alg.Assinatura;
    s += "\"></SignatureMethod><Reference URI=\"";
    s += uri;
    s += "\"><Transforms><Transform Algorithm=\"";
    s += kNsDSig;
    s += "enveloped-signature\"></Transform><Transform Algorithm=\"";
    s += kC14N;
    s += "\"></Transform></Transforms><DigestMethod Algorithm=\"";
    s += alg.Digest;
    s += "\"></DigestMethod><DigestValue>";
    s += digest;
    s += "</DigestValue></Reference></SignedInfo>";
    return s;
}

// The whole Signature element; with empty values, the template that each document
// copies and fills in.
std::string TextoAssinatura(const std::string& idSignature, const std::string& signedInfo,
                            const std::string& valor, const std::string& certificado) {
    std::string s;
    s.reserve(signedInfo.size() + valor.size() + certificado.size() + 200);
    s += "<Signature xmlns=\"";
    s += kNsDSig;
    s += "\"";
    s += idSignature;
    s += ">";
    s += signedInfo;
    s += "<SignatureValue>";
    s += valor;
    s += "</SignatureValue><KeyInfo><X509Data><X509Certificate>";
    s += certificado;
    s += "</X509Certificate></X509Data></KeyInfo></Signature>";
    return s;
}

// With an empty reference URI: each document sets its own on a copy.
std::string ModeloAssinatura(const std::string& idSignature, const Algoritmos& alg) {
    return TextoAssinatura(idSignature, TextoSignedInfo(alg, "", "", false), "", "");
}

// Where the signature goes, is the default namespace all that its elements inherit?
// Prefixed declarations and xml:* attributes of the ancestors would enter the canonical
// SignedInfo too.
bool SoNamespacePadraoHerdado(xmlNodePtr pai) {
    for (xmlNodePtr a = pai; a && a->type == XML_ELEMENT_NODE; a = a->parent) {
        for (xmlNsPtr ns = a->nsDef; ns; ns = ns->next)
            if (ns->prefix) return false;
        for (xmlAttrPtr p = a->properties; p; p = p->next)
            if (p->ns && p->ns->prefix && xmlStrEqual(p->ns->prefix, X("xml"))) return false;
    }
    return true;
}

// A reference the serializer writes as it stands in an attribute value.
bool UriSemEscape(const std::string& id) {
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
    });
}

// True when `texto` is already, byte for byte, what the serializer writes for the
// tree it parses into (`declaraUTF8`: with the exact UTF-8 declaration in front): one
// line; nothing but elements, attributes and text; start tags written `<a b="1">`
// with namespace declarations first; no empty-element tags; only the references
// &amp; &lt; &gt; (and &quot; in attribute values); no raw '>' in text or values;
// the root closed at the very end with `</raiz>`. The signed document can then be
// this text with the signature written in before the root's end tag.
// `abaixoDaRaizCanonico` tells, besides, whether every start tag below the root is
// also as inclusive C14N writes it: no namespace declarations, no prefixed names,
// attributes in ascending order of name, no &gt; in values (C14N writes '>' there).
bool TextoNaFormaSerializada(const std::string& texto, bool declaraUTF8, const char* raiz,
                             bool& abaixoDaRaizCanonico) {
    abaixoDaRaizCanonico = false;
    bool canonico = true;
    bool raizLida = false;
    std::size_t i = 0;
    const std::size_t n = texto.size();
    if (declaraUTF8) {
        const std::size_t tam = std::strlen(kDeclaracaoUTF8);
        if (texto.compare(0, tam, kDeclaracaoUTF8) != 0) return false;
        i = tam;
    }
    const std::string fim = std::string("</") + raiz + ">";
    if (n < i + fim.size() || texto.compare(n - fim.size(), fim.size(), fim) != 0) return false;

    auto ehNome = [](unsigned char c) {
        return c > ' ' && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'' &&
               c != '&';
    };
    // A reference at `p` ("&..."): one the serializer writes back unchanged?
    auto referenciaMantida = [&](std::size_t p, bool emAtributo) {
        return texto.compare(p, 5, "&amp;") == 0 || texto.compare(p, 4, "&lt;") == 0 ||
               texto.compare(p, 4, "&gt;") == 0 ||
               (emAtributo && texto.compare(p, 6, "&quot;") == 0);
    };

    if (i >= n || texto[i] != '<') return false;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        if (c == '<') {
            ++i;
            const bool fechamento = i < n && texto[i] == '/';
            if (fechamento) ++i;
            const std::size_t inicioNome = i;
            while (i < n && ehNome(static_cast<unsigned char>(texto[i]))) ++i;
            if (i == inicioNome) return false;  // "<!", "<?", or worse
            if (!fechamento) {
                const bool abaixoDaRaiz = raizLida;
                raizLida = true;
                if (abaixoDaRaiz && std::memchr(texto.data() + inicioNome, ':', i - inicioNome))
                    canonico = false;
                bool atributoComum = false;
                std::string_view anterior;
                while (i < n && texto[i] == ' ') {
                    ++i;
                    const std::size_t inicioAtributo = i;
                    while (i < n && ehNome(static_cast<unsigned char>(texto[i]))) ++i;
                    if (i == inicioAtributo || i + 1 >= n || texto[i] != '=' || texto[i + 1] != '"')
                        return false;
                    const std::string_view nome(texto.data() + inicioAtributo, i - inicioAtributo);
                    const bool declaracao =
                        nome.compare(0, 5, "xmlns") == 0 && (nome.size() == 5 || nome[5] == ':');
                    if (declaracao && atributoComum) return false;
                    atributoComum = atributoComum || !declaracao;
                    if (abaixoDaRaiz && (declaracao || nome.find(':') != std::string_view::npos ||
                                         nome <= anterior))
                        canonico = false;
                    anterior = nome;
                    i += 2;
                    while (i < n && texto[i] != '"') {
                        const char v = texto[i];
                        if (v == '>' || v == '<' || v == '\t' || v == '\n' || v == '\r')
                            return false;
                        if (v == '&' && !referenciaMantida(i, true)) return false;
                        if (abaixoDaRaiz && v == '&' && texto.compare(i, 4, "&gt;") == 0)
                            canonico = false;
                        ++i;
                    }
                    if (i >= n) return false;
                    ++i;  // closing quote
                }
            }
            if (i >= n || texto[i] != '>') return false;
            ++i;
            continue;
        }
        if (c == '>' || c == '\r' || c == '\n') return false;
        if (c == '&' && !referenciaMantida(i, false)) return false;
        ++i;
    }
    abaixoDaRaizCanonico = canonico;
    return true;
}

// Where the root's end tag "</raiz>" starts, in text TextoNaFormaSerializada took.
std::size_t InicioFimDaRaiz(const std::string& texto, xmlNodePtr raiz) {
    return texto.size() - std::strlen(C(raiz->name)) - 3;
}

// The canonical form of `elemento`, the root's only child, taken from the text when the
// text already is that form below the root (TextoNaFormaSerializada) and the root is
// exactly `<raiz xmlns="...">`: the element's text with the inherited default
// namespace declared on it. False, with `canonico` untouched, in any other case.
bool CanonicoDoTexto(const std::string& texto, bool declaraUTF8, xmlNodePtr raiz,
                     xmlNodePtr elemento, std::string& canonico) {
    if (!elemento || elemento->parent != raiz || raiz->children != elemento || elemento->next ||
        elemento->nsDef || raiz->properties || !raiz->nsDef || raiz->nsDef->next ||
        raiz->nsDef->prefix || !raiz->nsDef->href || !*raiz->nsDef->href ||
        elemento->ns != raiz->nsDef)
        return false;
    const std::string nomeRaiz = C(raiz->name);
    const std::string href = C(raiz->nsDef->href);
    const std::string inicioRaiz = "<" + nomeRaiz + " xmlns=\"" + href + "\">";
    const std::size_t inicio = declaraUTF8 ? std::strlen(kDeclaracaoUTF8) : 0;
    const std::size_t fim = InicioFimDaRaiz(texto, raiz);
    if (texto.compare(inicio, inicioRaiz.size(), inicioRaiz) != 0) return false;
    const std::string nome = C(elemento->name);
    const std::size_t elementoInicio = inicio + inicioRaiz.size();
    if (fim < elementoInicio + nome.size() + 1 || texto[elementoInicio] != '<' ||
        texto.compare(elementoInicio + 1, nome.size(), nome) != 0)
        return false;
    const std::size_t depoisDoNome = elementoInicio + 1 + nome.size();
    canonico.clear();
    canonico.reserve(fim - elementoInicio + href.size() + 10);
    canonico.append(texto, elementoInicio, depoisDoNome - elementoInicio);
    canonico += " xmlns=\"";
    canonico += href;
    canonico += '"';
    canonico.append(texto, depoisDoNome, fim - depoisDoNome);
    return true;
}

// Reference identifier: text between the two double quotes after the first
// `atributoId=` that follows "<" + docElement. Case-sensitive, plain text search.
std::string IdentificadorReferencia(const std::string& xml, const std::string& docElement,
                                    const std::string& atributoId) {
    size_t inicio = 0;
    if (!docElement.empty()) {
        inicio = xml.find("<" + docElement);
        if (inicio == std::string::npos) return {};
    }
    const std::string atributo = (atributoId.empty() ? std::string("Id") : atributoId) + "=";
    size_t p = xml.find(atributo, inicio);
    if (p == std::string::npos) return {};
    size_t aspa1 = xml.find('"', p + atributo.size());
    if (aspa1 == std::string::npos)
        throw ENvDFeException("Não encontrei inicio do URI: aspas inicial");
    size_t aspa2 = xml.find('"', aspa1 + 1);
    if (aspa2 == std::string::npos)
        throw ENvDFeException("Não encontrei inicio do URI: aspas final");
    return xml.substr(aspa1 + 1, aspa2 - aspa1 - 1);
}

std::string RetirarDeclaracao(const std::string& xml) {
    size_t i = 0;
    if (xml.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i]))) ++i;
    if (xml.compare(i, 5, "<?xml") == 0 && i + 5 < xml.size() &&
        (std::isspace(static_cast<unsigned char>(xml[i + 5])) || xml[i + 5] == '?')) {
        size_t fim = xml.find("?>", i);
        if (fim != std::string::npos) return xml.substr(fim + 2);
    }
    return xml.substr(i);
}

xmlNodePtr Exigir(xmlNodePtr n, const char* mensagem) {
    if (!n) throw ENvDFeException(mensagem);
    return n;
}

// The document tree against the parsed schema of the file (kept for the process).
bool ValidarArvore(xmlDocPtr doc, const std::string& arqSchema, std::string& msgErro) {
    std::shared_ptr<xmlSchema> schema = TCacheSchemas::Global().Obter(arqSchema, msgErro);
    if (!schema) return false;

    TErroLibXml2 erro;
    std::unique_ptr<xmlSchemaValidCtxt, LiberarValidCtxt> ctx(xmlSchemaNewValidCtxt(schema.get()));
    if (!ctx) {
        msgErro = "Erro: Não foi possivel criar um contexto para o Schema" + erro.Texto();
        return false;
    }
    xmlSchemaSetValidStructuredErrors(ctx.get(), &TErroLibXml2::Receber, &erro);
    int r = xmlSchemaValidateDoc(ctx.get(), doc);
    if (r == 0) {
        msgErro.clear();
        return true;
    }
    msgErro =
        erro.Codigo() != 0 ? erro.Texto() : "Erro indefinido, ao validar o Documento com o Schema";
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------

bool XmlDeclaraUTF8(const std::string& xml) {
    std::string ini = xml.substr(0, 50);
    std::transform(ini.begin(), ini.end(), ini.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto enc = ini.find("encoding");
    return enc != std::string::npos && ini.find("utf-8", enc) != std::string::npos;
}

void IniciarLibXml2() {
    if (gLibXml2Iniciada.load(std::memory_order_acquire)) return;
    std::lock_guard trava(gTravaLibXml2);
    if (gLibXml2Iniciada.load(std::memory_order_relaxed)) return;
    xmlInitParser();
    gLibXml2Iniciada.store(true, std::memory_order_release);
}

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& ssl) : TDFeSSLXmlSignClass(ssl) {
    IniciarLibXml2();
}

void TDFeSSLXmlSignLibXml2::VerificarValoresPadrao(std::string& signatureNode,
                                                   std::string& selectionNamespaces) {
    signatureNode = "Signature";
    selectionNamespaces = kNsDSig;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(
    const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& signatureNode, const std::string& selectionNamespaces,
    const std::string& idSignature, const std::string& atributoId) {
    return AssinarDocumento(conteudoXML, docElement, infElement, signatureNode, selectionNamespaces,
                            idSignature, atributoId, nullptr, nullptr, nullptr);
}

std::string TDFeSSLXmlSignLibXml2::AssinarEValidar(const std::string& conteudoXML,
                                                   const std::string& docElement,
                                                   const std::string& infElement,
                                                   const std::string& atributoId,
                                                   const std::string& arqSchema, bool& valido,
                                                   std::string& msgErro) {
    return AssinarDocumento(conteudoXML, docElement, infElement, "", "", "", atributoId, &arqSchema,
                            &valido, &msgErro);
}

std::string TDFeSSLXmlSignLibXml2::AssinarDocumento(
    const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& signatureNode, const std::string& selectionNamespaces,
    const std::string& idSignature, const std::string& atributoId, const std::string* schema,
    bool* valido, std::string* msgErro) {
    IniciarLibXml2();
    std::string noAssinatura = signatureNode, nsAssinatura = selectionNamespaces;
    VerificarValoresPadrao(noAssinatura, nsAssinatura);

    const bool declaraUTF8 = XmlDeclaraUTF8(conteudoXML);
    std::string comDeclaracao;
    if (!declaraUTF8) {
        comDeclaracao = kDeclaracaoUTF8;
        comDeclaracao += RetirarDeclaracao(conteudoXML);
    }
    const std::string& xml = declaraUTF8 ? conteudoXML : comDeclaracao;

    const std::string id = IdentificadorReferencia(xml, docElement, atributoId);

    DocPtr doc = LerXmlOuFalhar(xml);
    std::string().swap(comDeclaracao);
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    if (!raiz) throw ENvDFeException("Erro: Falha ao localizar o nó Raiz");

    xmlNodePtr infNo = LocalizarElemento(raiz, infElement);
    bool arvoreAlterada = false;
    if (xmlNodePtr antiga = LocalizarAssinatura(doc.get(), infNo)) {
        xmlUnlinkNode(antiga);
        xmlFreeNode(antiga);
        arvoreAlterada = true;
    }
    arvoreAlterada = RetirarQuebrasDoConteudo(doc->children) || arvoreAlterada;
    // Text that parsed into the tree as it stands and that the serializer would write
    // back unchanged (the generators' own): its signed element is usually canonical
    // already, and the signed document is this text with the signature added.
    bool abaixoDaRaizCanonico = false;
    const bool textoPronto =
        !arvoreAlterada &&
        TextoNaFormaSerializada(conteudoXML, declaraUTF8, C(raiz->name), abaixoDaRaizCanonico);

    std::string entrada;
    if (!id.empty()) {
        if (!infNo) throw ENvDFeException("Erro: Falha ao localizar o nó de Assinatura");
        if (!textoPronto || !abaixoDaRaizCanonico ||
            !CanonicoDoTexto(conteudoXML, declaraUTF8, raiz, infNo, entrada))
            entrada = Canonizar(doc.get(), infNo);
    } else {
        entrada = Canonizar(doc.get(), nullptr);
    }

    xmlNodePtr destino = docElement.empty() ? raiz : LocalizarElemento(raiz, docElement);
    if (!destino) throw ENvDFeException("Nenhum elemento encontrado");

    const Algoritmos alg = AlgoritmosDe(FSSL.SSLDgst);
    // The template is parsed once per algorithm and signature Id; each document gets a
    // copy with its own reference.
    const std::string chaveModelo = alg.Assinatura + '\n' + idSignature;
    if (!FModelo || chaveModelo != FChaveModelo) {
        FModelo.reset(LerXmlOuFalhar(ModeloAssinatura(idSignature, alg)).release(), xmlFreeDoc);
        FChaveModelo = chaveModelo;
    }
    xmlNodePtr assinatura = xmlDocCopyNode(xmlDocGetRootElement(FModelo.get()), doc.get(), 1);
    if (!assinatura) throw ENvDFeException("Nenhum elemento encontrado");
    xmlAddChild(destino, assinatura);
    const std::string uri = id.empty() ? std::string() : "#" + id;
    if (!id.empty()) {
        xmlNodePtr referencia =
            Exigir(LocalizarElemento(assinatura, "Reference"), "Nenhum elemento encontrado");
        xmlSetProp(referencia, X("URI"), X(uri.c_str()));
    }

    xmlNodePtr digestValue =
        Exigir(LocalizarElemento(assinatura, "DigestValue"), "Node DigestValue não encontrado");
    xmlNodePtr signedInfo =
        Exigir(LocalizarElemento(assinatura, "SignedInfo"), "Node SignedInfo não encontrado");
    xmlNodePtr signatureValue = Exigir(LocalizarElemento(assinatura, "SignatureValue"),
                                       "Node SignatureValue não encontrado");
    xmlNodePtr certificado = Exigir(LocalizarElemento(assinatura, "X509Certificate"),
                                    "Node X509Certificate não encontrado");

    const std::string digest = CodificarBase64(FSSL.CalcHash(entrada, alg.Dgst, outBinary, false));
    std::string().swap(entrada);
    xmlNodeSetContent(digestValue, X(digest.c_str()));
    const std::string& certificadoBase64 = FSSL.DadosCertificado().CertificadoBase64;
    if (certificadoBase64 != FCertificadoLido) {
        FCertificadoLido = certificadoBase64;
        FCertificadoSemBrancos = SemBrancos(certificadoBase64);
    }
    xmlNodeSetContent(certificado, X(FCertificadoSemBrancos.c_str()));

    // Our own SignedInfo, with a reference that needs no escaping, is canonical as
    // written: no pass of the canonicalizer over it.
    const bool signedInfoProprio =
        idSignature.empty() && UriSemEscape(id) && SoNamespacePadraoHerdado(destino);
    const std::string canonicoSignedInfo = signedInfoProprio
                                               ? TextoSignedInfo(alg, uri, digest, true)
                                               : Canonizar(doc.get(), signedInfo);
    const std::string valor =
        CodificarBase64(FSSL.CalcHash(canonicoSignedInfo, alg.Dgst, outBinary, true));
    xmlNodeSetContent(signatureValue, X(valor.c_str()));

    // The tree is the signed document: what the text would parse back into.
    if (schema) *valido = ValidarArvore(doc.get(), *schema, *msgErro);

    // Text the serializer would write back unchanged is kept, with the signature
    // written in before the root's end tag: the same bytes as serializing the whole
    // tree again, at a fraction of the cost.
    if (signedInfoProprio && textoPronto && destino == raiz) {
        const std::size_t fimRaiz = InicioFimDaRaiz(conteudoXML, raiz);
        const std::string textoAssinatura = TextoAssinatura(
            "", TextoSignedInfo(alg, uri, digest, false), valor, FCertificadoSemBrancos);
        std::string resultado;
        resultado.reserve(conteudoXML.size() + textoAssinatura.size());
        resultado.append(conteudoXML, 0, fimRaiz);
        resultado += textoAssinatura;
        resultado.append(conteudoXML, fimRaiz, std::string::npos);
        return resultado;
    }

    std::string resultado = Serializar(doc.get(), declaraUTF8);
    RetirarQuebrasDeLinha(resultado);
    return resultado;
}

bool TDFeSSLXmlSignLibXml2::ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                              const std::string& infElement,
                                              const std::string& signatureNode,
                                              const std::string& selectionNamespaces,
                                              const std::string& idSignature,
                                              const std::string& atributoId) {
    IniciarLibXml2();
    msgErro.clear();
    // The verifying certificate replaces the configured one only for this check.
    struct Descarregar {
        TDFeSSL& ssl;
        ~Descarregar() {
            try {
                ssl.FecharCertificado();
            } catch (...) {
            }
        }
    } descarregar{FSSL};

    try {
        std::string noAssinatura = signatureNode, nsAssinatura = selectionNamespaces;
        VerificarValoresPadrao(noAssinatura, nsAssinatura);

        DocPtr doc = LerXml(conteudoXML, msgErro);
        if (!doc) return false;
        xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
        if (!raiz) {
            msgErro = "Erro: Falha ao localizar o nó Raiz";
            return false;
        }
        xmlNodePtr infNo = LocalizarElemento(raiz, infElement);
        xmlNodePtr assinatura = LocalizarAssinatura(doc.get(), infNo);
        if (!assinatura) {
            msgErro = "Erro: Falha ao localizar o nó de Assinatura";
            return false;
        }

        xmlNodePtr signedInfo =
            Exigir(LocalizarElemento(assinatura, "SignedInfo"), "Node SignedInfo não encontrado");
        xmlNodePtr referencia = LocalizarElemento(signedInfo, "Reference");
        const std::string uri = Atributo(referencia, "URI");
        xmlNodePtr digestValue =
            Exigir(LocalizarElemento(assinatura, "DigestValue"), "Node DigestValue não encontrado");
        const std::string digestEsperado =
            DecodificarBase64(ConteudoDe(digestValue)).value_or(std::string());

        std::string algoritmo =
            Atributo(LocalizarElemento(signedInfo, "SignatureMethod"), "Algorithm");
        if (algoritmo.rfind(kNsDSig, 0) == 0)
            algoritmo = algoritmo.substr(std::string(kNsDSig).size());
        else if (algoritmo.rfind(kNsDSigMore, 0) == 0)
            algoritmo = algoritmo.substr(std::string(kNsDSigMore).size());
        else
            algoritmo.clear();
        std::transform(algoritmo.begin(), algoritmo.end(), algoritmo.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (algoritmo.empty()) {
            msgErro = "Não foi possivel recuperar o \"Digest Algorithm\" do XML";
            return false;
        }
        TSSLDgst dgst;
        if (algoritmo == "rsa-sha1")
            dgst = TSSLDgst::dgstSHA1;
        else if (algoritmo == "rsa-sha256")
            dgst = TSSLDgst::dgstSHA256;
        else if (algoritmo == "rsa-sha512")
            dgst = TSSLDgst::dgstSHA512;
        else {
            msgErro = "Digest Algorithm, \"" + algoritmo + "\" não suportado";
            return false;
        }

        // Enveloped signature: the signature itself never enters the digest.
        std::string entrada;
        {
            xmlNodePtr pai = assinatura->parent;
            xmlNodePtr seguinte = assinatura->next;
            xmlUnlinkNode(assinatura);
            try {
                if (uri.empty())
                    entrada = Canonizar(doc.get(), nullptr);
                else if (infElement.empty())
                    entrada = Canonizar(doc.get(), nullptr);
                else if (infNo)
                    entrada = Canonizar(doc.get(), infNo);
            } catch (...) {
                if (seguinte)
                    xmlAddPrevSibling(seguinte, assinatura);
                else
                    xmlAddChild(pai, assinatura);
                throw;
            }
            if (seguinte)
                xmlAddPrevSibling(seguinte, assinatura);
            else
                xmlAddChild(pai, assinatura);
            if (!uri.empty() && !infElement.empty() && !infNo) {
                msgErro = "Erro: Falha ao localizar o nó de Assinatura";
                return false;
            }
        }

        if (digestEsperado.empty() || !FSSL.ValidarHash(entrada, dgst, digestEsperado, false)) {
            msgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
            return false;
        }

        xmlNodePtr signatureValue = Exigir(LocalizarElemento(assinatura, "SignatureValue"),
                                           "Node SignatureValue não encontrado");
        std::vector<xmlNodePtr> certificados = LocalizarTodos(assinatura, "X509Certificate");
        if (certificados.empty()) throw ENvDFeException("Node X509Certificate não encontrado");
        const std::string valorAssinatura =
            DecodificarBase64(ConteudoDe(signatureValue)).value_or(std::string());
        if (valorAssinatura.empty()) return false;

        // Ours carry only the signer's certificate; other signers may add the chain.
        const std::string signedInfoCanonico = Canonizar(doc.get(), signedInfo);
        bool carregado = false;
        for (xmlNodePtr certificado : certificados) {
            if (!FSSL.CarregarCertificadoPublico(SemBrancos(ConteudoDe(certificado)))) continue;
            carregado = true;
            if (FSSL.ValidarHash(signedInfoCanonico, dgst, valorAssinatura, true)) return true;
        }
        if (!carregado) msgErro = "Erro ao carregar o Certificado da Assinatura";
        return false;
    } catch (const std::exception& e) {
        msgErro = e.what();
        return false;
    }
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                                    std::string& msgErro) {
    IniciarLibXml2();
    msgErro.clear();
    DocPtr doc = LerXml(conteudoXML, msgErro);
    if (!doc) return false;
    return ValidarArvore(doc.get(), arqSchema, msgErro);
}

}  // namespace nv
