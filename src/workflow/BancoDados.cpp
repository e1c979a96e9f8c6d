/*
 * Holds one Qt SQL connection for SQLite, PostgreSQL or ODBC and the text and date helpers used to
 * read the company tables through it. Command-line arguments become a TArgumentosERP, which
 * Conectar turns into an open connection and which is kept so that GarantirConexao can reconnect
 * after a loss. Statements go through Abrir, which binds the values, repeats a read once on a new
 * connection and otherwise rolls back and throws EBancoDados. Transactions nest by a counter
 * (FNivel), while a second counter (FGeracao) tells each TTransacao guard whether its own
 * transaction has already ended. Field values leave as UTF-8 text, and the company functions cut
 * codes and document numbers out of it by character position.
 */
#include "workflow/BancoDados.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTime>
#include <QUrl>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdlib>

namespace nv {

namespace {

// ---- UTF-8 characters ----------------------------------------------------------------

// Byte offset of each character start, plus the end.
std::vector<std::size_t> InicioCaracteres(const std::string& s) {
    std::vector<std::size_t> r;
    r.reserve(s.size() + 1);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are skipped. "ção" has 5 bytes and
        // gives the starts 0, 2 and 4, then the end, 5.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
    }
    r.push_back(s.size());
    return r;
}

// Control characters such as tab, CR and LF count as blank along with the space. The unsigned
// parameter matters: as a signed char, the bytes of an accented letter would be negative and pass
// for blanks.
bool Branco(unsigned char c) {
    return c <= ' ';
}

// The cast to unsigned char is needed because std::tolower has no defined result for other
// negative values. It works byte by byte, which is enough for the protocol names, SQL keywords and
// format letters compared here.
std::string Minusculo(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- Dates in the command line's format -------------------------------------------------

// One piece of a date format: a field letter with its repetition, or literal text.
struct TPeca {
    char campo = 0;  // 'y', 'm', 'd', 'h', 'n', 's'; 0: literal
    int vezes = 0;
    std::string literal;
};

// Splits the format from left to right into runs of one field letter and literals. "dd/mm/yyyy
// hh:mm" gives d×2, "/", m×2, "/", y×4, " ", h×2, ":" and n×2. FormatarDataSQL and LerDataSQL both
// walk this list, so a format means the same in both directions.
std::vector<TPeca> Pecas(const std::string& formato) {
    std::vector<TPeca> r;
    bool depoisDeHora = false;
    std::size_t i = 0;
    while (i < formato.size()) {
        const char c = formato[i];
        if (c == '\'' || c == '"') {
            const std::size_t f = formato.find(c, i + 1);
            // A quote that is never closed takes the rest of the format as literal text. The
            // quotes themselves are not part of the piece.
            const std::size_t fim = f == std::string::npos ? formato.size() : f;
            r.push_back({0, 0, formato.substr(i + 1, fim - i - 1)});
            i = f == std::string::npos ? fim : fim + 1;
            continue;
        }
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 'n' || l == 's') {
            std::size_t j = i;
            while (j < formato.size() &&
                   std::tolower(static_cast<unsigned char>(formato[j])) == l) {
                ++j;
            }
            char campo = l;
            // An "m" that follows an hour field means minutes and is stored as 'n', so the code
            // that uses the pieces never has to look back.
            if (l == 'm' && depoisDeHora) campo = 'n';
            // Each field resets the mark, so it holds only for the field right after the hour.
            // Punctuation such as ":" leaves it set, which is what lets "hh:mm" work.
            depoisDeHora = l == 'h';
            r.push_back({campo, static_cast<int>(j - i), {}});
            i = j;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c))) depoisDeHora = false;
        r.push_back({0, 0, std::string(1, c)});
        ++i;
    }
    return r;
}

