// gerar_demo: prints the data of the demo ERP database as SQL INSERT statements for
// SQLite or PostgreSQL (the tables come from demo/schema-<dialect>.sql).
//
// The data are fixed: the same options always print the same text. Demo period 11/2026.
//   --notas N       service invoices with INSS withholding of company 001 in 11/2026
//                   (default 40); every 50 of them bring one more service supplier.
//   --pagamentos N  R-4010 records and, as many, R-4020 records of company 001 in
//                   11/2026 (default 12).
// Besides those, a fixed set of rows that the month's queries must leave out or that
// the other company owns: invoices of 10/2026 and 12/2026 (on the days next to the
// month), goods invoices without withholding, a warehouse other than 001, an entry type
// other than 0, company 002's invoices and payment records, records of 10/2026.
//
// CNPJ and CPF are stored as the ERP stores them: punctuated in CTBEMPR2 and ESTFORNE,
// bare digits in CTBREINF_4010/4020; their check digits are computed here.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Builds a fixed set of ERP demo rows in memory and prints them to standard output as one SQL
// transaction of multi-row INSERTs. main reads the options and builds the supplier register first,
// because invoices and payments point into it or copy from it; then it writes table after table
// through one Sql object, which buffers the text. Each group of random data has its own generator
// with a constant seed, so one more draw shifts the later values of that group and leaves the
// other groups alone. Amounts stay whole cents until Sql turns them into text. Write errors on the
// way are remembered and become exit code 1 at the end.
enum class Dialeto { sqlite, postgresql };

struct Opcoes {
    Dialeto dialeto = Dialeto::sqlite;
    int notas = 40;
    int pagamentos = 12;
};

// Upper limit of both counts, enforced by numero(). It also keeps index products such as 37 * i in
// pagamentos4020 well inside an int.
constexpr int kMaximo = 1'000'000;

// splitmix64: the same numbers on every platform (std distributions are not).
class Sorteio {
  public:
    // The seed is the whole starting state: two objects with the same seed give the same sequence.
    // Changing a seed changes all the data drawn from it.
    explicit Sorteio(uint64_t semente) : estado_(semente) {}
    uint64_t proximo() {
        // The state moves on by a constant step and the result is mixed from a copy of it. The
        // arithmetic has to stay unsigned 64-bit, where overflow wraps by definition.
        uint64_t z = (estado_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Whole number in [de, ate].
    int64_t entre(int64_t de, int64_t ate) {
        // Maps a draw by its remainder over the width of the range: entre(1, 30) is proximo() % 30
        // + 1. `ate` must not be below `de`, since ate = de - 1 would divide by zero. One draw is
        // used even when both ends are equal.
        return de + static_cast<int64_t>(proximo() % static_cast<uint64_t>(ate - de + 1));
    }
    // True about once in `em` calls. The draw is used up whatever the answer, so the numbers that
    // follow differ only by what the caller draws inside its own branch.
    bool chance(int em) { return entre(1, em) == 1; }

  private:
    uint64_t estado_;
};

// ---- Brazilian registration numbers ---------------------------------------------------

std::string cnpj(int64_t raiz, int filial) {
    // Eight digits of root and four of branch; the remainders keep both fields at their width, so
    // a longer root loses its high digits instead of pushing the branch along. The two check
    // digits are appended below.
    char base[32];
    std::snprintf(base, sizeof base, "%08lld%04d", static_cast<long long>(raiz % 100000000),
                  filial % 10000);
    std::string d(base);
    for (int passo = 0; passo < 2; ++passo) {
        // Weights of the second pass. The first pass has one digit less and uses them from the
        // second weight on, which the index 13 - n + i does by aligning both sequences at the
        // right.
        static constexpr std::array<int, 13> pesos{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
        int soma = 0;
        const size_t n = d.size();  // 12, then 13
        for (size_t i = 0; i < n; ++i) soma += (d[i] - '0') * pesos[13 - n + i];
        // For 112223330001 the first sum is 102, remainder 3, digit 8; with the 8 appended the
        // second sum is 120, remainder 10, digit 1, giving 11222333000181. Remainders 0 and 1
        // would give 11 and 10, which are not single digits, so they become 0.
        const int resto = soma % 11;
        d += static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
    }
    return d;
}

// Nine digits of root, zero-padded, then two check digits. The second pass must see the first
// check digit, which is why `d` grows inside the loop and `n` is read again in each pass.
std::string cpf(int64_t raiz) {
    char base[32];
    std::snprintf(base, sizeof base, "%09lld", static_cast<long long>(raiz % 1000000000));
    std::string d(base);
    for (int passo = 0; passo < 2; ++passo) {
        int soma = 0;
        const int n = static_cast<int>(d.size());  // 9, then 10
        // The weights fall to 2 at the last digit: 10 to 2 in the first pass, 11 to 2 in the
        // second.
        for (int i = 0; i < n; ++i) soma += (d[i] - '0') * (n + 1 - i);
        // Multiplying by 10 before the remainder gives the digit directly, with 10 standing for 0.
        // For 123456789 the sums are 210 and 255: 2100 % 11 is 10, so 0, and 2550 % 11 is 9,
        // giving 12345678909.
        const int resto = (soma * 10) % 11;
        d += static_cast<char>('0' + (resto == 10 ? 0 : resto));
    }
    return d;
}

// Expects the 14 bare digits that cnpj() returns: 11222333000181 becomes 11.222.333/0001-81. A
// text too short to reach the start of a group makes substr throw.
std::string cnpjPontuado(const std::string& d) {
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) +
           "-" + d.substr(12, 2);
}

// Expects the 11 bare digits of cpf(): 12345678909 becomes 123.456.789-09.
std::string cpfPontuado(const std::string& d) {
    return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9, 2);
}

// ---- Values -----------------------------------------------------------------------------

// Amounts are whole cents, so that every sum is exact.
using Centavos = int64_t;

// value × numerator / denominator, rounded half up (amounts here are never negative).
Centavos proporcao(Centavos valor, int64_t numerador, int64_t denominador) {
    // Adds half the denominator before the truncating division, with both sides doubled so that an
    // odd denominator has an exact half. 50 cents at 30/1000 is 1.5: (50 * 30 * 2 + 1000) / 2000 =
    // 4000 / 2000 = 2. The denominator must be positive.
    return (valor * numerador * 2 + denominador) / (denominador * 2);
}

// A plain calendar date that nothing validates: whoever fills it must give a day that exists in
// the month.
struct Data {
    int ano, mes, dia;
};

bool bissexto(int ano) {
    return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

// `mes` runs from 1 to 12; another value would read outside the table. Gives 29 for 2/2024 and 28
// for 2/2026.
int diasDoMes(int ano, int mes) {
    static constexpr std::array<int, 12> dias{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && bissexto(ano) ? 29 : dias[static_cast<size_t>(mes - 1)];
}

// The demo month is written in several forms: these two numbers, the two period texts below, the
// 10 and 12 in the fixed dates of neighbouring months, and the texts of main and uso(). They have
// to change together.
constexpr int kAno = 2026;
constexpr int kMes = 11;
const std::string kCompetencia = "11/2026";
const std::string kCompetenciaAnterior = "10/2026";

// ---- SQL text ---------------------------------------------------------------------------

class Sql {
  public:
    explicit Sql(Dialeto d) : dialeto_(d) {}

    // Quotes a text literal by doubling each apostrophe: D'OESTE becomes 'D''OESTE'. Other bytes
    // pass through as they are, so accented letters stay UTF-8.
    static std::string texto(std::string_view s) {
        std::string r = "'";
        for (char c : s) {
            if (c == '\'') r += '\'';
            r += c;
        }
        return r + "'";
    }
    // Not the same as texto(""), which gives an empty string: the dependant columns of R-4010 use
    // both, and they are different values in the database.
    static std::string nulo() { return "NULL"; }
    static std::string inteiro(int64_t v) { return std::to_string(v); }
    static std::string valor(Centavos c) {
        // The sign is taken off first because the integer division would lose it for amounts under
        // one unit: -5 cents has to give -0.05, while -5 / 100 is 0.
        const bool negativo = c < 0;
        const uint64_t a = negativo ? static_cast<uint64_t>(-c) : static_cast<uint64_t>(c);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negativo ? "-" : "",
                      static_cast<unsigned long long>(a / 100),
                      static_cast<unsigned long long>(a % 100));
        return buf;
    }
    // Rate in ten-thousandths of a percent point: 15000 is 1.5000.
    static std::string aliquota(int64_t v) {
        // Takes rates from zero up; unlike valor() it does not treat a sign. The four decimals
        // need the zero padding: 10500 is 1.0500.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld.%04lld", static_cast<long long>(v / 10000),
                      static_cast<long long>(v % 10000));
        return buf;
    }
    // PostgreSQL gets a typed DATE literal, SQLite the plain text, as it has no date type. In
    // year-month-day form with fixed widths the text also sorts in date order.
    std::string data(const Data& d) const {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.ano, d.mes, d.dia);
        return dialeto_ == Dialeto::postgresql ? "DATE '" + std::string(buf) + "'"
                                               : "'" + std::string(buf) + "'";
    }

    // Writes to the same buffer as the INSERTs, so it may be called only when no Insercao has a
    // statement open; otherwise the line would land between two rows.
    void linha(std::string_view s) {
        saida_ += s;
        saida_ += '\n';
        descarregarSeGrande();
    }

