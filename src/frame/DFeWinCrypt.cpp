/*
 * Finds a certificate by serial number on PKCS#11 tokens, logs in to its token and binds the
 * private key to OpenSSL, leaving hashing and signing to the base class. Loading fixes the module,
 * slot and certificate entry that later calls share; the key may be bound then or as late as the
 * first signature. FecharCertificado undoes all of it and also runs after a refused login, so
 * members can be empty once Autenticar has thrown. Token work runs under the module's lock, and
 * the mutex of the PIN list is only taken for short moments inside it.
 */
#include "frame/DFeWinCrypt.h"

#include <openssl/err.h>

#include <mutex>

#include "frame/DadosX509.h"
#include "frame/ModuloPKCS11.h"
#include "frame/Segredo.h"

namespace nv {

namespace {

// Serials whose PIN the token already has, for the whole process.
std::mutex gTravaPINs;
std::string gSeriesComPIN;

bool PINJaInformado(const std::string& serie) {
    std::lock_guard trava(gTravaPINs);
    // The comma put in front gives the first entry a delimiter on both sides too, so "2AB" does
    // not match inside "12AB,".
    return ("," + gSeriesComPIN).find("," + serie + ",") != std::string::npos;
}

void RegistrarPIN(const std::string& serie) {
    // The check takes and frees the mutex itself, so it has to come before the lock below:
    // std::mutex cannot be locked twice by one thread.
    if (PINJaInformado(serie)) return;
    std::lock_guard trava(gTravaPINs);
    gSeriesComPIN += serie + ",";
}

bool RemoverPIN(const std::string& serie) {
    std::lock_guard trava(gTravaPINs);
    std::string lista = "," + gSeriesComPIN;
    size_t p = lista.find("," + serie + ",");
    if (p == std::string::npos) return false;
    // Takes out the leading comma and the serial, keeping the comma after it for the next entry:
    // removing "12" from ",12,7A," leaves ",7A,", and dropping the first character gives "7A,".
    lista.erase(p, serie.size() + 1);
    gSeriesComPIN = lista.substr(1);
    return true;
}

// PKCS#11 return values that libp11 leaves as the reason of its error.
std::string MotivoLogin() {
    unsigned long e = ERR_peek_last_error();
    std::string texto;
    switch (ERR_GET_REASON(e)) {
        case 0xA0:
            texto = "PIN incorreto";
            break;  // CKR_PIN_INCORRECT
        case 0xA1:
        case 0xA2:
            texto = "PIN inválido";
            break;  // CKR_PIN_INVALID, _LEN_RANGE
        case 0xA3:
            texto = "PIN expirado";
            break;  // CKR_PIN_EXPIRED
        case 0xA4:
            texto = "PIN bloqueado";
            break;  // CKR_PIN_LOCKED
        case 0xE0:
            texto = "Token não presente";
            break;  // CKR_TOKEN_NOT_PRESENT
        default:
            if (e != 0) {
                char buf[256];
                ERR_error_string_n(e, buf, sizeof buf);
                texto = buf;
            } else {
                texto = "falha na autenticação";
            }
    }
    // Leaves the thread's OpenSSL queue empty, so that a later call does not mistake this login
    // error for its own.
    ERR_clear_error();
    return texto;
}

}  // namespace

TDFeWinCrypt::TDFeWinCrypt(TDFeSSL& ssl) : TDFeOpenSSL(ssl) {}

TDFeWinCrypt::~TDFeWinCrypt() {
    try {
        // An exception leaving a destructor would end the process, hence the catch-all.
        FecharCertificado();
    } catch (...) {
    }
}

std::string TDFeWinCrypt::SeriesComPIN() {
    std::lock_guard trava(gTravaPINs);
    return gSeriesComPIN;
}

TMensagensPFX TDFeWinCrypt::MensagensPFX() const {
    return {"PFXDataToCertContextWinApi: DadosPFX informado não são válidos",
            "PFXDataToCertContextWinApi: Senha informada está errada",
            "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada."};
}

std::string TDFeWinCrypt::RotuloToken() const {
    return FSlot && FSlot->token && FSlot->token->label ? FSlot->token->label : "";
}

void TDFeWinCrypt::CarregarCertificadoDeNumeroSerie() {
    FecharCertificado();
    const std::string serie = FSSL.NumeroSerie();
    auto modulo = TModuloPKCS11::Obter(FSSL.ModuloPKCS11);
    // Held through the search, the login and the key lookup. GarantirChave and FecharCertificado
    // lock it again on this same thread, so the lock has to allow re-entry.
    std::lock_guard trava(modulo->Trava());
    for (PKCS11_SLOT* slot : modulo->SlotsComToken()) {
        PKCS11_CERT* certs = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_certs(slot->token, &certs, &n) != 0) {
            // A token that cannot be read is skipped, and the search goes on with the next one.
            ERR_clear_error();
            continue;
        }
        for (unsigned int i = 0; i < n; ++i) {
            if (!certs[i].x509 || SerieX509(certs[i].x509) != serie) continue;
            // The entries of certs belong to libp11, so FCertificado gets a copy that it can free
            // by itself.
            X509* copia = X509_dup(certs[i].x509);
            if (!copia) throw ENvDFeException("Erro ao ler o Certificado do Token");
            FCertificado.reset(copia);
            FModulo = modulo;
            // Paired with SoltarUso in FecharCertificado, which runs only while FModulo is set.
            FModulo->ReterUso();
            FSlot = slot;
            FCertToken = &certs[i];
            FSerieToken = serie;
            // A refused PIN throws from here with the certificate already closed; other tokens are
            // not tried.
            InformarPIN();
            // With the token open the key is found now; otherwise on the first signature.
            int logado = 0;
            if (!FSlot->token->loginRequired ||
                (PKCS11_is_logged_in(FSlot, 0, &logado) == 0 && logado)) {
                try {
                    GarantirChave();
                } catch (const ENvDFeException&) {
                    // A certificate without its key on the token still reads; signing
                    // reports the missing key.
                }
            }
            ERR_clear_error();
            return;
        }
    }
    throw ENvDFeException("Certificado Série: \"" + serie + "\", não encontrado!");
}

