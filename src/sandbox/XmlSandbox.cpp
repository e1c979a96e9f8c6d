/*
 * Parses XML text into a tree the caller owns, finds elements in it by local name, and turns nodes
 * and plain text back into strings. LerXml comes first: the lookups return bare pointers into its
 * tree, valid only while the TDocXml it returned is alive. Lookups accept a null node and answer
 * null or empty, so a search that finds nothing can be passed straight to the next call. Limitar,
 * Escapar and Elemento work on plain text and need no document.
 */
#include "sandbox/XmlSandbox.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>

namespace nv::sandbox {

TDocXml LerXml(const std::string& texto, std::string& erro) {
    erro.clear();
    // The cap is 67,108,864 bytes, and a text of exactly that size passes. It also keeps the cast
    // to int in the parser call below from overflowing.
    if (texto.size() > 64u * 1024u * 1024u) {
        erro = "documento grande demais";
        return nullptr;
    }
    // The search is over raw bytes, so the same word inside a comment or CDATA section is refused
    // too. UTF-16 text, whose letters are not adjacent bytes, is left to the check on the parsed
    // tree.
    if (texto.find("<!DOCTYPE") != std::string::npos) {
        erro = "documento com DOCTYPE não é aceito";
        return nullptr;
    }
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        erro = "sem memória para o analisador XML";
        return nullptr;
    }
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt, texto.data(), static_cast<int>(texto.size()), "documento.xml",
                          nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc || !ctxt->wellFormed) {
        // The error record belongs to ctxt, so its message is copied before the context is freed.
        // libxml2 usually ends messages with a newline, hence the trimming.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        erro = "XML mal formado";
        if (e && e->message) {
            std::string m = e->message;
            while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
            erro += " (linha " + std::to_string(e->line) + "): " + m;
        }
        if (doc) xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        return nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    // The tree does not depend on the freed context. Until TDocXml takes it over at the end, every
    // refusal has to free doc itself.
    if (doc->intSubset || doc->extSubset) {
        xmlFreeDoc(doc);
        erro = "documento com DOCTYPE não é aceito";
        return nullptr;
    }
    if (!xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        erro = "documento sem elemento raiz";
        return nullptr;
    }
    return TDocXml(doc);
}

std::string NomeLocal(const xmlNode* no) {
    return no && no->name ? reinterpret_cast<const char*>(no->name) : "";
}

std::string Namespace(const xmlNode* no) {
    return no && no->ns && no->ns->href ? reinterpret_cast<const char*>(no->ns->href) : "";
}

xmlNode* PrimeiroElemento(const xmlNode* pai) {
    if (!pai) return nullptr;
    for (xmlNode* n = pai->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

// Prefix and namespace are ignored in the match; a caller that cares about them checks Namespace
// on the result.
xmlNode* Filho(const xmlNode* pai, const char* nome) {
    if (!pai) return nullptr;
    for (xmlNode* n = pai->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && NomeLocal(n) == nome) return n;
    return nullptr;
}

std::vector<xmlNode*> Filhos(const xmlNode* pai, const char* nome) {
    std::vector<xmlNode*> r;
    if (!pai) return r;
    for (xmlNode* n = pai->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && NomeLocal(n) == nome) r.push_back(n);
    return r;
}

xmlNode* Descendente(const xmlNode* pai, const char* nome) {
    if (!pai) return nullptr;
    // Iterative walk: hostile documents may nest deeply.
    const xmlNode* n = pai->children;
    while (n) {
        if (n->type == XML_ELEMENT_NODE) {
            if (NomeLocal(n) == nome) return const_cast<xmlNode*>(n);
            if (n->children) {
                n = n->children;
                continue;
            }
        }
        // A node without a next sibling sends the walk up until an ancestor has one. If pai holds
        // a (with child b) and then c, the order is a, b, up to a, c; climbing from c reaches pai
        // and ends the search. Without that test the walk would leave the subtree.
        while (n && !n->next) {
            n = n->parent;
            if (n == pai) return nullptr;
        }
        if (n) n = n->next;
    }
    return nullptr;
}

std::string Texto(const xmlNode* no) {
    if (!no) return "";
    // libxml2 joins the text of the whole subtree into an allocated copy, which must be freed
    // here.
    xmlChar* c = xmlNodeGetContent(no);
    std::string r = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return r;
}

std::string TextoDe(const xmlNode* pai, const char* nome) {
    return Texto(Descendente(pai, nome));
}

std::string Atributo(const xmlNode* no, const char* nome) {
    if (!no) return "";
    // An absent attribute and an empty one both come back as an empty string.
    xmlChar* v = xmlGetProp(no, reinterpret_cast<const xmlChar*>(nome));
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
}

std::string Serializar(xmlDoc* doc, xmlNode* no) {
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) return "";
    xmlNodeDump(buf, doc, no, 0, 0);
    std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf)),
                  static_cast<std::size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return r;
}

std::string Caminho(const xmlNode* no) {
    std::string r;
    // Climbing stops at the document node, which is not an element. Prepending each name puts the
    // root first.
    for (const xmlNode* n = no; n && n->type == XML_ELEMENT_NODE; n = n->parent)
        r = "/" + NomeLocal(n) + r;
    return r;
}

std::string Escapar(const std::string& texto) {
    std::string r;
    r.reserve(texto.size());
    // Working byte by byte does not split UTF-8, whose multi-byte sequences use only values from
    // 0x80 up. Text that is already escaped is escaped again.
    for (char c : texto) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            case '\'':
                r += "&apos;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

std::string Limitar(const std::string& texto, std::size_t max) {
    std::string r;
    std::size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(texto.data());
    std::size_t i = 0, tam = texto.size();
    while (i < tam && n < max) {
        unsigned char c = s[i];
        // The lead byte gives the sequence length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A
        // stray continuation byte such as 0x82 gives 0 and counts as invalid.
        std::size_t len = c < 0x80                      ? 1
                          : (c >> 5) == 6               ? 2
                          : (c >> 4) == 14              ? 3
                          : (c >> 3) == 30 && c <= 0xF4 ? 4
                                                        : 0;
        bool ok = len > 0 && i + len <= tam;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
        if (!ok) {
            r += '?';
            ++i;
        } else if (len == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            r += ' ';
            ++i;
        } else {
            r.append(texto, i, len);
            i += len;
        }
        ++n;
    }
    return r;
}

// Only texto is escaped; nome is written as it stands and must already be a valid element name.
std::string Elemento(const char* nome, const std::string& texto) {
    return std::string("<") + nome + ">" + Escapar(texto) + "</" + nome + ">";
}

}  // namespace nv::sandbox
