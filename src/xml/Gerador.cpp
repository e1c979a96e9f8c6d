/*
 * Builds XML text in memory, along with a list of alerts and a line-based text mirror. A group
 * call writes a start or end tag, moves the indentation level and keeps the chain of open tags
 * that alerts quote. A field call turns a variant value into text plus an empty flag, checks the
 * length, records alerts, fills the mirror and then appends the element. Content normally goes
 * through a treatment step that decodes UTF-8, folds, escapes and trims. A group must be opened
 * before its fields are written, because level, mirror id and tag chain are state that these calls
 * share.
 */
#include "xml/Gerador.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace nv {

namespace {

// GravarCampo also compares its message with this text to decide whether the value is quoted after
// it, so both uses must keep sharing the constant.
constexpr std::string_view kNenhumValor = "Nenhum valor informado";

bool EhBranco(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as blank, so trimming would eat the ends of accented words.
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Aparar(std::string_view s) {
    size_t i = 0, j = s.size();
    while (i < j && EhBranco(s[i])) ++i;
    while (j > i && EhBranco(s[j - 1])) --j;
    return s.substr(i, j - i);
}

// Touches ASCII letters only, so the bytes of multi-byte characters and the length of the text
// stay as they were.
std::string Maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Length of the well-formed UTF-8 sequence that starts at s[i] (its code point in cp),
// or 0 when the byte there does not start one.
size_t DecodificarUtf8(std::string_view s, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    size_t n;
    // These bounds apply to the second byte alone; the later ones always take 0x80 to 0xBF.
    // Narrowing the second byte is enough to shut out overlong forms, surrogates and values past
    // the Unicode limit.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;  // overlong
        if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;  // overlong
        if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as invalid, and this test also keeps the
    // loop below from reading past the view.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = b(i + k);
        if (k == 1 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9. When a later byte fails, cp is left half built, so callers may use it only if the
        // result is not 0.
        cp = (cp << 6) | (d & 0x3F);
    }
    return n;
}

// ASCII folding of U+00C0..U+00FF.
constexpr std::string_view kDobra =
    "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"
    "aaaaaaaceeeeiiiionooooo/0uuuuyby";
// The index is the code point minus 0xC0, so it runs from 0 to 63. U+00E9 gives 41, which is the
// letter e in the second row.
static_assert(kDobra.size() == 64);

void AcrescentarEscapado(std::string& d, char c) {
    switch (c) {
        case '&':
            d += "&amp;";
            break;
        case '<':
            d += "&lt;";
            break;
        case '>':
            d += "&gt;";
            break;
        case '"':
            d += "&quot;";
            break;
        case '\'':
            d += "&#39;";
            break;
        default:
            d += c;
    }
}

// Replaces every occurrence of `de` in one scan; the inserted text is not scanned again.
void SubstituirTodos(std::string& s, std::string_view de, std::string_view para) {
    size_t pos = s.find(de);
    if (pos == std::string::npos) return;
    std::string r;
    r.reserve(s.size() + para.size());
    size_t ini = 0;
    while (pos != std::string::npos) {
        r.append(s, ini, pos - ini);
        r.append(para);
        ini = pos + de.size();
        pos = s.find(de, ini);
    }
    r.append(s, ini, std::string::npos);
    s.swap(r);
}

// Left-pads a number with zeros, after its sign.
void PreencherNumero(std::string& s, int minimo) {
    // The minimum counts the sign as well: "-5" with a minimum of 4 becomes "-005".
    if (minimo <= 0 || s.size() >= static_cast<size_t>(minimo)) return;
    size_t pos = (!s.empty() && s[0] == '-') ? 1 : 0;
    s.insert(pos, static_cast<size_t>(minimo) - s.size(), '0');
}

// Measures characters, not bytes, so accented text gets the right number of zeros. An empty text
// is filled up too, which is why the caller decides on emptiness before calling.
void PreencherTexto(std::string& s, int minimo) {
    if (minimo <= 0) return;
    size_t n = ContarCaracteres(s);
    if (n < static_cast<size_t>(minimo)) s.insert(0, static_cast<size_t>(minimo) - n, '0');
}

std::string SomenteDigitos(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

// Gives no value for text that is not wholly a number, for fractions and for results outside
// minimo..maximo; the caller chooses the fallback.
std::optional<int64_t> LerInteiro(const TValor& v, int64_t minimo, int64_t maximo) {
    std::optional<int64_t> n;
    if (auto* i = std::get_if<int64_t>(&v)) {
        n = *i;
    } else if (auto* b = std::get_if<bool>(&v)) {
        n = *b ? 1 : 0;
    } else if (auto* d = std::get_if<double>(&v)) {
        // Only whole numbers read as integers; 9.2e18 keeps the cast in range.
        if (std::isfinite(*d) && *d == std::floor(*d) && std::fabs(*d) < 9.2e18)
            n = static_cast<int64_t>(*d);
    } else if (auto* s = std::get_if<std::string>(&v)) {
        std::string t(Aparar(*s));
        if (!t.empty() && t[0] != '-' && t[0] != '+' && (t[0] < '0' || t[0] > '9')) return {};
        if (!t.empty()) {
            // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE
            // would reject a good number. The end pointer test refuses "12abc" and a lone sign.
            errno = 0;
            char* fim = nullptr;
            long long x = std::strtoll(t.c_str(), &fim, 10);
            if (fim != t.c_str() && *fim == '\0' && errno != ERANGE) n = x;
        }
    }
    if (n && (*n < minimo || *n > maximo)) return {};
    return n;
}

// Text is true only for the listed words, in either case and with blanks around them ignored;
// other text, and value types not tested here, read as false.
bool LerLogico(const TValor& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<int64_t>(&v)) return *i != 0;
    if (auto* d = std::get_if<double>(&v)) return *d != 0;
    if (auto* s = std::get_if<std::string>(&v)) {
        std::string t = Maiusculas(Aparar(*s));
        return t == "TRUE" || t == "1" || t == "S" || t == "SIM" || t == "T";
    }
    return false;
}

// Hour fields also take a plain "hh:mm:ss" text.
TDataHora LerHora(const TValor& v) {
    if (auto* s = std::get_if<std::string>(&v)) {
        std::string t(Aparar(*s));
        int h, m, se = 0, lidos = 0;
        // %n stores how many characters were read and is not counted in the result, hence the test
        // for 2. "08:30" leaves lidos at 5 and the seconds at 0, while "08:30x" also leaves 5
        // against a length of 6 and so falls through to the general date conversion.
        if (std::sscanf(t.c_str(), "%2d:%2d%n:%2d%n", &h, &m, &lidos, &se, &lidos) >= 2 &&
            static_cast<size_t>(lidos) == t.size() && HoraValida(h, m, se)) {
            TDataHora r;
            r.hora = h;
            r.minuto = m;
            r.segundo = se;
            return r;
        }
    }
    return ValorComoData(v);
}

// Decimal expansion of a finite number, with as many significant digits as a double
// holds reliably, so that 1.005 reads 1.005 and not 1.00499999...
struct Expansao {
    bool negativo = false;
    std::string inteiro;  // no leading zeros; "0" for values below one
    std::string fracao;   // no trailing zeros
};

Expansao Expandir(double v) {
    Expansao e;
    // From 1e15 on, the integer part alone has 16 digits or more, so 15 significant digits would
    // already round off units.
    int sig = std::fabs(v) < 1e15 ? 15 : 17;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", sig - 1, v);
    std::string_view s(buf);
    size_t i = 0;
    if (i < s.size() && s[i] == '-') {
        e.negativo = true;
        ++i;
    }
    std::string dig;
    for (; i < s.size() && s[i] != 'e'; ++i)
        if (s[i] >= '0' && s[i] <= '9') dig += s[i];
    int exp = i < s.size() ? std::atoi(buf + i + 1) : 0;
    // The exponent places the point within the digit string. 0.05 prints as 5.0...e-02, so nInt is
    // -1: the integer part is "0" and one zero goes before the digits, leaving the fraction "05"
    // after trimming.
    int nInt = exp + 1;  // digits before the point
    if (nInt <= 0) {
        e.inteiro = "0";
        e.fracao = std::string(static_cast<size_t>(-nInt), '0') + dig;
    } else if (static_cast<size_t>(nInt) >= dig.size()) {
        e.inteiro = dig + std::string(static_cast<size_t>(nInt) - dig.size(), '0');
    } else {
        e.inteiro = dig.substr(0, static_cast<size_t>(nInt));
        e.fracao = dig.substr(static_cast<size_t>(nInt));
    }
    size_t z = e.inteiro.find_first_not_of('0');
    e.inteiro = z == std::string::npos ? "0" : e.inteiro.substr(z);
    while (!e.fracao.empty() && e.fracao.back() == '0') e.fracao.pop_back();
    return e;
}

// Rounds half away from zero to n places on the decimal expansion.
std::string FormatarDecimal(const Expansao& e, size_t n, char separador) {
    std::string d = e.inteiro;
    d.append(e.fracao, 0, std::min(n, e.fracao.size()));
    if (e.fracao.size() < n) d.append(n - e.fracao.size(), '0');
    // Only the first dropped digit decides. 9.995 to two places starts as "999", the 5 turns the
    // nines into "000" and a leading 1 is inserted, giving "1000" and finally 10.00.
    if (e.fracao.size() > n && e.fracao[n] >= '5') {
        size_t k = d.size();
        while (k > 0 && d[k - 1] == '9') d[--k] = '0';
        if (k == 0)
            d.insert(d.begin(), '1');
        else
            ++d[k - 1];
    }
    // Keeps a minus sign off a result that rounds to zero: -0.004 to two places reads 0.00.
    bool zero = d.find_first_not_of('0') == std::string::npos;
    std::string r;
    r.reserve(d.size() + 2);
    if (e.negativo && !zero) r += '-';
    r.append(d, 0, d.size() - n);
    if (n > 0) {
        r += separador;
        r.append(d, d.size() - n, n);
    }
    return r;
}

int CasasDecimais(TTipoCampoXML tipo) {
    switch (tipo) {
        case TTipoCampoXML::tcxDec1:
            return 1;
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
        case TTipoCampoXML::tcxDec8:
            return 8;
        case TTipoCampoXML::tcxDec10:
            return 10;
        default:
            return 0;
    }
}

}  // namespace

std::size_t ContarCaracteres(std::string_view texto) {
    size_t n = 0;
    char32_t cp;
    for (size_t i = 0; i < texto.size(); ++n) {
        size_t len = DecodificarUtf8(texto, i, cp);
        // An invalid byte still advances by one; otherwise the loop would stay on it forever.
        i += len ? len : 1;
    }
    return n;
}

void AcrescentarTextoTratado(std::string& destino, std::string_view texto,
                             const TGeradorOpcoes& opcoes) {
    // Folding, escaping and space collapsing in one pass.
    std::string t;
    t.reserve(texto.size() + 8);
    // Tells whether anything but blanks was produced, so a blank text returns before destino is
    // touched.
    bool visivel = false;
    auto emitir = [&](char c) {
        // The comparison is with the output, not the input, so spaces that stand in for invalid or
        // forbidden characters collapse with their neighbours as well.
        if (c == ' ' && opcoes.RetirarEspacos && !t.empty() && t.back() == ' ') return;
        if (!EhBranco(c)) visivel = true;
        AcrescentarEscapado(t, c);
    };
    for (size_t i = 0; i < texto.size();) {
        char32_t cp = 0;
        size_t len = DecodificarUtf8(texto, i, cp);
        if (len == 0) {  // invalid byte
            emitir(' ');
            ++i;
            continue;
        }
        if (opcoes.RetirarAcentos) {
            // Only line breaks and printable ASCII survive; a backspace is not allowed in
            // XML, so it goes the way of the other control characters.
            if (cp == '\n' || cp == '\r' || (cp >= 0x20 && cp <= 0x7E))
                emitir(static_cast<char>(cp));
            else if (cp >= 0xC0 && cp <= 0xFF)
                emitir(kDobra[cp - 0xC0]);
            else
                emitir(' ');
        } else if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE ||
                   cp == 0xFFFF) {
            emitir(' ');  // characters XML does not allow
        } else if (len == 1) {
            emitir(static_cast<char>(cp));
        } else {
            // Multi-byte characters skip emitir because they are neither blank nor in need of
            // escaping, so the flag has to be set here.
            visivel = true;
            t.append(texto.substr(i, len));
        }
        i += len;
    }
    if (!visivel) return;  // blank: nothing survives the trimming