    // Multi-row INSERT, cut in batches.
    class Insercao {
      public:
        // Keeps a reference to the Sql object, which must outlive it. Two insertions with open
        // statements on one Sql would mix their rows, so callers end one, by its scope or by
        // fechar(), before they feed the next.
        Insercao(Sql& sql, std::string tabela, std::vector<std::string> colunas)
            : sql_(sql), tabela_(std::move(tabela)), colunas_(std::move(colunas)) {}
        // A copy would carry the count of open rows, and both destructors would then end the same
        // statement.
        Insercao(const Insercao&) = delete;
        Insercao& operator=(const Insercao&) = delete;
        // Ends the last, partly filled statement. An insertion that received no row writes nothing
        // at all, so an empty table leaves no broken INSERT behind.
        ~Insercao() { fechar(); }

        void operator()(const std::vector<std::string>& valores) {
            // A wrong number of values is a mistake in the calling code, not in the options, hence
            // its own exit code 3. The exit comes before COMMIT is written, so the text already
            // printed does not commit anything.
            if (valores.size() != colunas_.size()) {
                std::fprintf(stderr, "gerar_demo: %s: %zu valores para %zu colunas\n",
                             tabela_.c_str(), valores.size(), colunas_.size());
                std::exit(3);
            }
            std::string& s = sql_.saida_;
            // The head of the statement waits for its first row, so an INSERT never appears
            // without values.
            if (noLote_ == 0) {
                s += "INSERT INTO " + tabela_ + " (";
                for (size_t i = 0; i < colunas_.size(); ++i) {
                    if (i) s += ", ";
                    s += colunas_[i];
                }
                s += ") VALUES\n";
            } else {
                // The separator goes before a row, not after it. The last row then has no trailing
                // comma and fechar() needs to add just the semicolon.
                s += ",\n";
            }
            s += "  (";
            for (size_t i = 0; i < valores.size(); ++i) {
                if (i) s += ", ";
                s += valores[i];
            }
            s += ")";
            ++total_;
            // A full batch is closed at once and the next row opens a new INSERT: 450 rows become
            // statements of 200, 200 and 50.
            if (++noLote_ == kLote) fechar();
        }
        void fechar() {
            // Makes a repeated call harmless: after an explicit fechar(), or a batch that ended
            // exactly full, the destructor finds nothing open.
            if (noLote_ == 0) return;
            sql_.saida_ += ";\n";
            noLote_ = 0;
            // The buffer is checked after a complete statement and not after each row, so it can
            // pass the threshold by up to one batch.
            sql_.descarregarSeGrande();
        }
        int total() const { return total_; }

      private:
        static constexpr int kLote = 200;
        Sql& sql_;
        std::string tabela_;
        std::vector<std::string> colunas_;
        // Rows in the open statement; zero means that no statement is open, which both operator()
        // and fechar() rely on.
        int noLote_ = 0;
        int total_ = 0;
    };

    // False when the output could not be written (a closed pipe, a full disk).
    bool descarregar() {
        // An empty buffer skips the write but still reaches the flush below, so the result also
        // covers bytes handed to stdio earlier.
        if (!saida_.empty() &&
            std::fwrite(saida_.data(), 1, saida_.size(), stdout) != saida_.size()) {
            // The text is dropped on failure too, so the buffer does not keep growing while the
            // rest of the data is generated.
            saida_.clear();
            return false;
        }
        saida_.clear();
        // fwrite may succeed by just filling the buffer of stdio; a full disk can show up only
        // when that buffer is flushed, so this result counts as well.
        return std::fflush(stdout) == 0;
    }
    // Tells of the automatic flushes, whose callers get no result, and stays true once set. A
    // direct descarregar() does not set it, so main checks both.
    bool falhou() const { return falhou_; }

  private:
    void descarregarSeGrande() {
        // Above 1 MiB (1 << 20 bytes) the text goes out, which bounds the memory a run of a
        // million records needs for its SQL. A failure is just noted here: generation runs on to
        // its end.
        if (saida_.size() > (1u << 20) && !descarregar()) falhou_ = true;
    }
    Dialeto dialeto_;
    std::string saida_;
    bool falhou_ = false;
};

// ---- Demo data --------------------------------------------------------------------------

struct Empresa {
    // The CNPJ and the CPFs are kept as bare digits; escreverEmpresas adds the punctuation when it
    // writes them.
    std::string codigo, nome, cnpj;
    std::string contato, contatoCpf, ddd, telefone, celular, email;
    std::string responsavel, responsavelCpf, responsavelEmail;
    std::string filialNome;
};

// Built at the first call and kept until the program ends, so the returned reference can be held.
// The order counts: the balances are drawn company by company along this list.
const std::vector<Empresa>& empresas() {
    static const std::vector<Empresa> lista{
        {"001", "METALÚRGICA SERRA AZUL LTDA", cnpj(31584062, 1), "Mariana Albuquerque Tavares",
         cpf(284617395), "11", "35221840", "11987452310", "fiscal@serraazul.ind.br",
         "Roberto Carvalho Menezes", cpf(509183274), "contabilidade@serraazul.ind.br",
         "MATRIZ - GUARULHOS/SP"},
        {"002", "SERRA AZUL TECNOLOGIA E SISTEMAS LTDA", cnpj(27650419, 1),
         "Juliana Prado Nogueira", cpf(163072958), "19", "32514477", "19996341288",
         "fiscal@serraazultec.com.br", "Eduardo Fontes Ribeiro", cpf(740295163),
         "eduardo.ribeiro@serraazultec.com.br", "MATRIZ - CAMPINAS/SP"},
    };
    return lista;
}

// Filled by position in cadastro(), so a field added in the middle shifts the values in those
// lists. `documento` must match `tipo`, 14 digits for 'J' and 11 for 'F', because the writer
// chooses the punctuation by `tipo`. `codigo` identifies the supplier and also keys its invoice
// counter.
struct Fornecedor {
    std::string codigo, nome;
    char tipo;              // 'J' or 'F'
    std::string documento;  // digits
    std::string servico;    // Reinf table 06 service type; empty: not a service provider
    bool cprb = false;      // provider pays CPRB: withholding of 3.5 % instead of 11 %
    std::string serie;
    bool numeroLongo = false;  // 15-digit national NFS-e numbers
};

// Invoices and payment beneficiaries keep pointers to the elements of these vectors. The object
// must stay alive, and the vectors must not grow, while those are in use.
struct Cadastro {
    std::vector<Fornecedor> servicos;  // service providers with withholding
    std::vector<Fornecedor> mercadorias;
    std::vector<Fornecedor> profissionais;  // professional services (R-4020 only)
    std::vector<Fornecedor> pessoas;        // individuals
};

// Each group has its own range of codes (101, 201, 301, 501 and, for the extra providers, 1001
// onwards), and the ranges do not meet: at the maximum of 1,000,000 invoices the extra codes end
// at 021000.
Cadastro cadastro(int notas) {
    Cadastro c;
    struct Fixo {
        const char* nome;
        const char* servico;
        bool cprb;
        const char* serie;
        bool longo;
    };
    // Position matters: notasDoMes and pagamentos4020 pick these providers by index, up to 7, so
    // the eight rows must stay first in `servicos` and in this order.
    static constexpr std::array<Fixo, 8> fixos{{
        {"LIMPA BEM SERVIÇOS DE LIMPEZA E CONSERVAÇÃO LTDA", "100000001", false, "1", false},
        {"GUARDIÃO VIGILÂNCIA E SEGURANÇA PATRIMONIAL LTDA", "100000002", false, "E", true},
        {"CONSTRUTORA ALICERCE FORTE LTDA", "100000003", true, "1", false},
        {"MANUTEC MANUTENÇÃO INDUSTRIAL LTDA", "100000020", false, "A1", false},
        {"MONTAGENS INDUSTRIAIS PIRATININGA LTDA", "100000021", true, "NFSE", true},
        {"TRANSLOG MOVIMENTAÇÃO DE MATERIAIS LTDA", "100000026", false, "1", false},
        {"COPA & CIA ALIMENTAÇÃO COLETIVA LTDA", "100000012", false, "2", false},
        {"RH TEMPORÁRIOS SERVIÇOS DE PESSOAL LTDA", "100000031", false, "E", true},
    }};
    int raiz = 10428000;
    for (size_t i = 0; i < fixos.size(); ++i) {
        char codigo[24];
        std::snprintf(codigo, sizeof codigo, "%06zu", 101 + i);
        // The step grows with each row, so no root repeats: 10428000 + 7919 = 10435919, then +
        // 15838 = 10451757.
        raiz += 7919 * static_cast<int>(i + 1);
        c.servicos.push_back({codigo, fixos[i].nome, 'J', cnpj(raiz, 1), fixos[i].servico,
                              fixos[i].cprb, fixos[i].serie, fixos[i].longo});
    }
    // Larger months bring more providers; they take turns over the same kinds of service.
    for (int i = 0; i < notas / 50; ++i) {
        // 120 invoices give 120 / 50 = 2 extra providers, modelled on rows 0 and 1; the ninth
        // extra one starts again at row 0. Below 50 invoices there are none.
        const Fixo& modelo = fixos[static_cast<size_t>(i) % fixos.size()];
        char codigo[16], nome[64];
        std::snprintf(codigo, sizeof codigo, "%06d", 1001 + i);
        std::snprintf(nome, sizeof nome, "PRESTADORA DE SERVIÇOS %05d LTDA", i + 1);
        // Roots lie 131 apart, which alone keeps the numbers distinct; the branch just cycles
        // through 0001, 0002 and 0003.
        c.servicos.push_back({codigo, nome, 'J', cnpj(45000000 + 131 * i, 1 + i % 3),
                              modelo.servico, modelo.cprb, modelo.serie, modelo.longo});
    }
    const std::array<const char*, 4> mercadorias{
        "AÇOS PAULISTA DISTRIBUIDORA LTDA", "TINTAS E VERNIZES RIO CLARO LTDA",
        "PARAFUSOS E FIXAÇÃO NACIONAL S/A", "ESCRITÓRIO TOTAL PAPELARIA LTDA"};
    for (size_t i = 0; i < mercadorias.size(); ++i) {
        char codigo[24];
        std::snprintf(codigo, sizeof codigo, "%06zu", 201 + i);
        // The empty service type fits their use: these suppliers go through Notas::mercadoria,
        // which makes no withholding complement.
        c.mercadorias.push_back(
            {codigo, mercadorias[i], 'J',
             cnpj(61020300 + 4051 * static_cast<int>(i), 1 + static_cast<int>(i)), "", false, "1",
             false});
    }
    const std::array<const char*, 3> profissionais{"ADVOCACIA MENDES & ASSOCIADOS",
                                                   "CONTÁBIL EXATA ASSESSORIA LTDA",
                                                   "ÔMEGA CONSULTORIA EM SISTEMAS LTDA"};
    for (size_t i = 0; i < profissionais.size(); ++i) {
        char codigo[24];
        std::snprintf(codigo, sizeof codigo, "%06zu", 301 + i);
        // The root has seven digits here; cnpj() pads it to 08213400.
        c.profissionais.push_back({codigo, profissionais[i], 'J',
                                   cnpj(8213400 + 3313 * static_cast<int>(i), 1), "", false, "1",
                                   false});
    }
    const std::array<const char*, 4> pessoas{"JOSÉ APARECIDO DOS SANTOS", "ANA LÚCIA FERREIRA",
                                             "CARLOS EDUARDO MOREIRA", "MARIA DAS GRAÇAS OLIVEIRA"};
    for (size_t i = 0; i < pessoas.size(); ++i) {
        char codigo[24];
        std::snprintf(codigo, sizeof codigo, "%06zu", 501 + i);
        // Type 'F' goes with a CPF as document. Three of the four are used by index elsewhere: 0
        // sells goods in notasDoMes, 1 and 2 are paid in pagamentos4010.
        c.pessoas.push_back({codigo, pessoas[i], 'F', cpf(318204560 + 97531 * static_cast<int>(i)),
                             "", false, "1", false});
    }
    return c;
}

