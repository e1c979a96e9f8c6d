/*
 * Finds groups, fields and attributes in XML text by substring search and turns what it finds into
 * typed values. ExtrairGrupo reads the text kept for the level above, stores its result through
 * GuardarNivel and copies it to Grupo, so an outer group has to be extracted before its inner
 * ones. LerCampo and LerAtributo look only at Grupo and change nothing. LerCampo first settles
 * where the content begins and ends, then hands it to the helper for the requested type. Malformed
 * numbers become 0, whereas malformed dates throw.
 */
#include "xml/Leitor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nv {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool Branco(char c) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there,
    // count as blanks, and accented letters at the ends of a text would be trimmed away.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Aparar(std::string_view s) {
    while (!s.empty() && Branco(s.front())) s.remove_prefix(1);
    while (!s.empty() && Branco(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view AparaDireita(std::string_view s) {
    while (!s.empty() && Branco(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII only, so that positions in the upper-cased text match the original's (UTF-8
// multi-byte sequences are left alone).
char Maiuscula(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Maiuscula(c);
    return r;
}

// Case-insensitive search of an upper-case needle, without upper-casing the (possibly
// very large) text on every field read.
std::size_t AcharSemCaixa(std::string_view texto, std::string_view agulha, std::size_t de = 0) {
    // The test on de comes before the subtraction, which would otherwise wrap around. Together the
    // tests guarantee that ultimo, the last position where the needle still fits, is valid.
    if (agulha.empty() || de > texto.size() || agulha.size() > texto.size() - de) return npos;
    const char primeira = agulha.front();
    // A needle that starts with a letter needs every character folded and compared. Any other
    // first character, such as the '<' of a tag, has no case, so find can jump straight to the
    // next candidate.
    const bool primeiraLetra = primeira >= 'A' && primeira <= 'Z';
    const std::size_t ultimo = texto.size() - agulha.size();
    for (std::size_t i = de; i <= ultimo; ++i) {
        if (primeiraLetra) {
            if (Maiuscula(texto[i]) != primeira) continue;
        } else {
            i = texto.find(primeira, i);
            if (i == npos || i > ultimo) return npos;
        }
        // The first character has already matched. Because i never passes ultimo, i + k stays
        // inside the text.
        std::size_t k = 1;
        while (k < agulha.size() && Maiuscula(texto[i + k]) == agulha[k]) ++k;
        if (k == agulha.size()) return i;
    }
    return npos;
}

void AnexarUtf8(std::string& r, std::uint32_t cp) {
    // Expects a code point up to 0x10FFFF that is not a surrogate, which ReferenciaHex ensures.
    // Each further byte carries six bits: 0xE9 becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 &
    // 0x3F is 0x29.
    if (cp < 0x80) {
        r += static_cast<char>(cp);
    } else if (cp < 0x800) {
        r += static_cast<char>(0xC0 | (cp >> 6));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        r += static_cast<char>(0xE0 | (cp >> 12));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        r += static_cast<char>(0xF0 | (cp >> 18));
        r += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "&#xHH...;" at the start of s: the code point and the reference's length, or a length
// of 0 when it is not a valid reference (then it stays as written).
std::size_t ReferenciaHex(std::string_view s, std::uint32_t& cp) {
    if (s.substr(0, 3) != "&#x") return 0;
    std::uint32_t v = 0;
    std::size_t i = 3;
    for (; i < s.size() && s[i] != ';'; ++i) {
        int d = ValorHex(s[i]);
        if (d < 0) return 0;
        v = v * 16 + static_cast<std::uint32_t>(d);
        // Checked at each digit, so that a long run of digits cannot overflow the 32 bits and come
        // back as a small, seemingly valid code point.
        if (v > 0x10FFFF) return 0;
    }
    // Either there was no digit at all, or the text ended before the semicolon.
    if (i == 3 || i >= s.size()) return 0;
    // Zero and the surrogate range are not characters that UTF-8 can carry as text, so such a
    // reference is left as written.
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    // The length includes the semicolon: "&#x41;" sets cp to 65 and returns 6.
    return i + 1;
}

// One pass from left to right: what a reference produces is never read again, so
// "&amp;lt;" gives "&lt;" and not "<".
std::string DecodificarEntidades(std::string_view t) {
    static constexpr std::string_view abreCData = "<![CDATA[";
    static constexpr std::string_view fechaCData = "]]>";
    // Text with a CDATA section takes this path alone and gets no entity decoding, not even
    // outside the section. Only the first section's markers are removed, and what stands before
    // and after it is joined to its content.
    if (std::size_t p = t.find(abreCData); p != npos) {
        std::string r(t.substr(0, p));
        std::string_view resto = t.substr(p + abreCData.size());
        if (std::size_t q = resto.find(fechaCData); q != npos) {
            r.append(resto.substr(0, q));
            r.append(resto.substr(q + fechaCData.size()));
        } else {
            r.append(resto);
        }
        return std::string(Aparar(r));
    }

    static constexpr struct {
        std::string_view nome;
        char c;
    } entidades[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};

    t = Aparar(t);
    std::string r;
    r.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t e = t.find('&', i);
        if (e == npos) {
            r.append(t.substr(i));
            break;
        }
        r.append(t.substr(i, e - i));
        std::string_view resto = t.substr(e);
        // Number of characters consumed from the '&' on; 0 means that nothing has recognised the
        // reference yet, so the next attempt runs.
        std::size_t usado = 0;
        for (const auto& ent : entidades) {
            if (resto.substr(0, ent.nome.size()) == ent.nome) {
                r += ent.c;
                usado = ent.nome.size();
                break;
            }
        }
        if (usado == 0) {
            std::uint32_t cp = 0;
            usado = ReferenciaHex(resto, cp);
            if (usado > 0) AnexarUtf8(r, cp);
        }
        // An '&' that starts no known reference is copied as it is. Consuming one character is
        // also what keeps the loop moving forward.
        if (usado == 0) {
            r += '&';
            usado = 1;
        }
        i = e + usado;
    }
    // Trimmed a second time because a decoded reference such as "&#x20;" can itself leave a blank
    // at either end.
    return std::string(Aparar(r));
}

// Only digits remain; a number beyond the type's range does not read and gives 0.
std::int64_t LerInteiro(std::string_view s, std::int64_t maximo) {
    std::int64_t v = 0;
    bool algum = false;
    for (char c : s) {
        if (c < '0' || c > '9') continue;
        algum = true;
        int d = c - '0';
        // Tested before multiplying, so v never overflows. With the 32-bit maximum and v at
        // 214748364, a next digit 7 gives the limit 214748364 and passes, while 8 gives 214748363
        // and the result is 0.
        if (v > (maximo - d) / 10) return 0;
        v = v * 10 + d;
    }
    return algum ? v : 0;
}

// Strict reading of a decimal number with a point; anything else gives nothing.
bool LerDouble(std::string_view s, double& v) {
    // from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    double d = 0;
    auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), d);
    // The whole text must be consumed, so "12abc" fails. The isfinite test is needed because
    // from_chars also reads "inf" and "nan". On failure v keeps its old value.
    if (erro != std::errc() || fim != s.data() + s.size() || !std::isfinite(d)) return false;
    v = d;
    return true;
}

// Point and comma both count as separator; only the last one is kept, so that
// "1.234,56" and "1234.56" read the same.
double LerDecimal(std::string_view s) {
    std::string t(s);
    std::replace(t.begin(), t.end(), ',', '.');
    // "1.234,56" is "1.234.56" by now and the last point is at index 5, so the one at index 1 is
    // dropped. A single separator is always taken as the decimal one: "1.234" reads 1.234.
    std::size_t ultimo = t.rfind('.');
    if (ultimo != npos) {
        std::string u;
        u.reserve(t.size());
        for (std::size_t i = 0; i < t.size(); ++i)
            if (t[i] != '.' || i == ultimo) u += t[i];
        t.swap(u);
    }
    double v = 0;
    return LerDouble(t, v) ? v : 0.0;
}

// Digits with the decimals implied: "12345" with 2 places reads 123.45.
double LerDecimalImplicito(std::string_view s, std::size_t casas) {
    // The sign is set aside so that padding zeros go between it and the digits. With 2 places,
    // "-5" is padded to "05", the whole part is empty and becomes "-0", and the text read is
    // "-0.05".
    std::string sinal;
    if (!s.empty() && s.front() == '-') {
        sinal = "-";
        s.remove_prefix(1);
    }
    std::string digitos(s);
    // Besides giving the right value, the padding keeps digitos.size() - casas below from wrapping
    // around.
    if (digitos.size() < casas) digitos.insert(0, casas - digitos.size(), '0');
    std::string t = sinal + digitos.substr(0, digitos.size() - casas);
    if (t.empty() || t == "-") t += '0';
    t += '.';
    t += digitos.substr(digitos.size() - casas);
    double v = 0;
    return LerDouble(t, v) ? v : 0.0;
}

std::size_t CasasDecimais(TTipoCampoXML tipo) {
    switch (tipo) {
        case TTipoCampoXML::tcxDec2:
            return 2;
        case TTipoCampoXML::tcxDec3:
            return 3;
        case TTipoCampoXML::tcxDec4:
            return 4;
        case TTipoCampoXML::tcxDec5:
            return 5;
        case TTipoCampoXML::tcxDec6:
            return 6;
        case TTipoCampoXML::tcxReservado:
            return 7;
        case TTipoCampoXML::tcxDec8:
            return 8;
        case TTipoCampoXML::tcxDec10:
            return 10;
        default:
            return 0;
    }
}

// Reads the date and time parts of a field's content by their character positions.
class TPartes {
  public:
    // Keeps a view and not a copy, so the content must outlive this object.
    explicit TPartes(std::string_view conteudo) : conteudo_(conteudo) {}

    // Characters posicao..posicao+tamanho-1 (1-based) as a number.
    int Ler(std::size_t posicao, std::size_t tamanho) const {
        int v = 0;
        if (!Tentar(posicao, tamanho, v))
            throw EConvertError("'" + std::string(conteudo_) + "' não é uma data/hora válida");
        return v;
    }
    // For parts that may be missing, such as the seconds: both an absent part and one that is not
    // a number read as 0.
    int LerOuZero(std::size_t posicao, std::size_t tamanho) const {
        int v = 0;
        return Tentar(posicao, tamanho, v) ? v : 0;
    }

  private:
    bool Tentar(std::size_t posicao, std::size_t tamanho, int& v) const {
        // Clamped because substr throws when the start lies beyond the end. A position past the
        // end thus gives an empty part, which fails, while a part cut short by the end is read
        // with the digits it has.
        std::size_t i = std::min(posicao - 1, conteudo_.size());
        std::string_view p = conteudo_.substr(i, tamanho);
        if (p.empty()) return false;
        v = 0;
        for (char c : p) {
            // v may already hold some digits here, so callers must not use it after a false
            // result.
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        return true;
    }

    std::string_view conteudo_;
};

TDataHora LerDataHora(TTipoCampoXML tipo, std::string_view c) {
    // Parts are taken from fixed positions and the separators between them are not checked.
    // LerCampo returns the zero date for empty content before it gets here, since an empty part
    // would throw.
    TPartes p(c);
    switch (tipo) {
        case TTipoCampoXML::tcxData:
            return TDataHora::Criar(p.Ler(1, 4), p.Ler(6, 2), p.Ler(9, 2));
        case TTipoCampoXML::tcxDataHora:
            // A slash means day first. The time starts at position 12 when a 'T' or a blank
            // follows the ten characters of the date, and at 11 when it follows directly.
            if (c.find('/') != npos) {
                int dia = p.Ler(1, 2), mes = p.Ler(4, 2), ano = p.Ler(7, 4);
                if (c.size() > 10 && (c[10] == 'T' || c[10] == ' '))
                    return TDataHora::Criar(ano, mes, dia, p.Ler(12, 2), p.Ler(15, 2),
                                            p.LerOuZero(18, 2));
                return TDataHora::Criar(ano, mes, dia, p.Ler(11, 2), p.Ler(14, 2),
                                        p.LerOuZero(17, 2));
            }
            // "2024-12-31T10:20:30-03:00" gives its hour at 12, minute at 15 and second at 18.
            // Whatever follows position 19, such as the offset, is ignored.
            return TDataHora::Criar(p.Ler(1, 4), p.Ler(6, 2), p.Ler(9, 2), p.Ler(12, 2),
                                    p.Ler(15, 2), p.LerOuZero(18, 2));
        case TTipoCampoXML::tcxHora:
            // A time alone is put on the fixed date 30 December 1899. Unlike tcxDataHora, the
            // seconds are required here.
            return TDataHora::Criar(1899, 12, 30, p.Ler(1, 2), p.Ler(4, 2), p.Ler(7, 2));
        case TTipoCampoXML::tcxDataCompacta:
            return TDataHora::Criar(p.Ler(1, 4), p.Ler(5, 2), p.Ler(7, 2));
        case TTipoCampoXML::tcxHoraCompacta:
            return TDataHora::Criar(1899, 12, 30, p.Ler(1, 2), p.Ler(3, 2), p.Ler(5, 2));
        case TTipoCampoXML::tcxDataBR:
            return TDataHora::Criar(p.Ler(7, 4), p.Ler(4, 2), p.Ler(1, 2));
        case TTipoCampoXML::tcxDataHoraCompacta:
            return TDataHora::Criar(p.Ler(1, 4), p.Ler(5, 2), p.Ler(7, 2), p.Ler(9, 2),
                                    p.Ler(11, 2), p.Ler(13, 2));
        default:
            return TDataHora::Zero();
    }
}

// First "<TAG" followed by a blank: a start tag with attributes.
std::size_t AcharInicioComAtributos(std::string_view g, const std::string& abertura) {
    // The opening has to be in upper case, as AcharSemCaixa folds only the text. A hit that is
    // just the beginning of a longer tag name has no blank after it, so the search goes on one
    // character later.
    std::size_t p = AcharSemCaixa(g, abertura);
    while (p != npos) {
        std::size_t depois = p + abertura.size();
        if (depois < g.size() && Branco(g[depois])) return p;
        p = AcharSemCaixa(g, abertura, p + 1);
    }
    return npos;
}

}  // namespace

void TLeitor::GuardarNivel(int nivel, std::string_view texto) {
    const auto n = static_cast<std::size_t>(nivel);
    niveis_[n].assign(texto);
    // The counter is shared by the levels and never returns to an earlier number. A new number
    // here makes the resume point of the next deeper level stale, and since the first one is 1,
    // the 0 in TRetomada matches no stored text.
    geracoes_[n] = ++ultimaGeracao_;
}

std::string TLeitor::ExtrairGrupo(int nivel, const std::string& tagInicio,
                                  const std::string& tagFim, int item) {
    // Cleared before any check, so that after a failed call LerCampo and LerAtributo find nothing
    // instead of the previous group.
    Grupo.clear();
    if (nivel < 1 || nivel > NivelMaximo) return {};
    // A failed extraction empties its level, so that a deeper level never reads from a
    // group left over from an earlier extraction.
    auto vazio = [&]() {
        GuardarNivel(nivel, {});
        return std::string();
    };

    std::string_view ini = Aparar(tagInicio);
    std::string_view fim = Aparar(tagFim);
    if (fim.empty()) fim = ini;
    if (ini.empty() || item < 1) return vazio();

    // Level 0 is the document itself; reading it in place spares a copy of a large
    // document on every extraction.
    const std::string_view pai =
        nivel == 1 ? std::string_view(Arquivo) : std::string_view(niveis_[nivel - 1]);
    std::string_view texto = pai;

    const std::string fecha = "</" + std::string(fim) + ">";
    const std::string fechaPrefixado = "</" + std::string(fim) + ":";

    // Skip the earlier items, resuming where the previous call over the same parent
    // stopped. Arquivo is public and may change behind our back, so level 1 always
    // starts over.
    TRetomada& r = retomadas_[static_cast<std::size_t>(nivel)];
    // pulados is the item whose search would begin at the start of texto; each end tag passed
    // raises it by one.
    int pulados = 1;
    // Resuming needs the same parent text and the same end tag, and works only forwards; an
    // earlier item is searched from the start again. The start tag plays no part because items are
    // counted by end tags alone.
    if (nivel > 1 && r.geracaoPai != 0 && r.geracaoPai == geracoes_[nivel - 1] && r.fim == fim &&
        r.item <= item) {
        pulados = r.item;
        texto.remove_prefix(r.deslocamento);
    }
    for (; pulados < item; ++pulados) {
        std::size_t p = texto.find(fecha);
        if (p == npos) return vazio();
        texto.remove_prefix(p + fecha.size());
    }
    // Stores where the search for this item begins, not where it ends, so asking for the same item
    // again also resumes correctly. It is saved even if the start tag is then not found.
    if (nivel > 1) {
        r.geracaoPai = geracoes_[nivel - 1];
        r.fim.assign(fim);
        r.item = item;
        r.deslocamento = static_cast<std::size_t>(texto.data() - pai.data());
    }

    // The start tag must come before the first end tag (and up to one character past it).
    std::size_t pf = texto.find(fecha);
    if (pf == npos) pf = texto.find(fechaPrefixado);
    // For "item" with its end tag at 10, the tag covers 10 to 16 and the cut at 18 leaves one more
    // character. Without an end tag only the first fim.size() + 3 characters are searched.
    std::size_t corte = pf == npos ? fim.size() + 3 : pf + fim.size() + 4;
    std::string_view busca = texto.substr(0, std::min(corte, texto.size()));

    const std::string abre = "<" + std::string(ini);
    // The order is a preference, not a position: a plain start tag wins over an earlier one with
    // attributes. Unlike in LerCampo, upper and lower case differ here.
    std::size_t ps = busca.find(abre + ">");
    if (ps == npos) ps = busca.find(abre + " ");
    if (ps == npos) ps = busca.find(abre + ":");
    if (ps == npos) return vazio();

    std::string_view resto = texto.substr(ps);
    std::size_t tamanho;
    // Searched from the start tag on, so an end tag that stands before it cannot close this group.
    if (std::size_t p = resto.find(fecha); p != npos) {
        tamanho = p + fecha.size();
    } else if ((p = resto.find(fechaPrefixado)) != npos) {
        std::size_t gt = resto.find('>', p + fechaPrefixado.size());
        tamanho = gt == npos ? resto.size() : gt + 1;
    } else {
        tamanho = fim.size() + 3;
    }
    GuardarNivel(nivel, AparaDireita(resto.substr(0, tamanho)));
    // A copy, so a caller may assign to Grupo without changing the text from which deeper levels
    // are cut.
    Grupo = niveis_[static_cast<std::size_t>(nivel)];
    return Grupo;
}

TValor TLeitor::LerCampo(TTipoCampoXML tipo, const std::string& tag,
                         const std::string& tagParada) const {
    // Upper-cased because AcharSemCaixa expects its needle that way; a lower-case letter in it
    // would never match.
    const std::string TAG = Maiusculas(Aparar(tag));
    const std::string abre = "<" + TAG + ">";
    const std::string fecha = "</" + TAG + ">";
    const std::string_view g = Grupo;

    std::string_view conteudo;
    const std::size_t inicio = AcharSemCaixa(g, abre);
    std::size_t limite;
    const std::string parada = Maiusculas(Aparar(tagParada));
    if (!parada.empty()) {
        limite = AcharSemCaixa(g, "<" + parada + ">");
        // Without the stop tag in the group the limit equals the start, so the order test below
        // passes and the field is read as usual.
        if (limite == npos) limite = inicio;
    } else {
        limite = AcharSemCaixa(g, fecha);
    }

    // Not found counts as position 0, before everything: a field found after its limit
    // (or without an end tag) is empty.
    auto ordem = [](std::size_t p) { return p == npos ? 0 : p + 1; };
    if (!TAG.empty() && ordem(limite) >= ordem(inicio)) {
        std::size_t comeco = npos;
        if (inicio != npos) {
            comeco = inicio + abre.size();
        } else if (limite != npos && limite > 0) {
            // A start tag with attributes: the content follows the last '>' before the
            // limit, provided that tag really opens before that '>'.
            std::size_t gt = g.rfind('>', limite - 1);
            // With a 9-character start tag at 0 and "12" as content, the end tag is at 11, gt is 8
            // and the content starts at 9. Without the check on aberto, a stray end tag would pick
            // up text behind some other tag.
            std::size_t aberto = AcharInicioComAtributos(g, "<" + TAG);
            if (gt != npos && aberto != npos && aberto < gt) comeco = gt + 1;
        }
        if (comeco != npos) {
            // The end tag is searched again from the content on, because limite may be the
            // position of the stop tag. If there is none, the content stays empty.
            std::size_t termino = AcharSemCaixa(g, fecha, comeco);
            if (termino != npos) conteudo = Aparar(g.substr(comeco, termino - comeco));
        }
    }

    switch (tipo) {
        case TTipoCampoXML::tcxTexto:
            return DecodificarEntidades(conteudo);
        case TTipoCampoXML::tcxDigitos:
            // Returned as written: neither are entities decoded nor is it checked that these are
            // digits.
            return std::string(conteudo);
        case TTipoCampoXML::tcxInteiro:
            // The result is 64 bits wide but limited to 32-bit values: "2147483648" gives 0.
            return LerInteiro(conteudo, std::numeric_limits<std::int32_t>::max());
        case TTipoCampoXML::tcxInteiro64:
            return LerInteiro(conteudo, std::numeric_limits<std::int64_t>::max());
        case TTipoCampoXML::tcxDec2:
        case TTipoCampoXML::tcxDec3:
        case TTipoCampoXML::tcxDec4:
        case TTipoCampoXML::tcxDec5:
        case TTipoCampoXML::tcxDec6:
        case TTipoCampoXML::tcxReservado:
        case TTipoCampoXML::tcxDec8:
        case TTipoCampoXML::tcxDec10:
            if (conteudo.empty()) return 0.0;
            return FloatIsIntString ? LerDecimalImplicito(conteudo, CasasDecimais(tipo))
                                    : LerDecimal(conteudo);
        case TTipoCampoXML::tcxData:
        case TTipoCampoXML::tcxDataHora:
        case TTipoCampoXML::tcxHora:
        case TTipoCampoXML::tcxDataCompacta:
        case TTipoCampoXML::tcxHoraCompacta:
        case TTipoCampoXML::tcxDataBR:
        case TTipoCampoXML::tcxDataHoraCompacta:
            if (conteudo.empty()) return TDataHora::Zero();
            return LerDataHora(tipo, conteudo);
        default:
            throw ENvException("Tag <" + TAG + "> com conteúdo inválido. " + std::string(conteudo));
    }
}

std::string TLeitor::LerAtributo(const std::string& atributo, const std::string& tag) const {
    const std::string_view nome = Aparar(atributo);
    if (nome.empty()) return {};
    const std::string comIgual = nome.back() == '=' ? std::string(nome) : std::string(nome) + "=";
    const std::string comEspaco = std::string(nome) + " ";
    const std::string_view g = Grupo;

    std::size_t tamanho = 0;
    // Besides returning the position, this sets tamanho to the length of the form that was
    // searched last. Position and length belong together, so the code after it must use the pair
    // from the latest call.
    auto achar = [&](std::size_t de) {
        std::size_t p = g.find(comIgual, de);
        tamanho = comIgual.size();
        if (p == npos) {
            p = g.find(comEspaco, de);
            tamanho = comEspaco.size();
        }
        return p;
    };

    std::size_t p = achar(0);
    const std::string_view nomeTag = Aparar(tag);
    if (p != npos && !nomeTag.empty()) {
        std::size_t t = g.find(nomeTag);
        // The tag name is searched as plain text. If it is not in the group, the first occurrence
        // of the attribute stands.
        if (t != npos && p < t) p = achar(t);
    }
    if (p == npos) return {};

    std::string_view resto = Aparar(g.substr(p + tamanho));
    // Skips whatever stands before the first quote, which covers an "=" set off by blanks. The
    // value ends at the same kind of quote, so the other kind may appear inside it.
    std::size_t q = resto.find_first_of("\"'");
    if (q == npos) return {};
    const char aspa = resto[q];
    resto = Aparar(resto.substr(q + 1));
    std::size_t f = resto.find(aspa);
    if (f == npos) return {};
    return DecodificarEntidades(resto.substr(0, f));
}

std::size_t TLeitor::UltimaPosicao(std::string_view procurar, std::string_view texto) {
    // rfind would report an empty needle as found at the end of the text.
    if (procurar.empty()) return npos;
    return texto.rfind(procurar);
}

}  // namespace nv
