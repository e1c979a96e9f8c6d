#pragma once
// The manual page of a program or of one of its commands: the one text from which
// `--help` prints the terminal form and the build writes the man page (troff), so that
// the two never say different things.
//
// Texts are UTF-8. A text holds paragraphs separated by a blank line; a paragraph whose
// lines all start with two blanks is kept as written (a table, a file excerpt), any
// other is filled to the width of the page.
#include <string>
#include <string_view>
#include <vector>

namespace nv {

// A term and what it means: an option, an exit status, a variable, a file. In the
// examples the term is the command line (lines broken with " \" are kept as written)
// and the text says what it does.
struct TItemManual {
    std::string Termo;
    std::string Texto;
};

// A titled block of paragraphs and items: a group of options (whose title may be
// empty) or a section of its own ("ARGUMENTOS").
struct TSecaoManual {
    std::string Titulo;
    std::string Texto;
    std::vector<TItemManual> Itens;
};

struct TPaginaManual {
    std::string Nome;                     // "reinf", "reinf gerar"
    std::string Resumo;                   // what follows the dash in NOME
    std::vector<std::string> Sinopse;     // usage forms, each in one line, starting with Nome
    std::string Descricao;                // DESCRIÇÃO
    std::vector<TSecaoManual> Secoes;     // sections between DESCRIÇÃO and the commands
    std::vector<TPaginaManual> Comandos;  // COMANDOS: a program's commands, each with its page
    std::vector<TSecaoManual> Opcoes;     // OPÇÕES, in groups
    std::vector<TItemManual> Saida;       // ESTADO DE SAÍDA
    std::vector<TItemManual> Ambiente;    // AMBIENTE
    std::vector<TItemManual> Arquivos;    // ARQUIVOS
    std::vector<TItemManual> Exemplos;    // EXEMPLOS
    std::string VejaTambem;               // VEJA TAMBÉM

    // The terminal form, at most kLargura - 1 columns wide; the commands are listed by
    // their first usage form and summary.
    std::string Texto() const;
    // What bad usage prints: the usage forms and where the manual is.
    std::string Uso() const;
    // The man page (section 1), the commands in full. `data` and `fonte` fill the
    // header: the date of the page and the package with its version.
    std::string Troff(std::string_view data, std::string_view fonte) const;
};

inline constexpr std::size_t kLargura = 80;

// Columns that a UTF-8 text takes (one per code point).
std::size_t Colunas(std::string_view texto);

// `texto` filled into lines of at most `largura` columns, each starting with `recuo`
// blanks (the first with `recuoPrimeira`); a word longer than a line keeps its own line.
std::vector<std::string> Preencher(std::string_view texto, std::size_t recuo,
                                   std::size_t recuoPrimeira, std::size_t largura);

// `texto` written for troff: backslashes, hyphens, quotes and every character outside
// ASCII as named escapes, so that the page reads the same under any input encoding.
std::string EscaparTroff(std::string_view texto);

}  // namespace nv
