/*
 * Holds payment records whose shape comes from a column layout, one layout for R-4010 and one for
 * R-4020, and moves them between typed text, memory and the database table. Each record keeps its
 * values in the same order as the layout's columns, and the column's type decides which kind of
 * value a slot holds, how text is parsed, how the value is bound and which check applies. Typed
 * text enters through LerTexto, which tests form only; VerificarPagamento then judges the content,
 * and VerificarInclusao adds the search for an existing key. Incluir writes without checking, so
 * the checks have to run before it. Rows read back go through DaConsulta, which matches columns by
 * name, whereas the insert relies on their position.
 */
#include "workflow/RegistrosPagamento.h"

#include <QSqlRecord>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "frame/DocumentoFiscal.h"
#include "workflow/NaturezasRendimento.h"
#include "workflow/Periodo.h"

namespace nv {

namespace {

using C = TTipoColuna;

// Compares without regard to case, byte by byte. The cast to unsigned char is needed because
// std::toupper has undefined behaviour for negative values, which a plain char can hold for bytes
// above 127.
bool MesmoNome(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::toupper(x) != std::toupper(y)) return false;
    }
    return true;
}

// The order here is the order of the table's columns: Incluir names no columns in its INSERT, so
// moving, adding or dropping an entry shifts the values into other columns. The list comes to 26
// columns: 5 fixed, 3 for each of 5 dependants, then 6 more.
std::vector<TColunaPagamento> Colunas4010() {
    std::vector<TColunaPagamento> c = {
        {"RI_EMP", C::tcEmpresa, 3, "Empresa"},
        {"RI_COM", C::tcPeriodo, 7, "Apuração"},
        {"RI_13", C::tcIndicador, 1, "13ª Salário"},
        {"RI_CPF", C::tcDocumento, 11, "CPF do beneficiário"},
        {"RI_NOM", C::tcTexto, 60, "Nome"},
    };
    // The names and captions live as long as the program: the layouts are built once.
    static const char* const kDependentes[5][6] = {
        {"RI_DE1_CPF", "RI_DE1_TIP", "RI_DE1_DES", "CPF do dependente 1", "Relação do dependente 1",
         "Descrição do dependente 1"},
        {"RI_DE2_CPF", "RI_DE2_TIP", "RI_DE2_DES", "CPF do dependente 2", "Relação do dependente 2",
         "Descrição do dependente 2"},
        {"RI_DE3_CPF", "RI_DE3_TIP", "RI_DE3_DES", "CPF do dependente 3", "Relação do dependente 3",
         "Descrição do dependente 3"},
        {"RI_DE4_CPF", "RI_DE4_TIP", "RI_DE4_DES", "CPF do dependente 4", "Relação do dependente 4",
         "Descrição do dependente 4"},
        {"RI_DE5_CPF", "RI_DE5_TIP", "RI_DE5_DES", "CPF do dependente 5", "Relação do dependente 5",
         "Descrição do dependente 5"},
    };
    // Each dependant gives three consecutive columns: CPF, relationship, description.
    // VerificarPagamento rebuilds these names from the number, as in RI_DE2_TIP, so the naming
    // pattern must hold for every group.
    for (const auto& d : kDependentes) {
        c.push_back({d[0], C::tcDocumento, 11, d[3]});
        c.push_back({d[1], C::tcRelacao, 0, d[4]});
        c.push_back({d[2], C::tcTexto, 30, d[5]});
    }
    c.insert(c.end(), {
                          {"RI_REN_COD", C::tcNatureza, 5, "Natureza do rendimento"},
                          {"RI_REN_DAT", C::tcData, 0, "Data do fato gerador"},
                          {"RI_VLR_BRU", C::tcValor, 0, "Rendimento bruto"},
                          {"RI_VLR_TRI", C::tcValor, 0, "Rendimento tributável"},
                          {"RI_VLR_IR", C::tcValor, 0, "IR"},
                          {"RI_RRA", C::tcIndicador, 1, "Rendimento recebido acumuladamente"},
                      });
    return c;
}