std::string DoisDigitos(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// The default is static because a reference to it is returned. When the format is not empty the
// caller's own string comes back, so the result must not outlive that argument.
const std::string& FormatoOuPadrao(const std::string& formato) {
    static const std::string padrao = "dd/mm/yyyy";
    return formato.empty() ? padrao : formato;
}

// ---- ODBC isolation -----------------------------------------------------------------------

// Read committed through the ODBC API (the data source's default otherwise applies).
// libodbc is already loaded by the Qt driver; nothing happens when it cannot be reached.
void OdbcLeituraConfirmada(const QSqlDatabase& db) {
    const QVariant h = db.driver()->handle();
    // The handle is read as a raw pointer below, so a driver that exposes some other type has to
    // be turned away first.
    if (!h.isValid() || h.metaType() != QMetaType::fromType<void*>()) return;
    void* conexao = *static_cast<void* const*>(h.constData());
    if (!conexao) return;
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so this never
    // brings in a second copy. It still adds a reference, which the dlclose below gives back.
    void* lib = dlopen("libodbc.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return;
    using TSetConnectAttr = short (*)(void*, int, void*, int);
    if (auto f = reinterpret_cast<TSetConnectAttr>(dlsym(lib, "SQLSetConnectAttr"))) {
        constexpr int kSqlAttrTxnIsolation = 108;
        constexpr std::intptr_t kSqlTxnReadCommitted = 2;
        // ODBC takes an integer attribute in the pointer argument itself, not through an address,
        // hence the cast of the number to void*.
        f(conexao, kSqlAttrTxnIsolation, reinterpret_cast<void*>(kSqlTxnReadCommitted), 0);
    }
    dlclose(lib);
}

// Qt keeps connections in a table shared by the whole process and keyed by name. The number makes
// each object's name different, and being atomic it stays unique when objects are created in
// several threads.
std::atomic<unsigned> gConexoes{0};

}  // namespace

// ---------------------------------------------------------------------------------
// Arguments

TArgumentosERP TArgumentosERP::Ler(const std::vector<std::string>& argumentos) {
    // Positions count from 1, as the arguments are written on the command line; one that was not
    // given reads as empty text.
    auto arg = [&](std::size_t posicao) {
        return posicao <= argumentos.size() ? argumentos[posicao - 1] : std::string();
    };
    TArgumentosERP a;
    a.FormatoDataSQL = CopiaTexto(arg(1), 1, 12);
    a.Protocolo = arg(2);
    a.Host = arg(3);
    // "0" + the trimmed text as a whole number: empty is port 0; signs, blanks inside,
    // letters and numbers past the port range are not a port.
    const std::string porta = "0" + AparaTexto(arg(4));
    int valor = 0;
    const auto [fim, erro] = std::from_chars(porta.data(), porta.data() + porta.size(), valor);
    a.PortaValida = erro == std::errc{} && fim == porta.data() + porta.size() && valor <= 65535;
    // Port 0 also stands for an argument left empty, so the number alone cannot show a bad text.
    // Conectar refuses on PortaValida instead.
    a.Porta = a.PortaValida ? valor : 0;
    a.Banco = arg(5);
    a.Usuario = arg(6);
    a.Senha = arg(7);
    // An empty password or a lone "-" means that it comes from the environment variable; if that
    // is not set either, the password is empty.
    if (a.Senha.empty() || a.Senha == "-") {
        const char* ambiente = std::getenv(kVariavelSenhaBanco);
        a.Senha = ambiente ? ambiente : "";
    }
    a.CodEmpresa = CopiaTexto(arg(8), 1, 3);
    return a;
}

TArgumentosERP TArgumentosERP::Ler(int argc, const char* const* argv) {
    std::vector<std::string> v;
    // Starts at 1 to leave out the program name. A null entry becomes empty text rather than being
    // dropped, so the arguments after it keep their positions.
    for (int i = 1; i < argc; ++i) v.emplace_back(argv[i] ? argv[i] : "");
    return Ler(v);
}

TMotorBanco MotorDoProtocolo(const std::string& protocolo) {
    const std::string p = Minusculo(AparaTexto(protocolo));
    if (p == "sqlite" || p == "sqlite3") return TMotorBanco::mbSQLite;
    if (p == "postgresql" || p == "postgres") return TMotorBanco::mbPostgreSQL;
    // Any name that begins with "oracle" goes through ODBC, in upper or lower case, since the text
    // was trimmed and lowered first.
    if (p == "odbc" || p.rfind("oracle", 0) == 0) return TMotorBanco::mbODBC;
    return TMotorBanco::mbDesconhecido;
}

QVariant Valor(const std::string& texto) {
    return QVariant(QString::fromStdString(texto));
}

// The order of the texts is the order of the "?" marks in the statement, because Abrir binds by
// position.
QVariantList Valores(std::initializer_list<std::string> textos) {
    QVariantList r;
    for (const auto& t : textos) r.append(Valor(t));
    return r;
}

// ---------------------------------------------------------------------------------
// Connection

TBancoDados::TBancoDados()
    : FNome(QStringLiteral("nv-reinf-banco-%1").arg(gConexoes.fetch_add(1) + 1)) {}

TBancoDados::~TBancoDados() {
    Desconectar();
}

// Tells what Qt believes about the connection. A server that has gone away can still look open
// here, which is why FPerdida is kept separately.
bool TBancoDados::Conectado() const {
    return FDb.isValid() && FDb.isOpen();
}

void TBancoDados::Desconectar() {
    if (FDb.isValid()) {
        // Comes before the close, while there is still a connection to roll back on. It also
        // advances FGeracao, so a guard that is still alive knows its transaction is gone.
        DesfazerTransacao();
        FDb.close();
        // Qt expects no QSqlDatabase object to refer to a connection when it is removed, so the
        // member is emptied first.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FNome);
    }
    FMotor = TMotorBanco::mbDesconhecido;
    FNivel = 0;
    FSenha.clear();
    // Without the arguments GarantirConexao cannot reconnect, so a deliberate disconnect stays in
    // force until Conectar is called again.
    FArgumentos.reset();
    FPerdida = false;
}

// Common exit for a failed Conectar: it records the reason, drops the half-made connection and
// returns false for the caller to pass on. The message must be masked before FSenha is cleared, as
// SemSenha searches for that very text.
bool TBancoDados::Falhar(const std::string& motivo) {
    FUltimoErro = SemSenha(motivo);
    if (FDb.isValid()) {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FNome);
    }
    FMotor = TMotorBanco::mbDesconhecido;
    FSenha.clear();
    return false;
}

