#pragma once
// The ERP database: the command-line arguments that name it, the one connection of the
// program (SQLite, PostgreSQL or ODBC, chosen by the protocol argument), its nested
// transactions, queries with bound values, and the company the window works on: the
// company list, the establishment and the company fields the events read.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "xml/Valor.h"

namespace nv {

// A query or a transaction step failed; the message carries the driver's text.
class EBancoDados : public ENvException {
  public:
    using ENvException::ENvException;
};

inline constexpr const char* kMensagemFalhaConexao =
    "Falha em estabelecer conexão com o Servidor de Dados.";
// Where the password comes from when the seventh argument is empty or "-": a password on
// the command line is visible to every user of the machine.
inline constexpr const char* kVariavelSenhaBanco = "NV_REINF_DB_SENHA";

// The eight positional arguments the ERP starts the program with.
struct TArgumentosERP {
    std::string FormatoDataSQL;  // 1: first 12 characters
    std::string Protocolo;       // 2: chooses the engine (MotorDoProtocolo)
    std::string Host;            // 3
    int Porta = 0;               // 4: "0" + trimmed argument, as an integer
    bool PortaValida = true;     // false: not a whole number (the connection then fails)
    std::string Banco;           // 5: SQLite file, PostgreSQL database or ODBC data source
    std::string Usuario;         // 6
    std::string Senha;           // 7: kept in memory only, never logged nor shown
    std::string CodEmpresa;      // 8: first 3 characters

    // `argumentos` without the program name; a missing one reads as empty.
    static TArgumentosERP Ler(const std::vector<std::string>& argumentos);
    static TArgumentosERP Ler(int argc, const char* const* argv);  // argv[0] is the program
};

enum class TMotorBanco { mbDesconhecido, mbSQLite, mbPostgreSQL, mbODBC };

// "sqlite"/"sqlite3", "postgresql"/"postgres", "odbc", and every name starting with
// "oracle" (the ERP passes "oracle-9i", "oracle-10g"...: Oracle is reached through an
// ODBC data source); case and surrounding blanks aside. Anything else is unknown.
TMotorBanco MotorDoProtocolo(const std::string& protocolo);

// Values of a query, in the order of its "?" placeholders.
QVariantList Valores(std::initializer_list<std::string> textos);
QVariant Valor(const std::string& texto);

// The one connection. Not thread-safe: the window and the CLI use it from one thread.
class TBancoDados {
  public:
    TBancoDados();
    ~TBancoDados();
    TBancoDados(const TBancoDados&) = delete;
    TBancoDados& operator=(const TBancoDados&) = delete;

    // Opens the connection (closing an open one first): connect timeout of 3 s,
    // read-committed isolation where the engine has a choice (SQLite is serialisable by
    // nature). False on any failure: the user is shown kMensagemFalhaConexao, and
    // UltimoErro() tells why (never with the password). A connection that drops later
    // (server restarted, network cut) is opened again by the next statement that starts
    // outside a transaction: the arguments, password included, stay in memory until
    // Desconectar.
    bool Conectar(const TArgumentosERP& argumentos);
    void Desconectar();
    bool Conectado() const;
    TMotorBanco Motor() const { return FMotor; }
    // Which database the connection names (protocol, host, port, database; never the
    // user or the password), so that what is kept about it locally is not applied to
    // another one.
    const std::string& Identidade() const { return FIdentidade; }
    // The date format of the command line; dates go to the database as text in it.
    const std::string& FormatoDataSQL() const { return FFormatoDataSQL; }
    void SetFormatoDataSQL(const std::string& formato) { FFormatoDataSQL = formato; }
    // What went wrong last (connection, query, transaction).
    const std::string& UltimoErro() const { return FUltimoErro; }
    QSqlDatabase Conexao() const { return FDb; }

    // A read query, forward only, positioned before its first row. Raises EBancoDados,
    // whose text names the tables of the statement; inside a transaction the failure
    // also rolls the transaction back.
    QSqlQuery Abrir(const QString& sql, const QVariantList& valores = {});
    // A write statement; the number of rows it changed. Raises as Abrir does.
    int Executar(const QString& sql, const QVariantList& valores = {});

    // Nested transactions: a start inside an open transaction only deepens it, the
    // matching commit only undoes that, the outermost commit writes. A failed commit or
    // statement rolls everything back and resets the nesting. Raise EBancoDados.
    void IniciarTransacao();
    void ConfirmarTransacao();
    // Rolls the whole transaction back (any depth); nothing when none is open.
    void DesfazerTransacao() noexcept;
    int NivelTransacao() const { return FNivel; }
    // Changes whenever an outermost transaction ends (commit or rollback).
    std::uint64_t GeracaoTransacao() const { return FGeracao; }

    // A field as text: null is empty; a date is "dd/mm/yyyy" and a date-time
    // "dd/mm/yyyy hh:nn:ss" (the program's short date format); anything else as the
    // driver gives it.
    static std::string Texto(const QVariant& valor);
    static std::string Campo(const QSqlQuery& q, const char* coluna);  // by name, any case
    // Position of a column of the query by name, any case, to read many rows by position.
    // Raises EBancoDados when the query has no such column.
    static int Coluna(const QSqlQuery& q, const char* coluna);
    static std::string Campo(const QSqlQuery& q, int posicao);