// These 17 columns also stand in table order, since the INSERT fills them by position. There is no
// RI_13 here, which is why the layout is built with ComDecimoTerceiro false and its key has three
// parts.
std::vector<TColunaPagamento> Colunas4020() {
    return {
        {"RI_EMP", C::tcEmpresa, 3, "Empresa"},
        {"RI_COM", C::tcPeriodo, 7, "Apuração"},
        {"RI_CNPJ", C::tcDocumento, 14, "CNPJ do beneficiário"},
        {"RI_NOM", C::tcTexto, 60, "Nome"},
        {"RI_REN_COD", C::tcNatureza, 5, "Natureza do rendimento"},
        {"RI_REN_DAT", C::tcData, 0, "Data do fato gerador"},
        {"RI_VLR_BRU", C::tcValor, 0, "Rendimento bruto"},
        {"RI_VLR_BAS", C::tcValor, 0, "Base do IR"},
        {"RI_VLR_IR", C::tcValor, 0, "IR"},
        {"RI_AGR_BAS", C::tcValor, 0, "Base do agregado"},
        {"RI_AGREG", C::tcValor, 0, "Agregado"},
        {"RI_CSL_BAS", C::tcValor, 0, "Base da CSLL"},
        {"RI_CSLL", C::tcValor, 0, "CSLL"},
        {"RI_COF_BAS", C::tcValor, 0, "Base da Cofins"},
        {"RI_COFINS", C::tcValor, 0, "Cofins"},
        {"RI_PIS_BAS", C::tcValor, 0, "Base do PIS/Pasep"},
        {"RI_PIS", C::tcValor, 0, "PIS/Pasep"},
    };
}

// Characters (code points) of a UTF-8 text.
std::size_t Caracteres(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts the code
    // points: "ção" takes 5 bytes but counts as 3. Column sizes are compared with this count, so
    // accents do not use up the limit.
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Rounds to whole cents, with halves going away from zero: 10.126 becomes 10.13 and -0.004 becomes
// a zero that does not count as negative.
double EmCentavos(double valor) {
    return std::round(valor * 100.0) / 100.0;
}

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

// An amount as people write it: "1234.56", "1234,56", "1.234,56", "1,234.56", "1.234.567".
// One separator kind appearing once is the decimal one; a kind that repeats, or that comes
// before the other, separates thousands in groups of three.
bool LerValorTexto(std::string_view t, double& valor, std::string& motivo) {
    // The text as typed is kept for the messages, because the sign is cut off t below.
    const std::string original(t);
    bool negativo = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negativo = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) {
        motivo = "valor não numérico: " + original;
        return false;
    }
    // The sign has been removed by now, so a second sign, a currency symbol or a space inside the
    // number is refused here.
    for (char c : t)
        if (!Digito(c) && c != '.' && c != ',') {
            motivo = "valor não numérico: " + original;
            return false;
        }
    // With both separators present, the one that appears last is the decimal one: in "1.234,56"
    // the point is at 1 and the comma at 5, so the comma is decimal and the point separates
    // thousands.
    const std::size_t ultimoPonto = t.rfind('.'), ultimaVirgula = t.rfind(',');
    char decimal = 0, milhar = 0;
    if (ultimoPonto != std::string_view::npos && ultimaVirgula != std::string_view::npos) {
        decimal = ultimoPonto > ultimaVirgula ? '.' : ',';
        milhar = decimal == '.' ? ',' : '.';
    } else if (ultimoPonto != std::string_view::npos || ultimaVirgula != std::string_view::npos) {
        const char s = ultimoPonto != std::string_view::npos ? '.' : ',';
        // A single separator is taken as decimal even before three digits: "1.234" is split into 1
        // and "234" and then refused for having more than two decimals, rather than being read as
        // 1234. With "1.234.567" the point repeats, so it separates thousands.
        if (t.find(s) == t.rfind(s))
            decimal = s;
        else
            milhar = s;
    }
    std::string_view inteira = t, fracao;
    if (decimal) {
        const std::size_t p = t.rfind(decimal);
        inteira = t.substr(0, p);
        fracao = t.substr(p + 1);
        if (fracao.find_first_of(".,") != std::string_view::npos) {
            motivo = "valor não numérico: " + original;
            return false;
        }
    }
    std::string digitos;
    // Checks the grouping while joining the digits: "1.234.567" gives "1234567", but "12.34.567"
    // is refused because its second group has only two digits.
    if (milhar && inteira.find(milhar) != std::string_view::npos) {
        // Groups of three after the first one, of one to three digits.
        std::size_t inicio = 0;
        bool primeiro = true;
        for (;;) {
            // For the last group p is npos, and substr cuts the oversized length down to what
            // remains of the text.
            const std::size_t p = inteira.find(milhar, inicio);
            const std::string_view grupo = inteira.substr(inicio, p - inicio);
            const bool ok = primeiro ? !grupo.empty() && grupo.size() <= 3 : grupo.size() == 3;
            if (!ok) {
                motivo = "valor não numérico: " + original;
                return false;
            }
            digitos += grupo;
            primeiro = false;
            if (p == std::string_view::npos) break;
            inicio = p + 1;
        }
    } else {
        digitos = std::string(inteira);
    }
    // One side of the decimal separator may be missing: ",5" is 0.50 and "5," is 5.00. Only a text
    // without digits on either side, such as ".", is refused.
    if (digitos.empty() && fracao.empty()) {
        motivo = "valor não numérico: " + original;
        return false;
    }
    // Extra decimals are refused rather than rounded, so an amount is never changed silently. This
    // has to come before the resize below, which would cut them off.
    if (fracao.size() > 2) {
        motivo = "valor com mais de duas casas decimais: " + original;
        return false;
    }
    while (digitos.size() > 1 && digitos.front() == '0') digitos.erase(0, 1);
    // Leading zeros are gone by now and do not count. Thirteen digits plus two decimals make at
    // most 15 digits of cents, which fit in 64 bits and are held exactly by a double. The business
    // maximum is a separate check, in VerificarPagamento.
    if (digitos.size() > 13) {
        motivo = "valor grande demais: " + original;
        return false;
    }
    // The amount is built in whole cents so that no rounding error accumulates: "1234,5" gives
    // digits "1234" and decimals padded to "50", hence 123450 cents and 1234.5 after the single
    // division.
    std::int64_t centavos = 0;
    for (char c : digitos) centavos = centavos * 10 + (c - '0');
    std::string dec(fracao);
    dec.resize(2, '0');
    centavos = centavos * 100 + (dec[0] - '0') * 10 + (dec[1] - '0');
    valor = static_cast<double>(centavos) / 100.0;
    // A negative amount is valid text here; it is VerificarPagamento that refuses it, with the
    // name of the column.
    if (negativo) valor = -valor;
    return true;
}

