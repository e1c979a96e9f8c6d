// The sandbox's 2.x reception: the body of POST /recepcao/lotes (its unsigned events
// signed first, see apoio_fuzz_sandbox.h), then the consultation of the protocol it
// answered with. Every answer is a document with a status, never an exception.
#include "apoio_fuzz_sandbox.h"

namespace {

std::string Campo(const std::string& xml, const std::string& nome) {
    const std::size_t ini = xml.find("<" + nome + ">");
    if (ini == std::string::npos) return {};
    const std::size_t inicio = ini + nome.size() + 2;
    const std::size_t fim = xml.find("</" + nome + ">", inicio);
    return fim == std::string::npos ? std::string() : xml.substr(inicio, fim - inicio);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static nvfuzz::TSandboxFuzz s;
    const std::string corpo = s.AssinarEventos(nvfuzz::Texto(dados, tamanho));
    nv::sandbox::TProcessador& p = s.Processador();
    const nv::sandbox::TResposta r = p.ReceberLote2("application/xml", corpo, s.Quem());
    nvfuzz::Verificar(r.Status >= 200 && r.Status < 600 && !r.Corpo.empty());
    const std::string protocolo = Campo(r.Corpo, "protocoloEnvio");
    if (!protocolo.empty()) {
        const nv::sandbox::TResposta c = p.ConsultarLote2(protocolo, s.Quem());
        nvfuzz::Verificar(c.Status == 200 && c.Corpo.find(protocolo) != std::string::npos);
    }
    return 0;
}