std::string TBancoDados::SemSenha(std::string texto) const {
    // An empty search text would be found at every position, so there is nothing to mask in that
    // case.
    if (FSenha.empty()) return texto;
    // The search resumes after the three asterisks just written. Otherwise a password such as "*"
    // would be found in its own mask and the loop would never end.
    for (std::size_t i = texto.find(FSenha); i != std::string::npos;
         i = texto.find(FSenha, i + 3)) {
        texto.replace(i, FSenha.size(), "***");
    }
    return texto;
}

bool TBancoDados::Conectar(const TArgumentosERP& a) {
    Desconectar();
    FArgumentos = a;
    FUltimoErro.clear();
    FFormatoDataSQL = a.FormatoDataSQL;
    FSenha = a.Senha;

    const TMotorBanco motor = MotorDoProtocolo(a.Protocolo);
    // Names the database without the user or the password. An SQLite file goes in by its absolute
    // path, so two relative spellings of the same path give the same identity.
    FIdentidade = a.Protocolo + "://" + a.Host + ":" + std::to_string(a.Porta) + "/" +
                  (motor == TMotorBanco::mbSQLite
                       ? QFileInfo(QString::fromStdString(a.Banco)).absoluteFilePath().toStdString()
                       : a.Banco);
    if (motor == TMotorBanco::mbDesconhecido) {
        return Falhar("Protocolo de banco de dados desconhecido: \"" + a.Protocolo +
                      "\" (use sqlite, postgresql, odbc ou oracle).");
    }
    if (!a.PortaValida) return Falhar("A porta do servidor de dados não é um número válido.");

    switch (motor) {
        case TMotorBanco::mbSQLite: {
            // The file must exist: opening never creates an empty database in its place.
            const QFileInfo arquivo(QString::fromStdString(a.Banco));
            if (a.Banco.empty() || !arquivo.exists()) {
                return Falhar("Arquivo do banco SQLite não encontrado: \"" + a.Banco + "\".");
            }
            if (!arquivo.isFile()) {
                return Falhar("O banco SQLite indicado não é um arquivo: \"" + a.Banco + "\".");
            }
            FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FNome);
            // mode=rw opens without creating, even if the file vanished since the check.
            FDb.setDatabaseName(
                QUrl::fromLocalFile(arquivo.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                QStringLiteral("?mode=rw"));
            // QSQLITE_OPEN_URI makes SQLite read the name as a URI; without it "?mode=rw" would be
            // part of a file name. The full encoding above keeps a "?" or "#" in a folder name
            // from ending the path early. A locked database is waited for up to 3000 ms.
            FDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=3000"));
            break;
        }
        case TMotorBanco::mbPostgreSQL:
            FDb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FNome);
            FDb.setHostName(QString::fromStdString(a.Host));
            // Port 0 means that none was given, and the driver's default then applies.
            if (a.Porta > 0) FDb.setPort(a.Porta);
            FDb.setDatabaseName(QString::fromStdString(a.Banco));
            FDb.setConnectOptions(QStringLiteral("connect_timeout=3"));
            break;
        case TMotorBanco::mbODBC:
            if (AparaTexto(a.Banco).empty()) {
                return Falhar("Nenhuma fonte de dados ODBC foi indicada (5º argumento).");
            }
            FDb = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FNome);
            // For ODBC the database argument is the name of a data source. Host and port take no
            // part in opening it.
            FDb.setDatabaseName(QString::fromStdString(a.Banco));
            FDb.setConnectOptions(
                QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=3;SQL_ATTR_CONNECTION_TIMEOUT=3"));
            break;
        case TMotorBanco::mbDesconhecido:
            break;
    }
    if (!FDb.isValid()) {
        return Falhar("O driver Qt SQL do protocolo \"" + a.Protocolo + "\" não está instalado.");
    }
    FDb.setUserName(QString::fromStdString(a.Usuario));
    FDb.setPassword(QString::fromStdString(a.Senha));

    if (!FDb.open()) {
        const std::string erro = FDb.lastError().text().toStdString();
        if (motor == TMotorBanco::mbODBC) {
            const bool oracle = Minusculo(AparaTexto(a.Protocolo)).rfind("oracle", 0) == 0;
            return Falhar("Nenhuma fonte de dados ODBC respondeu pelo nome \"" + a.Banco + "\"" +
                          (oracle
                               ? " (o Oracle é alcançado por uma fonte de dados ODBC com o nome do "
                                 "banco: configure-a no gerenciador ODBC)"
                               : "") +
                          ": " + erro);
        }
        return Falhar("Não foi possível abrir o banco de dados: " + erro);
    }
    // The password is needed only while opening, so Qt's copy is emptied. FSenha remains for
    // masking messages and FArgumentos for a reconnect, which sets the password on the new
    // connection.
    FDb.setPassword(QString());

    // Each engine's way to read committed data, and a first statement that proves the
    // connection really works (an SQLite file that is not a database opens fine).
    QSqlQuery q(FDb);
    switch (motor) {
        case TMotorBanco::mbSQLite:
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                return Falhar("O arquivo não é um banco SQLite utilizável: " +
                              q.lastError().text().toStdString());
            }
            break;
        case TMotorBanco::mbPostgreSQL:
            if (!q.exec(QStringLiteral(
                    "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL READ COMMITTED"))) {
                return Falhar("Não foi possível ajustar o isolamento das transações: " +
                              q.lastError().text().toStdString());
            }
            break;
        case TMotorBanco::mbODBC:
            OdbcLeituraConfirmada(FDb);
            // Decimals as the driver's text: read as a double, a text that is no number
            // (a decimal comma, letters kept in a numeric column) would become some
            // amount without a word; as text it is read exactly or refused by name.
            FDb.setNumericalPrecisionPolicy(QSql::HighPrecision);
            break;
        case TMotorBanco::mbDesconhecido:
            break;
    }
    // Ends the test statement so that its result does not stay open on the connection.
    q.finish();
    // Set only after the test statement has passed; until then the engine reads as unknown.
    // ConexaoPerdida depends on it to choose how a loss is recognised.
    FMotor = motor;
    return true;
}