// Accepts exactly DD/MM/AAAA or AAAA-MM-DD, ten characters with leading zeros. On failure `data`
// stays as it was and `motivo` says whether the form or the date itself is wrong.
bool LerDataTexto(const std::string& t, QDate& data, std::string& motivo) {
    int d = 0, m = 0, a = 0;
    // Reads a fixed-width field and writes `saida` only if every character is a digit, so signs
    // and spaces, which ordinary integer parsing may accept, are refused.
    auto numero = [&](std::size_t inicio, std::size_t tamanho, int& saida) {
        if (inicio + tamanho > t.size()) return false;
        int v = 0;
        for (std::size_t i = inicio; i < inicio + tamanho; ++i) {
            if (!Digito(t[i])) return false;
            v = v * 10 + (t[i] - '0');
        }
        saida = v;
        return true;
    };
    // The length is tested first because the conditions after it index into the text; the order of
    // the && terms matters.
    const bool brasileira = t.size() == 10 && t[2] == '/' && t[5] == '/' && numero(0, 2, d) &&
                            numero(3, 2, m) && numero(6, 4, a);
    const bool iso = !brasileira && t.size() == 10 && t[4] == '-' && t[7] == '-' &&
                     numero(0, 4, a) && numero(5, 2, m) && numero(8, 2, d);
    if (!brasileira && !iso) {
        motivo = "data em formato desconhecido (use DD/MM/AAAA): " + t;
        return false;
    }
    // The form can be right and the date still not exist, as in 31/02/2024.
    if (!QDate::isValid(a, m, d)) {
        motivo = "data impossível: " + t;
        return false;
    }
    data = QDate(a, m, d);
    return true;
}

// A date read back from the database: a date value, or a text in the command line's
// format (SQLite keeps text), or in the ISO or the program's short form.
QDate DataDoBanco(const QVariant& v, const std::string& formato) {
    // An empty or unreadable value comes back as a null QDate, not as an error; VerificarPagamento
    // later reports such a date as missing.
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const std::string texto = AparaTexto(v.toString().toStdString());
    if (texto.empty()) return {};
    // The configured format is tried first, so a text that fits more than one of them is read the
    // way ValorGravado wrote it.
    for (const std::string& f : {formato, std::string("yyyy-mm-dd"), std::string("dd/mm/yyyy")})
        if (auto d = LerDataSQL(texto, f)) return QDate(d->ano, d->mes, d->dia);
    return {};
}

}  // namespace

