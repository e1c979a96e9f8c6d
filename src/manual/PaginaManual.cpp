/*
 * Renders one TPaginaManual in three forms: Texto() for the terminal, Uso() for a short usage
 * message and Troff() for a man page. Running texts are first cut by Paragrafos into filled and
 * literal paragraphs, and usage forms by Grupos into units that stay on one line. TTerminal then
 * wraps to fixed columns itself, while TTroff leaves filling to the formatter and writes requests,
 * remembering through its flags whether a heading or label has just been written. Texto() and
 * Troff() walk the page in the same section order, so a new block has to be added to both.
 */
#include "manual/PaginaManual.h"

#include <cstdio>

namespace nv {

namespace {

// Where the terminal form puts things, as man does on an 80-column terminal.
constexpr std::size_t kMargem = 7;      // text of a section
constexpr std::size_t kRecuoItem = 14;  // text of an option, a status, a variable
// Added to the surrounding indentation for literal lines, example commands and the continuation of
// a long term.
constexpr std::size_t kRecuoLiteral = 4;
constexpr std::size_t kMaximo = kLargura - 1;

// Headings: the section's name, and the label of the same block inside a command's
// part of the man page.
struct TTitulo {
    const char* Secao;
    const char* Rotulo;
};
constexpr TTitulo kNome{"NOME", "Nome"};
constexpr TTitulo kSinopse{"SINOPSE", "Sinopse"};
constexpr TTitulo kDescricao{"DESCRIÇÃO", "Descrição"};
constexpr TTitulo kComandos{"COMANDOS", "Comandos"};
constexpr TTitulo kOpcoes{"OPÇÕES", "Opções"};
constexpr TTitulo kSaida{"ESTADO DE SAÍDA", "Estado de saída"};
constexpr TTitulo kAmbiente{"AMBIENTE", "Ambiente"};
constexpr TTitulo kArquivos{"ARQUIVOS", "Arquivos"};
constexpr TTitulo kExemplos{"EXEMPLOS", "Exemplos"};
constexpr TTitulo kVejaTambem{"VEJA TAMBÉM", "Veja também"};

struct TParagrafo {
    // True when all lines of the paragraph start with two spaces; such lines are kept as written,
    // while other paragraphs are joined and filled.
    bool Literal = false;
    std::vector<std::string> Linhas;
};

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits on runs of blanks and never returns an empty word, which lets LinhasDoComando read w[0]
// without a test.
std::vector<std::string> Palavras(std::string_view texto) {
    std::vector<std::string> r;
    std::size_t i = 0;
    while (i < texto.size()) {
        while (i < texto.size() && EhBranco(texto[i])) ++i;
        const std::size_t inicio = i;
        while (i < texto.size() && !EhBranco(texto[i])) ++i;
        if (i > inicio) r.emplace_back(texto.substr(inicio, i - inicio));
    }
    return r;
}

// Blank lines separate paragraphs. Trailing blanks are dropped from each line but leading ones
// stay, because fechar decides from them whether the paragraph is literal. A single line without
// the two-space indent makes the whole paragraph ordinary text.
std::vector<TParagrafo> Paragrafos(std::string_view texto) {
    std::vector<TParagrafo> r;
    TParagrafo atual;
    auto fechar = [&] {
        if (atual.Linhas.empty()) return;
        atual.Literal = true;
        for (const auto& l : atual.Linhas)
            if (l.compare(0, 2, "  ") != 0) atual.Literal = false;
        r.push_back(std::move(atual));
        atual = {};
    };
    std::size_t i = 0;
    // Runs with i equal to the size as well, so an empty text or the end after a final newline
    // counts as an empty line; substr accepts that position.
    while (i <= texto.size()) {
        std::size_t fim = texto.find('\n', i);
        if (fim == std::string_view::npos) fim = texto.size();
        std::string linha(texto.substr(i, fim - i));
        while (!linha.empty() && EhBranco(linha.back())) linha.pop_back();
        if (linha.empty())
            fechar();
        else
            atual.Linhas.push_back(std::move(linha));
        i = fim + 1;
    }
    fechar();
    return r;
}

std::string Juntar(const std::vector<std::string>& linhas) {
    std::string r;
    for (const auto& l : linhas)
        for (const auto& p : Palavras(l)) r += (r.empty() ? "" : " ") + p;
    return r;
}

// The words of a usage form, a bracketed group ("[--periodo MM/AAAA]") kept as one.
std::vector<std::string> Grupos(std::string_view forma) {
    std::vector<std::string> r;
    int profundidade = 0;
    for (const auto& p : Palavras(forma)) {
        // An open bracket from an earlier word means r already has an entry to extend: "prog
        // [--periodo MM/AAAA] ARQ" gives "prog", "[--periodo MM/AAAA]" and "ARQ".
        if (profundidade > 0)
            r.back() += " " + p;
        else
            r.push_back(p);
        for (char c : p) {
            if (c == '[' || c == '(') ++profundidade;
            if ((c == ']' || c == ')') && profundidade > 0) --profundidade;
        }
    }
    return r;
}

// A usage form in lines: `prefixo` then the form; a continuation line lines up after
// the program's (or command's) name, or at `continuacao` columns when given.
std::vector<std::string> LinhasDaForma(std::string_view nome, std::string_view forma,
                                       const std::string& prefixo,
                                       std::size_t continuacao = std::string::npos) {
    std::vector<std::string> grupos = Grupos(forma);
    std::size_t recuo = Colunas(prefixo);
    const std::vector<std::string> doNome = Palavras(nome);
    std::size_t juntos = 0;  // groups that are the name itself
    while (juntos < doNome.size() && juntos < grupos.size() && grupos[juntos] == doNome[juntos])
        ++juntos;
    // When the form does not start with the name (Item passes an empty one), its first group takes
    // that place, so the program or option itself is not separated from the prefix.
    if (juntos == 0) juntos = grupos.empty() ? 0 : 1;
    std::string linha = prefixo;
    for (std::size_t g = 0; g < juntos; ++g) linha += (g ? " " : "") + grupos[g];
    // The indent lands under the first group after the name: prefix "Uso: " (5) and name "prog"
    // (4) make 9 columns, plus one space, so continuation lines are indented by 10.
    recuo += Colunas(linha) - Colunas(prefixo) + 1;
    if (continuacao != std::string::npos) recuo = continuacao;

    std::vector<std::string> r;
    bool vazia = false;  // a continuation line with nothing after its indentation yet
    for (std::size_t g = juntos; g < grupos.size(); ++g) {
        const std::string& p = grupos[g];
        // The 1 is the space before the group. Groups are not split: one wider than the page gets
        // a continuation line of its own and runs past the edge.
        if (!vazia && Colunas(linha) + 1 + Colunas(p) > kMaximo) {
            r.push_back(linha);
            linha = std::string(recuo, ' ');
            vazia = true;
        }
        linha += (vazia ? "" : " ") + p;
        vazia = false;
    }
    r.push_back(linha);
    return r;
}

// The lines of an example's command as written; a line too long for the page is broken
// between words as a shell reads it (a backslash at its end, the rest indented), never
// inside quotes nor between an option and its value.
std::vector<std::string> LinhasDoComando(std::string_view comando) {
    // Room left for a command line once Exemplo has indented it by kMargem + kRecuoLiteral.
    constexpr std::size_t largura = kMaximo - kMargem - kRecuoLiteral;
    std::vector<std::string> r;
    for (const auto& p : Paragrafos(comando)) {
        for (const auto& l : p.Linhas) {
            if (Colunas(l) <= largura) {
                r.push_back(l);
                continue;
            }
            // Paragrafos returns no empty line and strips trailing blanks, so a character other
            // than a space is found and its position is the line's own indentation.
            const std::string base(l.find_first_not_of(' '), ' ');
            std::vector<std::string> palavras;  // an option stays with its value
            char aspas = 0;
            for (const auto& w : Palavras(l)) {
                // A word is taken as the value of the previous entry when that entry is a bare
                // "--" option, with no space or "=" in it yet. "--periodo 01/2024 nota.xml" gives
                // "--periodo 01/2024" and then "nota.xml", since the joined entry now holds a
                // space.
                const bool valor = !palavras.empty() && palavras.back().rfind("--", 0) == 0 &&
                                   palavras.back().find_first_of(" =") == std::string::npos &&
                                   w[0] != '-' && w != "\\";
                if (aspas || valor)
                    palavras.back() += " " + w;
                else
                    palavras.push_back(w);
                // aspas holds the quote character that is open, or 0; the other kind of quote
                // inside it is plain text. While it is open, following words join the entry, so no
                // break falls inside quotes.
                for (char c : w)
                    if (c == '\'' || c == '"') aspas = aspas == 0 ? c : (aspas == c ? 0 : aspas);
            }
            std::string linha = base;
            bool vazia = true;
            for (const auto& w : palavras) {
                // The extra 2 columns are for the " \" that ends this line if another follows.
                if (!vazia && Colunas(linha) + 1 + Colunas(w) + 2 > largura) {
                    r.push_back(linha + " \\");
                    linha = base + "    ";
                    vazia = true;
                }
                linha += (vazia ? "" : " ") + w;
                vazia = false;
            }
            r.push_back(linha);
        }
    }
    return r;
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// ---- terminal ---------------------------------------------------------------------------

class TTerminal {
  public:
    std::string Resultado() const { return FTexto; }

    void Linha(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        FTexto += s;
        FTexto += '\n';
    }
    // One blank line, however often asked.
    void Branco() {
        // Linha ends its text with a newline, so one more makes a blank line. Nothing is added at
        // the start of the page or after an existing blank line, which lets Titulo and Exemplo ask
        // without looking at what came before.
        if (!FTexto.empty() &&
            (FTexto.size() < 2 || FTexto.compare(FTexto.size() - 2, 2, "\n\n") != 0))
            FTexto += '\n';
    }
    void Titulo(const char* titulo) {
        Branco();
        Linha(titulo);
    }
    void Subtitulo(const std::string& titulo) {
        Branco();
        Linha("   " + titulo);
    }
    // recuoPrimeira applies to the first line of the first paragraph only; later paragraphs and
    // literal lines start from recuo.
    void Texto(std::string_view texto, std::size_t recuo, std::size_t recuoPrimeira) {
        bool primeiro = true;
        for (const auto& p : Paragrafos(texto)) {
            if (!primeiro) Branco();
            if (p.Literal) {
                // The two marker spaces are replaced by the new indentation and deeper ones kept:
                // with recuo 7, a line indented by 4 comes out with 7 + 4 + 2 = 13 spaces.
                for (const auto& l : p.Linhas)
                    Linha(std::string(recuo + kRecuoLiteral, ' ') + l.substr(2));
            } else {
                for (auto& l :
                     Preencher(Juntar(p.Linhas), recuo, primeiro ? recuoPrimeira : recuo, kMaximo))
                    Linha(std::move(l));
            }
            primeiro = false;
        }
    }
    void Texto(std::string_view texto) { Texto(texto, kMargem, kMargem); }
    void Item(const TItemManual& item) {
        TTerminal texto;
        texto.Texto(item.Texto, kRecuoItem, kRecuoItem);
        std::string corpo = texto.Resultado();
        const std::size_t c = Colunas(item.Termo);
        // A term of up to 5 columns fits: "-h" gives 7 spaces, 2 columns of term and 5 spaces,
        // which makes 14, the text's own indentation. A term of 6 columns or more goes on its own
        // line.
        if (c + 1 < kRecuoItem - kMargem) {
            // Short: the text begins on the term's line, as man puts it.
            const std::string inicio =
                std::string(kMargem, ' ') + item.Termo + std::string(kRecuoItem - kMargem - c, ' ');
            if (corpo.empty()) {
                Linha(inicio);
            } else {
                // corpo begins with at least kRecuoItem spaces, so just that blank stretch is
                // replaced and the wrapped lines below stay aligned.
                corpo.replace(0, kRecuoItem, inicio);
                FTexto += corpo;
            }
            return;
        }
        for (auto& l :
             LinhasDaForma("", item.Termo, std::string(kMargem, ' '), kMargem + kRecuoLiteral))
            Linha(std::move(l));
        FTexto += corpo;
    }
    // What the example does, then its command line as written.
    void Exemplo(const TItemManual& exemplo) {
        Texto(exemplo.Texto);
        Branco();
        for (const auto& l : LinhasDoComando(exemplo.Termo))
            Linha(std::string(kMargem + kRecuoLiteral, ' ') + l);
    }

  private:
    std::string FTexto;
};

// ---- troff --------------------------------------------------------------------------------

// An escaped word of a term or usage form, in the fonts of a man page: options in
// bold, names to be replaced (upper case) in italics.
std::string FonteTroff(std::string_view palavra) {
    // Brackets and trailing punctuation are peeled off before the font is chosen:
    // "[--periodo=MM/AAAA]" keeps its brackets plain, with "--periodo" in bold and "MM/AAAA" in
    // italics. A word starting in lower case gets no font change.
    std::size_t i = 0;
    while (i < palavra.size() && (palavra[i] == '[' || palavra[i] == '(')) ++i;
    std::size_t j = palavra.size();
    while (j > i && (palavra[j - 1] == ']' || palavra[j - 1] == ')' || palavra[j - 1] == ',' ||
                     palavra[j - 1] == '|'))
        --j;
    if (j - i >= 3 && palavra.substr(j - 3, 3) == "...") j -= 3;
    const std::string_view nucleo = palavra.substr(i, j - i);
    std::string r = EscaparTroff(palavra.substr(0, i));
    if (nucleo.empty()) {
        // nothing to set apart
    } else if (nucleo[0] == '-') {
        const std::size_t igual = nucleo.find('=');
        r += "\\fB" + EscaparTroff(nucleo.substr(0, igual)) + "\\fR";
        if (igual != std::string_view::npos)
            r += "=\\fI" + EscaparTroff(nucleo.substr(igual + 1)) + "\\fR";
    } else if (nucleo[0] >= 'A' && nucleo[0] <= 'Z') {
        r += "\\fI" + EscaparTroff(nucleo) + "\\fR";
    } else {
        r += EscaparTroff(nucleo);
    }
    return r + EscaparTroff(palavra.substr(j));
}

// A term or usage form: bracketed groups are not broken across lines.
std::string TermoTroff(std::string_view termo) {
    std::string r;
    for (const auto& g : Grupos(termo)) {
        if (!r.empty()) r += ' ';
        bool primeira = true;
        for (const auto& p : Palavras(g)) {
            // Backslash-space is a space at which troff does not break the line.
            if (!primeira) r += "\\ ";
            r += FonteTroff(p);
            primeira = false;
        }
    }
    return r;
}

std::string Argumento(std::string_view texto) {
    // Quotes keep a text with spaces one macro argument; EscaparTroff turns inner double quotes
    // into \(dq, so they cannot end it early.
    return "\"" + EscaparTroff(texto) + "\"";
}

class TTroff {
  public:
    std::string Resultado() const { return FTexto; }

    void Linha(const std::string& s) {
        // A text line that begins with a dot would be read as a request.
        if (!s.empty() && s[0] == '.' && !FRequisicao) FTexto += "\\&";
        FTexto += s;
        FTexto += '\n';
    }
    // FRequisicao lets the leading dot through Linha unprotected. A request also ends the state
    // right after a heading, which is why Cabecalho sets FAposTitulo after calling here.
    void Requisicao(const std::string& s) {
        FRequisicao = true;
        Linha(s);
        FRequisicao = false;
        FAposTitulo = false;
    }
    // A heading: ".SH" or ".SS".
    void Cabecalho(const char* requisicao, const std::string& titulo) {
        Requisicao(std::string(requisicao) + " " + Argumento(titulo));
        FAposTitulo = true;
    }
    // A label inside a command's part: a paragraph that starts with it, in `fonte`.
    void Rotulo(const char* fonte, const std::string& titulo) {
        Requisicao(".PP");
        Requisicao(std::string(fonte) + " " + Argumento(titulo));
        // The next Texto or Exemplo then writes .br instead of .PP, so the text starts right below
        // the label without a paragraph gap.
        FProximoSemPP = true;
    }
    // Level 0: a section; level 1, inside a command: a bold label.
    void Titulo(const TTitulo& t, int nivel) {
        if (nivel == 0)
            Cabecalho(".SH", t.Secao);
        else
            Rotulo(".B", t.Rotulo);
    }
    void Subtitulo(const std::string& titulo, int nivel) {
        if (nivel == 0)
            Cabecalho(".SS", titulo);
        else
            Rotulo(".I", titulo);
    }
    // Paragraphs; inside an item every one after the first is indented as the item.
    void Texto(std::string_view texto, bool noItem = false) {
        // A text with no paragraphs writes nothing and leaves the flags alone, so a heading or
        // label still applies to what comes next.
        bool primeiro = true;
        for (const auto& p : Paragrafos(texto)) {
            if (noItem) {
                if (!primeiro) Requisicao(".IP");
            } else if (FProximoSemPP) {
                // the label's line break stands for the paragraph
                FProximoSemPP = false;
                Requisicao(".br");
            } else if (!FAposTitulo) {
                Requisicao(".PP");
            }
            FAposTitulo = false;
            if (p.Literal) {
                Requisicao(".RS 4");
                Requisicao(".nf");
                for (const auto& l : p.Linhas) Linha(EscaparTroff(l.substr(2)));
                Requisicao(".fi");
                Requisicao(".RE");
            } else {
                Linha(EscaparTroff(Juntar(p.Linhas)));
            }
            primeiro = false;
        }
    }
    void Item(const TItemManual& item) {
        Requisicao(".TP");
        // .TP takes the next line as the tag, so the term has to be written as a single line
        // straight after it.
        Linha(TermoTroff(item.Termo));
        Texto(item.Texto, true);
        // .TP opened a paragraph of its own; a label flag left set would make a later paragraph
        // start with .br.
        FProximoSemPP = false;
    }
    // The usage forms, one block: .SY for each, one .YS at the end.
    void Sinopse(std::string_view nome, const std::vector<std::string>& formas) {
        for (const auto& f : formas) Forma(nome, f);
        if (!formas.empty()) Requisicao(".YS");
        FProximoSemPP = false;
    }
    void Forma(std::string_view nome, std::string_view forma) {
        const std::vector<std::string> grupos = Grupos(forma);
        const std::vector<std::string> doNome = Palavras(nome);
        std::size_t juntos = 0;
        // Same split as LinhasDaForma: the leading words equal to the name, or else the first
        // group, go to .SY, which indents wrapped arguments past them. "prog enviar [ARQ]" with
        // the name "prog enviar" gives that pair as the command and "[ARQ]" as the rest.
        while (juntos < doNome.size() && juntos < grupos.size() && grupos[juntos] == doNome[juntos])
            ++juntos;
        if (juntos == 0) juntos = grupos.empty() ? 0 : 1;
        std::string comando, resto;
        for (std::size_t g = 0; g < grupos.size(); ++g)
            (g < juntos ? comando : resto) += (g == 0 || g == juntos ? "" : " ") + grupos[g];
        Requisicao(".SY " + Argumento(comando));
        if (!resto.empty()) Linha(TermoTroff(resto));
    }
    void Exemplo(const TItemManual& exemplo) {
        if (FProximoSemPP) {
            FProximoSemPP = false;
            Requisicao(".br");
        } else if (!FAposTitulo) {
            Requisicao(".PP");
        }
        FAposTitulo = false;
        for (const auto& p : Paragrafos(exemplo.Texto)) Linha(EscaparTroff(Juntar(p.Linhas)));
        Requisicao(".RS 4");
        Requisicao(".nf");
        for (const auto& l : LinhasDoComando(exemplo.Termo)) Linha(EscaparTroff(l));
        Requisicao(".fi");
        Requisicao(".RE");
    }

  private:
    std::string FTexto;
    bool FRequisicao = false;
    bool FAposTitulo = false;    // right after .SH/.SS: no .PP needed
    bool FProximoSemPP = false;  // right after a label of level 1
};

// The blocks after the usage forms, of a page (level 0) or of a command inside it.
void CorpoTroff(const TPaginaManual& p, TTroff& t, int nivel) {
    if (!p.Descricao.empty()) {
        // At level 1 the description follows the command's usage forms directly, with no label.
        if (nivel == 0) t.Titulo(kDescricao, 0);
        t.Texto(p.Descricao);
    }
    for (const auto& s : p.Secoes) {
        if (nivel == 0)
            t.Cabecalho(".SH", s.Titulo);
        else
            t.Subtitulo(s.Titulo, 1);
        t.Texto(s.Texto);
        for (const auto& i : s.Itens) t.Item(i);
    }
    if (!p.Comandos.empty()) {
        t.Titulo(kComandos, nivel);
        for (const auto& c : p.Comandos) {
            // Commands get an .SS heading at either level, then the same blocks again through the
            // recursion at level 1, where section headings become labels.
            t.Cabecalho(".SS", c.Nome);
            t.Texto(c.Nome + " - " + c.Resumo);
            t.Sinopse(c.Nome, c.Sinopse);
            CorpoTroff(c, t, 1);
        }
    }
    if (!p.Opcoes.empty()) {
        t.Titulo(kOpcoes, nivel);
        for (const auto& g : p.Opcoes) {
            if (!g.Titulo.empty()) t.Subtitulo(g.Titulo, nivel);
            t.Texto(g.Texto);
            for (const auto& i : g.Itens) t.Item(i);
        }
    }
    auto itens = [&](const TTitulo& titulo, const std::vector<TItemManual>& lista) {
        if (lista.empty()) return;
        t.Titulo(titulo, nivel);
        for (const auto& i : lista) t.Item(i);
    };
    itens(kSaida, p.Saida);
    itens(kAmbiente, p.Ambiente);
    itens(kArquivos, p.Arquivos);
    if (!p.Exemplos.empty()) {
        t.Titulo(kExemplos, nivel);
        for (const auto& x : p.Exemplos) t.Exemplo(x);
    }
    if (!p.VejaTambem.empty()) {
        t.Titulo(kVejaTambem, nivel);
        t.Texto(p.VejaTambem);
    }
}

}  // namespace

std::size_t Colunas(std::string_view texto) {
    // UTF-8 continuation bytes are skipped, so "OPÇÕES" counts 6 columns though it has 8 bytes.
    std::size_t n = 0;
    for (unsigned char c : texto)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::vector<std::string> Preencher(std::string_view texto, std::size_t recuo,
                                   std::size_t recuoPrimeira, std::size_t largura) {
    std::vector<std::string> r;
    std::string linha(recuoPrimeira, ' ');
    bool vazia = true;
    for (const auto& p : Palavras(texto)) {
        // largura is inclusive. vazia keeps the first word on the first line even when it is too
        // wide, and an over-long word is placed whole.
        if (!vazia && Colunas(linha) + 1 + Colunas(p) > largura) {
            r.push_back(std::move(linha));
            linha.assign(recuo, ' ');
            vazia = true;
        }
        linha += (vazia ? "" : " ") + p;
        vazia = false;
    }
    if (!vazia) r.push_back(std::move(linha));
    return r;
}

std::string EscaparTroff(std::string_view texto) {
    std::string r;
    r.reserve(texto.size() + texto.size() / 4);
    for (std::size_t i = 0; i < texto.size();) {
        const unsigned char c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            switch (c) {
                case '\\':
                    r += "\\e";
                    break;
                case '-':
                    // A plain "-" may be typeset as a hyphen; \- keeps the minus that options are
                    // typed with.
                    r += "\\-";
                    break;
                case '\'':
                    r += "\\(aq";
                    break;
                case '`':
                    r += "\\(ga";
                    break;
                case '"':
                    r += "\\(dq";
                    break;
                case '~':
                    r += "\\(ti";
                    break;
                case '^':
                    r += "\\(ha";
                    break;
                default:
                    r += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // One code point of UTF-8; a broken sequence becomes the replacement character.
        std::size_t n = (c & 0xE0) == 0xC0   ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        // The lead byte gives the length and the top bits: for 0xC3 0xA7 (ç) it leaves 3, then 3
        // << 6 | 0x27 = 0xE7, written as \[u00E7]. Bytes above ASCII thus never reach the page.
        unsigned long cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool valido = n != 0 && i + n <= texto.size();
        for (std::size_t k = 1; valido && k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(texto[i + k]);
            if ((d & 0xC0) != 0x80) valido = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!valido) {
            cp = 0xFFFD;
            // Advancing one byte lets decoding pick up again at the next valid character.
            n = 1;
        }
        // Four bytes carry at most 21 bits, so the longest form, 10 characters and the terminator,
        // fits in 16.
        char b[16];
        std::snprintf(b, sizeof b, "\\[u%04lX]", cp);
        r += b;
        i += n;
    }
    return r;
}

std::string TPaginaManual::Texto() const {
    TTerminal t;
    t.Titulo(kNome.Secao);
    t.Texto(Nome + " - " + Resumo);
    t.Titulo(kSinopse.Secao);
    for (const auto& f : Sinopse)
        for (auto& l : LinhasDaForma(Nome, f, std::string(kMargem, ' '))) t.Linha(std::move(l));
    if (!Descricao.empty()) {
        t.Titulo(kDescricao.Secao);
        t.Texto(Descricao);
    }
    for (const auto& s : Secoes) {
        t.Titulo(s.Titulo.c_str());
        t.Texto(s.Texto);
        for (const auto& i : s.Itens) t.Item(i);
    }
    if (!Comandos.empty()) {
        t.Titulo(kComandos.Secao);
        for (const auto& c : Comandos) {
            // The list shows the first usage form without the program's name: for "prog", "prog
            // enviar [ARQ]" becomes "enviar [ARQ]". The space in the comparison keeps a name like
            // "prog2" whole.
            std::string forma = c.Sinopse.empty() ? c.Nome : c.Sinopse.front();
            if (forma.compare(0, Nome.size() + 1, Nome + " ") == 0) forma.erase(0, Nome.size() + 1);
            t.Item({forma, c.Resumo});
        }
    }
    if (!Opcoes.empty()) {
        t.Titulo(kOpcoes.Secao);
        for (const auto& g : Opcoes) {
            if (!g.Titulo.empty()) t.Subtitulo(g.Titulo);
            t.Texto(g.Texto);
            for (const auto& i : g.Itens) t.Item(i);
        }
    }
    auto itens = [&](const TTitulo& titulo, const std::vector<TItemManual>& lista) {
        if (lista.empty()) return;
        t.Titulo(titulo.Secao);
        for (const auto& i : lista) t.Item(i);
    };
    itens(kSaida, Saida);
    itens(kAmbiente, Ambiente);
    itens(kArquivos, Arquivos);
    if (!Exemplos.empty()) {
        t.Titulo(kExemplos.Secao);
        for (std::size_t i = 0; i < Exemplos.size(); ++i) {
            if (i > 0) t.Branco();
            t.Exemplo(Exemplos[i]);
        }
    }
    if (!VejaTambem.empty()) {
        t.Titulo(kVejaTambem.Secao);
        t.Texto(VejaTambem);
    }
    return t.Resultado();
}

std::string TPaginaManual::Uso() const {
    std::string r;
    bool primeira = true;
    for (const auto& f : Sinopse) {
        // Both prefixes are 5 columns wide, so the forms line up under the first.
        for (const auto& l : LinhasDaForma(Nome, f, primeira ? "Uso: " : "     ")) r += l + "\n";
        primeira = false;
    }
    return r + "\nVeja \"" + Nome + " --help\".\n";
}

std::string TPaginaManual::Troff(std::string_view data, std::string_view fonte) const {
    TTroff t;
    // Spaces become hyphens to make one page title: "prog enviar" gives "PROG-ENVIAR".
    std::string titulo = Maiusculas(Nome);
    for (char& c : titulo)
        if (c == ' ') c = '-';
    // Sent through Requisicao because Linha would otherwise put \& before the dot and print the
    // comment as text.
    t.Requisicao(".\\\" " +
                 EscaparTroff("Gerada a partir do texto de \"" + Nome + " --help\"; não edite."));
    t.Requisicao(".TH " + Argumento(titulo) + " 1 " + Argumento(data) + " " + Argumento(fonte) +
                 " " + Argumento("Comandos do usuário"));
    // No hyphenation and a ragged right edge: words stay whole, as --help prints them.
    // The register, because the man macros (.YS) turn hyphenation back on from it.
    t.Requisicao(".nr HY 0");
    t.Requisicao(".nh");
    t.Requisicao(".ad l");
    t.Titulo(kNome, 0);
    // A name, \- and a summary on one line is the form that whatis and apropos index.
    t.Linha(EscaparTroff(Nome) + " \\- " + EscaparTroff(Resumo));
    t.Titulo(kSinopse, 0);
    t.Sinopse(Nome, Sinopse);
    CorpoTroff(*this, t, 0);
    return t.Resultado();
}

}  // namespace nv
