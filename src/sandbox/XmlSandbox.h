#pragma once
// Small libxml2 helpers of the sandbox: safe parsing, element lookup by local name,
// text escaping and limits in characters (the schemas count characters, not bytes).
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace nv::sandbox {

struct TLiberaDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TDocXml = std::unique_ptr<xmlDoc, TLiberaDoc>;

// Parses without network, DTD loading or entity substitution. A document that carries a
// DOCTYPE is refused: nothing the tax authority takes has one, and it is the door to
// entity bombs. Empty result with the reason in erro.
TDocXml LerXml(const std::string& texto, std::string& erro);

// First child element (or descendant, depth first) with the local name; null when none.
xmlNode* Filho(const xmlNode* pai, const char* nome);
xmlNode* Descendente(const xmlNode* pai, const char* nome);
std::vector<xmlNode*> Filhos(const xmlNode* pai, const char* nome);
xmlNode* PrimeiroElemento(const xmlNode* pai);
std::string Texto(const xmlNode* no);
// Text of the first descendant with the local name, or empty.
std::string TextoDe(const xmlNode* pai, const char* nome);
std::string Atributo(const xmlNode* no, const char* nome);
std::string NomeLocal(const xmlNode* no);
std::string Namespace(const xmlNode* no);
// Serialization of one element and its subtree, without XML declaration.
std::string Serializar(xmlDoc* doc, xmlNode* no);
// "/Reinf/evtServTom/ideEvento"-style path of an element.
std::string Caminho(const xmlNode* no);

std::string Escapar(const std::string& texto);
// At most max characters of a UTF-8 text; also replaces invalid bytes and control
// characters (answers must stay well-formed whatever the input held).
std::string Limitar(const std::string& texto, std::size_t max);
// <nome>escaped text</nome>
std::string Elemento(const char* nome, const std::string& texto);

}  // namespace nv::sandbox