// ---------------------------------------------------------------------------------
// Queries

bool TBancoDados::ConexaoPerdida(const QSqlError& erro) {
    // ODBC says so in the SQLSTATE (class 08); the others are asked with a trivial query.
    if (FMotor == TMotorBanco::mbODBC) return erro.nativeErrorCode().startsWith(QStringLiteral("08"));
    // The caller must have rolled back by now: inside an aborted PostgreSQL transaction even
    // SELECT 1 fails, and a working connection would be taken for a lost one.
    if (!FDb.isValid() || !FDb.isOpen()) return true;
    QSqlQuery sonda(FDb);
    return !sonda.exec(QStringLiteral("SELECT 1"));
}

// Does not return: it builds the message, rolls back whatever is open and throws. Abrir relies on
// this and has no return value after calling it.
void TBancoDados::ErroComando(const QSqlError& erro, const QString& sql, const std::string& extra) {
    // The table in the message: the driver's text often does not say which one.
    const std::vector<std::string> tabelas = TabelasDoComando(sql.toStdString());
    std::string onde;
    for (const std::string& t : tabelas) onde += (onde.empty() ? "" : ", ") + t;
    if (!onde.empty()) onde = (tabelas.size() > 1 ? " (tabelas " : " (tabela ") + onde + ")";
    FUltimoErro = SemSenha("Erro no banco de dados" + onde + ": " +
                           AparaTexto(erro.text().toStdString()) +
                           (extra.empty() ? std::string() : " (" + extra + ")"));
    DesfazerTransacao();
    throw EBancoDados(FUltimoErro);
}

void TBancoDados::GarantirConexao() {
    // FPerdida forces a reconnect even if Qt still reports the connection as open. A successful
    // Conectar clears it by way of Desconectar.
    if (Conectado() && !FPerdida) return;
    // There is no reconnect without kept arguments, nor inside a transaction: the new connection
    // would not hold the earlier statements, and the rest would be committed without them.
    if (!FArgumentos || FNivel > 0) {
        throw EBancoDados(FUltimoErro = "Sem conexão com o banco de dados.");
    }
    // Has to be a copy. Conectar begins with Desconectar, which empties FArgumentos, so a
    // reference into it would no longer be valid while Conectar reads it.
    const TArgumentosERP argumentos = *FArgumentos;
    const std::string formato = FFormatoDataSQL;
    if (!Conectar(argumentos)) {
        // Tried again by the next statement.
        FArgumentos = argumentos;
        FFormatoDataSQL = formato;
        FPerdida = true;
        throw EBancoDados(FUltimoErro = "Sem conexão com o banco de dados: " + FUltimoErro);
    }
}