// Translates a position in the relationship list into its code; the codes have gaps, so item 3 is
// rd6 and item 8 is rd99. A position outside the list, including the -1 that stands for no choice,
// gives rd1, so the caller must test for -1 beforehand if it matters.
TRelacaoDependente RelacaoDoItem(int item) {
    static constexpr TRelacaoDependente kCodigos[] = {
        TRelacaoDependente::rd1,  TRelacaoDependente::rd2,  TRelacaoDependente::rd3,
        TRelacaoDependente::rd6,  TRelacaoDependente::rd9,  TRelacaoDependente::rd10,
        TRelacaoDependente::rd11, TRelacaoDependente::rd12, TRelacaoDependente::rd99};
    // Guards only the number of entries. The order of the two lists must be kept in step by hand.
    static_assert(std::size(kCodigos) == kItensRelacao.size());
    if (item < 0 || item >= static_cast<int>(std::size(kCodigos))) return kCodigos[0];
    return kCodigos[item];
}

// ---------------------------------------------------------------------------------------
// Layouts

int TLayoutPagamento::Indice(std::string_view coluna) const {
    // The position found is valid both in Colunas and in a record's FValores. A name the layout
    // lacks gives -1, which is also how callers ask whether a column exists.
    for (std::size_t i = 0; i < Colunas.size(); ++i)
        if (MesmoNome(Colunas[i].Nome, coluna)) return static_cast<int>(i);
    return -1;
}

// The layouts are function-local statics, built on first use and alive until the program ends.
// Records and TPagamentos can therefore keep a pointer or reference to them without owning them.
// Other events raise std::invalid_argument.
const TLayoutPagamento& TLayoutPagamento::De(TTipoEventoReinf evento) {
    static const TLayoutPagamento k4010{TTipoEventoReinf::teR4010, "CTBREINF_4010", "RI_CPF", true,
                                        Colunas4010()};
    static const TLayoutPagamento k4020{TTipoEventoReinf::teR4020, "CTBREINF_4020", "RI_CNPJ",
                                        false, Colunas4020()};
    if (evento == TTipoEventoReinf::teR4010) return k4010;
    if (evento == TTipoEventoReinf::teR4020) return k4020;
    throw std::invalid_argument("Sem registros de pagamento para o evento " +
                                TipoEventoCodigo(evento));
}

// ---------------------------------------------------------------------------------------
// Record

TRegistroPagamento::TRegistroPagamento(const TLayoutPagamento& layout) : FLayout(&layout) {
    // Fixes the kind of value in each slot, one per column and in the same order. The accessors
    // fetch that exact kind with std::get, so a case changed here must change in LerTexto,
    // ValorGravado and DaConsulta too. The layout is kept by pointer and must outlive the record.
    FValores.reserve(layout.Colunas.size());
    for (const TColunaPagamento& c : layout.Colunas) {
        switch (c.Tipo) {
            case C::tcIndicador:
                FValores.emplace_back(std::string("N"));
                break;
            case C::tcRelacao:
                // No relationship is -1, because 0 is already the first item of the list.
                FValores.emplace_back(-1);
                break;
            case C::tcData:
                FValores.emplace_back(QDate());
                break;
            case C::tcValor:
                FValores.emplace_back(0.0);
                break;
            default:
                FValores.emplace_back(std::string());
                break;
        }
    }
}

// An unknown column is a programming error and raises std::out_of_range, unlike LerTexto, which
// reports it through `motivo`.
const TRegistroPagamento::TValorColuna& TRegistroPagamento::Campo(std::string_view coluna) const {
    const int i = FLayout->Indice(coluna);
    if (i < 0)
        throw std::out_of_range(std::string(FLayout->Tabela) + " não tem a coluna " +
                                std::string(coluna));
    return FValores[static_cast<std::size_t>(i)];
}

// Reuses the const lookup. Casting the const away is valid because this overload runs only on a
// non-const record.
TRegistroPagamento::TValorColuna& TRegistroPagamento::Campo(std::string_view coluna) {
    return const_cast<TValorColuna&>(std::as_const(*this).Campo(coluna));
}

