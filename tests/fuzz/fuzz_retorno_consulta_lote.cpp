// A lot-protocol consultation answered with the input, as the program makes it: the 2.x
// call (unwrapping, the lot reader, R-9011/R-9015 of the processed events, their files)
// and the judgement of the answer the follow-up of a lot relies on, then the 1.x call
// (the SOAP Result, R-5011).
#include "apoio_fuzz_reinf.h"
#include "transmission/AcompanhamentoLote.h"

namespace {

const std::string kProtocolo = "1.202405.123456";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static nvfuzz::TReinfFuzz r2(nv::TVersaoReinf::v2_01_02, nvfuzz::PastaDoProcesso());
    static nvfuzz::TReinfFuzz r1(nv::TVersaoReinf::v1_05_01, nvfuzz::PastaDoProcesso());
    const std::string texto = nvfuzz::Texto(dados, tamanho);

    r2.Resposta = texto;
    const nv::TConsultaLote c = nv::ConsultarLoteUmaVez(r2.reinf, kProtocolo);
    if (c.Processado()) {
        // Only a well-formed answer about this very lot is taken as its result.
        nvfuzz::Verificar(c.Retorno != nullptr);
        nvfuzz::Verificar(c.Retorno->dadosRecepcaoLote.protocoloEnvio == kProtocolo);
    } else {
        nvfuzz::Verificar(!c.Mensagem.empty());
    }

    r1.Resposta = texto;
    try {
        r1.reinf.ConsultarProtocolo(kProtocolo);
    } catch (const nv::ENvException&) {
        // No answer document: the call says so.
    }
    nvfuzz::PastaDoProcesso().VerificarEEsvaziar();
    return 0;
}