    // Line breaks, then trimming of what was appended.
    size_t inicio = destino.size();
    destino.reserve(inicio + t.size());
    bool lfPuro = opcoes.QuebraLinha == "\n";
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break, while a lone CR or a lone LF counts as one each.
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            if (lfPuro)
                destino += '\n';
            else
                destino += opcoes.QuebraLinha;
        } else {
            destino += c;
        }
    }
    while (destino.size() > inicio && EhBranco(destino.back())) destino.pop_back();
    size_t k = inicio;
    while (k < destino.size() && EhBranco(destino[k])) ++k;
    destino.erase(inicio, k - inicio);
}

std::string TratarTextoXML(std::string_view texto, const TGeradorOpcoes& opcoes) {
    std::string r;
    AcrescentarTextoTratado(r, texto, opcoes);
    return r;
}

void TGerador::Identar() {
    // Widened before multiplying so that the product cannot overflow an int. A negative level or
    // size yields no spaces.
    long long n = static_cast<long long>(nivel_) * Opcoes.TamanhoIdentacao;
    if (n > 0) ArquivoFormatoXML.append(static_cast<size_t>(n), ' ');
}

// Copies the template lines marked with the current IDNivel into the mirror. GravarGrupo must set
// IDNivel first; as it is in upper case there, the marks in the template have to be in upper case
// too.
void TGerador::AbrirNivelTXT() {
    if (LayoutArquivoTXT.empty()) return;
    std::string marca = "<" + IDNivel + ">";
    for (const auto& linha : LayoutArquivoTXT)
        if (linha.find(marca) != std::string::npos) {
            ArquivoFormatoTXT += linha;
            ArquivoFormatoTXT += '\r';
        }
}

