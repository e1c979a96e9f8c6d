// XML-signature back ends: the base (which supplies nothing), the MSXML stand-in and
// the facade operations that hand signing, signature checks and schema validation to
// the chosen back end.
#include <filesystem>

#include "frame/CacheSchemas.h"
#include "frame/DFeSSL.h"
#include "frame/DFeXsLibXml2.h"

namespace nv {

namespace {

std::string NaoSuportado(const std::string& operacao, const std::string& classe) {
    return "\"" + operacao + "\" não suportado em: " + classe;
}

}  // namespace

// ---------------------------------------------------------------------------------

TDFeSSLXmlSignClass::TDFeSSLXmlSignClass(TDFeSSL& ssl) : FSSL(ssl) {}

// Defined here rather than inline; the back ends are held and destroyed through a pointer to this
// base.
TDFeSSLXmlSignClass::~TDFeSSLXmlSignClass() = default;

// The base signs nothing. A back end that does not override this fails on first use, with its own
// NomeClasse() in the message, instead of handing unsigned XML back as if it were signed.
std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
    throw ENvDFeException(NomeClasse() + ".Assinar, não implementado");
}

// Chains the two virtual operations, so a back end that overrides only Assinar and Validar gets
// this one as well. The signed text comes back even when the schema check fails, so the caller has
// to look at valido. If Assinar throws, valido and msgErro keep the values they came in with.
std::string TDFeSSLXmlSignClass::AssinarEValidar(const std::string& conteudoXML,
                                                 const std::string& docElement,
                                                 const std::string& infElement,
                                                 const std::string& atributoId,
                                                 const std::string& arqSchema, bool& valido,
                                                 std::string& msgErro) {
    std::string assinado = Assinar(conteudoXML, docElement, infElement, "", "", "", atributoId);
    valido = Validar(assinado, arqSchema, msgErro);
    return assinado;
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string&) {
    throw ENvDFeException(NaoSuportado("Validar", NomeClasse()));
}

bool TDFeSSLXmlSignClass::ValidarAssinatura(const std::string&, std::string&, const std::string&,
                                            const std::string&, const std::string&,
                                            const std::string&, const std::string&) {
    throw ENvDFeException(NaoSuportado("ValidarAssinatura", NomeClasse()));
}

// ---------------------------------------------------------------------------------

TDFeSSLXmlSignMsXml::TDFeSSLXmlSignMsXml(TDFeSSL& ssl) : TDFeSSLXmlSignClass(ssl) {}

// ---------------------------------------------------------------------------------

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib v) {
    std::lock_guard trava(FTrava);
    // The second half of the test matters: asking for the library already recorded still builds a
    // back end when none exists yet.
    if (v == FSSLXmlSignLib && FSSLXmlSignClass) return;
    // Refused choices throw before anything is touched, so the previous back end and
    // FSSLXmlSignLib stay in use after the exception.
    switch (v) {
        case TSSLXmlSignLib::xsXmlSec:
            throw ENvDFeException(
                "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} "
                "ou {$DEFINE DFE_SEM_XMLSEC}");
        case TSSLXmlSignLib::xsMsXmlCapicom:
            throw ENvDFeException(
                "Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e sem a diretiva "
                "de compilação {$DEFINE DFE_SEM_CAPICOM}");
        default:
            break;
    }
    // From here until the new object is built there is no back end. If a constructor throws, the
    // pointer stays null, and the test at the top lets a repeated call with the same value try
    // again.
    FSSLXmlSignClass.reset();
    switch (v) {
        case TSSLXmlSignLib::xsMsXml:
            FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignMsXml>(*this);
            break;
        case TSSLXmlSignLib::xsLibXml2:
            FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
            break;
        default:
            // Every other value gets the base class, so the pointer is never left null: signing or
            // validating then raises a readable exception rather than dereferencing nothing.
            FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
            break;
    }
    FSSLXmlSignLib = v;
}

std::string TDFeSSL::Assinar(const std::string& conteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& signatureNode,
                             const std::string& selectionNamespaces, const std::string& idSignature,
                             const std::string& atributoId) {
    // The null schema selects signing alone; the two output pointers are then never read.
    return AssinarDocumento(conteudoXML, docElement, infElement, signatureNode,
                            selectionNamespaces, idSignature, atributoId, nullptr, nullptr,
                            nullptr);
}

