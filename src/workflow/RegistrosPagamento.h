#pragma once
// The payment records the user keeps for R-4010 and R-4020 in the ERP tables
// CTBREINF_4010 (one record per company, period, beneficiary's CPF and thirteenth-salary
// flag) and CTBREINF_4020 (one per company, period and beneficiary's CNPJ): the columns
// of both tables, a record, the checks every new record passes (the editors and the CSV
// import alike) and the reads and writes, every value bound.
#include <QDate>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "workflow/BancoDados.h"
#include "xml/ConversaoReinf.h"

namespace nv {

// The relationship list of the R-4010 editor (`tip1` ... `tip5`), index for index; the
// table stores the index, -1 when nothing was chosen.
inline const std::array<std::string_view, 9> kItensRelacao = {"Cônjuge",
                                                              "Companheiro(a)",
                                                              "Filho(a) ou enteado(a);",
                                                              "Irmão(ã), neto(a) ou bisneto(a)",
                                                              "Pais, Avós e bisavós;",
                                                              "Menor pobre (guarda judicial)",
                                                              "A pessoa absolutamente incapaz",
                                                              "Ex-cônjuge;",
                                                              "Agregado/Outros"};
// "Agregado/Outros": the only relationship sent with its description.
inline constexpr int kItemAgregado = 8;
// The official code of an item, the same in both 2.1 layouts: 1, 2, 3, 6, 9, 10, 11, 12,
// 99 in list order. An index outside the list (-1: none chosen) is the first relationship.
TRelacaoDependente RelacaoDoItem(int item);

// The largest amount the events carry: twelve integer digits and two decimals.
inline constexpr double kValorMaximo = 999999999999.99;

enum class TTipoColuna {
    tcEmpresa,    // company code, 3 characters
    tcPeriodo,    // MM/YYYY as the editor's mask keeps it
    tcTexto,      // text of at most Tamanho characters
    tcDocumento,  // CPF or CNPJ, digits only
    tcIndicador,  // "S" or "N"
    tcRelacao,    // index of kItensRelacao, -1 for none
    tcNatureza,   // five-digit code of the nature list
    tcData,       // date, handed to the database as text in FormatoDataSQL
    tcValor,      // amount, stored with two decimals
};

struct TColunaPagamento {
    const char* Nome;  // "RI_VLR_BRU"
    TTipoColuna Tipo;
    int Tamanho;         // characters of a text or document column
    const char* Rotulo;  // how messages name it ("Rendimento bruto")
};

// The columns of one table, in the table's order (records are inserted by position).
struct TLayoutPagamento {
    TTipoEventoReinf Evento;
    const char* Tabela;           // "CTBREINF_4010"
    const char* ColunaDocumento;  // "RI_CPF" or "RI_CNPJ"
    bool ComDecimoTerceiro;       // RI_13 belongs to the key
    std::vector<TColunaPagamento> Colunas;

    // Position of a column (any case); -1 when the table has none of that name.
    int Indice(std::string_view coluna) const;
    // R-4010 or R-4020; another kind raises std::invalid_argument.
    static const TLayoutPagamento& De(TTipoEventoReinf evento);
};

// What identifies a record: (RI_EMP, RI_COM, RI_CPF, RI_13) or (RI_EMP, RI_COM, RI_CNPJ).
struct TChavePagamento {
    std::string Empresa;
    std::string Periodo;
    std::string Documento;        // CPF or CNPJ
    bool DecimoTerceiro = false;  // R-4010 only
    friend bool operator==(const TChavePagamento&, const TChavePagamento&) = default;
};

// One record. A new one holds empty texts, "N", relationships -1, no date and zero
// amounts. Columns are named as in the table; a name the table does not have raises
// std::out_of_range (a fault of the caller, not of the data).
class TRegistroPagamento {
  public:
    explicit TRegistroPagamento(const TLayoutPagamento& layout);

    const TLayoutPagamento& Layout() const { return *FLayout; }

