/*
 * Keeps parsed XML schemas in a map keyed by normalized path and turns libxml2's errors into
 * message text. A lookup first trusts an entry seen within the check interval, then compares time,
 * size and existence with the disk, and parses the file when these differ or no entry exists.
 * During a parse, an error collector on the stack receives what libxml2 reports, and its text is
 * stored in the entry with the outcome, failures included. One mutex guards the map, the counter
 * and the interval.
 */
#include "frame/CacheSchemas.h"

#include <libxml/globals.h>

#include "frame/DFeXsLibXml2.h"

namespace nv {

// The initializers save the current handler before the body replaces it. Since the destructor puts
// back what was saved here, collectors on one thread must end in the reverse order of their
// creation.
TErroLibXml2::TErroLibXml2()
    : FAnterior(xmlStructuredError), FContextoAnterior(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(this, &TErroLibXml2::Receber);
}

TErroLibXml2::~TErroLibXml2() {
    xmlSetStructuredErrorFunc(FContextoAnterior, FAnterior);
}

void TErroLibXml2::Receber(void* captura, xmlErrorPtr erro) {
    if (captura) static_cast<TErroLibXml2*>(captura)->Registrar(erro);
}

void TErroLibXml2::Registrar(const xmlError* erro) {
    if (!erro || erro->code == 0) return;
    // Warnings do not replace an error already seen.
    if (erro->level == XML_ERR_WARNING && FCodigo != 0) return;
    FCodigo = erro->code;
    FMensagem = erro->message ? erro->message : "";
    while (!FMensagem.empty() &&
           (FMensagem.back() == '\n' || FMensagem.back() == '\r' || FMensagem.back() == ' '))
        FMensagem.pop_back();
}

void TErroLibXml2::Limpar() {
    FCodigo = 0;
    FMensagem.clear();
}

std::string TErroLibXml2::Texto() const {
    if (FCodigo == 0) return {};
    return " --> " + std::to_string(FCodigo) + " - " + FMensagem;
}

// ---------------------------------------------------------------------------------

TCacheSchemas& TCacheSchemas::Global() {
    static TCacheSchemas cache;
    return cache;
}

namespace {

// Gives different spellings of a path one map key: "a/../b.xsd" and "b.xsd" become the same
// absolute path. Symbolic links are not resolved, and on error the path is used as given.
std::string Normalizado(const std::string& arquivo) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path caminho = fs::absolute(fs::path(arquivo), ec).lexically_normal();
    return ec ? arquivo : caminho.string();
}

}  // namespace

// Answers from memory alone, so false can also mean that the file has not been looked at recently.
bool TCacheSchemas::ExisteRecente(const std::string& arquivo) const {
    const std::string caminho = Normalizado(arquivo);
    std::lock_guard trava(FTrava);
    auto it = FEntradas.find(caminho);
    return it != FEntradas.end() && it->second.Existe &&
           std::chrono::steady_clock::now() - it->second.Visto < FIntervalo;
}

std::shared_ptr<xmlSchema> TCacheSchemas::Obter(const std::string& arquivo, std::string& msgErro) {
    namespace fs = std::filesystem;
    IniciarLibXml2();
    const std::string caminho = Normalizado(arquivo);
    const auto agora = std::chrono::steady_clock::now();
    {
        std::lock_guard trava(FTrava);
        auto it = FEntradas.find(caminho);
        if (it != FEntradas.end() && agora - it->second.Visto < FIntervalo) {
            msgErro = it->second.Erro;
            return it->second.Schema;
        }
    }

    // A missing file gives the same minimum time, size 0 and existe false at each look, so its
    // stored failure matches below and it is not parsed again.
    std::error_code ec;
    auto modificado = fs::last_write_time(caminho, ec);
    const bool existe = !ec;
    std::uintmax_t tamanho = ec ? 0 : fs::file_size(caminho, ec);
    if (ec) tamanho = 0;

    // The lock was released while the disk was read, so the entry is searched for again. It is now
    // held through the parse, so threads asking for the same new file do not parse it twice.
    std::lock_guard trava(FTrava);
    auto it = FEntradas.find(caminho);
    if (it != FEntradas.end() && it->second.Modificado == modificado &&
        it->second.Tamanho == tamanho && it->second.Existe == existe) {
        it->second.Visto = agora;
        msgErro = it->second.Erro;
        return it->second.Schema;
    }

    ++FLeituras;
    TEntrada entrada;
    entrada.Modificado = modificado;
    entrada.Tamanho = tamanho;
    entrada.Existe = existe;
    entrada.Visto = agora;
    {
        TErroLibXml2 erro;
        xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(caminho.c_str());
        if (!ctx) {
            entrada.Erro = "Error: não foi possivel criar um contexto de validação para o Schema" +
                           erro.Texto();
        } else {
            xmlSchemaSetParserStructuredErrors(ctx, &TErroLibXml2::Receber, &erro);
            xmlSchemaPtr schema = xmlSchemaParse(ctx);
            xmlSchemaFreeParserCtxt(ctx);
            if (!schema)
                entrada.Erro = "Erro: Schema inválido" + erro.Texto();
            else
                entrada.Schema = std::shared_ptr<xmlSchema>(schema, xmlSchemaFree);
        }
    }
    msgErro = entrada.Erro;
    // Copied before the entry is moved into the map, which would leave entrada.Schema empty.
    auto schema = entrada.Schema;
    FEntradas[caminho] = std::move(entrada);
    return schema;
}

void TCacheSchemas::DefinirIntervaloVerificacao(std::chrono::milliseconds intervalo) {
    std::lock_guard trava(FTrava);
    FIntervalo = intervalo;
}

void TCacheSchemas::Limpar() {
    std::lock_guard trava(FTrava);
    FEntradas.clear();
}

std::uint64_t TCacheSchemas::Leituras() const {
    std::lock_guard trava(FTrava);
    return FLeituras;
}

}  // namespace nv
