/*
 * Imports payment records from CSV text in stages: encoding, splitting into records, header,
 * records, writing. Each stage runs only if the previous ones left no error, because it relies on
 * what they established. Within the header and record stages errors are collected instead of
 * stopping at the first, so the user sees them together. Records are held in memory until all have
 * passed, and then go to the database in a single call.
 */
#include "workflow/ImportacaoPagamentos.h"

#include <QStringDecoder>

#include <map>

namespace nv {

namespace {

// A quoted field may contain line breaks, so the record's position in the list does not give its
// line in the file; the starting line is kept for the error messages.
struct TLinhaCsv {
    int Linha = 0;  // where the record starts
    std::vector<std::string> Campos;
};

// The records of the text; a quote never closed is an error of the line where it opened.
bool DividirCsv(const std::string& t, char separador, std::vector<TLinhaCsv>& linhas,
                TErroImportacao& erro) {
    std::size_t i = 0;
    int linha = 1;
    while (i < t.size()) {
        TLinhaCsv registro{linha, {}};
        std::string campo;
        bool entreAspas = false;
        while (i < t.size()) {
            const char c = t[i];
            if (entreAspas) {
                // Inside quotes only a quote is special. Two in a row stand for one literal quote
                // and both are consumed, so "a""b" in quotes yields a"b; a single one closes the
                // field. Separators and line breaks are kept as content, though a line break still
                // advances the line count.
                if (c == '"') {
                    if (i + 1 < t.size() && t[i + 1] == '"') {
                        campo += '"';
                        i += 2;
                        continue;
                    }
                    entreAspas = false;
                } else {
                    if (c == '\n') ++linha;
                    campo += c;
                }
                ++i;
                continue;
            }
            // A quote opens a quoted field only when nothing but blanks precedes it, and those
            // blanks are discarded. In 12"x the quote is an ordinary character.
            if (c == '"' && AparaTexto(campo).empty()) {
                campo.clear();
                entreAspas = true;
            } else if (c == separador) {
                registro.Campos.push_back(std::move(campo));
                campo.clear();
            } else if (c == '\n') {
                ++i;
                ++linha;
                break;
            } else if (!(c == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) {
                // A CR directly before LF belongs to the line ending and is not copied, so Windows
                // files leave no stray CR in the last field. A CR anywhere else is kept.
                campo += c;
            }
            ++i;
        }
        if (entreAspas) {
            erro = {registro.Linha, "", "aspas abertas e não fechadas"};
            return false;
        }
        // The last field has no separator after it and is stored here: "a;b;" gives three fields,
        // the third empty. A line with one blank field is skipped as an empty line but still
        // counted, whereas ";;" is a record of three empty fields.
        registro.Campos.push_back(std::move(campo));
        const bool vazia = registro.Campos.size() == 1 && AparaTexto(registro.Campos[0]).empty();
        if (!vazia) linhas.push_back(std::move(registro));
    }
    return true;
}

// The first line that is not UTF-8; 0 when all are.
int LinhaForaDeUtf8(const std::string& t) {
    int linha = 1;
    std::size_t inicio = 0;
    while (inicio <= t.size()) {
        std::size_t fim = t.find('\n', inicio);
        if (fim == std::string::npos) fim = t.size();
        // A new decoder for each line keeps an error from carrying over to the next. Splitting at
        // the LF byte first is sound because UTF-8 never uses that byte inside a longer character.
        QStringDecoder decodificador(QStringDecoder::Utf8);
        const QString convertido =
            decodificador(QByteArrayView(t.data() + inicio, static_cast<qsizetype>(fim - inicio)));
        (void)convertido;
        // The decoder works only when its result is converted to QString, so this test has to come
        // after the conversion, although the text itself is not used.
        if (decodificador.hasError()) return linha;
        inicio = fim + 1;
        ++linha;
    }
    return 0;
}

// Changes only ASCII letters, whatever the locale, and leaves the bytes of accented UTF-8
// characters intact.
std::string Maiusculas(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

std::vector<std::string> ColunasObrigatorias(const TLayoutPagamento& layout) {
    return {"RI_COM", layout.ColunaDocumento, "RI_REN_COD", "RI_REN_DAT", "RI_VLR_BRU"};
}

std::string TErroImportacao::Texto() const {
    if (Linha <= 0) return Motivo;
    std::string t = "linha " + std::to_string(Linha);
    if (!Coluna.empty()) t += ", coluna " + Coluna;
    return t + ": " + Motivo;
}

TResultadoImportacao ImportarPagamentos(TBancoDados& banco, TTipoEventoReinf evento,
                                        const std::string& empresa, const std::string& csv) {
    TResultadoImportacao r;
    auto erro = [&r](int linha, std::string coluna, std::string motivo) {
        r.Erros.push_back({linha, std::move(coluna), std::move(motivo)});
    };
    TPagamentos pagamentos(banco, evento);
    const TLayoutPagamento& layout = pagamentos.Layout();

    std::string texto = csv;
    // The byte order mark is removed first; left in place it would become part of the first
    // column's name, which would then be unknown.
    if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
    if (const int l = LinhaForaDeUtf8(texto)) {
        erro(l, "", "o texto não está em UTF-8");
        return r;
    }
    const std::size_t fimCabecalho = texto.find('\n');
    // Only the first line decides: with "RI_COM;RI_REN_COD" the separator is ';' and later commas
    // are plain content. Without any LF the whole text is taken as the header.
    const char separador = texto.substr(0, fimCabecalho).find(';') != std::string::npos ? ';' : ',';
    std::vector<TLinhaCsv> linhas;
    TErroImportacao falha;
    if (!DividirCsv(texto, separador, linhas, falha)) {
        r.Erros.push_back(falha);
        return r;
    }
    if (linhas.empty()) {
        erro(0, "", "o arquivo está vazio");
        return r;
    }

    // The header: every name a column of the table, once; the required ones present.
    const TLinhaCsv& cabecalho = linhas.front();
    std::vector<std::string> colunas;
    for (const std::string& campo : cabecalho.Campos) {
        const std::string nome = Maiusculas(AparaTexto(campo));
        bool repetida = false;
        for (const auto& c : colunas) repetida = repetida || c == nome;
        if (nome.empty())
            erro(cabecalho.Linha, "", "cabeçalho com coluna sem nome");
        else if (layout.Indice(nome) < 0)
            erro(cabecalho.Linha, nome, std::string("coluna desconhecida em ") + layout.Tabela);
        else if (repetida)
            erro(cabecalho.Linha, nome, "coluna repetida no cabeçalho");
        // The name is stored even when it was refused, so that index j stays the j-th field of the
        // file and later repeats are still detected.
        colunas.push_back(nome);
    }
    for (const std::string& obrigatoria : ColunasObrigatorias(layout)) {
        bool presente = false;
        for (const auto& c : colunas) presente = presente || c == obrigatoria;
        if (!presente)
            erro(cabecalho.Linha, obrigatoria, "coluna obrigatória ausente do cabeçalho");
    }
    // Without a sound header the fields cannot be matched to columns, and every record would
    // repeat the same fault.
    if (!r.Erros.empty()) return r;
    if (linhas.size() == 1) {
        erro(0, "", "o arquivo não tem registros depois do cabeçalho");
        return r;
    }

    std::vector<TRegistroPagamento> registros;
    std::map<std::string, int> chaves;  // key -> line where it first appeared
    for (std::size_t k = 1; k < linhas.size(); ++k) {
        const TLinhaCsv& l = linhas[k];
        // Fields are matched by position, so a different count would shift values into wrong
        // columns. With five columns, a line of three reports "3 campos; o cabeçalho tem 5" and is
        // read no further.
        if (l.Campos.size() != colunas.size()) {
            erro(l.Linha, "",
                 std::to_string(l.Campos.size()) + " campos; o cabeçalho tem " +
                     std::to_string(colunas.size()));
            continue;
        }
        TRegistroPagamento registro = pagamentos.Novo();
        // Every field is tried even after one fails, so two bad values in a line give two errors.
        // The record is then dropped before the checks that need all its values.
        bool lida = true;
        for (std::size_t j = 0; j < colunas.size(); ++j) {
            std::string motivo;
            if (!registro.LerTexto(colunas[j], l.Campos[j], motivo)) {
                erro(l.Linha, colunas[j], motivo);
                lida = false;
            }
        }
        if (!lida) continue;
        const std::string& doRegistro = registro.Texto("RI_EMP");
        // The company is filled in before VerificarInclusao and Chave, so both see a complete
        // record. A value naming another company is refused, not replaced.
        if (doRegistro.empty()) {
            registro.SetTexto("RI_EMP", empresa);
        } else if (doRegistro != empresa) {
            erro(l.Linha, "RI_EMP",
                 "registro da empresa " + doRegistro + ", a importação é da empresa " + empresa);
            continue;
        }
        const std::vector<TProblemaPagamento> problemas = pagamentos.VerificarInclusao(registro);
        for (const TProblemaPagamento& p : problemas) erro(l.Linha, p.Coluna, p.Mensagem);
        if (!problemas.empty()) continue;
        const TChavePagamento c = registro.Chave();
        // Detects repeats inside the file. The company is not part of the text because all records
        // that get here have the same one; the final S or N lets a thirteenth salary record
        // coexist with an ordinary one of the same period and document.
        const std::string chave = c.Periodo + "|" + c.Documento + (c.DecimoTerceiro ? "|S" : "|N");
        const auto [anterior, nova] = chaves.emplace(chave, l.Linha);
        if (!nova) {
            erro(l.Linha, layout.ColunaDocumento,
                 "registro repetido: a mesma chave está na linha " +
                     std::to_string(anterior->second));
            continue;
        }
        registros.push_back(std::move(registro));
    }
    if (!r.Erros.empty()) return r;

    try {
        pagamentos.Incluir(registros);
        // Set only after Incluir returns, so a database error leaves Gravados at 0 and adds an
        // error for the file as a whole. Exceptions of other types pass on to the caller.
        r.Gravados = static_cast<int>(registros.size());
    } catch (const EBancoDados& e) {
        erro(0, "", std::string("nada foi gravado: ") + e.what());
    }
    return r;
}

}  // namespace nv
