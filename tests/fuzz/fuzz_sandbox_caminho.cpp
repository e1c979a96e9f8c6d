// The sandbox's 2.x GET paths: what follows /consulta/lotes/ (a protocol) and what
// follows /consulta/reciboevento/ (the kind and the key's segments), on a database that
// holds one accepted lot (an R-1000) so that a path can find something.
#include "apoio_fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static nvfuzz::TSandboxFuzz s(true);
    const std::string caminho = nvfuzz::Texto(dados, tamanho);
    nv::sandbox::TProcessador& p = s.Processador();
    const nv::sandbox::TResposta lote = p.ConsultarLote2(caminho, s.Quem());
    nvfuzz::Verificar(lote.Status >= 200 && lote.Status < 600 && !lote.Corpo.empty());
    const nv::sandbox::TResposta recibos = p.ConsultarRecibos2(caminho, s.Quem());
    nvfuzz::Verificar(recibos.Status >= 200 && recibos.Status < 600 && !recibos.Corpo.empty());
    return 0;
}