// Needs FSlot and FSerieToken set. A null pin leaves the PIN entry to the token's reader.
void TDFeWinCrypt::Autenticar(const char* pin) {
    if (PKCS11_login(FSlot, 0, pin) == 0) {
        ERR_clear_error();
        RegistrarPIN(FSerieToken);
        return;
    }
    // Built before closing, because FecharCertificado resets the slot that RotuloToken reads and
    // may clear the error queue that MotivoLogin reads.
    std::string erro =
        "Erro ao informar o PIN do Token \"" + RotuloToken() + "\": " + MotivoLogin();
    FecharCertificado();
    // Keeps the PIN of a failed login from being sent again by the next call; tokens commonly
    // block after a few wrong attempts.
    FSSL.SetSenha("");
    throw ENvDFeException(erro);
}

// A missing PIN is no error at this point: the certificate can still be read, and GarantirChave
// raises if the PIN turns out to be needed.
void TDFeWinCrypt::InformarPIN() {
    TSegredo pin(FSSL.Senha());
    if (pin.empty()) return;
    int logado = 0;
    // A failed query counts as not logged in, so a login is attempted.
    if (PKCS11_is_logged_in(FSlot, 0, &logado) != 0) logado = 0;
    ERR_clear_error();
    if (PINJaInformado(FSerieToken) && logado) return;
    // Recording the serial also means that FecharCertificado will log this slot out later.
    if (logado) {
        // Opened by someone else in this process: nothing to hand over.
        RegistrarPIN(FSerieToken);
        return;
    }
    Autenticar(pin.c_str());
}

void TDFeWinCrypt::GarantirChave() {
    if (!FCertToken) return;
    std::lock_guard trava(FModulo->Trava());
    int logado = 0;
    if (PKCS11_is_logged_in(FSlot, 0, &logado) != 0) logado = 0;
    ERR_clear_error();
    // Checked on each call, even with FChave already set, since a key found earlier cannot sign
    // after the slot was logged out. The PIN comes from Senha first, then from the reader's pad;
    // with neither, the call raises.
    if (!logado && FSlot->token->loginRequired) {
        TSegredo pin(FSSL.Senha());
        if (!pin.empty())
            Autenticar(pin.c_str());
        else if (FSlot->token->secureLogin)
            Autenticar(nullptr);  // the reader's own PIN pad
        else
            throw ENvDFeException("PIN do Token \"" + RotuloToken() +
                                  "\" não informado. Informe a Senha do Certificado");
    }
    if (FChave) return;
    PKCS11_KEY* chave = PKCS11_find_key(FCertToken);
    EVP_PKEY* pkey = chave ? PKCS11_get_private_key(chave) : nullptr;
    ERR_clear_error();
    if (!pkey)
        throw ENvDFeException("Chave Privada do Certificado não encontrada no Token \"" +
                              RotuloToken() + "\"");
    FChave.reset(pkey);
}

