/*
 * Turns bytes into Base64 text and back. Both directions share one alphabet string: the encoder
 * indexes it directly, and the decoder goes through a reverse table derived from it, so the two
 * cannot disagree. The encoder takes three bytes at a time and pads the last group. The decoder
 * strips white space first, then converts groups of four characters and gives up at the first
 * violation.
 */
#include "frame/Base64.h"

#include <array>
#include <cstdint>

namespace nv {

namespace {

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> TabelaReversa() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlfabeto[i])] = static_cast<int8_t>(i);
    return t;
}
// Built at compile time. Bytes outside the alphabet map to -1, '=' among them, which is why the
// decoder tests for '=' before looking here.
constexpr auto kReversa = TabelaReversa();

bool Branco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

std::string CodificarBase64(std::string_view dados) {
    std::string saida;
    saida.reserve((dados.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= dados.size(); i += 3) {
        uint32_t v = (static_cast<unsigned char>(dados[i]) << 16) |
                     (static_cast<unsigned char>(dados[i + 1]) << 8) |
                     static_cast<unsigned char>(dados[i + 2]);
        saida += kAlfabeto[(v >> 18) & 63];
        saida += kAlfabeto[(v >> 12) & 63];
        saida += kAlfabeto[(v >> 6) & 63];
        saida += kAlfabeto[v & 63];
    }
    size_t resto = dados.size() - i;
    if (resto > 0) {
        // Missing bytes count as zero bits: for the single byte "M" (0x4D), v is 0x4D0000, the
        // indexes are 19 and 16, and the result is "TQ==".
        uint32_t v = static_cast<unsigned char>(dados[i]) << 16;
        if (resto == 2) v |= static_cast<unsigned char>(dados[i + 1]) << 8;
        saida += kAlfabeto[(v >> 18) & 63];
        saida += kAlfabeto[(v >> 12) & 63];
        saida += resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=';
        saida += '=';
    }
    return saida;
}

// Empty or all-blank input gives an empty string, not a missing value.
std::optional<std::string> DecodificarBase64(std::string_view texto) {
    std::string limpo;
    limpo.reserve(texto.size());
    for (char c : texto)
        if (!Branco(c)) limpo += c;
    if (limpo.size() % 4 != 0) return std::nullopt;

    std::string saida;
    saida.reserve(limpo.size() / 4 * 3);
    for (size_t i = 0; i < limpo.size(); i += 4) {
        bool ultimo = i + 4 == limpo.size();
        int pad = 0;
        uint32_t v = 0;
        for (size_t j = 0; j < 4; ++j) {
            char c = limpo[i + j];
            int d;
            if (c == '=') {
                // Padding only at the end of the last group, at most two characters.
                if (!ultimo || j < 2) return std::nullopt;
                ++pad;
                d = 0;
            } else {
                if (pad > 0) return std::nullopt;
                d = kReversa[static_cast<unsigned char>(c)];
                if (d < 0) return std::nullopt;
            }
            v = (v << 6) | static_cast<uint32_t>(d);
        }
        // Each pad character drops one byte: "TQ==" gives 0x4D0000 with pad 2, so just "M" is
        // written.
        saida += static_cast<char>((v >> 16) & 0xFF);
        if (pad < 2) saida += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) saida += static_cast<char>(v & 0xFF);
    }
    return saida;
}

}  // namespace nv