    // Company, period, document, names, codes and indicators ("S"/"N").
    const std::string& Texto(std::string_view coluna) const;
    void SetTexto(std::string_view coluna, std::string valor);
    int Inteiro(std::string_view coluna) const;
    void SetInteiro(std::string_view coluna, int valor);
    double Valor(std::string_view coluna) const;
    void SetValor(std::string_view coluna, double valor);
    // A null date is no date.
    QDate Data(std::string_view coluna) const;
    void SetData(std::string_view coluna, const QDate& data);
    // Indicator columns: "S".
    bool Sim(std::string_view coluna) const;
    void SetSim(std::string_view coluna, bool sim);

    TChavePagamento Chave() const;

    // The column's value from the text of an imported file: blanks around it dropped,
    // an empty text is the new record's value. Amounts with a decimal comma or point
    // (thousands separated by the other one) and at most two decimals; dates as
    // DD/MM/AAAA or AAAA-MM-DD; indicators S or N; relationships -1 to 8; documents with
    // or without their punctuation. False with the reason when the text does not fit.
    bool LerTexto(std::string_view coluna, std::string_view texto, std::string& motivo);

    // The value bound for the column at `posicao` when the record is inserted.
    QVariant ValorGravado(int posicao, const std::string& formatoData) const;
    // The record from a row of `SELECT *` (columns found by name).
    static TRegistroPagamento DaConsulta(const TLayoutPagamento& layout, const QSqlQuery& q,
                                         const std::string& formatoData);

  private:
    using TValorColuna = std::variant<std::string, int, double, QDate>;
    const TValorColuna& Campo(std::string_view coluna) const;
    TValorColuna& Campo(std::string_view coluna);

    const TLayoutPagamento* FLayout;
    std::vector<TValorColuna> FValores;
};

// A check that failed: the column it is about and the message for the user.
struct TProblemaPagamento {
    std::string Coluna;
    std::string Mensagem;
};

// The checks of a record to include, besides the presence of its key: company and
// period, the beneficiary's and the dependants' CPF/CNPJ check digits, the description
// of an "Agregado/Outros" dependant, the nature of income, the date, the amounts (from
// zero to kValorMaximo) and the sizes of the texts. Empty when it may be written.
std::vector<TProblemaPagamento> VerificarPagamento(const TRegistroPagamento& registro);

// The records of one table on the ERP database.
class TPagamentos {
  public:
    // R-4010 or R-4020; `banco` must outlive this object.
    TPagamentos(TBancoDados& banco, TTipoEventoReinf evento);

    const TLayoutPagamento& Layout() const { return FLayout; }
    TRegistroPagamento Novo() const { return TRegistroPagamento(FLayout); }

    // The records of the company and period, in the order the database returns them.
    // Raises EBancoDados.
    std::vector<TRegistroPagamento> Periodo(const std::string& empresa, const std::string& periodo);
    // The record of the key; none when there is none. Raises EBancoDados.
    std::optional<TRegistroPagamento> Ler(const TChavePagamento& chave);
    // VerificarPagamento and, when the key is complete, its presence in the table.
    std::vector<TProblemaPagamento> VerificarInclusao(const TRegistroPagamento& registro);
    // The records in one transaction: all written or none (the transaction is rolled
    // back and EBancoDados raised with the database's reason). Checks nothing itself.
    void Incluir(const std::vector<TRegistroPagamento>& registros);
    // The record of the key deleted in its own transaction; the rows it removed. Raises
    // EBancoDados (rolled back).
    int Excluir(const TChavePagamento& chave);

    // The message of a key that already has a record.
    static std::string MensagemChaveExistente(const TChavePagamento& chave,
                                              const TLayoutPagamento& layout);

  private:
    QString CondicaoChave() const;
    QVariantList ValoresChave(const TChavePagamento& chave) const;

    TBancoDados& FBanco;
    const TLayoutPagamento& FLayout;
};

}  // namespace nv
