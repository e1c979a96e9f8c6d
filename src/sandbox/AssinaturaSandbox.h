#pragma once
// XML signatures on the sandbox side, made and checked with libxmlsec1 (OpenSSL back
// end) and plain OpenSSL: nothing of the program's own signer is used here, so that the
// sandbox can judge it.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace nv::sandbox {

// Loads every certificate of the PEM files (a file may hold a whole chain). Throws
// std::runtime_error naming the file when one cannot be read or holds no certificate.
std::vector<std::string> LerCertificadosDer(const std::vector<std::string>& arquivosPem);

struct TResultadoAssinatura {
    bool Valida = false;
    std::string Codigo;  // occurrence code when not valid
    std::string Motivo;
    std::string Signatario;  // subject CN of the signer, when found
};

class TVerificadorAssinatura {
  public:
    // Trusted roots and intermediates, as DER.
    explicit TVerificadorAssinatura(const std::vector<std::string>& casDer);
    ~TVerificadorAssinatura();
    TVerificadorAssinatura(const TVerificadorAssinatura&) = delete;
    TVerificadorAssinatura& operator=(const TVerificadorAssinatura&) = delete;

    // The enveloped signature that is a child of the document's root and signs the
    // element assinado through its "id" attribute. Not thread-safe: callers serialise.
    TResultadoAssinatura Verificar(xmlDoc* doc, xmlNode* assinado);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

class TAssinadorRetorno {
  public:
    // PEM files of the server's certificate and its unencrypted private key.
    TAssinadorRetorno(const std::string& certificado, const std::string& chave);
    ~TAssinadorRetorno();
    TAssinadorRetorno(const TAssinadorRetorno&) = delete;
    TAssinadorRetorno& operator=(const TAssinadorRetorno&) = delete;

    // Signs a Reinf return document (root Reinf, first child the return event with its
    // "id"): enveloped signature, inclusive C14N, RSA-SHA256, the certificate in KeyInfo.
    // Returns the signed Reinf element without XML declaration. Throws on failure.
    std::string Assinar(const std::string& xml);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace nv::sandbox