namespace {

// Decides whether a statement may be repeated after a loss. One that starts with anything other
// than SELECT, even WITH or a comment, counts as a possible write and is not repeated.
bool SoLeitura(const QString& sql) {
    return sql.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive);
}

}  // namespace

QSqlQuery TBancoDados::Abrir(const QString& sql, const QVariantList& valores) {
    GarantirConexao();
    auto executar = [&](QSqlQuery& q) {
        // Qt needs this set before the query is prepared or run. The rows can then be read only
        // forwards, with next().
        q.setForwardOnly(true);
        if (!q.prepare(sql)) return false;
        for (int i = 0; i < valores.size(); ++i) q.bindValue(i, valores[i]);
        return q.exec();
    };
    QSqlQuery q(FDb);
    if (executar(q)) return q;
    // The error and the transaction state are saved before the rollback, which sets FNivel to 0.
    // Read later, a failure within a transaction would look like one outside it, and the read
    // would be repeated without its earlier statements.
    const QSqlError erro = q.lastError();
    const bool emTransacao = FNivel > 0;
    // A failed statement leaves no half-done write behind (and an aborted transaction
    // would fail the probe below).
    DesfazerTransacao();
    FPerdida = ConexaoPerdida(erro);
    // A read outside a transaction is simply asked again on a new connection (a write
    // is not: whether it reached the table is not known; the caller decides).
    if (FPerdida && !emTransacao && SoLeitura(sql)) {
        std::string motivo;
        try {
            GarantirConexao();
        } catch (const EBancoDados& e) {
            // A failed reconnect does not replace the statement's own error; its reason is added
            // to that message in parentheses.
            motivo = e.what();
        }
        if (motivo.empty()) {
            QSqlQuery deNovo(FDb);
            if (executar(deNovo)) return deNovo;
            ErroComando(deNovo.lastError(), sql, {});
        }
        ErroComando(erro, sql, motivo);
    }
    ErroComando(erro, sql, {});
}

int TBancoDados::Executar(const QString& sql, const QVariantList& valores) {
    QSqlQuery q = Abrir(sql, valores);
    // Must be read before finish(), since an inactive query reports -1.
    const int linhas = q.numRowsAffected();
    q.finish();
    return linhas;
}

// ---------------------------------------------------------------------------------
// Transactions

void TBancoDados::IniciarTransacao() {
    GarantirConexao();
    // Only the outermost level starts a real transaction; inner ones just raise the counter.
    if (FNivel == 0 && !FDb.transaction()) {
        const QSqlError erro = FDb.lastError();
        // Nothing was done yet: a dead connection is opened again and the start retried.
        bool iniciada = false;
        std::string motivo;
        // The assignment inside the condition is intended: GarantirConexao reconnects only if
        // FPerdida is set. FNivel is still 0 here, so it does not refuse. The start is retried
        // once, and a failure reports the first error.
        if ((FPerdida = ConexaoPerdida(erro))) {
            try {
                GarantirConexao();
                iniciada = FDb.transaction();
            } catch (const EBancoDados& e) {
                motivo = std::string(" (") + e.what() + ")";
            }
        }
        if (!iniciada) {
            FUltimoErro = SemSenha("Não foi possível iniciar a transação: " +
                                   AparaTexto(erro.text().toStdString()) + motivo);
            throw EBancoDados(FUltimoErro);
        }
    }
    ++FNivel;
}

void TBancoDados::ConfirmarTransacao() {
    if (FNivel == 0) {
        throw EBancoDados(FUltimoErro = "Nenhuma transação aberta para confirmar.");
    }
    // An inner confirmation writes nothing yet. After two starts FNivel is 2: the first
    // confirmation lowers it to 1 and the second does the commit.
    if (FNivel > 1) {
        --FNivel;
        return;
    }
    if (!FDb.commit()) {
        const QSqlError erro = FDb.lastError();
        FUltimoErro = SemSenha("Não foi possível confirmar a transação: " +
                               AparaTexto(erro.text().toStdString()));
        // The message is already built, so the rollback cannot disturb it. The rollback has to
        // come before the loss check, whose probe needs a connection with no failed transaction.
        DesfazerTransacao();
        FPerdida = ConexaoPerdida(erro);
        throw EBancoDados(FUltimoErro);
    }
    FNivel = 0;
    // A real commit or rollback moves the generation on, but an inner confirmation does not, so
    // the outer guard stays valid after an inner one has confirmed.
    ++FGeracao;
}

