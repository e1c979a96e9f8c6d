#pragma once
// An INI settings file with the conventions of the Windows profile API that the desktop
// program grew up with: "[Secao]" headers, "Chave=Valor" lines, names looked up without
// regard to case, Booleans kept as integers (1/0), an integer that does not convert
// giving the caller's default, and a missing file or key giving the defaults. The text
// is kept line by line, so a rewrite keeps the order of sections and keys, comments and
// anything the program does not know about.
#include <string>
#include <string_view>
#include <vector>

namespace nv {

class TArquivoIni {
  public:
    TArquivoIni() = default;
    // Reads the file; a missing or unreadable one leaves the object empty.
    explicit TArquivoIni(const std::string& caminho) { Carregar(caminho); }

    // True when a regular file was read. Anything else (missing, a folder, no
    // permission) gives an empty object and false.
    bool Carregar(const std::string& caminho);
    // UTF-8 with or without a byte-order mark, LF or CR LF; a text that is not valid
    // UTF-8 is taken as Windows-1252, the code page of files written on Windows.
    void CarregarTexto(std::string_view texto);
    // The whole text as it would be saved (UTF-8, without a byte-order mark, with the
    // line ending the loaded text used).
    std::string Texto() const;
    // Writes the text atomically (temporary file beside it, flushed, renamed over the
    // target); raises ENvException with the reason when it cannot.
    void Gravar(const std::string& caminho) const;

    bool ExisteSecao(std::string_view secao) const;
    bool ExisteChave(std::string_view secao, std::string_view chave) const;
    std::vector<std::string> Secoes() const;
    std::vector<std::string> Chaves(std::string_view secao) const;

    // The value trimmed of blanks, without a pair of enclosing quotes.
    std::string LerTexto(std::string_view secao, std::string_view chave,
                         const std::string& padrao = "") const;
    // Decimal or hexadecimal ("$1F", "0x1F") in the range of int; anything else gives
    // the default.
    int LerInteiro(std::string_view secao, std::string_view chave, int padrao) const;
    // An integer other than 0 is true; a value that is no integer gives the default.
    bool LerBooleano(std::string_view secao, std::string_view chave, bool padrao) const;

    // An existing key keeps its place; a new key goes after the last key of its section,
    // a new section at the end. A line break or NUL in a value, or a name that could not
    // be read back as the same name, raises ENvException: the file would otherwise gain
    // keys nobody wrote.
    void EscreverTexto(std::string_view secao, std::string_view chave, std::string_view valor);
    void EscreverInteiro(std::string_view secao, std::string_view chave, int valor);
    void EscreverBooleano(std::string_view secao, std::string_view chave, bool valor);
    void ApagarChave(std::string_view secao, std::string_view chave);

  private:
    enum class TTipoLinha { Outra, Secao, Chave };
    struct TLinha {
        TTipoLinha Tipo = TTipoLinha::Outra;
        std::string Texto;  // the line as read or written
        std::string Nome;   // section or key name
        std::string Valor;  // key value, already unquoted
        bool CRLF = false;  // ended with CR LF when read
    };

    static TLinha Interpretar(std::string texto);
    // Index of the section header, or npos.
    std::size_t Secao(std::string_view secao) const;
    // Index of the key line within the section starting at `inicio`, or npos.
    std::size_t Chave(std::size_t inicio, std::string_view chave) const;

    std::vector<TLinha> FLinhas;
    bool FCRLF = false;  // line ending of new lines: the one of the first line read
};

// The integer of a text by the rules of LerInteiro; false when it does not convert.
bool TextoParaInteiro(std::string_view texto, int& valor);

// Writes a file atomically: a temporary file in the same folder, flushed to disk, then
// renamed over the target (following a symbolic link to the file it names). An
// existing file keeps its permissions. Raises ENvException with the reason on failure;
// the target is then untouched.
void GravarArquivoAtomico(const std::string& caminho, std::string_view conteudo);

}  // namespace nv
