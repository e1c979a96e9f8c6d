/*
 * Checks the XML signature of an event and signs returns, both through libxmlsec1 over OpenSSL.
 * Certificates travel as DER strings: LerCertificadosDer makes them from PEM files, in the form
 * the verifier's constructor takes. Verificar goes from structure checks to the certificate chain
 * and last to the cryptographic check. Assinar builds a signature template beside the event and
 * lets the library fill it. Both classes start the library through IniciarXmlSec, and its errors
 * come back through a per-thread text that is cleared before each signature operation.
 */
#include "sandbox/AssinaturaSandbox.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <xmlsec/app.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "sandbox/XmlSandbox.h"

namespace nv::sandbox {

namespace {

const char* const kDsig = "http://www.w3.org/2000/09/xmldsig#";

thread_local std::string tUltimoErroXmlSec;

void CapturarErroXmlSec(const char*, int, const char* func, const char*, const char* sujeito, int,
                        const char* msg) {
    std::string t;
    if (func) t += func;
    if (sujeito) t += std::string(t.empty() ? "" : ": ") + sujeito;
    if (msg && *msg) t += std::string(t.empty() ? "" : ": ") + msg;
    // Keeps the first report only: a failure is usually reported again by the callers up the
    // stack, and the innermost report is the closest to the cause. The text must be cleared
    // beforehand, or an old failure would hide the new one.
    if (tUltimoErroXmlSec.empty()) tUltimoErroXmlSec = t;
}

// The lambda returns normally even on failure, so the attempt is not repeated: `ok` stays false
// and each later call throws too.
void IniciarXmlSec() {
    static std::once_flag uma;
    static bool ok = false;
    std::call_once(uma, [] {
        xmlInitParser();
        if (xmlSecInit() < 0) return;
        if (xmlSecCheckVersion() != 1) return;
        if (xmlSecCryptoAppInit(nullptr) < 0) return;
        if (xmlSecCryptoInit() < 0) return;
        xmlSecErrorsSetCallback(CapturarErroXmlSec);
        ok = true;
    });
    if (!ok) throw std::runtime_error("Não foi possível iniciar a libxmlsec1 (OpenSSL).");
}

struct TLiberaX509 {
    void operator()(X509* x) const { X509_free(x); }
};
using TX509 = std::unique_ptr<X509, TLiberaX509>;

TX509 X509DeDer(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    return TX509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Returns an empty string for empty or malformed input and for text that, without its blanks,
// exceeds 1 << 20 (1048576) characters.
std::string DecodificarBase64(const std::string& texto) {
    std::string limpo;
    for (char c : texto)
        if (!std::isspace(static_cast<unsigned char>(c))) limpo += c;
    if (limpo.empty() || limpo.size() % 4 != 0 || limpo.size() > 1u << 20) return "";
    std::string r(limpo.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                            reinterpret_cast<const unsigned char*>(limpo.data()),
                            static_cast<int>(limpo.size()));
    if (n < 0) return "";
    // EVP_DecodeBlock counts padding as zero bytes, so they are cut here: "TWE=" decodes to 3
    // bytes, has one '=' and leaves the 2 bytes "Ma".
    std::size_t pad = 0;
    if (limpo.size() >= 1 && limpo.back() == '=') ++pad;
    if (limpo.size() >= 2 && limpo[limpo.size() - 2] == '=') ++pad;
    r.resize(static_cast<std::size_t>(n) - pad);
    return r;
}

// Gives the subject's first common name in UTF-8, or an empty string when there is none.
std::string NomeComum(X509* x) {
    X509_NAME* n = X509_get_subject_name(x);
    int i = X509_NAME_get_index_by_NID(n, NID_commonName, -1);
    if (i < 0) return "";
    ASN1_STRING* s = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(n, i));
    unsigned char* u = nullptr;
    int len = ASN1_STRING_to_UTF8(&u, s);
    if (len < 0) return "";
    std::string r(reinterpret_cast<char*>(u), static_cast<std::size_t>(len));
    OPENSSL_free(u);
    return r;
}

bool EhNoDsig(const xmlNode* n, const char* nome) {
    return n && n->type == XML_ELEMENT_NODE && NomeLocal(n) == nome && Namespace(n) == kDsig;
}

}  // namespace

std::vector<std::string> LerCertificadosDer(const std::vector<std::string>& arquivosPem) {
    std::vector<std::string> r;
    for (const auto& arq : arquivosPem) {
        BIO* bio = BIO_new_file(arq.c_str(), "r");
        if (!bio)
            throw std::runtime_error("Não foi possível ler o arquivo de certificados: " + arq);
        std::size_t antes = r.size();
        while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
            unsigned char* der = nullptr;
            int len = i2d_X509(x, &der);
            if (len > 0)
                r.emplace_back(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
            OPENSSL_free(der);
            X509_free(x);
        }
        BIO_free(bio);
        // Compares with the count before this file, so one without certificates raises an error
        // even when earlier files supplied some.
        if (r.size() == antes)
            throw std::runtime_error("Nenhum certificado PEM no arquivo: " + arq);
    }
    return r;
}

// ---------------------------------------------------------------------------------------

struct TVerificadorAssinatura::TImpl {
    std::vector<std::string> CAs;
    X509_STORE* Store = nullptr;
    xmlSecKeysMngrPtr Gerente = nullptr;