// The accessors from here on must match the column's type: asking for the text of an amount column
// raises std::bad_variant_access.
const std::string& TRegistroPagamento::Texto(std::string_view coluna) const {
    return std::get<std::string>(Campo(coluna));
}
// Stores the text as given, without the trimming or form checks of LerTexto, so what is set this
// way is judged only by VerificarPagamento.
void TRegistroPagamento::SetTexto(std::string_view coluna, std::string valor) {
    std::get<std::string>(Campo(coluna)) = std::move(valor);
}
int TRegistroPagamento::Inteiro(std::string_view coluna) const {
    return std::get<int>(Campo(coluna));
}
void TRegistroPagamento::SetInteiro(std::string_view coluna, int valor) {
    std::get<int>(Campo(coluna)) = valor;
}
double TRegistroPagamento::Valor(std::string_view coluna) const {
    return std::get<double>(Campo(coluna));
}
void TRegistroPagamento::SetValor(std::string_view coluna, double valor) {
    std::get<double>(Campo(coluna)) = valor;
}
QDate TRegistroPagamento::Data(std::string_view coluna) const {
    return std::get<QDate>(Campo(coluna));
}
void TRegistroPagamento::SetData(std::string_view coluna, const QDate& data) {
    std::get<QDate>(Campo(coluna)) = data.isValid() ? data : QDate();
}
// Only the capital S counts as yes; LerTexto and DaConsulta turn a small one into it before
// storing.
bool TRegistroPagamento::Sim(std::string_view coluna) const {
    return Texto(coluna) == "S";
}
void TRegistroPagamento::SetSim(std::string_view coluna, bool sim) {
    SetTexto(coluna, sim ? "S" : "N");
}

// The && keeps RI_13 from being looked up in a layout without that column, where Campo would
// raise. For such a layout the flag is always false.
TChavePagamento TRegistroPagamento::Chave() const {
    return {Texto("RI_EMP"), Texto("RI_COM"), Texto(FLayout->ColunaDocumento),
            FLayout->ComDecimoTerceiro && Sim("RI_13")};
}

// Parses typed text for one column. On failure the field keeps its former value and `motivo` holds
// the reason. Blank text is accepted for every type and clears the field: empty text, "N", -1, no
// date or zero. Whether a blank is allowed is decided later by VerificarPagamento.
bool TRegistroPagamento::LerTexto(std::string_view coluna, std::string_view texto,
                                  std::string& motivo) {
    const int i = FLayout->Indice(coluna);
    if (i < 0) {
        motivo = std::string(FLayout->Tabela) + " não tem a coluna " + std::string(coluna);
        return false;
    }
    const TColunaPagamento& c = FLayout->Colunas[static_cast<std::size_t>(i)];
    TValorColuna& campo = FValores[static_cast<std::size_t>(i)];
    const std::string t = AparaTexto(std::string(texto));
    switch (c.Tipo) {
        case C::tcEmpresa:
        case C::tcTexto:
        case C::tcNatureza:
            std::get<std::string>(campo) = t;
            return true;
        case C::tcPeriodo:
            if (!t.empty() && !PeriodoCabeNaMascara(t)) {
                motivo = "período em formato desconhecido (use MM/AAAA): " + t;
                return false;
            }
            std::get<std::string>(campo) = t;
            return true;
        case C::tcDocumento: {
            // Keeps the digits only, so "12.345-6" is stored as "123456" and a key compares equal
            // however it was punctuated. Letters are refused rather than dropped. Length and check
            // digits are left to VerificarPagamento.
            std::string digitos;
            for (char ch : t) {
                if (Digito(ch)) {
                    digitos += ch;
                } else if (ch != '.' && ch != '-' && ch != '/' && ch != ' ') {
                    motivo = "documento com caracteres inválidos: " + t;
                    return false;
                }
            }
            std::get<std::string>(campo) = digitos;
            return true;
        }
        case C::tcIndicador:
            if (t.empty() || t == "N" || t == "n") {
                std::get<std::string>(campo) = "N";
            } else if (t == "S" || t == "s") {
                std::get<std::string>(campo) = "S";
            } else {
                motivo = "use S ou N: " + t;
                return false;
            }
            return true;
        case C::tcRelacao: {
            int v = -1;
            // Starts true for blank text because toInt fails on an empty string; blank then means
            // -1, no relationship.
            bool ok = t.empty();
            if (!ok) {
                const QString q = QString::fromStdString(t);
                v = q.toInt(&ok);
            }
            if (!ok || v < -1 || v >= static_cast<int>(kItensRelacao.size())) {
                motivo = "relação de dependência inválida (use de -1 a 8): " + t;
                return false;
            }
            std::get<int>(campo) = v;
            return true;
        }
        case C::tcData: {
            // Parsed into a local first, so that a refused date leaves the field alone and blank
            // text stores a null date.
            QDate d;
            if (!t.empty() && !LerDataTexto(t, d, motivo)) return false;
            std::get<QDate>(campo) = d;
            return true;
        }
        case C::tcValor: {
            double v = 0;
            if (!t.empty() && !LerValorTexto(t, v, motivo)) return false;
            std::get<double>(campo) = v;
            return true;
        }
    }
    return true;
}