// Replaces a field's placeholder with its value on the lines marked with the current IDNivel. The
// placeholder is used up, so a second value of the same name finds nothing on that line unless the
// group is opened again and adds a fresh copy. Line ends are kept as found.
void TGerador::AtualizarEspelhoTXT(std::string_view nome, std::string_view texto) {
    if (ArquivoFormatoTXT.empty()) return;
    const std::string marca = "<" + IDNivel + ">";
    const std::string campo = "|" + Maiusculas(nome) + "\xC2\xA8";  // |NAME¨
    const std::string valor = "|" + std::string(texto);
    std::string r;
    r.reserve(ArquivoFormatoTXT.size());
    size_t ini = 0;
    while (ini < ArquivoFormatoTXT.size()) {
        size_t fim = ArquivoFormatoTXT.find_first_of("\r\n", ini);
        if (fim == std::string::npos) fim = ArquivoFormatoTXT.size();
        std::string linha = ArquivoFormatoTXT.substr(ini, fim - ini);
        if (linha.find(marca) != std::string::npos) SubstituirTodos(linha, campo, valor);
        r += linha;
        if (fim < ArquivoFormatoTXT.size()) r += ArquivoFormatoTXT[fim];
        ini = fim + 1;
    }
    ArquivoFormatoTXT.swap(r);
}