    // The constructor can throw with only some of these created, so each pointer is tested.
    ~TImpl() {
        if (Gerente) xmlSecKeysMngrDestroy(Gerente);
        if (Store) X509_STORE_free(Store);
    }

    // Independent chain check with OpenSSL, to tell an untrusted or expired signer apart
    // from a broken signature value.
    std::string VerificarCadeia(const std::vector<TX509>& certs, X509* folha) {
        X509_STORE_CTX* ctx = X509_STORE_CTX_new();
        // The stack only borrows the certificates, which `certs` keeps owning: sk_X509_free
        // releases the list and not its elements. They help to build the chain but give no trust,
        // which comes from `Store`.
        STACK_OF(X509)* outros = sk_X509_new_null();
        for (const auto& c : certs)
            if (c.get() != folha) sk_X509_push(outros, c.get());
        std::string erro;
        if (!ctx || X509_STORE_CTX_init(ctx, Store, folha, outros) != 1) {
            erro = "falha ao preparar a verificação da cadeia";
        } else if (X509_verify_cert(ctx) != 1) {
            erro = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
        }
        sk_X509_free(outros);
        X509_STORE_CTX_free(ctx);
        return erro;
    }
};

TVerificadorAssinatura::TVerificadorAssinatura(const std::vector<std::string>& casDer)
    : FImpl(std::make_unique<TImpl>()) {
    IniciarXmlSec();
    FImpl->CAs = casDer;
    FImpl->Store = X509_STORE_new();
    FImpl->Gerente = xmlSecKeysMngrCreate();
    if (!FImpl->Store || !FImpl->Gerente || xmlSecCryptoAppDefaultKeysMngrInit(FImpl->Gerente) < 0)
        throw std::runtime_error("Não foi possível preparar o verificador de assinaturas.");
    // Each CA goes into two places: the store that VerificarCadeia uses and the key manager that
    // the library consults in Verificar. With a CA in just one, the two checks could disagree. The
    // store takes its own reference, so `x` may be freed after each round.
    for (const auto& der : casDer) {
        TX509 x = X509DeDer(der);
        if (!x) throw std::runtime_error("Certificado de AC inválido.");
        X509_STORE_add_cert(FImpl->Store, x.get());
        if (xmlSecCryptoAppKeysMngrCertLoadMemory(
                FImpl->Gerente, reinterpret_cast<const xmlSecByte*>(der.data()),
                static_cast<xmlSecSize>(der.size()), xmlSecKeyDataFormatDer,
                xmlSecKeyDataTypeTrusted) < 0)
            throw std::runtime_error("A libxmlsec1 recusou um certificado de AC.");
    }
}

TVerificadorAssinatura::~TVerificadorAssinatura() = default;

// `assinado` must be an element of `doc`, which may gain a registered ID here. The first failed
// check returns at once: MS0041 for a missing or refused certificate, MS0040 for anything else.
TResultadoAssinatura TVerificadorAssinatura::Verificar(xmlDoc* doc, xmlNode* assinado) {
    TResultadoAssinatura r;
    xmlNode* raiz = xmlDocGetRootElement(doc);
    xmlNode* sig = nullptr;
    for (xmlNode* n = raiz ? raiz->children : nullptr; n; n = n->next)
        if (EhNoDsig(n, "Signature")) {
            if (sig) {
                r.Codigo = "MS0040";
                r.Motivo = "O evento traz mais de uma assinatura digital.";
                return r;
            }
            sig = n;
        }
    if (!sig) {
        r.Codigo = "MS0040";
        r.Motivo = "O evento não está assinado: falta o elemento Signature.";
        return r;
    }

    const std::string id = Atributo(assinado, "id");
    xmlNode* info = Filho(sig, "SignedInfo");
    std::vector<xmlNode*> refs = Filhos(info, "Reference");
    // For id "ID1" the single Reference must have the URI "#ID1"; otherwise a valid signature over
    // some other element could pass as this event's. The size is tested before refs[0] is read.
    if (id.empty() || refs.size() != 1 || Atributo(refs[0], "URI") != "#" + id) {
        r.Codigo = "MS0040";
        r.Motivo =
            "A assinatura digital não referencia o evento: é esperada uma única Reference com URI "
            "\"#" +
            id + "\".";
        return r;
    }

    // Signer certificate(s) from KeyInfo.
    std::vector<TX509> certs;
    if (xmlNode* x509 = Descendente(Filho(sig, "KeyInfo"), "X509Data"))
        for (xmlNode* c : Filhos(x509, "X509Certificate"))
            if (TX509 x = X509DeDer(DecodificarBase64(Texto(c)))) certs.push_back(std::move(x));
    if (certs.empty()) {
        r.Codigo = "MS0041";
        r.Motivo = "A assinatura digital não traz o certificado do signatário (KeyInfo/X509Data).";
        return r;
    }
    // The signer is taken to be the first certificate that is not a CA, so CA certificates listed
    // before it do not get in the way. If all are CAs, the first one stays. `folha` borrows from
    // `certs`.
    X509* folha = certs.front().get();
    for (const auto& c : certs)
        if (X509_check_ca(c.get()) == 0) {
            folha = c.get();
            break;
        }
    r.Signatario = NomeComum(folha);
    std::string erroCadeia = FImpl->VerificarCadeia(certs, folha);
    if (!erroCadeia.empty()) {
        r.Codigo = "MS0041";
        r.Motivo =
            "O certificado do signatário (" + r.Signatario + ") não é aceito: " + erroCadeia + ".";
        return r;
    }

    // The signed element's "id" is an XML ID for the same-document reference.
    xmlAttr* atr = xmlHasProp(assinado, reinterpret_cast<const xmlChar*>("id"));
    // Registers the ID unless the document already has it, as on a second check of the same
    // document. If the ID belongs to another attribute, the reference would lead to another
    // element, hence the comparison with `atr`.
    if (!xmlGetID(doc, reinterpret_cast<const xmlChar*>(id.c_str())))
        xmlAddID(nullptr, doc, reinterpret_cast<const xmlChar*>(id.c_str()), atr);
    if (xmlGetID(doc, reinterpret_cast<const xmlChar*>(id.c_str())) != atr) {
        r.Codigo = "MS0040";
        r.Motivo = "O identificador \"" + id + "\" do evento não é único no documento.";
        return r;
    }

    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(FImpl->Gerente);
    if (!ctx) {
        r.Codigo = "MS0040";
        r.Motivo = "Falha interna ao verificar a assinatura.";
        return r;
    }
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // Once a list has an entry, the library refuses algorithms outside it, so RSA-SHA384, for one,
    // fails. The lists must be filled before xmlSecDSigCtxVerify.
    for (xmlSecTransformId t :
         {xmlSecTransformInclC14NId, xmlSecTransformInclC14NWithCommentsId,
          xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
          xmlSecTransformRsaSha1Id, xmlSecTransformRsaSha256Id, xmlSecTransformRsaSha512Id})
        xmlSecDSigCtxEnableSignatureTransform(ctx, t);
    // Digest methods are read as transforms of the Reference, which is why the SHA entries stand
    // in this list.
    for (xmlSecTransformId t : {xmlSecTransformEnvelopedId, xmlSecTransformInclC14NId,
                                xmlSecTransformInclC14NWithCommentsId, xmlSecTransformExclC14NId,
                                xmlSecTransformExclC14NWithCommentsId, xmlSecTransformSha1Id,
                                xmlSecTransformSha256Id, xmlSecTransformSha512Id})
        xmlSecDSigCtxEnableReferenceTransform(ctx, t);
    tUltimoErroXmlSec.clear();
    int rc = xmlSecDSigCtxVerify(ctx, sig);
    // Return code 0 only says the check ran to its end; the status tells whether digest and
    // signature matched. The result is copied out before the context is destroyed.
    bool valida = rc == 0 && ctx->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(ctx);
    if (!valida) {
        r.Codigo = "MS0040";
        r.Motivo = rc == 0 ? "A assinatura digital do evento é inválida: o conteúdo não confere "
                             "com o que foi assinado."
                           : "A assinatura digital do evento não pôde ser verificada" +
                                 (tUltimoErroXmlSec.empty() ? std::string(".")
                                                            : " (" + tUltimoErroXmlSec + ").");
        return r;
    }
    r.Valida = true;
    return r;
}

// ---------------------------------------------------------------------------------------

struct TAssinadorRetorno::TImpl {
    xmlSecKeyPtr Chave = nullptr;
    std::mutex Mutex;
    ~TImpl() {
        if (Chave) xmlSecKeyDestroy(Chave);
    }
};

TAssinadorRetorno::TAssinadorRetorno(const std::string& certificado, const std::string& chave)
    : FImpl(std::make_unique<TImpl>()) {
    IniciarXmlSec();
    FImpl->Chave =
        xmlSecCryptoAppKeyLoad(chave.c_str(), xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
    if (!FImpl->Chave) throw std::runtime_error("Não foi possível ler a chave privada: " + chave);
    // Attaches the certificate to the key, from where the library writes it into the X509Data of
    // each signature.
    if (xmlSecCryptoAppKeyCertLoad(FImpl->Chave, certificado.c_str(), xmlSecKeyDataFormatPem) < 0)
        throw std::runtime_error("Não foi possível ler o certificado: " + certificado);
}

TAssinadorRetorno::~TAssinadorRetorno() = default;

std::string TAssinadorRetorno::Assinar(const std::string& xml) {
    std::string erro;
    TDocXml doc = LerXml(xml, erro);
    if (!doc) throw std::runtime_error("Retorno mal formado: " + erro);
    xmlNode* raiz = xmlDocGetRootElement(doc.get());
    xmlNode* evento = PrimeiroElemento(raiz);
    const std::string id = Atributo(evento, "id");
    if (id.empty()) throw std::runtime_error("Retorno sem id para assinar.");
    xmlAttr* atr = xmlHasProp(evento, reinterpret_cast<const xmlChar*>("id"));
    // Without a DTD the parser does not treat a plain "id" attribute as an XML ID, so the "#" + id
    // reference needs this registration to be resolved.
    xmlAddID(nullptr, doc.get(), reinterpret_cast<const xmlChar*>(id.c_str()), atr);

    xmlNode* sig = xmlSecTmplSignatureCreate(doc.get(), xmlSecTransformInclC14NId,
                                             xmlSecTransformRsaSha256Id, nullptr);
    if (!sig) throw std::runtime_error("Falha ao criar o modelo da assinatura.");
    xmlAddChild(raiz, sig);
    const std::string uri = "#" + id;
    xmlNode* ref =
        xmlSecTmplSignatureAddReference(sig, xmlSecTransformSha256Id, nullptr,
                                        reinterpret_cast<const xmlChar*>(uri.c_str()), nullptr);
    xmlNode* ki = xmlSecTmplSignatureEnsureKeyInfo(sig, nullptr);
    xmlNode* x509 = ki ? xmlSecTmplKeyInfoAddX509Data(ki) : nullptr;
    // Transforms apply in the order added. These and the template's algorithms are among those
    // Verificar accepts, so a change here must also fit the lists there.
    if (!ref || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformEnvelopedId) ||
        !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformInclC14NId) || !x509 ||
        !xmlSecTmplX509DataAddCertificate(x509))
        throw std::runtime_error("Falha ao montar o modelo da assinatura.");

    // The document built above is local to the call; the lock covers the part that uses the shared
    // key.
    std::lock_guard<std::mutex> trava(FImpl->Mutex);
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    if (!ctx) throw std::runtime_error("Falha ao criar o contexto de assinatura.");
    // The context destroys its signKey, so it receives a copy and `Chave` remains for the next
    // call.
    ctx->signKey = xmlSecKeyDuplicate(FImpl->Chave);
    tUltimoErroXmlSec.clear();
    // Signing fills the digest, the signature value and the certificate into the template; a
    // failed key copy counts as a failed signature.
    int rc = ctx->signKey ? xmlSecDSigCtxSign(ctx, sig) : -1;
    xmlSecDSigCtxDestroy(ctx);
    if (rc < 0) throw std::runtime_error("Falha ao assinar o retorno: " + tUltimoErroXmlSec);
    return Serializar(doc.get(), raiz);
}

}  // namespace nv::sandbox
