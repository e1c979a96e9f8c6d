// The per-event returns of a lot: R-9005 (evtRet, which reads itself from its text) and
// R-5001/R-9001 (evtTotal, read from the group the lot reader extracted), at the level
// the lot reader uses and at the top.
#include "apoio_fuzz.h"
#include "transmission/RetEventos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto = nvfuzz::Texto(dados, tamanho);

    nv::TevtRet ret;
    ret.Leitor.Arquivo = texto;
    ret.LerEvtRet();  // never throws
    nvfuzz::Verificar(ret.XML == texto);

    // evtTotal at level 1, and at level 3 under the two groups the lot return has above it.
    for (int nivel : {1, 3}) {
        nv::TLeitor l;
        l.Arquivo = texto;
        if (nivel == 3 && (l.ExtrairGrupo(1, "retornoEventos").empty() ||
                           l.ExtrairGrupo(2, "evento").empty()))
            continue;
        if (l.ExtrairGrupo(nivel, "evtTotal").empty()) continue;
        nv::TEvtTotal evt;
        try {
            nv::LerEvtTotal(l, nivel, evt);
        } catch (const nv::EConvertError&) {
            // A malformed date or number ends the read; the lot reader reports it.
        }
    }
    return 0;
}