// Undoes the whole transaction at any depth, since the levels share a single one in the database.
// Without an open transaction it does nothing, so error paths can call it freely.
void TBancoDados::DesfazerTransacao() noexcept {
    if (FNivel == 0) return;
    if (FDb.isValid()) FDb.rollback();
    FNivel = 0;
    ++FGeracao;
}

TTransacao::TTransacao(TBancoDados& banco) : FBanco(banco) {
    FBanco.IniciarTransacao();
    // Taken after the start, so nested guards share one number. If both hold 4 and a statement
    // fails in the inner one, the rollback makes it 5: neither destructor rolls back again, and a
    // later Confirmar of the outer guard throws.
    FGeracao = FBanco.GeracaoTransacao();
}

TTransacao::~TTransacao() {
    // The generation check keeps a guard whose transaction has already ended from rolling back a
    // newer one started on the same connection.
    if (FAberta && FBanco.GeracaoTransacao() == FGeracao) FBanco.DesfazerTransacao();
}

void TTransacao::Confirmar() {
    if (!FAberta) return;
    // Cleared before anything can throw, so the destructor has nothing left to do. If the commit
    // fails, ConfirmarTransacao does the rollback itself.
    FAberta = false;
    if (FBanco.GeracaoTransacao() != FGeracao) {
        throw EBancoDados("A transação já foi desfeita por uma falha anterior.");
    }
    FBanco.ConfirmarTransacao();
}

// Collects the word that follows FROM, JOIN, INTO or UPDATE, for use in error messages. "SELECT *
// FROM A JOIN B ON A.X = B.X" gives A and B. It is a plain word scan, not an SQL parser.
std::vector<std::string> TabelasDoComando(const std::string& sql) {
    std::vector<std::string> palavras;
    std::string atual;
    auto fechar = [&] {
        if (!atual.empty()) palavras.push_back(std::move(atual));
        // A string that has been moved from has no specified content, so it is cleared before the
        // next word is gathered.
        atual.clear();
    };
    for (char c : sql) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '_' || c == '.' || c == '"' || u >= 0x80) {
            atual += c;
        } else {
            fechar();
            // The parenthesis is kept as a word of its own so that "FROM (SELECT" is seen as a
            // subquery and SELECT is not listed as a table.
            if (c == '(') palavras.emplace_back("(");
        }
    }
    fechar();
    std::vector<std::string> r;
    // Stops one word early because a keyword at the end has no name after it. Written as i + 1,
    // the test also holds for an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < palavras.size(); ++i) {
        const std::string p = Minusculo(palavras[i]);
        if (p != "from" && p != "join" && p != "into" && p != "update") continue;
        std::string t = palavras[i + 1];
        if (t == "(") continue;
        t.erase(std::remove(t.begin(), t.end(), '"'), t.end());
        if (!t.empty() && std::find(r.begin(), r.end(), t) == r.end()) r.push_back(t);
    }
    return r;
}

// ---------------------------------------------------------------------------------
// Fields

std::string TBancoDados::Texto(const QVariant& v) {
    // A database NULL and an empty text both come out as empty text, so callers cannot tell them
    // apart.
    if (!v.isValid() || v.isNull()) return {};
    switch (v.metaType().id()) {
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // A date-time at exactly midnight is written as a date alone, so a date column that
            // the driver delivers as a date-time reads like a plain date.
            if (dt.time() == QTime(0, 0)) {
                return dt.date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
            }
            return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString();
        }
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("hh:mm:ss")).toStdString();
        default:
            return v.toString().toStdString();
    }
}

std::string TBancoDados::Campo(const QSqlQuery& q, const char* coluna) {
    return Texto(q.value(Coluna(q, coluna)));
}

int TBancoDados::Coluna(const QSqlQuery& q, const char* coluna) {
    const int i = q.record().indexOf(QString::fromUtf8(coluna));
    // Qt would return an invalid value for index -1, and Texto would turn that into empty text.
    // Throwing keeps a wrong column name from passing as an empty field.
    if (i < 0) throw EBancoDados(std::string("Coluna não encontrada na consulta: ") + coluna);
    return i;
}

std::string TBancoDados::Campo(const QSqlQuery& q, int posicao) {
    return Texto(q.value(posicao));
}

// ---------------------------------------------------------------------------------
// Texts

