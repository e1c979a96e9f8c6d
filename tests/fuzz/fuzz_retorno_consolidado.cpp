// The consolidated returns of a lot-protocol or receipt consultation: R-5011 (1.x),
// R-9011 and R-9015 (2.x), each also in the bare Reinf form of the receipt answers. Every
// reader gets every input: each looks for its own root and must pass over the others.
#include "apoio_fuzz.h"
#include "transmission/RetConsulta.h"
#include "transmission/RetConsulta_R9011.h"
#include "transmission/RetConsulta_R9015.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto = nvfuzz::Texto(dados, tamanho);

    nv::TRetConsulta_R5011 r5011;
    r5011.Leitor.Arquivo = texto;
    r5011.LerR5011();  // these never throw
    nvfuzz::Verificar(r5011.XML == texto);

    nv::TRetConsulta_R9011 r9011;
    r9011.Leitor.Arquivo = texto;
    r9011.LerR9011();
    nvfuzz::Verificar(r9011.XML == texto);

    nv::TRetConsulta_R9015 r9015;
    r9015.Leitor.Arquivo = texto;
    r9015.LerR9015();
    nvfuzz::Verificar(r9015.XML == texto);
    for (std::size_t i = 0; i < r9015.evtRetCons.retornoEventos.Count(); ++i)
        nvfuzz::Verificar(r9015.evtRetCons.retornoEventos.Items(i).nrRecibo.size() <= tamanho);
    return 0;
}
