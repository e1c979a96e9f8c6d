#pragma once
// Parsed XSD files kept per path for every validation of the process, and the capture
// of libxml2's errors into our messages.
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace nv {

// Collects libxml2's last error instead of letting it print on stderr. While alive it
// is this thread's structured error handler (the previous one comes back at the end);
// it can also be given to a schema or parser context as handler.
class TErroLibXml2 {
  public:
    TErroLibXml2();
    ~TErroLibXml2();
    TErroLibXml2(const TErroLibXml2&) = delete;
    TErroLibXml2& operator=(const TErroLibXml2&) = delete;

    static void Receber(void* captura, xmlErrorPtr erro);
    void Registrar(const xmlError* erro);
    void Limpar();

    int Codigo() const { return FCodigo; }
    const std::string& Mensagem() const { return FMensagem; }
    // " --> code - message", or empty when libxml2 reported nothing.
    std::string Texto() const;

  private:
    int FCodigo = 0;
    std::string FMensagem;
    xmlStructuredErrorFunc FAnterior;
    void* FContextoAnterior;
};

// Parsed schemas, one per file. A file whose modification time or size changed is
// parsed again; a schema that is in use stays alive until its last user lets go. The
// file is looked at once a second at most: a batch validates thousands of documents a
// second, and asking the file system each time cost more than the validation.
class TCacheSchemas {
  public:
    static TCacheSchemas& Global();

    // The parsed schema of the file, or null with the error message in msgErro.
    std::shared_ptr<xmlSchema> Obter(const std::string& arquivo, std::string& msgErro);
    // True when the file was found by a look taken less than a second ago.
    bool ExisteRecente(const std::string& arquivo) const;
    // How long a look at a file holds (one second unless changed).
    void DefinirIntervaloVerificacao(std::chrono::milliseconds intervalo);
    void Limpar();
    // How many times a schema file was parsed (cache misses).
    std::uint64_t Leituras() const;

  private:
    struct TEntrada {
        std::filesystem::file_time_type Modificado;
        std::uintmax_t Tamanho = 0;
        bool Existe = false;
        std::chrono::steady_clock::time_point Visto;  // when the file was last looked at
        std::shared_ptr<xmlSchema> Schema;
        std::string Erro;  // a file that failed stays failed until it changes
    };

    mutable std::mutex FTrava;
    std::map<std::string, TEntrada> FEntradas;
    std::uint64_t FLeituras = 0;
    std::chrono::milliseconds FIntervalo{1000};
};

}  // namespace nv