void escreverEmpresas(Sql& sql) {
    Sql::Insercao empr(sql, "CTBEMPR2",
                       {"E_CO", "E_NO", "E_CGC", "E_RNO", "E_RCI", "E_DDD", "E_TEL", "E_TEX",
                        "E_EMAIL", "E_NOC", "E_CIC", "E_CONT_EMAIL"});
    for (const Empresa& e : empresas()) {
        empr({Sql::texto(e.codigo), Sql::texto(e.nome), Sql::texto(cnpjPontuado(e.cnpj)),
              Sql::texto(e.contato), Sql::texto(cpfPontuado(e.contatoCpf)), Sql::texto(e.ddd),
              Sql::texto(e.telefone), Sql::texto(e.celular), Sql::texto(e.email),
              Sql::texto(e.responsavel), Sql::texto(cpfPontuado(e.responsavelCpf)),
              Sql::texto(e.responsavelEmail)});
    }
    // Ends the company statement now: `empr` lives until the end of the function, and the next
    // insertion writes to the same buffer.
    empr.fechar();
    Sql::Insercao fil(sql, "CTBFILIAL", {"F_EMP", "F_COD", "F_NO"});
    // One establishment each: the program takes the first establishment row unordered.
    for (const Empresa& e : empresas()) {
        // Both companies use establishment 001, the same code the balances carry in S_FIL.
        fil({Sql::texto(e.codigo), Sql::texto("001"), Sql::texto(e.filialNome)});
    }
}

void escreverFornecedores(Sql& sql, const Cadastro& c) {
    Sql::Insercao ins(sql, "ESTFORNE", {"F_CO", "F_NO", "F_TIP", "F_CG"});
    // A list of pointers, so the four vectors are walked without being copied.
    for (const auto* grupo : {&c.servicos, &c.mercadorias, &c.profissionais, &c.pessoas}) {
        for (const Fornecedor& f : *grupo) {
            // The type decides how the digits are punctuated; a CPF cut as a CNPJ would come out
            // in the wrong groups.
            ins({Sql::texto(f.codigo), Sql::texto(f.nome), Sql::texto(std::string(1, f.tipo)),
                 Sql::texto(f.tipo == 'J' ? cnpjPontuado(f.documento) : cpfPontuado(f.documento))});
        }
    }
}

// ---- Chart of accounts, fiscal years, balances ------------------------------------------

enum class Natureza { ativo, passivo, receita, deducao, custo, despesa };

// The code is what ties an account to its balances, and it is compared as text below. A null
// `atividade` marks an account outside CPRB: it is written as 'N' with a NULL activity.
struct Conta {
    const char* codigo;
    const char* classificador;
    const char* descricao;
    Natureza natureza;
    const char* atividade;  // REINF_TABELA09 code when the account is CPRB revenue
};

// The accounts name their activity by this code and nothing here checks the match, so a code used
// in the chart needs its row in kAtividades.
struct Atividade {
    const char* codigo;
    const char* descricao;
    int aliquota;  // ten-thousandths of a percent point
};

// Demo subset of Reinf table 09, in its 8-digit code form.
constexpr std::array<Atividade, 6> kAtividades{{
    {"10000101",
     "Serviços de Tecnologia da Informação (TI) e Tecnologia da Informação e Comunicação (TIC)",
     45000},
    {"20000301", "Fabricação de estruturas metálicas e obras de caldeiraria pesada", 15000},
    {"20000302", "Fabricação de máquinas e equipamentos para uso industrial", 10000},
    {"30000101", "Construção de edifícios", 45000},
    {"40000101", "Transporte rodoviário coletivo de passageiros", 20000},
    {"50000101", "Manutenção e reparação de máquinas e equipamentos", 25000},
}};

// Chart 002, in force from 2026.
constexpr std::array<Conta, 25> kPlano2026{{
    {"1101", "1.1.1.01.001", "CAIXA GERAL", Natureza::ativo, nullptr},
    {"1102", "1.1.1.02.001", "BANCO DO BRASIL S/A - CONTA MOVIMENTO", Natureza::ativo, nullptr},
    {"1103", "1.1.2.01.001", "CLIENTES NACIONAIS", Natureza::ativo, nullptr},
    {"1104", "1.1.3.01.001", "ESTOQUE DE MATÉRIAS-PRIMAS", Natureza::ativo, nullptr},
    {"2101", "2.1.1.01.001", "FORNECEDORES NACIONAIS", Natureza::passivo, nullptr},
    {"2102", "2.1.2.01.001", "INSS RETIDO DE TERCEIROS A RECOLHER", Natureza::passivo, nullptr},
    {"2103", "2.1.2.01.002", "IRRF A RECOLHER", Natureza::passivo, nullptr},
    {"2104", "2.1.2.02.001", "CPRB A RECOLHER", Natureza::passivo, nullptr},
    {"3101", "3.1.1.01.001", "VENDA DE PRODUTOS FABRICADOS - MERCADO INTERNO", Natureza::receita,
     "20000301"},
    {"3102", "3.1.1.01.002", "VENDA DE ESTRUTURAS METÁLICAS SOB ENCOMENDA", Natureza::receita,
     "20000301"},
    {"3103", "3.1.1.02.001", "VENDA DE MÁQUINAS E EQUIPAMENTOS FABRICADOS", Natureza::receita,
     "20000302"},
    {"3104", "3.1.1.03.001", "RECEITA DE SERVIÇOS DE TECNOLOGIA DA INFORMAÇÃO", Natureza::receita,
     "10000101"},
    {"3105", "3.1.1.03.002", "RECEITA DE LICENCIAMENTO DE SOFTWARE", Natureza::receita, "10000101"},
    {"3108", "3.1.1.03.003", "RECEITA DE SERVIÇOS DE MANUTENÇÃO INDUSTRIAL", Natureza::receita,
     "50000101"},
    {"3106", "3.1.1.04.001", "VENDA DE MERCADORIAS PARA REVENDA", Natureza::receita, nullptr},
    {"3107", "3.1.1.05.001", "RECEITA DE EXPORTAÇÃO DE PRODUTOS", Natureza::receita, nullptr},
    {"3201", "3.1.2.01.001", "DEVOLUÇÕES DE VENDAS", Natureza::deducao, nullptr},
    {"3301", "3.2.1.01.001", "RECEITAS FINANCEIRAS", Natureza::receita, nullptr},
    {"4101", "4.1.1.01.001", "CUSTO DOS PRODUTOS VENDIDOS", Natureza::custo, nullptr},
    {"4201", "4.2.1.01.001", "SERVIÇOS DE LIMPEZA E CONSERVAÇÃO", Natureza::despesa, nullptr},
    {"4202", "4.2.1.01.002", "SERVIÇOS DE VIGILÂNCIA", Natureza::despesa, nullptr},
    {"4203", "4.2.1.01.003", "MANUTENÇÃO DE MÁQUINAS E EQUIPAMENTOS", Natureza::despesa, nullptr},
    {"4204", "4.2.1.02.001", "HONORÁRIOS ADVOCATÍCIOS E CONTÁBEIS", Natureza::despesa, nullptr},
    {"4205", "4.2.1.03.001", "ALUGUÉIS", Natureza::despesa, nullptr},
    {"4206", "4.2.1.04.001", "SALÁRIOS E ORDENADOS", Natureza::despesa, nullptr},
}};

