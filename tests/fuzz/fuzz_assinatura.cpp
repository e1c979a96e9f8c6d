// The XML signature verifier (libxml2 and OpenSSL): the document, the Signature it holds
// or not, the digest and signature values, the algorithms and the certificates it
// carries. The signed element is the one holding the first id attribute, and also none.
#include "apoio_fuzz.h"
#include "frame/DFeSSL.h"

namespace {

// Name of the element whose start tag holds the first ` id=` of the text.
std::string ElementoComId(const std::string& texto) {
    const std::size_t id = texto.find(" id=");
    if (id == std::string::npos) return {};
    const std::size_t abre = texto.rfind('<', id);
    if (abre == std::string::npos) return {};
    std::size_t fim = abre + 1;
    while (fim < id && texto[fim] != ' ' && texto[fim] != '>') ++fim;
    std::string nome = texto.substr(abre + 1, fim - abre - 1);
    if (const std::size_t doisPontos = nome.find(':'); doisPontos != std::string::npos)
        nome.erase(0, doisPontos + 1);
    return nome.size() <= 64 ? nome : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static nv::TDFeSSL* ssl = [] {
        auto* s = new nv::TDFeSSL;
        s->SetSSLCryptLib(nv::TSSLCryptLib::cryOpenSSL);
        s->SetSSLXmlSignLib(nv::TSSLXmlSignLib::xsLibXml2);
        return s;
    }();
    const std::string texto = nvfuzz::Texto(dados, tamanho);
    const std::string elemento = ElementoComId(texto);
    for (const std::string& inf : {elemento, std::string()}) {
        std::string msg;
        // Never throws: a failure is a false result (a signature value that does not
        // verify may come without a message; the window then says "Assinatura Inválida").
        const bool valida = ssl->ValidarAssinatura(texto, msg, inf, "Signature");
        nvfuzz::Verificar(!valida || msg.empty());
        if (elemento.empty()) break;
    }
    return 0;
}