EVP_PKEY* TDFeWinCrypt::ChavePrivada() {
    if (FCertToken) GarantirChave();
    return FChave.get();
}

void TDFeWinCrypt::LerDadosCertificado() {
    TDFeOpenSSL::LerDadosCertificado();
    // Set after the base has run, so that nothing it fills in replaces the token type.
    if (FCertToken) DadosCertificado.TipoChave = TTipoChave::tkA3;
}

std::string TDFeWinCrypt::VersaoBiblioteca() {
    try {
        auto modulo = FModulo ? FModulo : TModuloPKCS11::Obter(FSSL.ModuloPKCS11);
        std::string d = modulo->Descricao();
        return modulo->Caminho() + (d.empty() ? "" : " " + d);
    } catch (const ENvDFeException&) {
        // A module that cannot be obtained yields the configured path instead of an exception.
        return FSSL.ModuloPKCS11;
    }
}

std::string TDFeWinCrypt::CalcHash(const std::string& dados, TSSLDgst dgst, bool assinar) {
    if (!assinar || !FCertToken) return TDFeOpenSSL::CalcHash(dados, dgst, assinar);
    auto modulo = FModulo;  // kept alive even if a failed login closes the certificate
    // Covers both the login check and the signature, so that no other thread using this lock can
    // log the slot out in between.
    std::lock_guard trava(modulo->Trava());
    GarantirChave();
    return TDFeOpenSSL::CalcHash(dados, dgst, assinar);
}

void TDFeWinCrypt::FecharCertificado() {
    if (FModulo) {
        // FModulo.reset() below may drop the last other reference; this copy keeps the mutex alive
        // until trava, destroyed first, has released it.
        auto modulo = FModulo;
        std::lock_guard trava(modulo->Trava());
        // RemoverPIN is true only for the call that takes the serial off the list, so a second
        // object with the same certificate does not log out again.
        if (FSlot && RemoverPIN(FSerieToken)) {
            PKCS11_logout(FSlot);
            ERR_clear_error();
        }
        // The token key goes before the module may be finalised.
        TDFeOpenSSL::FecharCertificado();
        FSlot = nullptr;
        FCertToken = nullptr;
        FSerieToken.clear();
        FModulo->SoltarUso();
        FModulo.reset();
    } else {
        TDFeOpenSSL::FecharCertificado();
    }
}

void TDFeWinCrypt::LerCertificadosStore() {
    // Cleared first, so a module that fails to load leaves an empty list and not the previous one.
    ListaCertificados.clear();
    auto modulo = TModuloPKCS11::Obter(FSSL.ModuloPKCS11);
    std::lock_guard trava(modulo->Trava());
    for (PKCS11_SLOT* slot : modulo->SlotsComToken()) {
        PKCS11_CERT* certs = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_certs(slot->token, &certs, &n) != 0) {
            ERR_clear_error();
            continue;
        }
        for (unsigned int i = 0; i < n; ++i) {
            if (!certs[i].x509) continue;
            TDadosCertificado d;
            LerDadosX509(certs[i].x509, d);
            ListaCertificados.push_back(std::move(d));
        }
    }
}

std::string TDFeWinCrypt::SelecionarCertificado() {
    FSSL.FecharCertificado();
    LerCertificadosStore();
    if (!FSSL.OnSelecionarCertificado)
        throw ENvDFeException("Nenhuma rotina de seleção de Certificado configurada");
    std::string serie = FSSL.OnSelecionarCertificado(ListaCertificados);
    // With no serial chosen, the certificate that was open before stays closed.
    if (serie.empty()) return {};
    FSSL.SetNumeroSerie(serie);
    FSSL.AbrirCertificado();
    return FSSL.NumeroSerie();
}

}  // namespace nv