// Chart 001 (2025) is the same but for two points: licensing revenue (3105) did not exist
// and made-to-order structures (3102) were not yet CPRB revenue.
std::vector<Conta> plano(int ano) {
    // The older chart is derived from the newer one, so a new account shows up in both years
    // unless it is left out here. 2026 has 25 accounts, 2025 has 24.
    std::vector<Conta> contas;
    for (const Conta& c : kPlano2026) {
        if (ano >= 2026) {
            contas.push_back(c);
            continue;
        }
        // Compared as a string_view because == on two char pointers would compare addresses, not
        // text.
        if (std::string_view(c.codigo) == "3105") continue;
        // The table is constant, so the change is made on a copy.
        Conta antiga = c;
        if (std::string_view(c.codigo) == "3102") antiga.atividade = nullptr;
        contas.push_back(antiga);
    }
    return contas;
}

// Uses the same year limit as plano(); if one moved without the other, CTBEXERC would send a year
// to the wrong chart.
const char* codigoPlano(int ano) {
    return ano >= 2026 ? "002" : "001";
}

void escreverContabilidade(Sql& sql) {
    {
        // The braces around each table matter: the destructor ends the statement there, before the
        // next insertion starts in the shared buffer.
        Sql::Insercao t09(sql, "REINF_TABELA09", {"T09_COD", "T09_DES", "T09_ALI"});
        for (const Atividade& a : kAtividades) {
            t09({Sql::texto(a.codigo), Sql::texto(a.descricao), Sql::aliquota(a.aliquota)});
        }
    }
    {
        Sql::Insercao conta(sql, "CTBCONTA",
                            {"C_PC", "C_CO", "C_CL", "C_DE", "C_CPRB", "C_CPRB_TAB"});
        // The same account code is written once per chart, 24 + 25 = 49 rows; C_PC tells the two
        // apart.
        for (int ano : {2025, 2026}) {
            for (const Conta& c : plano(ano)) {
                conta({Sql::texto(codigoPlano(ano)), Sql::texto(c.codigo),
                       Sql::texto(c.classificador), Sql::texto(c.descricao),
                       Sql::texto(c.atividade ? "S" : "N"),
                       c.atividade ? Sql::texto(c.atividade) : Sql::nulo()});
            }
        }
    }
    {
        Sql::Insercao exerc(sql, "CTBEXERC", {"E_EMP", "E_ANO", "E_PCO"});
        for (const Empresa& e : empresas()) {
            for (int ano : {2025, 2026}) {
                // Ties company and year to the chart in force: 2025 to 001 and 2026 to 002. An
                // account has to be looked up through this row, since its code exists in both
                // charts.
                exerc({Sql::texto(e.codigo), Sql::inteiro(ano), Sql::texto(codigoPlano(ano))});
            }
        }
    }

    // Which revenue accounts each company moves: 001 manufactures, 002 sells IT services.
    auto movimenta = [](const std::string& empresa, std::string_view conta) {
        // Accounts in neither list, such as cash, suppliers or expenses, move in both companies.
        // An account listed here gets no balance row at all in the other company, rather than a
        // row of zeros.
        static constexpr std::array<std::string_view, 6> soIndustria{"3101", "3102", "3103",
                                                                     "3106", "3107", "3108"};
        static constexpr std::array<std::string_view, 2> soTi{"3104", "3105"};
        const bool industria =
            std::find(soIndustria.begin(), soIndustria.end(), conta) != soIndustria.end();
        const bool ti = std::find(soTi.begin(), soTi.end(), conta) != soTi.end();
        if (industria) return empresa == "001";
        if (ti) return empresa == "002";
        return true;
    };

    // Four keys, then twelve credits, then twelve debits: 28 columns. The values below are
    // appended in the same order, and the insertion checks just their number, so a swap would pass
    // unnoticed.
    std::vector<std::string> colunas{"S_EMP", "S_FIL", "S_ANO", "S_CON"};
    for (int m = 1; m <= 12; ++m)
        colunas.push_back((m < 10 ? "S_CRE0" : "S_CRE") + std::to_string(m));
    for (int m = 1; m <= 12; ++m)
        colunas.push_back((m < 10 ? "S_DEB0" : "S_DEB") + std::to_string(m));
    Sql::Insercao sald(sql, "CTBSALD2", colunas);
    // One sequence runs through companies, years and accounts: an account added to the chart
    // changes the balances drawn after it.
    Sorteio sorte(0x5A1D02);
    for (const Empresa& e : empresas()) {
        for (int ano : {2025, 2026}) {
            for (const Conta& c : plano(ano)) {
                if (!movimenta(e.codigo, c.codigo)) continue;
                // Starts at zero, so the months the loop does not reach, such as 12/2026, are
                // written as 0.00.
                std::array<Centavos, 12> cre{}, deb{};
                const int meses = ano == kAno ? kMes : 12;  // 12/2026 has no entries yet
                for (int m = 0; m < meses; ++m) {
                    // From 80,000.00 to 950,000.00, with a small counter-entry of at most a
                    // fortieth (2.5 %) of it.
                    Centavos grande = sorte.entre(8'000'000, 95'000'000);
                    Centavos pequeno = sorte.entre(0, grande / 40);
                    switch (c.natureza) {
                        case Natureza::receita:
                            // Credits far above debits, so the net revenue of an ordinary month is
                            // positive.
                            cre[static_cast<size_t>(m)] = grande;
                            deb[static_cast<size_t>(m)] = pequeno;
                            break;
                        case Natureza::deducao:
                        case Natureza::custo:
                        case Natureza::despesa:
                            cre[static_cast<size_t>(m)] = pequeno;
                            // The debit is a quarter of the large amount and the credit at most a
                            // fortieth, so these accounts close each month on the debit side.
                            deb[static_cast<size_t>(m)] = grande / 4;
                            break;
                        case Natureza::ativo:
                        case Natureza::passivo:
                            cre[static_cast<size_t>(m)] = grande;
                            // Between half and one and a half times the credit, so the balance can
                            // fall on either side. This is a third draw that other kinds of
                            // account do not make, so changing the nature of an account shifts the
                            // later values too.
                            deb[static_cast<size_t>(m)] = sorte.entre(grande / 2, grande * 3 / 2);
                            break;
                    }
                }
                // Applied after the draws, not instead of them, so the special case leaves the
                // balances of the following accounts as they are.
                if (e.codigo == "001" && ano == kAno && std::string_view(c.codigo) == "3103") {
                    // No sale of machines in November, only a return of an October sale:
                    // the month lists no row for the account.
                    cre[10] = 0;
                    // Index 10 is November: 4,870.00 of debit against no credit. In October, index
                    // 9, 1,500.00 less 3,200.00 gives -1,700.00.
                    deb[10] = 487'000;
                    // October: returns larger than sales, a negative revenue.
                    cre[9] = 150'000;
                    deb[9] = 320'000;
                }
                std::vector<std::string> v{Sql::texto(e.codigo), Sql::texto("001"),
                                           Sql::inteiro(ano), Sql::texto(c.codigo)};
                for (Centavos x : cre) v.push_back(Sql::valor(x));
                for (Centavos x : deb) v.push_back(Sql::valor(x));
                sald(v);
            }
        }
    }
}

// ---- Purchase invoices and their withholding complement ---------------------------------

struct Nota {
    // One purchase invoice, for both tables. `fornecedor` is borrowed from the Cadastro. `vlr`
    // counts from zero, so vlr[0] is NFC_VLR1, and it is written only when `complemento` is true.
    std::string empresa, almoxarifado;
    int tipo = 0;
    const Fornecedor* fornecedor = nullptr;
    std::string documento;
    Data emissao{};
    Centavos bruto = 0;
    bool complemento = false;
    std::array<Centavos, 8> vlr{};  // NFC_VLR1..8
};

class Notas {
  public:
    Notas() : sorte_(0x2010) {}

    // Next invoice number of a supplier: each supplier numbers its own invoices.
    std::string numero(const Fornecedor& f) {
        // The map creates a missing counter as 0, which marks a supplier seen for the first time:
        // it gets a drawn start from 1000 to 9000 and its first invoice is the number after it.
        // One Notas object serves both companies, so a provider of both goes on counting instead
        // of repeating a number.
        long long& n = contadores_[f.codigo];
        if (n == 0) n = 1000 + static_cast<long long>(sorte_.entre(0, 8000));
        ++n;
        char buf[48];
        if (f.numeroLongo) {
            // Four digits of year, two of month and nine of counter make the 15: counter 1251
            // gives 202611000001251.
            std::snprintf(buf, sizeof buf, "%04d%02d%09lld", kAno, kMes, n % 1000000000);
        } else {
            std::snprintf(buf, sizeof buf, "%lld", n);
        }
        return buf;
    }

