/*
 * Checks XML documents against the XSD files of one folder and turns libxml2's reports into a list
 * of errors. Validar finds the file, takes its parsed schema from Obter and runs a validation
 * context of its own. The mutex guards the schemas and parse failures kept between calls, and is
 * not held while a document is validated.
 */
#include "sandbox/SchemasSandbox.h"

#include <cstring>
#include <filesystem>
#include <regex>

#include "sandbox/XmlSandbox.h"

namespace nv::sandbox {

namespace {

const char* const kBaseReinf = "http://www.reinf.esocial.gov.br/schemas/";

struct TColetor {
    std::vector<TErroXsd>* Erros;
    std::size_t Max;
};

void ColetarErro(void* ctx, xmlErrorPtr e) {
    auto* c = static_cast<TColetor*>(ctx);
    if (!e || c->Erros->size() >= c->Max) return;
    TErroXsd r;
    r.Linha = e->line;
    if (e->node && static_cast<xmlNode*>(e->node)->type == XML_ELEMENT_NODE)
        r.Local = Caminho(static_cast<xmlNode*>(e->node));
    r.Mensagem = e->message ? e->message : "erro de validação";
    while (!r.Mensagem.empty() && (r.Mensagem.back() == '\n' || r.Mensagem.back() == ' '))
        r.Mensagem.pop_back();
    c->Erros->push_back(std::move(r));
}

void Silenciar(void*, xmlErrorPtr) {}

}  // namespace

TSchemas::TSchemas(std::string pasta) : FPasta(std::move(pasta)) {}

TSchemas::~TSchemas() {
    for (auto& [_, s] : FCache) xmlSchemaFree(s);
}

std::string TSchemas::ArquivoDoNamespace(const std::string& ns) {
    // Only letters, digits and underscores can match, so the file name holds no separator:
    // evtServTom/v2_01_02 gives evtServTom-v2_01_02.xsd, while evtServTom/v2_01 gives an empty
    // name.
    static const std::regex forma(R"(([A-Za-z0-9]+)/(v[0-9]+_[0-9]+_[0-9]+))");
    if (ns.rfind(kBaseReinf, 0) != 0) return "";
    std::string resto = ns.substr(std::strlen(kBaseReinf));
    std::smatch m;
    if (!std::regex_match(resto, m, forma)) return "";
    return m[1].str() + "-" + m[2].str() + ".xsd";
}

bool TSchemas::Existe(const std::string& arquivo) const {
    std::error_code ec;
    return !arquivo.empty() && std::filesystem::is_regular_file(FPasta + "/" + arquivo, ec);
}

xmlSchema* TSchemas::Obter(const std::string& arquivo, std::string& erro) {
    // Held through the parse, so threads asking for the same file at once parse it a single time.
    std::lock_guard<std::mutex> trava(FMutex);
    if (auto it = FCache.find(arquivo); it != FCache.end()) return it->second;
    if (auto it = FFalhas.find(arquivo); it != FFalhas.end()) {
        erro = it->second;
        return nullptr;
    }
    std::string caminho = FPasta + "/" + arquivo;
    xmlSchemaParserCtxtPtr pctx = xmlSchemaNewParserCtxt(caminho.c_str());
    xmlSchema* s = nullptr;
    if (pctx) {
        xmlSchemaSetParserStructuredErrors(pctx, Silenciar, nullptr);
        s = xmlSchemaParse(pctx);
        xmlSchemaFreeParserCtxt(pctx);
    }
    if (!s) {
        erro = "schema " + arquivo + " indisponível";
        // A file that failed to parse is not tried again while this object lives. Validar stops at
        // a missing file before this point, so one added later is still found.
        FFalhas[arquivo] = erro;
        return nullptr;
    }
    FCache[arquivo] = s;
    return s;
}

bool TSchemas::Validar(xmlDoc* doc, const std::string& arquivo, std::vector<TErroXsd>& erros,
                       std::size_t maxErros) {
    std::string erro;
    xmlSchema* s = Existe(arquivo) ? Obter(arquivo, erro) : nullptr;
    if (!s) {
        erros.push_back({0, "", erro.empty() ? "schema " + arquivo + " indisponível" : erro});
        return false;
    }
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(s);
    if (!v) {
        erros.push_back({0, "", "sem memória para validar"});
        return false;
    }
    std::size_t antes = erros.size();
    // Max includes the errors already in the list: with 3 there and maxErros 20, the limit is 23.
    // A maxErros of 0 still lets one through.
    TColetor coletor{&erros, antes + (maxErros ? maxErros : 1)};
    xmlSchemaSetValidStructuredErrors(v, ColetarErro, &coletor);
    int rc = xmlSchemaValidateDoc(v, doc);
    xmlSchemaFreeValidCtxt(v);
    // Keeps the rule that a false result comes with at least one new error, also when libxml2
    // fails without reporting any.
    if (rc != 0 && erros.size() == antes)
        erros.push_back({0, "", "documento não conforme ao schema"});
    return rc == 0;
}

}  // namespace nv::sandbox
