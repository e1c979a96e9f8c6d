#pragma once
// XSD validation of lots, events and (in the tests) answers, with the parsed schemas
// kept per file for the life of the server.
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace nv::sandbox {

struct TErroXsd {
    int Linha = 0;
    std::string Local;  // path of the element at fault, when known
    std::string Mensagem;
};

class TSchemas {
  public:
    explicit TSchemas(std::string pasta);
    ~TSchemas();
    TSchemas(const TSchemas&) = delete;
    TSchemas& operator=(const TSchemas&) = delete;

    const std::string& Pasta() const { return FPasta; }
    // The file of a Reinf namespace ("http://www.reinf.esocial.gov.br/schemas/evtX/v2_01_02"
    // gives "evtX-v2_01_02.xsd"); empty when the namespace is not one of that form.
    static std::string ArquivoDoNamespace(const std::string& ns);
    bool Existe(const std::string& arquivo) const;
    // Validates the document against the file of the schema folder. False with the errors
    // (at most maxErros) when it does not conform or the schema cannot be used.
    bool Validar(xmlDoc* doc, const std::string& arquivo, std::vector<TErroXsd>& erros,
                 std::size_t maxErros = 20);

  private:
    xmlSchema* Obter(const std::string& arquivo, std::string& erro);
    std::string FPasta;
    std::mutex FMutex;
    std::map<std::string, xmlSchema*> FCache;
    std::map<std::string, std::string> FFalhas;
};

}  // namespace nv::sandbox