    Nota servico(const std::string& empresa, const Fornecedor& f, Data emissao,
                 const std::string& almoxarifado = "001") {
        Nota n;
        n.empresa = empresa;
        n.almoxarifado = almoxarifado;
        n.fornecedor = &f;
        n.documento = numero(f);
        n.emissao = emissao;
        // From 800.00 to 60,000.00. The draws come in a fixed order (number, gross, then the
        // optional parts); moving one changes the invoices that follow.
        n.bruto = sorte_.entre(80'000, 6'000'000);
        n.complemento = true;
        n.vlr[0] = n.bruto;
        // The rate is per thousand: on 10,000.00 it withholds 350.00 for a provider under CPRB and
        // 1,100.00 for the others.
        n.vlr[1] = proporcao(n.bruto, f.cprb ? 35 : 110, 1000);
        // On about one invoice in eight, 10 to 30 % of the withholding itself and not of the
        // gross, so it cannot exceed what is withheld.
        if (sorte_.chance(8)) n.vlr[2] = proporcao(n.vlr[1], sorte_.entre(10, 30), 100);
        if (sorte_.chance(6)) {
            // Picks one of vlr[4] to vlr[6], that is NFC_VLR5 to 7, for 20 to 60 % of the gross.
            // There are two draws in this statement; since C++17 the right side of an assignment
            // is evaluated first, so the percentage is drawn before the position on all compilers.
            n.vlr[static_cast<size_t>(4 + sorte_.entre(0, 2))] =
                proporcao(n.bruto, sorte_.entre(20, 60), 100);
        }
        return n;
    }

    // Leaves `complemento` false and the eight values at zero, so escreverNotas writes just the
    // entry row. `tipo` is the entry type; 1 is used for a return.
    Nota mercadoria(const std::string& empresa, const Fornecedor& f, Data emissao, int tipo = 0) {
        Nota n;
        n.empresa = empresa;
        n.almoxarifado = "001";
        n.tipo = tipo;
        n.fornecedor = &f;
        n.documento = numero(f);
        n.emissao = emissao;
        n.bruto = sorte_.entre(50'000, 9'000'000);
        return n;
    }

    Data diaDoMes() {
        return {kAno, kMes, static_cast<int>(sorte_.entre(1, diasDoMes(kAno, kMes)))};
    }
    size_t qualquer(size_t n) {
        // An index below `n`, which must be at least 1.
        return static_cast<size_t>(sorte_.entre(0, static_cast<int64_t>(n) - 1));
    }

  private:
    Sorteio sorte_;
    // Last number given to each supplier, by its code.
    std::map<std::string, long long> contadores_;
};

std::vector<Nota> notasDoMes(Notas& gerador, const Cadastro& c, int quantas) {
    // The invoices returned point into `c`. Their order in this function is also the order of the
    // draws, so a new fixed invoice changes least when it is added at the end.
    const auto& s = c.servicos;
    std::vector<Nota> todas;

    // 10/2026, up to its last day, and 12/2026 from its first: outside the month.
    todas.push_back(gerador.servico("001", s[0], {kAno, 10, 8}));
    todas.push_back(gerador.servico("001", s[1], {kAno, 10, 20}));
    todas.push_back(gerador.servico("001", s[2], {kAno, 10, 31}));

    // Kept apart from `todas` so that the sort below touches the month's invoices and not the ones
    // of October.
    std::vector<Nota> mes;
    for (int i = 0; i < quantas; ++i) {
        // Each provider in turn gets one invoice before the rest are dealt at random. With 40
        // invoices the 8 providers take the first 8 and the other 32 are drawn.
        const Fornecedor& f = static_cast<size_t>(i) < s.size() ? s[static_cast<size_t>(i)]
                                                                : s[gerador.qualquer(s.size())];
        // The first two invoices sit on the 1st and the 30th, so both ends of the month are
        // covered as soon as there are two.
        Data dia = i == 0   ? Data{kAno, kMes, 1}
                   : i == 1 ? Data{kAno, kMes, diasDoMes(kAno, kMes)}
                            : gerador.diaDoMes();
        Nota n = gerador.servico("001", f, dia);
        // Special retirement of 15, 20 and 25 years on three invoices at least.
        if (i >= 2 && i <= 4) {
            // Clears what servico() may have drawn, so just one of the three is filled: i = 2, 3
            // and 4 set vlr[4], vlr[5] and vlr[6] to 40, 45 and 50 % of the gross.
            n.vlr[4] = n.vlr[5] = n.vlr[6] = 0;
            n.vlr[static_cast<size_t>(i + 2)] = proporcao(n.bruto, 30 + 5 * i, 100);
        }
        // And a part of the work subcontracted, on one invoice at least.
        if (i == 5) n.vlr[2] = proporcao(n.vlr[1], 20, 100);
        mes.push_back(n);
    }
    // Sorting by day lets the entry numbers given later rise with the date. It has to be stable:
    // invoices of one day keep their order, and the output is then the same with all standard
    // libraries.
    std::stable_sort(mes.begin(), mes.end(),
                     [](const Nota& a, const Nota& b) { return a.emissao.dia < b.emissao.dia; });
    todas.insert(todas.end(), mes.begin(), mes.end());

    // Goods without withholding (an individual, a rural producer, among them), a service
    // received in warehouse 002 and a return (entry type 1).
    for (size_t i = 0; i < c.mercadorias.size(); ++i) {
        todas.push_back(gerador.mercadoria("001", c.mercadorias[i], gerador.diaDoMes()));
    }
    todas.push_back(gerador.mercadoria("001", c.pessoas[0], {kAno, kMes, 12}));
    // A service with its complement, as the others have, so that the warehouse is what sets it
    // apart from provider 1's invoices of the month.
    todas.push_back(gerador.servico("001", s[1], {kAno, kMes, 14}, "002"));
    todas.push_back(gerador.mercadoria("001", c.mercadorias[0], {kAno, kMes, 18}, 1));

    todas.push_back(gerador.servico("001", s[0], {kAno, 12, 1}));
    todas.push_back(gerador.servico("001", s[3], {kAno, 12, 3}));

    // Company 002 takes services from some of the same providers.
    for (size_t i : {0u, 1u, 3u, 4u, 5u, 7u}) {
        // These calls go on with the counters of company 001, so a provider's document numbers do
        // not repeat between the two companies.
        todas.push_back(gerador.servico("002", s[i], gerador.diaDoMes()));
    }
    return todas;
}

void escreverNotas(Sql& sql, const std::vector<Nota>& notas) {
    {
        Sql::Insercao ent(sql, "ESTENTRA",
                          {"D_EMP", "D_ALM", "D_TIP", "D_FOR", "D_ENT", "D_DOC", "D_EMI", "D_VLR"});
        // Entry numbers run per company, warehouse and entry type.
        std::vector<std::pair<std::string, int>> proxima;
        for (const Nota& n : notas) {
            // Company and warehouse have three characters each, so the joined key is unambiguous:
            // 001, 001 and type 0 give 0010010.
            const std::string chave = n.empresa + n.almoxarifado + std::to_string(n.tipo);
            auto it = std::find_if(proxima.begin(), proxima.end(),
                                   [&](const auto& p) { return p.first == chave; });
            if (it == proxima.end()) {
                // The first number of a series, 5001 for company 001 and 301 for the other.
                proxima.emplace_back(chave, n.empresa == "001" ? 5001 : 301);
                // Taken again because emplace_back may move the elements, which makes the old
                // iterator invalid.
                it = proxima.end() - 1;
            }
            // Writes the current entry number and then advances it for the next invoice of the
            // same series.
            ent({Sql::texto(n.empresa), Sql::texto(n.almoxarifado), Sql::inteiro(n.tipo),
                 Sql::texto(n.fornecedor->codigo), Sql::inteiro(it->second++),
                 Sql::texto(n.documento), sql.data(n.emissao), Sql::valor(n.bruto)});
        }
    }
    std::vector<std::string> colunas{"NFC_EMP", "NFC_ALM", "NFC_FOR", "NFC_DOC",
                                     "NFC_SER", "NFC_EMI", "NFC_TIP", "NFC_IND"};
    for (int i = 1; i <= 8; ++i) colunas.push_back("NFC_VLR" + std::to_string(i));
    Sql::Insercao compl_(sql, "CTBREINF_NF_COMPL", colunas);
    for (const Nota& n : notas) {
        // Goods have no row here. The others repeat the company, warehouse, supplier, document and
        // date of their ESTENTRA row, which is what links the two.
        if (!n.complemento) continue;
        const Fornecedor& f = *n.fornecedor;
        std::vector<std::string> v{Sql::texto(n.empresa), Sql::texto(n.almoxarifado),
                                   Sql::texto(f.codigo),  Sql::texto(n.documento),
                                   Sql::texto(f.serie),   sql.data(n.emissao),
                                   Sql::texto(f.servico), Sql::texto(f.cprb ? "1" : "0")};
        for (Centavos x : n.vlr) v.push_back(Sql::valor(x));
        compl_(v);
    }
}

// ---- Payment records (R-4010, R-4020) ---------------------------------------------------

// Monthly income-tax table in force from May 2025: limit, rate (tenths of a percent) and
// deduction, in cents.
Centavos impostoDeRenda(Centavos base) {
    struct Faixa {
        Centavos ate;
        int aliquota;
        Centavos deducao;
    };
    // The deduction makes one multiplication enough: the whole base takes the rate of its band,
    // and the fixed amount removes what the lower bands charge less. Limits are inclusive, and the
    // last one takes whatever is left.
    static constexpr std::array<Faixa, 5> faixas{{{242880, 0, 0},
                                                  {282665, 75, 18216},
                                                  {375105, 150, 39416},
                                                  {466468, 225, 67549},
                                                  {INT64_MAX, 275, 90873}}};
    for (const Faixa& f : faixas) {
        // The first band that holds the base decides. 5,400.00 falls in the last: 540000 * 275 /
        // 1000 = 148500, less 90873, gives 57627, or 576.27. One cent over the exempt limit,
        // 242881 gives 18216 - 18216 = 0.
        if (base <= f.ate)
            return std::max<Centavos>(0, proporcao(base, f.aliquota, 1000) - f.deducao);
    }
    // Not reached, as the last band has no upper limit.
    return 0;
}

// 189.59 for each dependant, taken from the gross by completar().
constexpr Centavos kDeducaoDependente = 18959;

const std::array<const char*, 24> kNomes{
    "ADRIANA", "BRUNO",  "CAMILA", "DANIEL",   "ELAINE", "FÁBIO",   "GABRIELA", "HENRIQUE",
    "ISABELA", "JOÃO",   "KARINA", "LEONARDO", "MÁRCIA", "NATÁLIA", "OTÁVIO",   "PATRÍCIA",
    "RAFAEL",  "SIMONE", "TIAGO",  "VANESSA",  "WAGNER", "YASMIN",  "ÂNGELA",   "LUÍS"};
const std::array<const char*, 20> kSobrenomes{
    "SILVA",      "SOUZA",   "OLIVEIRA", "PEREIRA",   "COSTA",    "RODRIGUES", "ALMEIDA",
    "NASCIMENTO", "LIMA",    "ARAÚJO",   "FERNANDES", "CARVALHO", "GOMES",     "MARTINS",
    "ROCHA",      "RIBEIRO", "ALVES",    "MONTEIRO",  "MENDES",   "BARBOSA"};

std::string nomePessoa(Sorteio& s) {
    // One draw per statement keeps their order fixed: first name, then two surnames, which may
    // turn out equal. Adding a name to a list changes the names already drawn.
    std::string n = kNomes[static_cast<size_t>(s.entre(0, kNomes.size() - 1))];
    n += " ";
    n += kSobrenomes[static_cast<size_t>(s.entre(0, kSobrenomes.size() - 1))];
    n += " ";
    n += kSobrenomes[static_cast<size_t>(s.entre(0, kSobrenomes.size() - 1))];
    return n;
}

// An empty optional is written as NULL and an empty string as ''; the rows use both forms. `tipo`
// is -1 when no relationship is chosen and is written as a number in either case.
struct Dependente {
    std::optional<std::string> cpf;  // nullopt: NULL, as rows written by the ERP itself
    int tipo = -1;                   // index of the editor's relationship list
    std::optional<std::string> descricao;
};

// `tributavel` and `ir` are derived: completar() must run again after a change to the gross, the
// kind of income or the dependants.
struct Pagamento4010 {
    std::string empresa, competencia;
    bool decimoTerceiro = false;
    std::string cpf, nome;
    std::array<Dependente, 5> dependentes;
    std::string natureza;
    Data data{};
    Centavos bruto = 0, tributavel = 0, ir = 0;
    bool rra = false;
};

void completar(Pagamento4010& p) {
    int quantos = 0;
    for (const Dependente& d : p.dependentes) {
        // A dependant counts by its CPF, not by its relationship: a row with a relationship and an
        // empty CPF brings no deduction.
        if (d.cpf && !d.cpf->empty()) ++quantos;
    }
    // The deduction applies to kind 10001 alone. A gross of 8,742.50 with two dependants gives
    // 874250 - 2 * 18959 = 836332; the tax on it is 229991 - 90873 = 139118, or 1,391.18.
    p.tributavel =
        std::max<Centavos>(0, p.bruto - (p.natureza == "10001" ? quantos * kDeducaoDependente : 0));
    p.ir = impostoDeRenda(p.tributavel);
}

// Overwrites all five places, so it has to be called before single dependants are filled in.
void semDependentes(Pagamento4010& p, bool nulos) {
    for (Dependente& d : p.dependentes) {
        d = nulos ? Dependente{std::nullopt, -1, std::nullopt} : Dependente{"", -1, ""};
    }
}

std::vector<Pagamento4010> pagamentos4010(const Cadastro& c, int quantos) {
    Sorteio sorte(0x4010);
    std::vector<Pagamento4010> r;
    const Data diaPagamento{kAno, kMes, 5};

    // The beneficiaries that the demo shows on purpose.
    Pagamento4010 fernanda;
    fernanda.empresa = "001";
    fernanda.competencia = kCompetencia;
    fernanda.cpf = cpf(407318265);
    fernanda.nome = "FERNANDA CRISTINA LOPES";
    semDependentes(fernanda, false);
    fernanda.dependentes[0] = {cpf(512864093), 0, ""};  // spouse
    fernanda.dependentes[1] = {cpf(623905174), 2, ""};  // child
    fernanda.natureza = "10001";
    fernanda.data = diaPagamento;
    fernanda.bruto = 874250;
    completar(fernanda);

    // The copy brings the dependants along, and also the old base and tax, which completar() below
    // replaces: 801396 - 37918 = 763478.
    Pagamento4010 decimo = fernanda;  // thirteenth salary, paid in full on termination
    decimo.decimoTerceiro = true;
    decimo.data = {kAno, kMes, 30};
    decimo.bruto = 801396;
    completar(decimo);

    Pagamento4010 autonomo;
    autonomo.empresa = "001";
    autonomo.competencia = kCompetencia;
    // Document and name come from the supplier register, so the payee is also a person in
    // ESTFORNE.
    autonomo.cpf = c.pessoas[2].documento;
    autonomo.nome = c.pessoas[2].nome;
    semDependentes(autonomo, false);
    // This dependant has a CPF but lowers nothing, as the income is of kind 10002: the tax is
    // taken on the full 5,400.00.
    autonomo.dependentes[0] = {cpf(734016285), 8, "SOBRINHO SOB GUARDA"};  // "Agregado/Outros"
    autonomo.natureza = "10002";
    autonomo.data = {kAno, kMes, 10};
    autonomo.bruto = 540000;
    completar(autonomo);

    Pagamento4010 aluguel;
    aluguel.empresa = "001";
    aluguel.competencia = kCompetencia;
    aluguel.cpf = c.pessoas[1].documento;
    aluguel.nome = c.pessoas[1].nome;
    // All five dependants are NULL here, where the other fixed records of the month use empty
    // strings.
    semDependentes(aluguel, true);
    aluguel.natureza = "13002";
    aluguel.data = {kAno, kMes, 10};
    aluguel.bruto = 450000;
    completar(aluguel);

    // A relationship chosen in the editor without the dependant's CPF: stored, not sent.
    Pagamento4010 semCpf;
    semCpf.empresa = "001";
    semCpf.competencia = kCompetencia;
    semCpf.cpf = cpf(845127396);
    semCpf.nome = "PAULO HENRIQUE DIAS";
    semDependentes(semCpf, false);
    // With no CPF the deduction is zero and the base stays the full 3,950.00, taxed at 213.26.
    semCpf.dependentes[0] = {"", 2, ""};
    semCpf.natureza = "10001";
    semCpf.data = diaPagamento;
    semCpf.bruto = 395000;
    completar(semCpf);

    // Copies, so they are taken after each record is complete. A small count uses just the front
    // of this list: with --pagamentos 3 the last two are left out.
    const std::array<Pagamento4010, 5> fixos{fernanda, decimo, autonomo, aluguel, semCpf};
    // 10001 stands twice, so half of the draws give the kind that can have dependants.
    static constexpr std::array<const char*, 4> naturezas{"10001", "10001", "10002", "10004"};
    for (int i = 0; i < quantos; ++i) {
        if (static_cast<size_t>(i) < fixos.size()) {
            r.push_back(fixos[static_cast<size_t>(i)]);
            continue;
        }
        Pagamento4010 p;
        p.empresa = "001";
        p.competencia = kCompetencia;
        // Payee roots are 7 apart and dependant roots start at 200300400, above what the payees
        // reach at the maximum count, so the two ranges do not meet.
        p.cpf = cpf(100200300 + 7 * static_cast<int64_t>(i));
        p.nome = nomePessoa(sorte);
        semDependentes(p, false);
        p.natureza = naturezas[static_cast<size_t>(sorte.entre(0, 3))];
        // The other kinds make no draw here, so the kind drawn also decides how many numbers a
        // record uses.
        const int deps = p.natureza == "10001" ? static_cast<int>(sorte.entre(0, 3)) : 0;
        // Relationships of the editor list (spouse, partner, child, sibling), as an
        // accountant would mostly choose them.
        static constexpr std::array<int, 5> relacoes{0, 1, 2, 3, 2};
        for (int d = 0; d < deps; ++d) {
            // Up to three dependants per record, while the roots of two records are 11 apart, so
            // none is shared. The first takes relationship 0 or 1; the later ones come from the
            // last three entries, where 2 is twice as likely as 3.
            p.dependentes[static_cast<size_t>(d)] = {
                cpf(200300400 + 11 * static_cast<int64_t>(i) + d),
                d == 0 ? relacoes[static_cast<size_t>(sorte.entre(0, 1))]
                       : relacoes[static_cast<size_t>(sorte.entre(2, 4))],
                ""};
        }
        p.data = {kAno, kMes, static_cast<int>(sorte.entre(1, 10))};
        p.bruto = sorte.entre(180'000, 1'800'000);
        completar(p);
        r.push_back(p);
    }

    // October, written by the ERP's own routines (NULL for empty dependants).
    Pagamento4010 outubro = fernanda;
    outubro.competencia = kCompetenciaAnterior;
    outubro.data = {kAno, 10, 5};
    outubro.bruto = 874250;
    completar(outubro);
    // The October records and those of company 002 are added whatever the count, even with
    // --pagamentos 0.
    r.push_back(outubro);
    for (int i = 0; i < 2; ++i) {
        Pagamento4010 p;
        p.empresa = "001";
        p.competencia = kCompetenciaAnterior;
        p.cpf = cpf(951204738 + 13 * i);
        p.nome = nomePessoa(sorte);
        semDependentes(p, true);
        p.natureza = "10002";
        p.data = {kAno, 10, 15};
        p.bruto = sorte.entre(150'000, 900'000);
        completar(p);
        r.push_back(p);
    }
    // Company 002's own employees.
    for (int i = 0; i < 2; ++i) {
        Pagamento4010 p;
        p.empresa = "002";
        p.competencia = kCompetencia;
        p.cpf = cpf(362718495 + 17 * i);
        p.nome = nomePessoa(sorte);
        semDependentes(p, false);
        if (i == 0) p.dependentes[0] = {cpf(473829506), 2, ""};
        p.natureza = "10001";
        p.data = diaPagamento;
        p.bruto = sorte.entre(400'000, 1'500'000);
        completar(p);
        r.push_back(p);
    }
    return r;
}

void escrever4010(Sql& sql, const std::vector<Pagamento4010>& pagamentos) {
    std::vector<std::string> colunas{"RI_EMP", "RI_COM", "RI_13", "RI_CPF", "RI_NOM"};
    // Builds RI_DE1_CPF, RI_DE1_TIP, RI_DE1_DES and so on to RI_DE5: 5 + 15 + 6 = 26 columns. The
    // values below follow the same order of three per dependant.
    for (int n = 1; n <= 5; ++n) {
        const std::string p = "RI_DE" + std::to_string(n);
        colunas.insert(colunas.end(), {p + "_CPF", p + "_TIP", p + "_DES"});
    }
    colunas.insert(colunas.end(),
                   {"RI_REN_COD", "RI_REN_DAT", "RI_VLR_BRU", "RI_VLR_TRI", "RI_VLR_IR", "RI_RRA"});
    Sql::Insercao ins(sql, "CTBREINF_4010", colunas);
    // Keeps NULL and '' apart; texto() alone could not express the first.
    auto opcional = [](const std::optional<std::string>& s) {
        return s ? Sql::texto(*s) : Sql::nulo();
    };
    for (const Pagamento4010& p : pagamentos) {
        std::vector<std::string> v{Sql::texto(p.empresa), Sql::texto(p.competencia),
                                   Sql::texto(p.decimoTerceiro ? "S" : "N"), Sql::texto(p.cpf),
                                   Sql::texto(p.nome)};
        for (const Dependente& d : p.dependentes) {
            v.push_back(opcional(d.cpf));
            v.push_back(Sql::inteiro(d.tipo));
            v.push_back(opcional(d.descricao));
        }
        v.insert(v.end(),
                 {Sql::texto(p.natureza), sql.data(p.data), Sql::valor(p.bruto),
                  Sql::valor(p.tributavel), Sql::valor(p.ir), Sql::texto(p.rra ? "S" : "N")});
        ins(v);
    }
}

// Amounts that a kind of withholding does not use stay zero and are written as 0.00, not NULL.
struct Pagamento4020 {
    std::string empresa, competencia, cnpj, nome, natureza;
    Data data{};
    Centavos bruto = 0, baseIr = 0, ir = 0, agrBase = 0, agreg = 0, csllBase = 0, csll = 0,
             cofinsBase = 0, cofins = 0, pisBase = 0, pis = 0;
};

// Income tax of 1 % (cleaning, upkeep, security) or 1.5 % (professional services); CSLL
// 1 %, Cofins 3 % and PIS 0.65 % withheld one by one, or as one aggregated 4.65 %.
enum class Retencao { separada, agregada, soIr };

Pagamento4020 pagamento4020(const std::string& empresa, const std::string& competencia,
                            const std::string& cnpjBenef, const std::string& nome,
                            const std::string& natureza, Data data, Centavos bruto,
                            Retencao retencao) {
    Pagamento4020 p;
    p.empresa = empresa;
    p.competencia = competencia;
    p.cnpj = cnpjBenef;
    // The limit counts bytes, and an accented letter takes two in UTF-8; the names used here are
    // shorter than that.
    p.nome = nome.substr(0, 60);
    p.natureza = natureza;
    p.data = data;
    p.bruto = bruto;
    p.baseIr = bruto;
    const bool umPorCento = natureza == "15043" || natureza == "15044" || natureza == "15045";
    // Per thousand: 10,000.00 gives 100.00 for the three codes above and 150.00 for the rest.
    p.ir = proporcao(bruto, umPorCento ? 10 : 15, 1000);
    switch (retencao) {
        case Retencao::separada:
            // The separate bases are filled and the aggregated pair stays zero; the next case does
            // the reverse, so a record never carries both. On 12,500.00 the three are 125.00,
            // 375.00 and 81.25, together the 581.25 that 4.65 % gives.
            p.csllBase = p.cofinsBase = p.pisBase = bruto;
            p.csll = proporcao(bruto, 100, 10000);
            p.cofins = proporcao(bruto, 300, 10000);
            p.pis = proporcao(bruto, 65, 10000);
            break;
        case Retencao::agregada:
            p.agrBase = bruto;
            p.agreg = proporcao(bruto, 465, 10000);
            break;
        case Retencao::soIr:
            break;
    }
    return p;
}

std::vector<Pagamento4020> pagamentos4020(const Cadastro& c, int quantos) {
    Sorteio sorte(0x4020);
    struct Beneficiario {
        const Fornecedor* f;
        const char* natureza;
    };
    // Fixed pairs of payee and kind of income, pointing into `c`. The indexes rely on the order in
    // cadastro().
    const std::vector<Beneficiario> conhecidos{
        {&c.servicos[0], "15043"},      {&c.servicos[1], "15045"},
        {&c.servicos[3], "15044"},      {&c.profissionais[0], "15004"},
        {&c.profissionais[1], "15015"}, {&c.profissionais[2], "15032"},
        {&c.servicos[7], "15046"},      {&c.servicos[5], "15099"},
    };
    static constexpr std::array<const char*, 5> naturezas{"15008", "15014", "15019", "15031",
                                                          "15099"};
    std::vector<Pagamento4020> r;
    for (int i = 0; i < quantos; ++i) {
        // Goes by position and not by draw: of the default 12 records, 3 and 10 are aggregated, 5
        // has income tax alone, and the other nine are separate.
        const Retencao retencao = i % 7 == 3   ? Retencao::agregada
                                  : i % 7 == 5 ? Retencao::soIr
                                               : Retencao::separada;
        // Drawn into constants before the call, because C++ does not fix the order in which
        // arguments are evaluated. Just one draw is left inside a call below.
        const Data data{kAno, kMes, static_cast<int>(sorte.entre(1, diasDoMes(kAno, kMes)))};
        const Centavos bruto = sorte.entre(120'000, 4'500'000);
        if (static_cast<size_t>(i) < conhecidos.size()) {
            const Beneficiario& b = conhecidos[static_cast<size_t>(i)];
            r.push_back(pagamento4020("001", kCompetencia, b.f->documento, b.f->nome, b.natureza,
                                      data, bruto, retencao));
            continue;
        }
        char nome[64];
        std::snprintf(nome, sizeof nome, "BENEFICIÁRIO PJ %05d SERVIÇOS LTDA", i + 1);
        // The first one made here is i = 8: root 71000296 and the number 00009 in its name.
        r.push_back(pagamento4020("001", kCompetencia, cnpj(71000000 + 37 * i, 1), nome,
                                  naturezas[static_cast<size_t>(sorte.entre(0, 4))], data, bruto,
                                  retencao));
    }
    // These four records of the other month and the other company come on top of `quantos`.
    r.push_back(pagamento4020("001", kCompetenciaAnterior, c.profissionais[0].documento,
                              c.profissionais[0].nome, "15004", {kAno, 10, 9}, 1'250'000,
                              Retencao::separada));
    r.push_back(pagamento4020("001", kCompetenciaAnterior, c.servicos[0].documento,
                              c.servicos[0].nome, "15043", {kAno, 10, 22}, 2'830'000,
                              Retencao::agregada));
    r.push_back(pagamento4020("002", kCompetencia, c.profissionais[1].documento,
                              c.profissionais[1].nome, "15015", {kAno, kMes, 6}, 380'000,
                              Retencao::separada));
    r.push_back(pagamento4020("002", kCompetencia, c.servicos[3].documento, c.servicos[3].nome,
                              "15044", {kAno, kMes, 19}, 910'000, Retencao::soIr));
    return r;
}

void escrever4020(Sql& sql, const std::vector<Pagamento4020>& pagamentos) {
    Sql::Insercao ins(sql, "CTBREINF_4020",
                      {"RI_EMP", "RI_COM", "RI_CNPJ", "RI_NOM", "RI_REN_COD", "RI_REN_DAT",
                       "RI_VLR_BRU", "RI_VLR_BAS", "RI_VLR_IR", "RI_AGR_BAS", "RI_AGREG",
                       "RI_CSL_BAS", "RI_CSLL", "RI_COF_BAS", "RI_COFINS", "RI_PIS_BAS", "RI_PIS"});
    for (const Pagamento4020& p : pagamentos) {
        ins({Sql::texto(p.empresa), Sql::texto(p.competencia), Sql::texto(p.cnpj),
             Sql::texto(p.nome), Sql::texto(p.natureza), sql.data(p.data), Sql::valor(p.bruto),
             Sql::valor(p.baseIr), Sql::valor(p.ir), Sql::valor(p.agrBase), Sql::valor(p.agreg),
             Sql::valor(p.csllBase), Sql::valor(p.csll), Sql::valor(p.cofinsBase),
             Sql::valor(p.cofins), Sql::valor(p.pisBase), Sql::valor(p.pis)});
    }
}

// Earlier sends, so that the preview shows a last protocol for some keys.
void escreverProtocolos(Sql& sql, const Cadastro& c) {
    Sql::Insercao ins(sql, "CTBREINF_PROTOCOL",
                      {"PR_EMP", "PR_REG", "PR_COD", "PR_DAT", "PR_HOR", "PR_SEQ", "PR_PROTOCOL",
                       "PR_SIT", "PR_RECIBO"});
    // `chave` depends on the event: the company code for R-1000, the supplier code for R-2010 and
    // the period for R-2060 and R-4010.
    struct Envio {
        const char* empresa;
        const char* evento;
        std::string chave;
        Data data;
        const char* hora;
        const char* protocolo;
        const char* recibo;
    };
    const std::vector<Envio> envios{
        {"001",
         "R-1000",
         "001",
         {kAno, 1, 15},
         "09:12:44",
         "1.2.202601.0000000000004812377",
         "4812-02-1000-2601-4812"},
        {"001",
         "R-2010",
         c.servicos[0].codigo,
         {kAno, 11, 6},
         "10:03:11",
         "1.2.202611.0000000000005127730",
         ""},
        {"001",
         "R-2010",
         c.servicos[1].codigo,
         {kAno, 11, 6},
         "10:03:29",
         "1.2.202611.0000000000005127731",
         "5127-02-2010-2610-5127"},
        {"001", "R-2060", "10/26", {kAno, 11, 7}, "14:40:02", "1.2.202611.0000000000005130984", ""},
        {"001", "R-4010", "102026", {kAno, 11, 8}, "08:55:17", "", ""},
        {"002", "R-1000", "002", {kAno, 2, 3}, "16:21:05", "1.2.202602.0000000000004901552", ""},
    };
    for (const Envio& e : envios) {
        char seq[24];
        // Takes the six digits and skips the colons at positions 2 and 5, so `hora` must have the
        // form HH:MM:SS with leading zeros.
        char hhmmss[7] = {e.hora[0], e.hora[1], e.hora[3], e.hora[4], e.hora[6], e.hora[7], 0};
        // Date and time in one text, such as 20260115 09:12:44. With fixed widths and the year
        // first, comparing it as text puts the sends in order of time.
        std::snprintf(seq, sizeof seq, "%04d%02d%02d %c%c:%c%c:%c%c", e.data.ano, e.data.mes,
                      e.data.dia, hhmmss[0], hhmmss[1], hhmmss[2], hhmmss[3], hhmmss[4], hhmmss[5]);
        ins({Sql::texto(e.empresa), Sql::texto(e.evento), Sql::texto(e.chave), sql.data(e.data),
             Sql::texto(e.hora), Sql::texto(seq), Sql::texto(e.protocolo), Sql::texto("0"),
             Sql::texto(e.recibo)});
    }
}

// ---- Command line -----------------------------------------------------------------------

void uso(std::FILE* f) {
    // The caller chooses the stream: standard output when help is asked for, the error stream
    // after a mistake, so that the usage text does not mix with the SQL.
    std::fputs(
        "Uso: gerar_demo [--dialeto sqlite|postgresql] [--notas N] [--pagamentos N]\n"
        "Imprime os INSERT do banco de demonstração do ERP (competência 11/2026).\n"
        "  --dialeto     sqlite (padrão) ou postgresql\n"
        "  --notas       notas de serviço com retenção da empresa 001 no mês (padrão 40)\n"
        "  --pagamentos  registros R-4010 e, outros tantos, R-4020 da empresa 001 no mês\n"
        "                (padrão 12)\n"
        "Os números vão de 0 a 1000000.\n",
        f);
}

std::optional<int> numero(std::string_view s) {
    int v = 0;
    // Seven characters are enough for 1000000; a longer text is refused even when it is just
    // leading zeros.
    if (s.empty() || s.size() > 7) return std::nullopt;
    auto [fim, erro] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that does not fit, so "12x" reads 12 and is refused
    // because the end was not reached. "-5" is read and refused by its sign; "+5" and " 5" fail at
    // once.
    if (erro != std::errc{} || fim != s.data() + s.size() || v < 0 || v > kMaximo) {
        return std::nullopt;
    }
    return v;
}

// nullopt after a usage error (already reported) or --ajuda.
std::optional<Opcoes> lerOpcoes(int argc, char** argv, int& codigo) {
    // `codigo` is set only where nullopt is returned: 0 for help and 2 for an error. When an
    // option is repeated, the last value stays.
    Opcoes o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view valor;
        bool temValor = false;
        if (const auto igual = arg.find('='); arg.starts_with("--") && igual != arg.npos) {
            // Splits --notas=5; the value has to be taken before the next line cuts the argument
            // it is read from.
            valor = arg.substr(igual + 1);
            arg = arg.substr(0, igual);
            temValor = true;
        }
        if (arg == "--ajuda" || arg == "--help" || arg == "-h") {
            uso(stdout);
            codigo = 0;
            return std::nullopt;
        }
        // Checked before a value is looked for, so an unknown option at the end is reported as
        // unknown and not as lacking its value.
        if (arg != "--dialeto" && arg != "--notas" && arg != "--pagamentos") {
            std::fprintf(stderr, "gerar_demo: opção desconhecida: %s\n", argv[i]);
            uso(stderr);
            codigo = 2;
            return std::nullopt;
        }
        // A flag and not a test for an empty value: --notas= has a value, an empty one, which
        // numero() then refuses, instead of swallowing the next argument.
        if (!temValor) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gerar_demo: falta o valor de %s\n", argv[i]);
                codigo = 2;
                return std::nullopt;
            }
            // Takes the next argument whatever it looks like and moves past it: in --notas
            // --dialeto the second word is read as the number and refused.
            valor = argv[++i];
        }
        if (arg == "--dialeto") {
            if (valor == "sqlite") {
                o.dialeto = Dialeto::sqlite;
            } else if (valor == "postgresql") {
                o.dialeto = Dialeto::postgresql;
            } else {
                // The precision form is needed because a string_view need not end in a zero byte.
                std::fprintf(stderr,
                             "gerar_demo: dialeto desconhecido: %.*s (sqlite ou postgresql)\n",
                             static_cast<int>(valor.size()), valor.data());
                codigo = 2;
                return std::nullopt;
            }
            continue;
        }
        const auto n = numero(valor);
        if (!n) {
            std::fprintf(stderr, "gerar_demo: valor inválido para %.*s: %.*s (0 a %d)\n",
                         static_cast<int>(arg.size()), arg.data(), static_cast<int>(valor.size()),
                         valor.data(), kMaximo);
            codigo = 2;
            return std::nullopt;
        }
        (arg == "--notas" ? o.notas : o.pagamentos) = *n;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    int codigo = 0;
    const auto opcoes = lerOpcoes(argc, argv, codigo);
    if (!opcoes) return codigo;

    Sql sql(opcoes->dialeto);
    // The first line is an SQL comment with the options, so a saved file tells how to print it
    // again.
    sql.linha("-- Banco de demonstração do ERP, competência 11/2026 (gerar_demo --dialeto " +
              std::string(opcoes->dialeto == Dialeto::postgresql ? "postgresql" : "sqlite") +
              " --notas " + std::to_string(opcoes->notas) + " --pagamentos " +
              std::to_string(opcoes->pagamentos) + ")");
    // The text is UTF-8; the server has to be told before the first accented name arrives.
    if (opcoes->dialeto == Dialeto::postgresql) sql.linha("SET client_encoding = 'UTF8';");
    // With the COMMIT at the end, the load is all or nothing: a text cut short leaves the
    // transaction open and not committed.
    sql.linha("BEGIN;");

    // Must outlive the calls below, as invoices and beneficiaries point into it. It depends on the
    // number of invoices, so --notas also changes how many suppliers are written.
    const Cadastro c = cadastro(opcoes->notas);
    escreverEmpresas(sql);
    escreverFornecedores(sql, c);
    escreverContabilidade(sql);
    {
        Notas gerador;
        // The list of invoices is a temporary that lives until escreverNotas returns.
        escreverNotas(sql, notasDoMes(gerador, c, opcoes->notas));
    }
    escrever4010(sql, pagamentos4010(c, opcoes->pagamentos));
    escrever4020(sql, pagamentos4020(c, opcoes->pagamentos));
    escreverProtocolos(sql, c);
    sql.linha("COMMIT;");

    // An earlier failure is enough, and the last flush is then not tried. Otherwise descarregar()
    // sends what is left, the COMMIT included, so its result must be checked before success is
    // reported.
    if (sql.falhou() || !sql.descarregar()) {
        std::fputs("gerar_demo: falha ao escrever a saída\n", stderr);
        return 1;
    }
    return 0;
}