// Gives the value to bind for one column. `posicao` counts from zero in layout order, and at()
// raises std::out_of_range when it lies outside the layout; FValores has the same length, so its
// own index needs no test.
QVariant TRegistroPagamento::ValorGravado(int posicao, const std::string& formatoData) const {
    const TColunaPagamento& c = FLayout->Colunas.at(static_cast<std::size_t>(posicao));
    const TValorColuna& v = FValores[static_cast<std::size_t>(posicao)];
    switch (c.Tipo) {
        case C::tcRelacao:
            return QVariant(std::get<int>(v));
        case C::tcValor:
            // Stored as a number, whatever the decimal separator of the system.
            return QVariant(EmCentavos(std::get<double>(v)));
        case C::tcData: {
            const QDate& d = std::get<QDate>(v);
            // A missing date is bound as a NULL of text type, matching the text form in which the
            // other dates are bound.
            if (!d.isValid()) return QVariant(QMetaType(QMetaType::QString));
            // The nv:: prefix is required: inside this class a plain Valor means the member that
            // reads an amount column.
            return nv::Valor(
                FormatarDataSQL(TDataHora::Data(d.year(), d.month(), d.day()), formatoData));
        }
        default:
            return nv::Valor(std::get<std::string>(v));
    }
}

// Builds a record from the query's current row, so next() must have succeeded before. Contents are
// taken leniently, with odd values falling back to a default, but a column absent from the result
// raises EBancoDados.
TRegistroPagamento TRegistroPagamento::DaConsulta(const TLayoutPagamento& layout,
                                                  const QSqlQuery& q,
                                                  const std::string& formatoData) {
    TRegistroPagamento r(layout);
    const QSqlRecord rec = q.record();
    for (std::size_t i = 0; i < layout.Colunas.size(); ++i) {
        const TColunaPagamento& c = layout.Colunas[i];
        // Found by name, so the column order of a SELECT * does not matter when reading.
        const int p = rec.indexOf(QString::fromLatin1(c.Nome));
        if (p < 0) throw EBancoDados(std::string("Coluna não encontrada na consulta: ") + c.Nome);
        const QVariant v = q.value(p);
        TValorColuna& campo = r.FValores[i];
        switch (c.Tipo) {
            case C::tcRelacao: {
                bool ok = false;
                // `ok` stays false for NULL and becomes false for text that is no number; both end
                // as -1. A number outside the list is kept, for VerificarPagamento to report.
                const int item = v.isNull() ? -1 : v.toInt(&ok);
                std::get<int>(campo) = ok ? item : -1;
                break;
            }
            case C::tcValor:
                std::get<double>(campo) = v.isNull() ? 0.0 : v.toDouble();
                break;
            case C::tcData:
                std::get<QDate>(campo) = DataDoBanco(v, formatoData);
                break;
            case C::tcIndicador: {
                // Any text other than S or s is read as N, so a record loaded from the table
                // always holds one of the two values.
                const std::string s = AparaTexto(TBancoDados::Texto(v));
                std::get<std::string>(campo) = s == "S" || s == "s" ? "S" : "N";
                break;
            }
            default:
                std::get<std::string>(campo) = AparaTexto(TBancoDados::Texto(v));
                break;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// Checks

std::vector<TProblemaPagamento> VerificarPagamento(const TRegistroPagamento& r) {
    // Collects every problem instead of stopping at the first, each tied to its column and in
    // layout order. Fields are tested again even if they came through LerTexto, because the
    // setters and DaConsulta can store values that it would refuse.
    std::vector<TProblemaPagamento> problemas;
    const TLayoutPagamento& layout = r.Layout();
    auto problema = [&](const TColunaPagamento& c, std::string m) {
        problemas.push_back({c.Nome, std::move(m)});
    };
    for (const TColunaPagamento& c : layout.Colunas) {
        switch (c.Tipo) {
            case C::tcEmpresa:
            case C::tcTexto: {
                const std::string& t = r.Texto(c.Nome);
                // Only the company is mandatory here; a blank name passes. Length is counted in
                // characters, not bytes.
                if (c.Tipo == C::tcEmpresa && AparaTexto(t).empty())
                    problema(c, "Informe a empresa.");
                else if (Caracteres(t) > static_cast<std::size_t>(c.Tamanho))
                    problema(c, std::string(c.Rotulo) + " com mais de " +
                                    std::to_string(c.Tamanho) + " caracteres.");
                break;
            }
            case C::tcPeriodo: {
                const std::string& t = r.Texto(c.Nome);
                // A blank period, which LerTexto lets through, is refused here because it is part
                // of the key.
                if (PeriodoVazio(t) || !PeriodoCabeNaMascara(t) || !PeriodoAceito(t))
                    problema(c,
                             "Período de apuração inválido: use MM/AAAA, mês de 01 a 12 e ano de "
                             "2018 a 2028.");
                break;
            }
            case C::tcDocumento: {
                const std::string& t = r.Texto(c.Nome);
                // Only the beneficiary's document is mandatory; a dependant's CPF may stay blank
                // but must be valid when given.
                const bool chave = MesmoNome(c.Nome, layout.ColunaDocumento);
                // The column size picks the rule: 14 for a CNPJ, 11 for a CPF. The result for an
                // empty text is ignored, as the empty case is handled first.
                const bool valido = c.Tamanho == 14 ? ValidarCNPJ(t) : ValidarCPF(t);
                if (t.empty()) {
                    if (chave) problema(c, std::string("Informe o ") + c.Rotulo + ".");
                } else if (!valido) {
                    problema(c, std::string(c.Rotulo) + " inválido: " + t +
                                    " (os dígitos verificadores não conferem).");
                }
                break;
            }
            case C::tcIndicador: {
                const std::string& t = r.Texto(c.Nome);
                if (t != "S" && t != "N") problema(c, std::string(c.Rotulo) + ": use S ou N.");
                break;
            }
            case C::tcRelacao: {
                const int item = r.Inteiro(c.Nome);
                if (item < -1 || item >= static_cast<int>(kItensRelacao.size()))
                    problema(c, std::string(c.Rotulo) + " inválida.");
                break;
            }
            case C::tcNatureza: {
                const std::string& t = r.Texto(c.Nome);
                if (AparaTexto(t).empty())
                    problema(c, "Informe a natureza do rendimento.");
                else if (IndiceNatureza(t) < 0)
                    problema(c, "Natureza do rendimento desconhecida: " + t + ".");
                break;
            }
            case C::tcData:
                if (!r.Data(c.Nome).isValid()) problema(c, "Informe a data do fato gerador");
                break;
            case C::tcValor: {
                // The isfinite test is needed because NaN compares false with both limits and
                // would pass as valid. Limits are tested on the rounded value, the same one
                // ValorGravado stores.
                const double v = r.Valor(c.Nome);
                if (!std::isfinite(v) || EmCentavos(v) < 0)
                    problema(c, std::string(c.Rotulo) + " não pode ser negativo.");
                else if (EmCentavos(v) > kValorMaximo)
                    problema(
                        c, std::string(c.Rotulo) + " acima do máximo aceito (999.999.999.999,99).");
                break;
            }
        }
    }
    // The tax authority wants the description of a dependant whose relationship is
    // "Agregado/Outros", the only one sent with it.
    for (int n = 1; n <= 5 && layout.Indice("RI_DE1_CPF") >= 0; ++n) {
        // The loop's own condition skips layouts without dependants, where reading RI_DE1_CPF
        // would raise. A dependant counts only if its CPF is filled, so a relationship left
        // without one asks for no description.
        const std::string p = "RI_DE" + std::to_string(n);
        if (!AparaTexto(r.Texto(p + "_CPF")).empty() && r.Inteiro(p + "_TIP") == kItemAgregado &&
            AparaTexto(r.Texto(p + "_DES")).empty())
            problemas.push_back({p + "_DES", "Informe a descrição do dependente " +
                                                 std::to_string(n) + " (Agregado/Outros)."});
    }
    return problemas;
}

// ---------------------------------------------------------------------------------------
// Table

TPagamentos::TPagamentos(TBancoDados& banco, TTipoEventoReinf evento)
    : FBanco(banco), FLayout(TLayoutPagamento::De(evento)) {}

// The placeholders must stay in the order in which ValoresChave lists its values. Only the column
// name, taken from the layout, is put into the SQL text; the key's values are bound.
QString TPagamentos::CondicaoChave() const {
    QString sql = QStringLiteral(" WHERE RI_EMP = ? AND RI_COM = ? AND %1 = ?")
                      .arg(QString::fromLatin1(FLayout.ColunaDocumento));
    if (FLayout.ComDecimoTerceiro) sql += QStringLiteral(" AND RI_13 = ?");
    return sql;
}

// Company, period, document and, where the layout has it, S or N for the 13th salary. In R-4010
// the same CPF may thus have two records in a period, one for each value.
QVariantList TPagamentos::ValoresChave(const TChavePagamento& chave) const {
    QVariantList v = Valores({chave.Empresa, chave.Periodo, chave.Documento});
    if (FLayout.ComDecimoTerceiro) v.append(Valor(chave.DecimoTerceiro ? "S" : "N"));
    return v;
}

// No ORDER BY is given, so callers cannot count on the order of the records. An empty vector means
// that nothing matched.
std::vector<TRegistroPagamento> TPagamentos::Periodo(const std::string& empresa,
                                                     const std::string& periodo) {
    QSqlQuery q = FBanco.Abrir(QStringLiteral("SELECT * FROM %1 WHERE RI_EMP = ? AND RI_COM = ?")
                                   .arg(QString::fromLatin1(FLayout.Tabela)),
                               Valores({empresa, periodo}));
    std::vector<TRegistroPagamento> r;
    while (q.next())
        r.push_back(TRegistroPagamento::DaConsulta(FLayout, q, FBanco.FormatoDataSQL()));
    return r;
}

// No row is a normal answer, std::nullopt, and not an error. Should several rows share the key,
// only the first one returned is read.
std::optional<TRegistroPagamento> TPagamentos::Ler(const TChavePagamento& chave) {
    QSqlQuery q =
        FBanco.Abrir(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(FLayout.Tabela)) +
                         CondicaoChave(),
                     ValoresChave(chave));
    if (!q.next()) return std::nullopt;
    return TRegistroPagamento::DaConsulta(FLayout, q, FBanco.FormatoDataSQL());
}

std::string TPagamentos::MensagemChaveExistente(const TChavePagamento& chave,
                                                const TLayoutPagamento& layout) {
    std::string m =
        std::string(layout.ColunaDocumento == std::string_view("RI_CPF") ? "O CPF " : "O CNPJ ") +
        chave.Documento + " já tem registro em " + chave.Periodo;
    if (layout.ComDecimoTerceiro)
        m += chave.DecimoTerceiro ? " (13ª Salário)" : " (sem 13ª Salário)";
    return m + ".";
}

std::vector<TProblemaPagamento> TPagamentos::VerificarInclusao(const TRegistroPagamento& registro) {
    std::vector<TProblemaPagamento> problemas = VerificarPagamento(registro);
    const TChavePagamento chave = registro.Chave();
    // The table is searched only when the key is complete and free of problems; a faulty key
    // already has its own message. Problems in other columns do not prevent the search, so the
    // user sees them together with the duplicate, which is placed first.
    bool chaveCompleta = !chave.Documento.empty() && !AparaTexto(chave.Empresa).empty() &&
                         !PeriodoVazio(chave.Periodo);
    for (const auto& p : problemas)
        if (p.Coluna == "RI_EMP" || p.Coluna == "RI_COM" || p.Coluna == FLayout.ColunaDocumento)
            chaveCompleta = false;
    if (chaveCompleta && Ler(chave))
        problemas.insert(problemas.begin(),
                         {FLayout.ColunaDocumento, MensagemChaveExistente(chave, FLayout)});
    return problemas;
}

void TPagamentos::Incluir(const std::vector<TRegistroPagamento>& registros) {
    // Builds one placeholder per layout column with no column list, so the table must have exactly
    // these columns in this order.
    QString sql =
        QStringLiteral("INSERT INTO %1 VALUES (").arg(QString::fromLatin1(FLayout.Tabela));
    for (std::size_t i = 0; i < FLayout.Colunas.size(); ++i)
        sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
    sql += QLatin1Char(')');
    // The records share one transaction, confirmed only after the last insert: if one raises,
    // Confirmar is never reached for those before it.
    TTransacao transacao(FBanco);
    for (const TRegistroPagamento& r : registros) {
        QVariantList valores;
        for (std::size_t i = 0; i < FLayout.Colunas.size(); ++i)
            valores.append(r.ValorGravado(static_cast<int>(i), FBanco.FormatoDataSQL()));
        FBanco.Executar(sql, valores);
    }
    transacao.Confirmar();
}

// Deletes by the full key, so in R-4010 the 13th salary record and the ordinary one are removed
// separately. Returns the count reported by Executar, which lets the caller notice that nothing
// matched.
int TPagamentos::Excluir(const TChavePagamento& chave) {
    TTransacao transacao(FBanco);
    const int linhas = FBanco.Executar(
        QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(FLayout.Tabela)) + CondicaoChave(),
        ValoresChave(chave));
    transacao.Confirmar();
    return linhas;
}

}  // namespace nv
