/*
 * Keeps a settings file in memory as its list of lines, so that changing one key leaves comments,
 * blank lines and the spelling of other keys alone. Loading brings the text to UTF-8, splits it
 * and has each line classified by Interpretar; the lookups then scan that list by section and key.
 * The Escrever methods and ApagarChave change only the list, and nothing reaches the disk until
 * Gravar. Saving goes through a temporary file renamed over the target, so a failed write leaves
 * the old file in place.
 */
#include "workflow/ArquivoIni.h"

#include "frame/ArquivoAtomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "xml/Valor.h"

namespace nv {

namespace {

namespace fs = std::filesystem;

// LF is not listed because the text is split at LF before its lines are trimmed.
bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, which must outlive it.
std::string_view Aparar(std::string_view s) {
    while (!s.empty() && EhBranco(s.front())) s.remove_prefix(1);
    while (!s.empty() && EhBranco(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII only: names with accented letters match only when those letters have the same case.
char Minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Minuscula(a[i]) != Minuscula(b[i])) return false;
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool Utf8Valido(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i + n is the position of the sequence's last byte, so a sequence cut off by the end of
        // the text is refused before anything past it is read.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: C3 A9 starts as 0x03 and becomes 0x03 << 6 | 0x29
            // = 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // Each length has a smallest code point it may carry. C0 80, for instance, decodes to 0,
        // which belongs in one byte, and is refused.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Writes at most three bytes, enough for code points up to 0xFFFF; De1252 passes nothing higher.
// 0x20AC becomes E2 82 AC.
void AcrescentarUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 to UTF-8. The five unassigned bytes are taken as the C1 controls of the
// same number, as Windows' own conversion does.
std::string De1252(std::string_view s) {
    // Indexed by the byte minus 0x80. The bytes outside this range have the same number in Unicode
    // and need no table.
    static const uint16_t k80a9F[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string r;
    r.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F)
            AcrescentarUtf8(r, k80a9F[c - 0x80]);
        else
            AcrescentarUtf8(r, c);
    }
    return r;
}

// A value whose blanks at either end or enclosing quotes would be lost on reading is
// written between double quotes; reading takes one pair off again.
std::string ValorParaEscrita(std::string_view valor) {
    // A value with a blank at an end would be trimmed by Interpretar on the next load.
    const bool brancoNaPonta =
        !valor.empty() && (EhBranco(valor.front()) || EhBranco(valor.back()));
    // A value that already has quotes at both ends gets a further pair, since SemAspas would
    // otherwise remove its own. A quote at one end only is left as it is, because reading does not
    // touch it either.
    const bool entreAspas = valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') &&
                            valor.back() == valor.front();
    if (brancoNaPonta || entreAspas) return "\"" + std::string(valor) + "\"";
    return std::string(valor);
}

std::string SemAspas(std::string_view v) {
    // The length test keeps a lone quote character from being taken as both ends of a pair. Quotes
    // inside the value are neither escaped nor unescaped.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

bool TemQuebraOuNulo(std::string_view s) {
    // The length is given because the set contains a NUL, at which a view built from the bare
    // literal would stop.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The code is a parameter so that callers can save errno before clean-up calls overwrite it.
std::string Erro(const std::string& acao, const std::string& caminho, int codigo) {
    return acao + " \"" + caminho + "\": " + std::strerror(codigo);
}

mode_t ModoNovoArquivo() {
    // The process umask without changing it (umask(2) would, for a moment, for every
    // thread).
    std::ifstream status("/proc/self/status");
    std::string linha;
    while (std::getline(status, linha)) {
        if (linha.rfind("Umask:", 0) == 0) {
            try {
                // The field is octal: with a umask of 0022, 0666 & ~0022 gives 0644.
                return static_cast<mode_t>(0666 & ~std::stoul(linha.substr(6), nullptr, 8));
            } catch (...) {
                break;
            }
        }
    }
    // Used where the proc file is missing or has no readable Umask line.
    return 0644;
}

}  // namespace

// Accepts an optional sign, then decimal digits, or hexadecimal ones after "$" or "0x": "-$1F"
// gives -31. On failure valor is left unchanged.
bool TextoParaInteiro(std::string_view texto, int& valor) {
    std::string_view s = Aparar(texto);
    bool negativo = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // from_chars would accept a minus of its own, so without this test "--5" would read as 5.
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    // 64 bits leave room for the smallest int, whose magnitude 2147483648 is parsed as a positive
    // number before the sign is applied.
    int64_t n = 0;
    auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), n, base);
    // The whole text must be consumed, so "12a" is refused rather than read as 12.
    if (ec != std::errc() || fim != s.data() + s.size()) return false;
    if (negativo) n = -n;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return false;
    valor = static_cast<int>(n);
    return true;
}

// ---------------------------------------------------------------------------------

TArquivoIni::TLinha TArquivoIni::Interpretar(std::string texto) {
    // Blank lines, comments and malformed lines get only their Texto, which is enough for Texto()
    // to write them back.
    TLinha l;
    std::string_view t = Aparar(texto);
    if (t.empty() || t.front() == ';' || t.front() == '#') {
        // blank or comment
    } else if (t.front() == '[') {
        const std::size_t fim = t.find(']');
        // A header without "]" does not open a section, so the keys below it still belong to the
        // previous one. Anything after the "]" is ignored on reading but stays in the line's text.
        if (fim != std::string_view::npos) {
            l.Tipo = TTipoLinha::Secao;
            l.Nome = std::string(Aparar(t.substr(1, fim - 1)));
        }
    } else if (const std::size_t igual = t.find('='); igual != std::string_view::npos) {
        std::string_view nome = Aparar(t.substr(0, igual));
        if (!nome.empty()) {
            l.Tipo = TTipoLinha::Chave;
            l.Nome = std::string(nome);
            // Trimming comes before the quotes are removed, so blanks inside them survive: a value
            // written as " x " between quotes keeps both blanks.
            l.Valor = SemAspas(Aparar(t.substr(igual + 1)));
        }
    }
    // Must stay last: t is a view into texto, and the move would leave it pointing at text that is
    // gone.
    l.Texto = std::move(texto);
    return l;
}

bool TArquivoIni::Carregar(const std::string& caminho) {
    // Cleared before the checks, so a failed load leaves an empty object and not the previous
    // file's lines.
    FLinhas.clear();
    FCRLF = false;
    std::error_code ec;
    if (caminho.empty() || !fs::is_regular_file(caminho, ec)) return false;
    std::ifstream arq(caminho, std::ios::binary);
    if (!arq) return false;
    std::ostringstream conteudo;
    conteudo << arq.rdbuf();
    if (arq.bad()) return false;
    CarregarTexto(conteudo.str());
    return true;
}

void TArquivoIni::CarregarTexto(std::string_view texto) {
    FLinhas.clear();
    FCRLF = false;
    // The mark would hide a section header on the first line. It is not kept, so a saved file no
    // longer has it.
    if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
    // Declared outside the block because texto goes on viewing it until the splitting is done.
    std::string convertido;
    // The choice is made for the whole text: one invalid sequence has every byte converted as
    // Windows-1252.
    if (!Utf8Valido(texto)) {
        convertido = De1252(texto);
        texto = convertido;
    }
    const std::size_t primeiroLF = texto.find('\n');
    // The first line break sets the style for lines added later, while each line read keeps its
    // own ending.
    FCRLF = primeiroLF != std::string_view::npos && primeiroLF > 0 && texto[primeiroLF - 1] == '\r';
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t fim = texto.find('\n', inicio);
        if (fim == std::string_view::npos) fim = texto.size();
        std::string_view linha = texto.substr(inicio, fim - inicio);
        // A CR at the very end is what is left of a CR LF cut short.
        const bool crlf = !linha.empty() && linha.back() == '\r';
        if (crlf) linha.remove_suffix(1);
        FLinhas.push_back(Interpretar(std::string(linha)));
        // A last line without a break takes the file's style, and Texto() will write a break after
        // it.
        FLinhas.back().CRLF = crlf || (fim == texto.size() && FCRLF);
        inicio = fim + 1;
    }
}

std::string TArquivoIni::Texto() const {
    std::string r;
    for (const TLinha& l : FLinhas) {
        r += l.Texto;
        r += l.CRLF ? "\r\n" : "\n";
    }
    return r;
}

void TArquivoIni::Gravar(const std::string& caminho) const {
    // The writer below (by its string_view), which follows a link to the real file.
    GravarArquivoAtomico(caminho, std::string_view(Texto()));
}

// Finds the first section of that name, so keys under a later header with the same name are not
// reached.
std::size_t TArquivoIni::Secao(std::string_view secao) const {
    for (std::size_t i = 0; i < FLinhas.size(); ++i)
        if (FLinhas[i].Tipo == TTipoLinha::Secao && IguaisSemCaixa(FLinhas[i].Nome, Aparar(secao)))
            return i;
    return std::string::npos;
}

std::size_t TArquivoIni::Chave(std::size_t inicio, std::string_view chave) const {
    // Passing npos through lets callers nest Chave(Secao(...)) without testing the section first.
    if (inicio == std::string::npos) return std::string::npos;
    for (std::size_t i = inicio + 1; i < FLinhas.size(); ++i) {
        // Reaching the next header means the key is absent here; going on would find a key of
        // another section.
        if (FLinhas[i].Tipo == TTipoLinha::Secao) break;
        if (FLinhas[i].Tipo == TTipoLinha::Chave && IguaisSemCaixa(FLinhas[i].Nome, Aparar(chave)))
            return i;
    }
    return std::string::npos;
}

bool TArquivoIni::ExisteSecao(std::string_view secao) const {
    return Secao(secao) != std::string::npos;
}

bool TArquivoIni::ExisteChave(std::string_view secao, std::string_view chave) const {
    return Chave(Secao(secao), chave) != std::string::npos;
}

std::vector<std::string> TArquivoIni::Secoes() const {
    std::vector<std::string> r;
    for (const TLinha& l : FLinhas) {
        if (l.Tipo != TTipoLinha::Secao) continue;
        bool repetida = false;
        // Sections repeated in the file are listed once, in the spelling of the first.
        for (const std::string& s : r) repetida = repetida || IguaisSemCaixa(s, l.Nome);
        if (!repetida) r.push_back(l.Nome);
    }
    return r;
}

std::vector<std::string> TArquivoIni::Chaves(std::string_view secao) const {
    std::vector<std::string> r;
    const std::size_t s = Secao(secao);
    if (s == std::string::npos) return r;
    // Repeated keys are all listed, although the reading methods see only the first.
    for (std::size_t i = s + 1; i < FLinhas.size() && FLinhas[i].Tipo != TTipoLinha::Secao; ++i)
        if (FLinhas[i].Tipo == TTipoLinha::Chave) r.push_back(FLinhas[i].Nome);
    return r;
}

std::string TArquivoIni::LerTexto(std::string_view secao, std::string_view chave,
                                  const std::string& padrao) const {
    const std::size_t i = Chave(Secao(secao), chave);
    // The default stands in for a missing key only; a key present with no value gives empty text.
    return i == std::string::npos ? padrao : FLinhas[i].Valor;
}

int TArquivoIni::LerInteiro(std::string_view secao, std::string_view chave, int padrao) const {
    const std::size_t i = Chave(Secao(secao), chave);
    int valor;
    // Text that is not an integer counts as missing, so a mistyped setting gives the default.
    if (i == std::string::npos || !TextoParaInteiro(FLinhas[i].Valor, valor)) return padrao;
    return valor;
}

bool TArquivoIni::LerBooleano(std::string_view secao, std::string_view chave, bool padrao) const {
    // Any number other than zero is true. Words such as "true" are not integers and give the
    // default.
    return LerInteiro(secao, chave, padrao ? 1 : 0) != 0;
}

void TArquivoIni::EscreverTexto(std::string_view secao, std::string_view chave,
                                std::string_view valor) {
    const std::string_view nomeSecao = Aparar(secao);
    const std::string_view nomeChave = Aparar(chave);
    // All checks come before the first change, so an exception leaves the lines as they were. A
    // "]" inside the name would end it early on the next load.
    if (nomeSecao.empty() || TemQuebraOuNulo(nomeSecao) || nomeSecao.find(']') != std::string::npos)
        throw ENvException("Nome de seção inválido no arquivo de configurações: \"" +
                           std::string(secao) + "\"");
    // An "=" would cut the name short on reading, and a leading "[", ";" or "#" would turn the
    // line into a header or a comment.
    if (nomeChave.empty() || TemQuebraOuNulo(nomeChave) ||
        nomeChave.find('=') != std::string::npos || nomeChave.front() == '[' ||
        nomeChave.front() == ';' || nomeChave.front() == '#')
        throw ENvException("Nome de chave inválido no arquivo de configurações: \"" +
                           std::string(chave) + "\"");
    // A line break in the value would become a separate line on the next load.
    if (TemQuebraOuNulo(valor))
        throw ENvException("O valor de \"" + std::string(nomeChave) + "\" em [" +
                           std::string(nomeSecao) +
                           "] contém quebra de linha e não pode ser gravado.");

    TLinha nova;
    nova.Tipo = TTipoLinha::Chave;
    nova.Valor = std::string(valor);
    nova.CRLF = FCRLF;

    std::size_t s = Secao(nomeSecao);
    if (s == std::string::npos) {
        // Sets a new section apart with a blank line, unless the file is empty or already ends in
        // one.
        if (!FLinhas.empty() && !Aparar(FLinhas.back().Texto).empty()) {
            FLinhas.push_back(TLinha{});
            FLinhas.back().CRLF = FCRLF;
        }
        // Built by Interpretar so that its type and name are set just as for a line read from a
        // file.
        FLinhas.push_back(Interpretar("[" + std::string(nomeSecao) + "]"));
        FLinhas.back().CRLF = FCRLF;
        s = FLinhas.size() - 1;
    }
    const std::size_t i = Chave(s, nomeChave);
    if (i != std::string::npos) {
        TLinha& l = FLinhas[i];
        // The comparison is with the value after its quotes were removed, so writing x over a
        // quoted "x" changes nothing.
        if (l.Valor == valor) return;  // untouched lines keep their spelling
        // Only the value changes in meaning: the key keeps the file's spelling and the line its
        // ending, but blanks around "=" and optional quotes are lost.
        l.Texto = l.Nome + "=" + ValorParaEscrita(valor);
        l.Valor = std::string(valor);
        return;
    }
    nova.Nome = std::string(nomeChave);
    nova.Texto = nova.Nome + "=" + ValorParaEscrita(valor);
    // The new key goes right after the section's last key, above any blank lines or comments that
    // precede the next header. With the header at 0, a key at 1, a blank at 2 and a header at 3,
    // pos is 2.
    std::size_t pos = s + 1;
    for (std::size_t k = s + 1; k < FLinhas.size() && FLinhas[k].Tipo != TTipoLinha::Secao; ++k)
        if (FLinhas[k].Tipo == TTipoLinha::Chave) pos = k + 1;
    FLinhas.insert(FLinhas.begin() + static_cast<std::ptrdiff_t>(pos), std::move(nova));
}

void TArquivoIni::EscreverInteiro(std::string_view secao, std::string_view chave, int valor) {
    EscreverTexto(secao, chave, std::to_string(valor));
}

void TArquivoIni::EscreverBooleano(std::string_view secao, std::string_view chave, bool valor) {
    EscreverTexto(secao, chave, valor ? "1" : "0");
}

void TArquivoIni::ApagarChave(std::string_view secao, std::string_view chave) {
    // Removes the first match only; a repeated key further down the section then becomes the one
    // that is read.
    const std::size_t i = Chave(Secao(secao), chave);
    if (i != std::string::npos) FLinhas.erase(FLinhas.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---------------------------------------------------------------------------------

void GravarArquivoAtomico(const std::string& caminho, std::string_view conteudo) {
    if (caminho.empty()) throw ENvException("Nome de arquivo não informado");
    fs::path alvo(caminho);
    std::error_code ec;
    // Renaming over the link would replace the link itself and leave the file it points to
    // unchanged, so the target is resolved first. If that fails, the given path is used.
    if (fs::is_symlink(alvo, ec)) {
        fs::path real = fs::weakly_canonical(alvo, ec);
        if (!ec) alvo = real;
    }
    if (!alvo.has_filename()) throw ENvException("Nome de arquivo não informado");
    fs::path pasta = alvo.parent_path();
    // A bare file name has no parent path, yet the temporary file and the final sync both need a
    // folder.
    if (pasta.empty()) pasta = ".";

    mode_t modo = ModoNovoArquivo();
    struct stat st {};
    if (::stat(alvo.c_str(), &st) == 0) {
        // A rename would put an ordinary file in the place of a device or pipe.
        if (!S_ISREG(st.st_mode))
            throw ENvException("\"" + caminho + "\" não é um arquivo comum e não foi substituído.");
        // The replacement is a new file, so the old one's permission bits have to be carried over
        // explicitly.
        modo = st.st_mode & 07777;
    }

    LimparTemporariosOrfaos(pasta.string() + "/");
    std::string temporario = ModeloTemporario(pasta.string() + "/");
    // The temporary file is in the target's own folder because rename does not work across file
    // systems. mkstemp writes the final name into the buffer, which is why the string is not
    // const.
    const int fd = ::mkstemp(temporario.data());
    if (fd < 0) throw ENvException(Erro("Não foi possível gravar em", pasta.string(), errno));

    // Never returns normally. The error code arrives by value, taken before close and unlink can
    // change errno.
    auto falhar = [&](const std::string& acao, int codigo) {
        ::close(fd);
        ::unlink(temporario.c_str());
        throw ENvException(Erro(acao, caminho, codigo));
    };
    // mkstemp creates the file for its owner only. fchmod ignores the umask, so modo must already
    // take it into account.
    if (::fchmod(fd, modo) != 0) falhar("Não foi possível gravar", errno);
    const char* p = conteudo.data();
    std::size_t resta = conteudo.size();
    while (resta > 0) {
        // A write may accept fewer bytes than asked, so the loop goes on from where it stopped; an
        // interruption by a signal is just retried.
        const ssize_t n = ::write(fd, p, resta);
        if (n < 0) {
            if (errno == EINTR) continue;
            falhar("Não foi possível gravar", errno);
        }
        p += n;
        resta -= static_cast<std::size_t>(n);
    }
    // The contents must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) falhar("Não foi possível gravar", errno);
    // falhar is not used from here on because it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int codigo = errno;
        ::unlink(temporario.c_str());
        throw ENvException(Erro("Não foi possível gravar", caminho, codigo));
    }
    // The rename swaps the file in one step: another process opening the path gets either the old
    // contents or the new, not a mixture.
    if (::rename(temporario.c_str(), alvo.c_str()) != 0) {
        const int codigo = errno;
        ::unlink(temporario.c_str());
        throw ENvException(Erro("Não foi possível gravar", caminho, codigo));
    }
    // The rename itself survives a crash only once the folder is on disk.
    const int dfd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are ignored, since the new file is already in place under its final name.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace nv
