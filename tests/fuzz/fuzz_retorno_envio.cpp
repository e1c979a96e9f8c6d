// The tax authority's answer to a lot as the send reads it: the text straight to the
// lot-return reader (1.x retornoLoteEventos, 2.x retornoLoteEventosAssincrono, the bare
// Reinf of the receipt queries), and the unwrapped forms of both layout families (the
// 1.x Result element, the 2.x Reinf document) after the character references are decoded.
#include "apoio_fuzz.h"
#include "transmission/ReinfWebServices.h"
#include "transmission/RetEnvioLote.h"

namespace {

void Ler(const std::string& texto) {
    nv::TRetEnvioLote r;
    r.Leitor.Arquivo = texto;
    r.LerRetorno();  // never throws: an exception here is a finding
    for (std::size_t i = 0; i < r.eventos.Count(); ++i) {
        const nv::TeventoCollectionItem& ev = r.eventos.Items(i);
        // An event's text is a piece of the answer, never more.
        nvfuzz::Verificar(ev.XML.size() <= texto.size());
        nvfuzz::Verificar(ev.Id.size() <= texto.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto = nvfuzz::Texto(dados, tamanho);
    Ler(texto);
    for (const char* elemento : {"ReceberLoteEventosResult", "Reinf"}) {
        const std::string conteudo = nv::ConteudoElemento(texto, elemento);
        if (conteudo.empty()) continue;
        nvfuzz::Verificar(conteudo.size() < texto.size());
        const std::string decodificado = nv::DecodificarRetorno(conteudo);
        // Every reference decodes to no more bytes than it had.
        nvfuzz::Verificar(decodificado.size() <= conteudo.size());
        Ler(decodificado);
        if (decodificado != conteudo) Ler("<" + std::string(elemento) + ">" + decodificado +
                                          "</" + std::string(elemento) + ">");
    }
    return 0;
}
