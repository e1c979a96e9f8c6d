#pragma once
// The system certificate store back end. On this platform the store is the set of
// PKCS#11 tokens and smart cards (A3 certificates) of the facade's ModuloPKCS11: a
// certificate is found by serial number across the tokens, its key stays on the token
// and every signature is made there. PFX files and bytes load as in the OpenSSL back end.
#include <libp11.h>

#include <memory>
#include <string>

#include "frame/DFeOpenSSL.h"

namespace nv {

class TModuloPKCS11;

class TDFeWinCrypt : public TDFeOpenSSL {
  public:
    explicit TDFeWinCrypt(TDFeSSL& ssl);
    ~TDFeWinCrypt() override;

    // For a token certificate: the token-backed key, usable by OpenSSL (TLS included)
    // while the certificate stays loaded. Logs in with Senha when the token asks for it;
    // raises ENvDFeException when no PIN was given or the PIN is refused.
    EVP_PKEY* ChavePrivada() override;

    void CarregarCertificadoDeNumeroSerie() override;
    void LerDadosCertificado() override;
    std::string VersaoBiblioteca() override;
    std::string CalcHash(const std::string& dados, TSSLDgst dgst, bool assinar) override;
    void FecharCertificado() override;
    std::string SelecionarCertificado() override;
    void LerCertificadosStore() override;

    std::string NomeClasse() const override { return "TDFeWinCrypt"; }

    bool CertificadoNoToken() const { return FCertToken != nullptr; }
    // The process-wide list of serials whose PIN was handed to the token, each followed
    // by a comma.
    static std::string SeriesComPIN();

  protected:
    TMensagensPFX MensagensPFX() const override;

  private:
    void InformarPIN();
    void Autenticar(const char* pin);
    void GarantirChave();
    std::string RotuloToken() const;

    std::shared_ptr<TModuloPKCS11> FModulo;
    PKCS11_SLOT* FSlot = nullptr;
    PKCS11_CERT* FCertToken = nullptr;
    std::string FSerieToken;
};

}  // namespace nv