std::string TDFeSSL::AssinarEValidar(const std::string& conteudoXML, const std::string& docElement,
                                     const std::string& infElement, const std::string& atributoId,
                                     const std::string& arqSchema, bool& valido,
                                     std::string& msgErro) {
    return AssinarDocumento(conteudoXML, docElement, infElement, "", "", "", atributoId,
                            &arqSchema, &valido, &msgErro);
}

// Common path of Assinar and AssinarEValidar. The last three pointers go together: with a schema,
// valido and msgErro are dereferenced and must not be null; without one, all three may be null.
// The lock is held throughout, so SetSSLXmlSignLib cannot replace the back end in the middle of a
// signature.
std::string TDFeSSL::AssinarDocumento(const std::string& conteudoXML, const std::string& docElement,
                                      const std::string& infElement,
                                      const std::string& signatureNode,
                                      const std::string& selectionNamespaces,
                                      const std::string& idSignature,
                                      const std::string& atributoId, const std::string* schema,
                                      bool* valido, std::string* msgErro) {
    std::lock_guard trava(FTrava);
    // Keep the caller's UTF-8 declaration exactly as written.
    std::string declaracao;
    if (XmlDeclaraUTF8(conteudoXML)) {
        auto ini = conteudoXML.find("<?");
        auto fim = ini == std::string::npos ? ini : conteudoXML.find("?>", ini);
        // The +2 takes in the closing mark. For <?xml version="1.0" encoding="UTF-8"?> at the
        // start, ini is 0 and fim is 36, so 38 characters are copied. Without a closing mark
        // declaracao stays empty and nothing is restored later.
        if (fim != std::string::npos) declaracao = conteudoXML.substr(ini, fim + 2 - ini);
    }

    if (AntesDeAssinar) {
        // The handler works on a copy, and a changed copy is the only sign that it did the signing
        // itself. Its text is then returned as it stands: the back end is not called and the
        // declaration is not restored. An unchanged copy leads to normal signing.
        std::string copia = conteudoXML;
        AntesDeAssinar(copia, docElement, infElement, signatureNode, selectionNamespaces,
                       idSignature);
        if (copia != conteudoXML) {
            if (schema) *valido = Validar(copia, *schema, *msgErro);
            return copia;
        }
    }

    std::string assinado;
    if (schema) {
        assinado = FSSLXmlSignClass->AssinarEValidar(conteudoXML, docElement, infElement,
                                                     atributoId, *schema, *valido, *msgErro);
        // After signing, as a separate Validar would: a signing failure comes first.
        ExigirSchema(*schema);
    } else {
        assinado = FSSLXmlSignClass->Assinar(conteudoXML, docElement, infElement, signatureNode,
                                             selectionNamespaces, idSignature, atributoId);
    }
    // Puts the caller's declaration back if the back end dropped or rewrote it. With <?xml
    // version="1.0"?> in the signed text, fim is 19, and the first 21 characters are replaced when
    // they differ. The signature still holds, because XML canonicalization leaves the declaration
    // out of what is digested.
    if (!declaracao.empty()) {
        if (assinado.rfind("<?xml", 0) != 0) {
            assinado.insert(0, declaracao);
        } else {
            auto fim = assinado.find("?>");
            if (fim != std::string::npos && assinado.compare(0, fim + 2, declaracao) != 0)
                assinado.replace(0, fim + 2, declaracao);
        }
    }
    return assinado;
}

bool TDFeSSL::ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                const std::string& infElement, const std::string& signatureNode,
                                const std::string& selectionNamespaces,
                                const std::string& idSignature, const std::string& atributoId) {
    std::lock_guard trava(FTrava);
    return FSSLXmlSignClass->ValidarAssinatura(conteudoXML, msgErro, infElement, signatureNode,
                                               selectionNamespaces, idSignature, atributoId);
}

// Checks from cheapest to dearest: a recent hit in the schema cache skips the disk. The error_code
// overload makes a file system error return false instead of throwing its own exception, so an
// unreadable path or a folder ends in the same "Não encontrado" message.
void TDFeSSL::ExigirSchema(const std::string& arqSchema) const {
    if (arqSchema.empty()) throw ENvDFeException("Arquivo de Schema não especificado");
    if (TCacheSchemas::Global().ExisteRecente(arqSchema)) return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arqSchema, ec))
        throw ENvDFeException("Arquivo \r\n" + arqSchema + "\r\nNão encontrado");
}

bool TDFeSSL::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                      std::string& msgErro) {
    // Runs before the back end, so a missing schema is an exception, not a false result with text
    // in msgErro.
    ExigirSchema(arqSchema);
    return FSSLXmlSignClass->Validar(conteudoXML, arqSchema, msgErro);
}

}  // namespace nv
