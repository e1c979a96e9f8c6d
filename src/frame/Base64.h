#pragma once
// Base64 (RFC 4648, standard alphabet with padding) for certificates and signatures.
#include <optional>
#include <string>
#include <string_view>

namespace nv {

// One line, no line breaks.
std::string CodificarBase64(std::string_view dados);
// Ignores blanks and line breaks; anything else outside the alphabet, or a bad length or
// padding, gives no value.
std::optional<std::string> DecodificarBase64(std::string_view texto);

}  // namespace nv