void TGerador::GravarGrupo(const std::string& grupo, const std::string& id, bool identar) {
    const bool fechando = !grupo.empty() && grupo[0] == '/';
    std::string texto;
    texto.reserve(Prefixo.size() + grupo.size() + 1);
    // The slash has to come before the prefix: with prefix "x:", "/abc" becomes "/x:abc".
    if (fechando) {
        texto += '/';
        texto += Prefixo;
        texto.append(grupo, 1, std::string::npos);
    } else {
        texto += Prefixo;
        texto += grupo;
    }

    // Closing calls replace the id as well, so fields written afterwards are mirrored under the id
    // given here, not under that of the enclosing group.
    IDNivel = Maiusculas(id);
    if (!fechando && !id.empty()) AbrirNivelTXT();
    if (!ArquivoFormatoTXT.empty()) {
        // Attributes of the group feed the mirror like fields: name="value".
        for (size_t p = texto.find('='); p != std::string::npos; p = texto.find('=', p + 1)) {
            // For det nItem="1", the name runs from the last space to the equals sign and the
            // value lies between the quotes, so the placeholder for NITEM receives 1. An equals
            // sign with no quote after it is skipped.
            size_t q = p + 1;
            if (q < texto.size() && texto[q] == ' ') ++q;
            if (q >= texto.size() || texto[q] != '"') continue;
            size_t fimValor = texto.find('"', q + 1);
            if (fimValor == std::string::npos) break;
            size_t iniNome = texto.rfind(' ', p);
            iniNome = iniNome == std::string::npos ? 0 : iniNome + 1;
            AtualizarEspelhoTXT(std::string_view(texto).substr(iniNome, p - iniNome),
                                std::string_view(texto).substr(q + 1, fimValor - q - 1));
        }
    }

    if (!fechando) {
        tagsAbertas_ += '<';
        tagsAbertas_ += texto;
        tagsAbertas_ += '>';
    } else {
        std::string_view nome = std::string_view(texto).substr(1);
        if (nome.starts_with("det")) {
            // det groups open with attributes; cut the chain at the first one.
            size_t pos = tagsAbertas_.find("<det");
            if (pos != std::string::npos) tagsAbertas_.resize(pos);
        } else {
            // The angle brackets are part of the search, so closing a group cannot hit an open one
            // whose name merely starts the same way.
            std::string alvo;
            alvo.reserve(nome.size() + 2);
            alvo += '<';
            alvo += nome;
            alvo += '>';
            size_t pos = tagsAbertas_.find(alvo);
            if (pos != std::string::npos) tagsAbertas_.erase(pos, alvo.size());
        }
    }

    // The level drops before an end tag is indented and rises only after a start tag, which lines
    // the two up. Pass the same identar when opening and closing, or the level drifts.
    if (identar && fechando) --nivel_;
    if (Opcoes.IdentarXML) Identar();
    ArquivoFormatoXML += '<';
    ArquivoFormatoXML += texto;
    ArquivoFormatoXML += '>';
    if (Opcoes.IdentarXML) ArquivoFormatoXML += "\r\n";
    if (identar && !fechando) ++nivel_;
}