std::string CopiaTexto(const std::string& texto, int inicio, int quantidade) {
    if (quantidade <= 0) return {};
    if (inicio < 1) {
        // Positions before the first character use up part of the count. A start of -1 with a
        // count of 5 covers positions -1 to 3, so 3 characters are left, taken from position 1.
        quantidade += inicio - 1;
        inicio = 1;
        if (quantidade <= 0) return {};
    }
    const auto pos = InicioCaracteres(texto);
    const std::size_t caracteres = pos.size() - 1;
    const auto primeiro = static_cast<std::size_t>(inicio - 1);
    if (primeiro >= caracteres) return {};
    // Character indexes become byte offsets through pos, whose last entry is the end of the text.
    // In "ação" the offsets are 0, 1, 3, 5 and 6; start 2 with count 2 takes bytes 1 to 4, "çã".
    const std::size_t ultimo =
        std::min(caracteres, primeiro + static_cast<std::size_t>(quantidade));
    return texto.substr(pos[primeiro], pos[ultimo] - pos[primeiro]);
}

std::string AparaTexto(const std::string& texto) {
    std::size_t i = 0, f = texto.size();
    while (i < f && Branco(static_cast<unsigned char>(texto[i]))) ++i;
    while (f > i && Branco(static_cast<unsigned char>(texto[f - 1]))) --f;
    return texto.substr(i, f - i);
}

std::string DigitosCNPJ(const std::string& c) {
    // Picks the groups by position and steps over the punctuation, so the text must carry it:
    // "12.345.678/0001-95" gives "12345678000195". Nothing checks that the characters are digits.
    return CopiaTexto(c, 1, 2) + CopiaTexto(c, 4, 3) + CopiaTexto(c, 8, 3) + CopiaTexto(c, 12, 4) +
           CopiaTexto(c, 17, 2);
}

std::string DigitosCPF(const std::string& c) {
    // Works by position in the same way: "123.456.789-09" gives "12345678909".
    return CopiaTexto(c, 1, 3) + CopiaTexto(c, 5, 3) + CopiaTexto(c, 9, 3) + CopiaTexto(c, 13, 2);
}

// A single letter writes the number without padding, a longer run with at least two digits. For 5
// March 2024 at 14:07, "d/mm/yy hh:mm" gives "5/03/24 14:07". A year run of three or more letters
// gives the full year.
std::string FormatarDataSQL(const TDataHora& m, const std::string& formato) {
    std::string r;
    for (const TPeca& p : Pecas(FormatoOuPadrao(formato))) {
        const bool curto = p.vezes == 1;
        switch (p.campo) {
            case 'y':
                r += p.vezes <= 2 ? DoisDigitos(m.ano % 100) : std::to_string(m.ano);
                break;
            case 'm':
                r += curto ? std::to_string(m.mes) : DoisDigitos(m.mes);
                break;
            case 'd':
                r += curto ? std::to_string(m.dia) : DoisDigitos(m.dia);
                break;
            case 'h':
                r += curto ? std::to_string(m.hora) : DoisDigitos(m.hora);
                break;
            case 'n':
                r += curto ? std::to_string(m.minuto) : DoisDigitos(m.minuto);
                break;
            case 's':
                r += curto ? std::to_string(m.segundo) : DoisDigitos(m.segundo);
                break;
            default:
                r += p.literal;
                break;
        }
    }
    return r;
}

std::optional<TDataHora> LerDataSQL(const std::string& texto, const std::string& formato) {
    TDataHora d = TDataHora::Zero();
    std::size_t i = 0;
    // Reads between minimo and maximo digits at the position i and moves i past them. With too few
    // digits i stays where it is. No field takes more than 4 digits, so std::stoi cannot overflow.
    auto numero = [&](std::size_t minimo, std::size_t maximo, int& saida) {
        std::size_t j = i;
        while (j < texto.size() && j - i < maximo &&
               std::isdigit(static_cast<unsigned char>(texto[j]))) {
            ++j;
        }
        if (j - i < minimo) return false;
        saida = std::stoi(texto.substr(i, j - i));
        i = j;
        return true;
    };
    for (const TPeca& p : Pecas(FormatoOuPadrao(formato))) {
        bool ok = true;
        switch (p.campo) {
            case 'y':
                if (p.vezes <= 2) {
                    ok = numero(2, 2, d.ano);
                    // Two-digit years below 50 belong to the 2000s and the others to the 1900s: 49
                    // is 2049 and 50 is 1950.
                    d.ano += d.ano < 50 ? 2000 : 1900;
                } else {
                    ok = numero(4, 4, d.ano);
                }
                break;
            case 'm':
                // One or two digits are accepted however often the letter is repeated, so
                // "5/3/2024" is read by "dd/mm/yyyy".
                ok = numero(1, 2, d.mes);
                break;
            case 'd':
                ok = numero(1, 2, d.dia);
                break;
            case 'h':
                ok = numero(1, 2, d.hora);
                break;
            case 'n':
                ok = numero(1, 2, d.minuto);
                break;
            case 's':
                ok = numero(1, 2, d.segundo);
                break;
            default:
                // Literals must match exactly. A match lies wholly inside the text, so i never
                // passes its end before the next comparison, where std::string::compare would
                // throw.
                ok = texto.compare(i, p.literal.size(), p.literal) == 0;
                i += p.literal.size();
                break;
        }
        if (!ok) return std::nullopt;
    }
    // A time part after the date (a date-time column read as text) is let through.
    if (i < texto.size() && texto[i] != ' ' && texto[i] != 'T') return std::nullopt;
    // The loop above checks only the shape. Fields that the format does not name still hold their
    // values from TDataHora::Zero and are checked along with the rest.
    if (!DataValida(d.ano, d.mes, d.dia) || !HoraValida(d.hora, d.minuto, d.segundo)) {
        return std::nullopt;
    }
    return d;
}

