// The event container's loader of a text of concatenated Reinf documents (the files
// handed to `reinf` and to the window's "Ler Arquivo XML"): cutting at each "</Reinf>",
// the checks before anything is loaded, the kind of each document, storing the signed
// ones and saving every event's file. No certificate is configured, so an unsigned
// document ends at its signing, with the component's error.
#include "apoio_fuzz_reinf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static nvfuzz::TReinfFuzz r(nv::TVersaoReinf::v2_01_02, nvfuzz::PastaDoProcesso());
    const std::string texto = nvfuzz::Texto(dados, tamanho);
    nv::TEventos& eventos = r.reinf.Eventos();
    eventos.Limpar();
    try {
        const bool algum = eventos.CarregarTexto(texto);
        nvfuzz::Verificar(algum == (eventos.ReinfEventos().Count() > 0));
    } catch (const nv::ENvException&) {
        // Refused with the reason.
    }
    // Whatever was loaded was saved under its own name in the folder, nowhere else.
    nvfuzz::Verificar(static_cast<int>(eventos.Gerados().Count()) <=
                      eventos.ReinfEventos().Count());
    eventos.Limpar();
    nvfuzz::PastaDoProcesso().VerificarEEsvaziar();
    return 0;
}
