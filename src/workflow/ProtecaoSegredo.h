#pragma once
// Protection at rest of the two secrets of the settings file (certificate password or
// PIN, proxy password), bound to the user: AES-256-GCM with a random key kept in a file
// that only the user can read. A protected value reads "nvprot1:" followed by the
// Base64 of nonce, ciphertext and tag; the name of the setting is authenticated along,
// so a value moved to another key does not open.
#include <string>
#include <string_view>

#include "xml/Valor.h"

namespace nv {

inline constexpr std::string_view CPrefixoProtegido = "nvprot1:";

// The key file cannot be had or is not safe to use.
class ESegredo : public ENvException {
  public:
    using ENvException::ENvException;
};

// The user's settings folder of this program: $XDG_CONFIG_HOME (when absolute) or
// ~/.config, followed by "/efd-reinf". Not created here.
std::string PastaConfiguracaoUsuario();

class TProtecaoSegredo {
  public:
    // The key file; empty means the user's: PastaConfiguracaoUsuario() + "/chave".
    explicit TProtecaoSegredo(std::string arquivoChave = "");

    const std::string& ArquivoChave() const { return FArquivoChave; }

    static bool EhProtegido(std::string_view valor);

    // The protected form of `texto` for the setting `contexto` ("Certificado.Senha");
    // an empty text stays empty. Creates the key file (0600, in a 0700 folder) the
    // first time. Raises ESegredo when the key cannot be had.
    std::string Proteger(std::string_view texto, std::string_view contexto) const;

    // Turns a stored value back into text. A value without the prefix is taken as it is
    // (a file written before protection existed). A protected value that does not open
    // (other key, altered text, unsafe or missing key file) gives false, an empty
    // `texto` and the reason in `erro`; never the stored text.
    bool Desproteger(std::string_view valor, std::string_view contexto, std::string& texto,
                     std::string& erro) const;

  private:
    // The 32 key bytes; `criar` makes the key file when it is missing.
    std::string LerChave(bool criar) const;

    std::string FArquivoChave;
};

}  // namespace nv