void TGerador::RegistrarAlerta(const std::string& id, const std::string& tag,
                               const std::string& descricao, const std::string& mensagem) {
    // Callers may pass an empty message to mean no problem; GravarCampo relies on this and calls
    // without testing.
    if (Aparar(mensagem).empty()) return;
    std::string linha = Opcoes.FormatoAlerta;
    SubstituirTodos(linha, "%TAGNIVEL%", tagsAbertas_);
    SubstituirTodos(linha, "%TAG%", tag);
    SubstituirTodos(linha, "%ID%", id);
    SubstituirTodos(linha, "%MSG%", mensagem);
    SubstituirTodos(linha, "%DESCRICAO%", Aparar(descricao));
    ListaDeAlertas.push_back(std::move(linha));
}

// The switch reduces every type to texto and vazio, and the code after it works from those two and
// the limits. vazio describes the value, not the text: an optional 0 has the text "0" and still
// counts as empty.
void TGerador::GravarCampo(TTipoCampoXML tipo, const std::string& idCampo, const std::string& tag,
                           int16_t min, int16_t max, int16_t ocorrencia, const TValor& valor,
                           const std::string& descricao, bool tratarTexto,
                           const std::string& atributo) {
    if (ocorrencia < 0) return;
    const std::string id(Aparar(idCampo));
    const std::string_view attr = Aparar(atributo);
    std::string nome = Prefixo;
    nome += Aparar(tag);

    // Working copies, because the decimal types raise both limits by one.
    int minimo = min, maximo = max;
    std::string texto;
    bool vazio = false;

    auto comoData = [&](auto formatar) {
        TDataHora d = ValorComoData(valor);
        vazio = d.DataVazia();
        if (!vazio) texto = formatar(d);
    };
    auto comoHora = [&](bool compacta) {
        TDataHora d = LerHora(valor);
        vazio = d.HoraVazia();
        if (!vazio) texto = compacta ? SomenteDigitos(d.FormatarHora()) : d.FormatarHora();
    };
    // A value that does not read as an integer within lo..hi becomes 0. Zero counts as empty only
    // in an optional field; a required one writes it, padded to the minimum.
    auto comoInteiro = [&](int64_t lo, int64_t hi) {
        int64_t n = LerInteiro(valor, lo, hi).value_or(0);
        texto = std::to_string(n);
        vazio = n == 0 && ocorrencia == 0;
        PreencherNumero(texto, minimo);
    };

    switch (tipo) {
        case TTipoCampoXML::tcxInteiro:
            comoInteiro(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            break;
        case TTipoCampoXML::tcxInteiro64:
            comoInteiro(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
            break;
        case TTipoCampoXML::tcxData:
            comoData([](const TDataHora& d) { return d.FormatarData(); });
            break;
        case TTipoCampoXML::tcxDataCompacta:
            comoData([](const TDataHora& d) { return SomenteDigitos(d.FormatarData()); });
            break;
        case TTipoCampoXML::tcxDataHora:
            comoData([](const TDataHora& d) { return d.FormatarDataHora(); });
            break;
        case TTipoCampoXML::tcxDataHoraCompacta:
            comoData([](const TDataHora& d) { return SomenteDigitos(d.FormatarDataHora()); });
            break;
        case TTipoCampoXML::tcxDataBR:
            comoData([](const TDataHora& d) {
                char buf[48];
                std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.dia, d.mes, d.ano);
                return std::string(buf);
            });
            break;
        case TTipoCampoXML::tcxHora:
            comoHora(false);
            break;
        case TTipoCampoXML::tcxHoraCompacta:
            comoHora(true);
            break;
        case TTipoCampoXML::tcxLogico:
            // vazio stays false, so a false value is written even when the field is optional.
            texto = LerLogico(valor) ? "true" : "false";
            break;
        case TTipoCampoXML::tcxReservado:
            // Leaves texto empty and vazio false, so the element is written with empty content
            // whatever the value, and no size alert arises.
            break;
        case TTipoCampoXML::tcxTextoBruto:
            texto = ValorComoTexto(valor);
            vazio = texto.empty();
            break;
        case TTipoCampoXML::tcxTextoZeros:
            texto = Aparar(ValorComoTexto(valor));
            // Must come before the padding, which would turn a blank value into zeros and hide
            // that nothing was given.
            vazio = texto.empty();
            PreencherTexto(texto, minimo);
            break;
        case TTipoCampoXML::tcxDigitos:
            texto = Aparar(ValorComoTexto(valor));
            vazio = texto.empty();
            // This alert comes in addition to the size message below, and it is raised for a blank
            // value even in an optional field. The text itself is not changed.
            if (vazio || texto.find_first_not_of("0123456789") != std::string::npos)
                RegistrarAlerta(id, nome, descricao, "Conteúdo inválido");
            break;
        case TTipoCampoXML::tcxDec1:
        case TTipoCampoXML::tcxDec2:
        case TTipoCampoXML::tcxDec3:
        case TTipoCampoXML::tcxDec4:
        case TTipoCampoXML::tcxDec5:
        case TTipoCampoXML::tcxDec6:
        case TTipoCampoXML::tcxDec8:
        case TTipoCampoXML::tcxDec10: {
            const int casas = CasasDecimais(tipo);
            if (!Opcoes.SuprimirDecimais) {
                ++minimo;  // room for the separator
                ++maximo;
            }
            // A value that is unreadable or not finite is treated as zero.
            std::optional<double> lido = ValorComoDouble(valor);
            double numero = 0;
            if (lido && std::isfinite(*lido)) {
                numero = *lido;
                Expansao e = Expandir(numero);
                texto = FormatarDecimal(e, static_cast<size_t>(casas), Opcoes.DecimalChar);
                // Places beyond the allowed ones are rounded away; say so.
                std::string_view alem = std::string_view(e.fracao).substr(
                    std::min(e.fracao.size(), static_cast<size_t>(casas)), 10);
                // 1.005 with two places has the fraction "005", so alem is "5": the alert is
                // raised and the text becomes 1.01.
                if (alem.find_first_not_of('0') != std::string_view::npos)
                    RegistrarAlerta(
                        id, nome, descricao,
                        "Numero máximo de casas decimais permitidas " + std::to_string(casas));
                // Only whole numbers lose their decimals: 5 is written as 5, while 5.5 with two
                // places stays 5.50.
                if (Opcoes.SuprimirDecimais && numero == std::floor(numero))
                    texto = FormatarDecimal(e, 0, Opcoes.DecimalChar);
            } else {
                texto = Opcoes.SuprimirDecimais ? "0" : "0.00";
            }
            // Tests the number, not the text: 0.001 with two places reads 0.00 but is not empty,
            // so an optional field still writes it.
            vazio = numero == 0 && ocorrencia == 0;
            PreencherNumero(texto, minimo);
            break;
        }
        case TTipoCampoXML::tcxTexto:
        default:
            texto = Aparar(ValorComoTexto(valor));
            vazio = texto.empty();
            break;
    }

    // Size and presence: one message, the element is written all the same.
    const size_t tamanho = ContarCaracteres(texto);
    std::string msg;
    if (ocorrencia == 1 && vazio && minimo > 0)
        msg = kNenhumValor;
    else if (!texto.empty() && minimo > 0 && tamanho < static_cast<size_t>(minimo))
        msg = "Tamanho menor que o mínimo permitido";
    // Stands apart from the chain above, so this message replaces an earlier one. The clamp keeps
    // a negative maximum from turning into a huge unsigned number.
    if (tamanho > static_cast<size_t>(std::max(maximo, 0)))
        msg = "Tamanho maior que o máximo permitido";
    if (!msg.empty() && msg != kNenhumValor && !vazio) {
        msg += " [";
        // Quotes the value as it was passed in, not the converted or padded text.
        msg += ValorComoTexto(valor);
        msg += ']';
    }
    RegistrarAlerta(id, nome, descricao, msg);

    // GravarGrupo does not look at this option, so groups are still written and the open-tag chain
    // in the alerts stays right.
    if (Opcoes.SomenteValidar) return;

    // Runs before the return for omitted optional fields, so that their placeholder is cleared
    // from the mirror as well.
    AtualizarEspelhoTXT(nome, vazio ? std::string_view() : std::string_view(texto));

    std::string& out = ArquivoFormatoXML;
    if (vazio && ocorrencia != 1) return;
    if (Opcoes.IdentarXML) Identar();
    out += '<';
    out += nome;
    if (!attr.empty()) {
        out += ' ';
        // Goes out as given apart from trimming, so the caller must supply it already quoted and
        // escaped.
        out += attr;
    }
    if (vazio) {
        if (Opcoes.TagVaziaNoFormatoResumido) {
            out += "/>";
        } else {
            out += "></";
            out += nome;
            out += '>';
        }
    } else {
        out += '>';
        // With tratarTexto false nothing is escaped, which lets a caller pass ready-made markup
        // but leaves its correctness to that caller.
        if (tratarTexto)
            AcrescentarTextoTratado(out, texto, Opcoes);
        else
            out += texto;
        out += "</";
        out += nome;
        out += '>';
    }
    if (Opcoes.IdentarXML) out += "\r\n";
}

}  // namespace nv
