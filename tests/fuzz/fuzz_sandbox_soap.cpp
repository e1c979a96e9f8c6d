// The sandbox's 1.x SOAP services: the request body (envelope, operation, lot or
// consultation fields; unsigned events signed first, see apoio_fuzz_sandbox.h) at the
// reception and at the consultations. A first line "SOAPAction: ..." gives the action;
// without it, the reception's.
#include "apoio_fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static nvfuzz::TSandboxFuzz s;
    std::string corpo = nvfuzz::Texto(dados, tamanho);
    std::string acao = "http://sped.fazenda.gov.br/RecepcaoLoteReinf/ReceberLoteEventos";
    static const std::string kPrefixo = "SOAPAction: ";
    if (corpo.rfind(kPrefixo, 0) == 0) {
        const std::size_t fim = corpo.find('\n');
        acao = corpo.substr(kPrefixo.size(), fim == std::string::npos ? fim : fim - kPrefixo.size());
        corpo.erase(0, fim == std::string::npos ? corpo.size() : fim + 1);
    }
    corpo = s.AssinarEventos(corpo);
    for (bool recepcao : {true, false}) {
        const nv::sandbox::TResposta r =
            s.Processador().Soap(recepcao, acao, "text/xml; charset=utf-8", corpo, s.Quem());
        nvfuzz::Verificar(r.Status >= 200 && r.Status < 600 && !r.Corpo.empty());
    }
    return 0;
}