// Uses a fixed day/month/year order, whatever format the SQL dates have.
std::string TextoData(const TDataHora& d) {
    return DoisDigitos(d.dia) + "/" + DoisDigitos(d.mes) + "/" + std::to_string(d.ano);
}

// ---------------------------------------------------------------------------------
// Companies

std::vector<TItemEmpresa> ListarEmpresas(TBancoDados& banco) {
    std::vector<TItemEmpresa> r;
    QSqlQuery q = banco.Abrir(QStringLiteral("SELECT E_CO, E_NO FROM CTBEMPR2 ORDER BY E_CO"));
    while (q.next()) {
        TItemEmpresa e;
        e.Codigo = TBancoDados::Campo(q, 0);
        e.Nome = TBancoDados::Campo(q, 1);
        // The code must stay at the front: CarregarEmpresa finds the current company by the first
        // three characters of this text.
        e.Texto = e.Codigo + "  " + e.Nome;
        r.push_back(std::move(e));
    }
    return r;
}

std::string LerCodFilial(TBancoDados& banco, const std::string& codEmpresa) {
    QSqlQuery q = banco.Abrir(
        QStringLiteral("SELECT F_EMP, F_COD FROM CTBFILIAL WHERE F_EMP = ? ORDER BY F_COD"),
        Valores({codEmpresa}));
    // Takes the first branch in code order, cut to three characters; a company without branches
    // gives empty text.
    return q.next() ? CopiaTexto(TBancoDados::Campo(q, "F_COD"), 1, 3) : std::string();
}

TDadosEmpresa LerDadosEmpresa(TBancoDados& banco, const std::string& codEmpresa) {
    TDadosEmpresa d;
    QSqlQuery q =
        banco.Abrir(QStringLiteral("SELECT * FROM CTBEMPR2 WHERE E_CO = ?"), Valores({codEmpresa}));
    // With no matching row the result goes back with Encontrada not set and its other fields
    // untouched.
    if (!q.next()) return d;
    d.Encontrada = true;
    d.EmitCNPJ = DigitosCNPJ(TBancoDados::Campo(q, "E_CGC"));
    d.ContNome = TBancoDados::Campo(q, "E_RNO");
    d.ContCPF = DigitosCPF(TBancoDados::Campo(q, "E_RCI"));
    d.ContFone =
        AparaTexto(TBancoDados::Campo(q, "E_DDD")) + AparaTexto(TBancoDados::Campo(q, "E_TEL"));
    d.ContCel = TBancoDados::Campo(q, "E_TEX");
    d.ContEmail = TBancoDados::Campo(q, "E_EMAIL");
    return d;
}

void TEmpresaAtual::CarregarEmpresa(TBancoDados& banco) {
    // The list is read once and kept for as long as it has entries; the branch and the company
    // data are read again on each call.
    if (Empresas.empty()) {
        Empresas = ListarEmpresas(banco);
        ItemAtual = -1;
        for (std::size_t i = 0; i < Empresas.size(); ++i) {
            // The search does not stop at the first match, so the last one wins if codes repeat.
            // ItemAtual stays -1 if none matches.
            if (CopiaTexto(Empresas[i].Texto, 1, 3) == CodEmpresa) ItemAtual = static_cast<int>(i);
        }
    }
    CodFilial = LerCodFilial(banco, CodEmpresa);
    Dados = LerDadosEmpresa(banco, CodEmpresa);
}

void TEmpresaAtual::EscolherEmpresa(TBancoDados& banco, int indice) {
    // An index outside the list, such as the -1 of an empty selection, leaves the current company
    // as it is.
    if (indice < 0 || static_cast<std::size_t>(indice) >= Empresas.size()) return;
    ItemAtual = indice;
    // The item's own code: the same as its first three characters for the ERP's
    // three-character codes, and still right for a shorter one.
    CodEmpresa = CopiaTexto(Empresas[static_cast<std::size_t>(indice)].Codigo, 1, 3);
    // The list has entries at this point, so ItemAtual is not searched for again and only the
    // branch and company data are reloaded.
    CarregarEmpresa(banco);
}

}  // namespace nv
