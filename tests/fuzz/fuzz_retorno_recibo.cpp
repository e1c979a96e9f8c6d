// An event-receipt consultation answered with the input: the 2.x call (the whole answer
// decoded, the bare Reinf read as R-9011 with its receipts) and the 1.x call (the SOAP
// Result or Response element, R-5011), for an R-2010 key.
#include "apoio_fuzz_reinf.h"

namespace {


void Consultar(nvfuzz::TReinfFuzz& r, const std::string& texto) {
    r.Resposta = texto;
    nv::TConsultarReciboEvento& c = r.reinf.WebServices().ConsultarReciboEvento();
    c.Limpar();
    c.TipoEvento = nv::TTipoEventoReinf::teR2010;
    c.CodigoEvento = "2010";
    c.perApur = "2024-05";
    c.nrInscEstab = "11222333000181";
    c.cnpjPrestador = "45723174000110";
    try {
        r.reinf.ConsultarReciboEvento();
    } catch (const nv::ENvException&) {
        // An empty answer or one without the Result element: the call says so.
    }
    for (std::size_t i = 0; i < c.RetConsulta_R9011().evtTotalContrib.retornoEventos.Count(); ++i)
        nvfuzz::Verificar(
            c.RetConsulta_R9011().evtTotalContrib.retornoEventos.Items(i).nrRecibo.size() <=
            texto.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static nvfuzz::TReinfFuzz r2(nv::TVersaoReinf::v2_01_02, nvfuzz::PastaDoProcesso());
    static nvfuzz::TReinfFuzz r1(nv::TVersaoReinf::v1_05_01, nvfuzz::PastaDoProcesso());
    const std::string texto = nvfuzz::Texto(dados, tamanho);
    Consultar(r2, texto);
    Consultar(r1, texto);
    nvfuzz::PastaDoProcesso().VerificarEEsvaziar();
    return 0;
}