  private:
    bool Falhar(const std::string& motivo);
    std::string SemSenha(std::string texto) const;
    // The failure of a statement raised, its tables named; `extra` is appended.
    [[noreturn]] void ErroComando(const QSqlError& erro, const QString& sql,
                                  const std::string& extra);
    // Whether the failure `erro` came from a connection that no longer works.
    bool ConexaoPerdida(const QSqlError& erro);
    // Before a statement: a connection found dead is opened again when no transaction
    // is open (a transaction lost with it cannot be resumed). Raises EBancoDados.
    void GarantirConexao();

    QString FNome;
    QSqlDatabase FDb;
    TMotorBanco FMotor = TMotorBanco::mbDesconhecido;
    std::string FFormatoDataSQL;
    std::string FIdentidade;
    std::string FSenha;
    std::string FUltimoErro;
    std::optional<TArgumentosERP> FArgumentos;  // of the last Conectar, for reconnecting
    bool FPerdida = false;                      // the connection was found dead
    int FNivel = 0;
    std::uint64_t FGeracao = 0;
};

// One transaction level for the span of a scope: started by the constructor, written
// by Confirmar, rolled back by the destructor when Confirmar did not run. Confirmar
// raises when an inner failure already rolled the transaction back.
class TTransacao {
  public:
    explicit TTransacao(TBancoDados& banco);
    ~TTransacao();
    TTransacao(const TTransacao&) = delete;
    TTransacao& operator=(const TTransacao&) = delete;
    void Confirmar();

  private:
    TBancoDados& FBanco;
    std::uint64_t FGeracao;
    bool FAberta = true;
};

// The tables a statement names (after FROM, JOIN, INTO and UPDATE), in order, each once.
std::vector<std::string> TabelasDoComando(const std::string& sql);

// ---------------------------------------------------------------------------------
// Texts of the ERP's fields. Positions count characters (UTF-8 code points) from 1.

// Characters inicio .. inicio + quantidade - 1; what lies beyond the end is not there.
std::string CopiaTexto(const std::string& texto, int inicio, int quantidade);
// Without the blanks and control characters at both ends.
std::string AparaTexto(const std::string& texto);
// The 14 digits of a CNPJ stored as "99.999.999/9999-99" (characters 1-2, 4-6, 8-10,
// 12-15, 17-18): a value stored otherwise is cut at the same places.
std::string DigitosCNPJ(const std::string& cnpjPontuado);
// The 11 digits of a CPF stored as "999.999.999-99" (characters 1-3, 5-7, 9-11, 13-14).
std::string DigitosCPF(const std::string& cpfPontuado);

// Dates as text in the command line's format: d, dd, m, mm, yy, yyyy, h, hh, n, nn,
// s, ss (m after an hour is minutes), text between quotes as it is, any other character
// as it is. An empty format is "dd/mm/yyyy".
std::string FormatarDataSQL(const TDataHora& momento, const std::string& formato);
// The reverse, for date texts that come back from the database; nullopt when the text
// does not follow the format or is no valid date.
std::optional<TDataHora> LerDataSQL(const std::string& texto, const std::string& formato);
// "dd/mm/yyyy", the program's short date format.
std::string TextoData(const TDataHora& data);

// ---------------------------------------------------------------------------------
// Companies.

// One item of the company list `todas_as_empresas`.
struct TItemEmpresa {
    std::string Codigo;  // E_CO
    std::string Nome;    // E_NO
    std::string Texto;   // E_CO + "  " + E_NO, the item's text
};

// The company fields the events read (the hidden group of the window).
struct TDadosEmpresa {
    std::string EmitCNPJ;     // edtEmitCNPJ: digits of E_CGC; the contributor of every event
    std::string ContNome;     // edContNome: E_RNO
    std::string ContCPF;      // edContCPF: digits of E_RCI
    std::string ContFone;     // edContFone: trimmed E_DDD + trimmed E_TEL
    std::string ContCel;      // edContCel: E_TEX
    std::string ContEmail;    // edContEmail: E_EMAIL
    bool Encontrada = false;  // CTBEMPR2 has the company
};

// CTBEMPR2 in E_CO order.
std::vector<TItemEmpresa> ListarEmpresas(TBancoDados& banco);
// First three characters of F_COD of the company's first establishment in F_COD order
// (so that "first" means the same on every engine); empty when it has none.
std::string LerCodFilial(TBancoDados& banco, const std::string& codEmpresa);
// The company fields; all empty (Encontrada false) for an unknown company.
TDadosEmpresa LerDadosEmpresa(TBancoDados& banco, const std::string& codEmpresa);

// The company part of the window state: the current company, its establishment and
// fields, and the company list with its current item.
class TEmpresaAtual {
  public:
    std::string CodEmpresa;  // 3 characters
    std::string CodFilial;
    std::vector<TItemEmpresa> Empresas;
    int ItemAtual = -1;  // index in Empresas, -1 none
    TDadosEmpresa Dados;

    // Fills the list when it is empty (the current item is the last one whose first three
    // characters equal CodEmpresa), then reads the establishment and the fields.
    // Raises EBancoDados.
    void CarregarEmpresa(TBancoDados& banco);
    // The user picked item `indice` of the list: it becomes the company and is loaded.
    // An index outside the list changes nothing.
    void EscolherEmpresa(TBancoDados& banco, int indice);
};

}  // namespace nv
