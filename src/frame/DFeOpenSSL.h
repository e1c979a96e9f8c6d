#pragma once
// OpenSSL crypto back end: certificate and key from PKCS#12 (file, bytes or address),
// digests and RSA signatures in software.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "frame/DFeSSL.h"

namespace nv {

// Loads the OpenSSL algorithms once per process (the legacy provider too, for PFX files
// made with RC2/3DES); "Erro ao carregar bibliotecas do OpenSSL" when that fails.
void CarregarBibliotecasOpenSSL();

// OpenSSL's name of a digest ("SHA256"...), as also used in messages.
std::string NomeDigest(TSSLDgst dgst);

// Messages of a back end for a PFX that cannot be used.
struct TMensagensPFX {
    std::string Invalido;     // not a PKCS#12 structure
    std::string SenhaErrada;  // the password does not open it
    std::string SemChave;     // no certificate with its private key inside
};

class TDFeOpenSSL : public TDFeSSLCryptClass {
  public:
    explicit TDFeOpenSSL(TDFeSSL& ssl);
    ~TDFeOpenSSL() override;

    X509* CertificadoX509() override { return FCertificado.get(); }
    EVP_PKEY* ChavePrivada() override { return FChave.get(); }
    // The CA certificates that came with the PFX (may be empty), for the TLS chain.
    STACK_OF(X509) * CadeiaX509() { return FCadeia.get(); }
    std::string DadosPFX() override;

    void AbrirDeURLPFX() override;
    void CarregarCertificadoDeDadosPFX() override;
    void LerDadosCertificado() override;
    std::string VersaoBiblioteca() override;
    std::string CalcHash(const std::string& dados, TSSLDgst dgst, bool assinar) override;
    bool ValidarHash(const std::string& dados, TSSLDgst dgst, const std::string& hash,
                     bool assinado) override;
    void FecharCertificado() override;
    bool CarregarCertificadoPublico(const std::string& certificadoBase64) override;

    std::string NomeClasse() const override { return "TDFeOpenSSL"; }

  protected:
    struct LiberaX509 {
        void operator()(X509* x) const { X509_free(x); }
    };
    struct LiberaChave {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct LiberaCadeia {
        void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
    };

    virtual TMensagensPFX MensagensPFX() const;
    // Opens PFX bytes with the facade's password into certificate, key and chain.
    void CarregarPFX(const std::string& pfx);
    void LiberarCertificado();

    std::unique_ptr<X509, LiberaX509> FCertificado;
    std::unique_ptr<EVP_PKEY, LiberaChave> FChave;
    std::unique_ptr<STACK_OF(X509), LiberaCadeia> FCadeia;
    std::string FPFX;  // the bytes the certificate was loaded from
};

}  // namespace nv
