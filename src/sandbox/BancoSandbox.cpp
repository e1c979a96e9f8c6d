/*
 * Keeps the sandbox's lots, events, receipts and rule state in one SQLite file. Opening the
 * database first brings its tables to the current layout. After that a lot is inserted and later
 * given its protocol, and an event is inserted as not accepted and later concluded, which also
 * records its receipt when it is accepted. Separate tables hold which event is current for a key,
 * which periods are closed and the validity ranges; these rows point at events and can be replaced
 * or deleted while the events stay. The data methods share one connection behind a recursive
 * mutex, so a thread that called Iniciar can go on calling them until Confirmar or Desfazer, while
 * other threads wait.
 */
#include "sandbox/BancoSandbox.h"

#include <initializer_list>
#include <stdexcept>

namespace nv::sandbox {

namespace {

// Owns one prepared statement for the length of a scope. Values are bound first, with parameters
// counted from 1, then Passo is called, and columns, counted from 0, are read only after it has
// returned true. The binders return the object itself so that calls can be chained.
class TComando {
  public:
    // When this throws, the destructor does not run, but nothing leaks: SQLite leaves the
    // statement null if it cannot compile the text. Only the first statement of the text is
    // compiled, so scripts with several go through Executar instead.
    TComando(sqlite3* db, const char* sql) : FDb(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~TComando() { sqlite3_finalize(FStmt); }
    TComando(const TComando&) = delete;
    TComando& operator=(const TComando&) = delete;

    TComando& Texto(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the string may be a
        // temporary that is gone before Passo runs. The length is passed explicitly, so the text
        // is not cut at a zero byte.
        sqlite3_bind_text(FStmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TComando& Inteiro(int i, std::int64_t v) {
        sqlite3_bind_int64(FStmt, i, v);
        return *this;
    }
    // True means a row is ready to read, false that the statement has finished. An INSERT, UPDATE
    // or DELETE without result rows does its whole work in a single call and gives false, so false
    // is not a failure there. Everything else, such as a broken UNIQUE constraint or a lock that
    // did not clear in time, becomes an exception.
    bool Passo() {
        int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb));
    }
    std::string ColTexto(int i) const {
        const unsigned char* t = sqlite3_column_text(FStmt, i);
        // A NULL column comes back as an empty string, so callers cannot tell the two apart. The
        // size is asked for after the text because fetching the text may convert the value, and
        // the size must be that of the converted form.
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<std::size_t>(sqlite3_column_bytes(FStmt, i)))
                 : std::string();
    }
    std::int64_t ColInteiro(int i) const { return sqlite3_column_int64(FStmt, i); }

  private:
    // Kept only to fetch the error message in Passo; the connection belongs to TBancoSandbox and
    // must outlive the command.
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// Layout of the file; see Migrar.
constexpr int kVersaoBanco = 1;

// The order is a contract with LerEvento, which reads by position 0 to 17. The names carry the
// table because joined tables have columns of the same name, such as seq or tp_insc, which would
// otherwise be ambiguous. A column added here goes at the end and also moves the lot columns that
// AceitosDoTipo reads at 18 and 19.
const char* const kColunasEvento =
    "eventos.seq, eventos.lote, eventos.ordem, eventos.id_lote, eventos.id_evento, "
    "eventos.tipo, eventos.per_apur, eventos.tp_insc, eventos.nr_insc, eventos.aceito, "
    "eventos.recibo, eventos.nr_prot_entr, eventos.hash, eventos.xml, eventos.retorno, "
    "eventos.recebido_em_ms, eventos.periodo, eventos.chave";

// Expects a command whose last Passo returned true and whose first 18 columns are those of
// kColunasEvento. Extra columns after them do no harm.
TEventoGravado LerEvento(const TComando& c) {
    TEventoGravado e;
    e.Seq = c.ColInteiro(0);
    e.Lote = c.ColInteiro(1);
    e.Ordem = static_cast<int>(c.ColInteiro(2));
    e.IdLote = c.ColTexto(3);
    e.IdEvento = c.ColTexto(4);
    e.Tipo = c.ColTexto(5);
    e.PerApur = c.ColTexto(6);
    e.TpInsc = c.ColTexto(7);
    e.NrInsc = c.ColTexto(8);
    e.Aceito = c.ColInteiro(9) != 0;
    e.Recibo = c.ColTexto(10);
    e.NrProtEntr = c.ColTexto(11);
    e.Hash = c.ColTexto(12);
    e.Xml = c.ColTexto(13);
    e.Retorno = c.ColTexto(14);
    e.RecebidoEmMs = c.ColInteiro(15);
    e.Periodo = c.ColTexto(16);
    e.Chave = c.ColTexto(17);
    return e;
}

// Runs a statement that returns nothing, with the texts as its first parameters and then,
// when given, the number.
void Rodar(sqlite3* db, const std::string& sql, std::initializer_list<std::string> textos,
           std::optional<std::int64_t> numero = std::nullopt) {
    // The counter is raised before each bind, so numbering starts at 1: with four texts and a
    // number, as in DefinirVigente, the texts take 1 to 4 and the number takes 5. The placeholders
    // in the SQL must follow that order. A DELETE that matches no row still succeeds.
    TComando c(db, sql.c_str());
    int i = 0;
    for (const auto& t : textos) c.Texto(++i, t);
    if (numero) c.Inteiro(++i, *numero);
    c.Passo();
}

// The argument follows directly after the table name, so it may begin with a JOIN as well as with
// a WHERE.
std::string Selecionar(const char* resto) {
    return std::string("SELECT ") + kColunasEvento + " FROM eventos " + resto;
}

}  // namespace

TBancoSandbox::TBancoSandbox(const std::string& arquivo) {
    // FULLMUTEX has SQLite serialise calls on this connection by itself. That does not keep one
    // thread's statements out of another's transaction, which is what FMutex is for.
    if (sqlite3_open_v2(arquivo.c_str(), &FDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite normally hands back a connection even when opening fails, and it carries the
        // message and still has to be closed. It is null only when there was no memory for it,
        // hence the other text. The message is copied before the close destroys its source.
        std::string msg = FDb ? sqlite3_errmsg(FDb) : "sem memória";
        sqlite3_close(FDb);
        FDb = nullptr;
        throw std::runtime_error("Não foi possível abrir o banco do sandbox " + arquivo + ": " +
                                 msg);
    }
    // Waits up to five seconds for a lock held by another connection to the file before a
    // statement fails as busy. It is set before Migrar because the migration itself needs the
    // write lock.
    sqlite3_busy_timeout(FDb, 5000);
    try {
        Migrar();
    } catch (const std::exception& e) {
        // The destructor is not called for an object whose constructor throws, so the connection
        // has to be closed here.
        sqlite3_close(FDb);
        FDb = nullptr;
        throw std::runtime_error("Não foi possível abrir o banco do sandbox " + arquivo + ": " +
                                 e.what());
    }
}

// The tables of the first sandbox are created as they were, then every later layout is
// reached by its own step, so that a file of any earlier run ends in the same shape. All
// in one transaction: a file is either migrated or left as it was.
void TBancoSandbox::Migrar() {
    // The write lock is taken before the version is read. Two processes opening the same old file
    // therefore cannot both see version 0 and both try to add the columns: the second waits, then
    // reads 1 and skips the step.
    Executar("BEGIN IMMEDIATE");
    try {
        int versao = 0;
        {
            // The inner block finalises this statement before the tables are changed. A file that
            // never set user_version reports 0, which is true both of a new file and of one with
            // the first layout.
            TComando c(FDb, "PRAGMA user_version");
            if (c.Passo()) versao = static_cast<int>(c.ColInteiro(0));
        }
        // Refuses a file from a later layout instead of writing to it: with kVersaoBanco at 1, a
        // file marked 2 stops here and is rolled back unchanged.
        if (versao > kVersaoBanco)
            throw std::runtime_error("o arquivo foi gravado por um sandbox mais novo (versão " +
                                     std::to_string(versao) + " do banco; esta versão lê até a " +
                                     std::to_string(kVersaoBanco) + ")");
        // Serves both kinds of version 0 file. In a new one the first tables are created; in an
        // old one IF NOT EXISTS passes over them, and in both ALTER TABLE then adds the two
        // columns. Those need a default because SQLite refuses a NOT NULL column without one. The
        // version is written by the last statement, inside the transaction, so it changes only
        // together with the tables. A further layout needs its own step that sets the next number,
        // with kVersaoBanco raised to match, or the migrated file would be refused at the next
        // opening.
        if (versao < 1)
            Executar(
                "CREATE TABLE IF NOT EXISTS lotes ("
                " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                " protocolo TEXT UNIQUE,"
                " familia TEXT NOT NULL,"
                " tp_insc TEXT NOT NULL, nr_insc TEXT NOT NULL,"
                " recebido_em_ms INTEGER NOT NULL, dh_recepcao TEXT NOT NULL,"
                " xml TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS eventos ("
                " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                " lote INTEGER NOT NULL REFERENCES lotes(seq),"
                " ordem INTEGER NOT NULL, id_lote TEXT NOT NULL, id_evento TEXT NOT NULL,"
                " tipo TEXT NOT NULL, per_apur TEXT NOT NULL, tp_insc TEXT NOT NULL,"
                " nr_insc TEXT NOT NULL,"
                " aceito INTEGER NOT NULL DEFAULT 0, recibo TEXT NOT NULL DEFAULT '',"
                " nr_prot_entr TEXT NOT NULL DEFAULT '', hash TEXT NOT NULL, xml TEXT NOT NULL,"
                " retorno TEXT NOT NULL DEFAULT '', recebido_em_ms INTEGER NOT NULL);"
                "CREATE INDEX IF NOT EXISTS eventos_lote ON eventos(lote, ordem);"
                "CREATE INDEX IF NOT EXISTS eventos_id ON eventos(id_evento);"
                "CREATE INDEX IF NOT EXISTS eventos_prot ON eventos(nr_prot_entr);"
                "CREATE TABLE IF NOT EXISTS recibos ("
                " recibo TEXT PRIMARY KEY,"
                " id_evento TEXT NOT NULL UNIQUE,"
                " evento INTEGER NOT NULL REFERENCES eventos(seq),"
                " emitido_em_ms INTEGER NOT NULL);"
                // Version 1: the service's rules.
                "ALTER TABLE eventos ADD COLUMN periodo TEXT NOT NULL DEFAULT '';"
                "ALTER TABLE eventos ADD COLUMN chave TEXT NOT NULL DEFAULT '';"
                "CREATE TABLE vigentes ("
                " tp_insc TEXT NOT NULL, nr_insc TEXT NOT NULL, tipo TEXT NOT NULL,"
                " chave TEXT NOT NULL,"
                " evento INTEGER NOT NULL UNIQUE REFERENCES eventos(seq),"
                " PRIMARY KEY (tp_insc, nr_insc, tipo, chave));"
                "CREATE TABLE fechamentos ("
                " tp_insc TEXT NOT NULL, nr_insc TEXT NOT NULL, serie TEXT NOT NULL,"
                " per_apur TEXT NOT NULL, evento INTEGER NOT NULL REFERENCES eventos(seq),"
                " PRIMARY KEY (tp_insc, nr_insc, serie, per_apur));"
                "CREATE TABLE validades ("
                " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                " tp_insc TEXT NOT NULL, nr_insc TEXT NOT NULL, tipo TEXT NOT NULL,"
                " chave TEXT NOT NULL, ini_valid TEXT NOT NULL, fim_valid TEXT NOT NULL,"
                " evento INTEGER NOT NULL REFERENCES eventos(seq));"
                "CREATE INDEX validades_chave ON validades(tp_insc, nr_insc, tipo, chave);"
                "PRAGMA user_version = 1;");
        Executar("COMMIT");
    } catch (...) {
        // SQLite may already have rolled back by itself after some errors, and then ROLLBACK
        // fails. That second error is dropped so that the first one, which tells the cause,
        // reaches the caller.
        try {
            Executar("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

TBancoSandbox::~TBancoSandbox() {
    sqlite3_close(FDb);
}

// Runs every statement of the text in turn and stops at the first that fails; earlier ones stay
// done unless a transaction surrounds them. The error text is allocated by SQLite, so it is copied
// and then released before throwing.
void TBancoSandbox::Executar(const char* sql) {
    char* erro = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
        std::string msg = erro ? erro : "erro";
        sqlite3_free(erro);
        throw std::runtime_error("SQLite: " + msg);
    }
}

// Returns with FMutex still held, so that no other thread's statements slip into the transaction.
// Each successful call must be followed by one Confirmar or Desfazer on the same thread. If BEGIN
// fails, as it does when the thread already has a transaction open, this call's lock is released
// and neither of the two may be called for it.
void TBancoSandbox::Iniciar() {
    FMutex.lock();
    try {
        Executar("BEGIN IMMEDIATE");
    } catch (...) {
        FMutex.unlock();
        throw;
    }
}

// Ends the transaction and gives up the lock on both paths. When COMMIT fails, the changes are
// rolled back and the error is passed on, so the caller must not call Desfazer afterwards: it
// would unlock a mutex that this transaction no longer holds.
void TBancoSandbox::Confirmar() {
    try {
        Executar("COMMIT");
    } catch (...) {
        try {
            Executar("ROLLBACK");
        } catch (...) {
        }
        FMutex.unlock();
        throw;
    }
    FMutex.unlock();
}

// Does not report a failed ROLLBACK, so it can be called while another exception is being handled,
// and the lock is released in either case.
void TBancoSandbox::Desfazer() {
    try {
        Executar("ROLLBACK");
    } catch (...) {
    }
    FMutex.unlock();
}

// The protocol in the argument is not stored: the column stays NULL until DefinirProtocolo is
// called with the number returned here. Many lots can wait in that state, since UNIQUE in SQLite
// does not treat NULLs as equal.
std::int64_t TBancoSandbox::NovoLote(const TLoteGravado& l, const std::string& xml) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb,
               "INSERT INTO lotes(familia, tp_insc, nr_insc, recebido_em_ms, dh_recepcao, xml) "
               "VALUES(?,?,?,?,?,?)");
    c.Texto(1, l.Familia)
        .Texto(2, l.TpInsc)
        .Texto(3, l.NrInsc)
        .Inteiro(4, l.RecebidoEmMs)
        .Texto(5, l.DhRecepcao)
        .Texto(6, xml);
    c.Passo();
    // The row id is kept per connection, not per thread. It is still this lot's because the mutex
    // has been held since the INSERT.
    return sqlite3_last_insert_rowid(FDb);
}

// A protocol already used by another lot breaks the UNIQUE constraint and throws, while an unknown
// seq changes nothing and raises no error.
void TBancoSandbox::DefinirProtocolo(std::int64_t seq, const std::string& protocolo) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, "UPDATE lotes SET protocolo = ? WHERE seq = ?");
    c.Texto(1, protocolo).Inteiro(2, seq);
    c.Passo();
}

// Lots without a protocol yet are not found, as NULL equals nothing in SQL. The lot's XML is not
// loaded.
std::optional<TLoteGravado> TBancoSandbox::LotePorProtocolo(const std::string& protocolo) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb,
               "SELECT seq, protocolo, familia, tp_insc, nr_insc, recebido_em_ms, dh_recepcao "
               "FROM lotes WHERE protocolo = ?");
    c.Texto(1, protocolo);
    if (!c.Passo()) return std::nullopt;
    TLoteGravado l;
    l.Seq = c.ColInteiro(0);
    l.Protocolo = c.ColTexto(1);
    l.Familia = c.ColTexto(2);
    l.TpInsc = c.ColTexto(3);
    l.NrInsc = c.ColTexto(4);
    l.RecebidoEmMs = c.ColInteiro(5);
    l.DhRecepcao = c.ColTexto(6);
    return l;
}

// Stores the event as received. Acceptance, receipt, delivery protocol and return are left to the
// column defaults, whatever the argument holds, until ConcluirEvento fills them. The argument's
// Seq is ignored too; the one to use from then on is the value returned.
std::int64_t TBancoSandbox::NovoEvento(const TEventoGravado& e) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb,
               "INSERT INTO eventos(lote, ordem, id_lote, id_evento, tipo, per_apur, tp_insc, "
               "nr_insc, hash, xml, recebido_em_ms, periodo, chave) "
               "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    c.Inteiro(1, e.Lote)
        .Inteiro(2, e.Ordem)
        .Texto(3, e.IdLote)
        .Texto(4, e.IdEvento)
        .Texto(5, e.Tipo);
    c.Texto(6, e.PerApur).Texto(7, e.TpInsc).Texto(8, e.NrInsc).Texto(9, e.Hash).Texto(10, e.Xml);
    c.Inteiro(11, e.RecebidoEmMs).Texto(12, e.Periodo).Texto(13, e.Chave);
    c.Passo();
    return sqlite3_last_insert_rowid(FDb);
}

// Writes the outcome to the row found by Seq, which must therefore be the number NovoEvento
// returned. The UPDATE and the receipt are atomic only inside Iniciar and Confirmar; outside a
// transaction the UPDATE stays even if the receipt is refused.
void TBancoSandbox::ConcluirEvento(const TEventoGravado& e) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    {
        TComando c(FDb,
                   "UPDATE eventos SET aceito = ?, recibo = ?, nr_prot_entr = ?, retorno = ? WHERE "
                   "seq = ?");
        c.Inteiro(1, e.Aceito ? 1 : 0)
            .Texto(2, e.Recibo)
            .Texto(3, e.NrProtEntr)
            .Texto(4, e.Retorno)
            .Inteiro(5, e.Seq);
        c.Passo();
    }
    if (e.Aceito) {
        // Both the receipt and the event id are unique in recibos, so accepting a second event
        // with the same id throws here. The issue time recorded is the time the event was
        // received.
        TComando c(FDb,
                   "INSERT INTO recibos(recibo, id_evento, evento, emitido_em_ms) VALUES(?,?,?,?)");
        c.Texto(1, e.Recibo).Texto(2, e.IdEvento).Inteiro(3, e.Seq).Inteiro(4, e.RecebidoEmMs);
        c.Passo();
    }
}

std::vector<TEventoGravado> TBancoSandbox::EventosDoLote(std::int64_t lote) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, Selecionar("WHERE lote = ? ORDER BY ordem").c_str());
    c.Inteiro(1, lote);
    std::vector<TEventoGravado> r;
    while (c.Passo()) r.push_back(LerEvento(c));
    return r;
}

std::optional<TEventoGravado> TBancoSandbox::Evento(std::int64_t seq) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, Selecionar("WHERE seq = ?").c_str());
    c.Inteiro(1, seq);
    if (!c.Passo()) return std::nullopt;
    return LerEvento(c);
}

std::optional<TEventoGravado> TBancoSandbox::EventoAceito(const std::string& idEvento) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // eventos may hold several rows with one id, for instance refused attempts before the accepted
    // one, so the filter on aceito matters.
    TComando c(FDb, Selecionar("WHERE id_evento = ? AND aceito = 1 ORDER BY seq LIMIT 1").c_str());
    c.Texto(1, idEvento);
    if (!c.Passo()) return std::nullopt;
    return LerEvento(c);
}

std::optional<TEventoGravado> TBancoSandbox::EventoPorProtocoloEntrega(const std::string& nr) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // Events not yet concluded have a blank delivery protocol. The second condition keeps a blank
    // argument from matching one of them.
    TComando c(FDb, Selecionar("WHERE nr_prot_entr = ? AND nr_prot_entr <> '' LIMIT 1").c_str());
    c.Texto(1, nr);
    if (!c.Passo()) return std::nullopt;
    return LerEvento(c);
}

std::optional<TEventoGravado> TBancoSandbox::EventoPorRecibo(const std::string& recibo) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // The search goes through recibos, where the receipt is the primary key, so at most one row
    // can match.
    TComando c(FDb, Selecionar("JOIN recibos ON recibos.evento = eventos.seq "
                               "WHERE recibos.recibo = ? AND eventos.aceito = 1")
                        .c_str());
    c.Texto(1, recibo);
    if (!c.Passo()) return std::nullopt;
    return LerEvento(c);
}

std::vector<TBancoSandbox::TEventoRecebido> TBancoSandbox::AceitosDoTipo(
    const std::string& tpInsc, const std::string& nrInsc, const std::string& tipo) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // The lot's columns after the event's, so that LerEvento reads the event as always.
    TComando c(FDb, (std::string("SELECT ") + kColunasEvento +
                     ", lotes.protocolo, lotes.dh_recepcao FROM eventos JOIN lotes ON lotes.seq = "
                     "eventos.lote WHERE eventos.tp_insc = ? AND eventos.nr_insc = ? AND "
                     "eventos.tipo = ? AND eventos.aceito = 1 ORDER BY eventos.seq")
                        .c_str());
    c.Texto(1, tpInsc).Texto(2, nrInsc).Texto(3, tipo);
    // Positions 18 and 19 are the lot's protocol and reception time, right after the event's 0 to
    // 17. The protocol is empty if the lot has not been given one.
    std::vector<TEventoRecebido> r;
    while (c.Passo()) r.push_back({LerEvento(c), c.ColTexto(18), c.ColTexto(19)});
    return r;
}

std::optional<TEventoGravado> TBancoSandbox::Vigente(const std::string& tpInsc,
                                                     const std::string& nrInsc,
                                                     const std::string& tipo,
                                                     const std::string& chave) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // The key is compared with the row in vigentes, not with the event's own columns, so the
    // answer depends on what DefinirVigente last stored under that key.
    TComando c(FDb, Selecionar("JOIN vigentes v ON v.evento = eventos.seq WHERE v.tp_insc = ? "
                               "AND v.nr_insc = ? AND v.tipo = ? AND v.chave = ?")
                        .c_str());
    c.Texto(1, tpInsc).Texto(2, nrInsc).Texto(3, tipo).Texto(4, chave);
    if (!c.Passo()) return std::nullopt;
    return LerEvento(c);
}

bool TBancoSandbox::EhVigente(std::int64_t evento) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, "SELECT 1 FROM vigentes WHERE evento = ?");
    c.Inteiro(1, evento);
    return c.Passo();
}

void TBancoSandbox::DefinirVigente(const std::string& tpInsc, const std::string& nrInsc,
                                   const std::string& tipo, const std::string& chave,
                                   std::int64_t evento) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // vigentes has two unique constraints, the four-part key and the event, and REPLACE deletes
    // the rows that clash with either. If event 7 is current under key A and is now set under key
    // B, which held event 5, both old rows go and only B with 7 remains.
    Rodar(FDb,
          "INSERT OR REPLACE INTO vigentes(tp_insc, nr_insc, tipo, chave, evento) "
          "VALUES(?,?,?,?,?)",
          {tpInsc, nrInsc, tipo, chave}, evento);
}

void TBancoSandbox::RemoverVigente(const std::string& tpInsc, const std::string& nrInsc,
                                   const std::string& tipo, const std::string& chave) {
    // Only the pointer is deleted. The event keeps its acceptance and receipt and is still found
    // by EventoAceito and EventoPorRecibo.
    std::lock_guard<std::recursive_mutex> t(FMutex);
    Rodar(FDb, "DELETE FROM vigentes WHERE tp_insc = ? AND nr_insc = ? AND tipo = ? AND chave = ?",
          {tpInsc, nrInsc, tipo, chave});
}

std::vector<TEventoGravado> TBancoSandbox::VigentesDoPeriodo(const std::string& tpInsc,
                                                             const std::string& nrInsc,
                                                             const std::string& periodo) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // vigentes has no period column, so the period is taken from the joined event. The result
    // follows the order in which the events were stored.
    TComando c(FDb, Selecionar("JOIN vigentes v ON v.evento = eventos.seq WHERE v.tp_insc = ? "
                               "AND v.nr_insc = ? AND eventos.periodo = ? ORDER BY eventos.seq")
                        .c_str());
    c.Texto(1, tpInsc).Texto(2, nrInsc).Texto(3, periodo);
    std::vector<TEventoGravado> r;
    while (c.Passo()) r.push_back(LerEvento(c));
    return r;
}

// Gives the number of the event that closed the period for that series, or nothing when no closing
// is recorded.
std::optional<std::int64_t> TBancoSandbox::Fechamento(const std::string& tpInsc,
                                                      const std::string& nrInsc,
                                                      const std::string& serie,
                                                      const std::string& perApur) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb,
               "SELECT evento FROM fechamentos WHERE tp_insc = ? AND nr_insc = ? AND serie = ? "
               "AND per_apur = ?");
    c.Texto(1, tpInsc).Texto(2, nrInsc).Texto(3, serie).Texto(4, perApur);
    if (!c.Passo()) return std::nullopt;
    return c.ColInteiro(0);
}

void TBancoSandbox::Fechar(const std::string& tpInsc, const std::string& nrInsc,
                           const std::string& serie, const std::string& perApur,
                           std::int64_t evento) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // Closing an already closed period is not an error: the new event takes the place of the old
    // one under the same key.
    Rodar(FDb,
          "INSERT OR REPLACE INTO fechamentos(tp_insc, nr_insc, serie, per_apur, evento) "
          "VALUES(?,?,?,?,?)",
          {tpInsc, nrInsc, serie, perApur}, evento);
}

void TBancoSandbox::Reabrir(const std::string& tpInsc, const std::string& nrInsc,
                            const std::string& serie, const std::string& perApur) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // A closed period is one that has a row, so deleting it is all that reopening takes. Reopening
    // a period that is not closed has no effect.
    Rodar(FDb,
          "DELETE FROM fechamentos WHERE tp_insc = ? AND nr_insc = ? AND serie = ? AND "
          "per_apur = ?",
          {tpInsc, nrInsc, serie, perApur});
}

std::vector<TValidade> TBancoSandbox::Validades(const std::string& tpInsc,
                                                const std::string& nrInsc, const std::string& tipo,
                                                const std::string& chave) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // The start is compared as text, which matches date order only for forms with the year first
    // and fixed widths: 2024-02 sorts before 2024-10, whereas 2024-2 would sort after it.
    TComando c(FDb,
               "SELECT seq, ini_valid, fim_valid, evento FROM validades WHERE tp_insc = ? AND "
               "nr_insc = ? AND tipo = ? AND chave = ? ORDER BY ini_valid");
    c.Texto(1, tpInsc).Texto(2, nrInsc).Texto(3, tipo).Texto(4, chave);
    std::vector<TValidade> r;
    while (c.Passo()) r.push_back({c.ColInteiro(0), c.ColTexto(1), c.ColTexto(2), c.ColInteiro(3)});
    return r;
}

void TBancoSandbox::NovaValidade(const std::string& tpInsc, const std::string& nrInsc,
                                 const std::string& tipo, const std::string& chave,
                                 const TValidade& v) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // The Seq in the argument is not used; SQLite assigns one, which Validades returns later. The
    // table has no constraint against overlapping ranges for a key, so the caller has to compare
    // with Validades first.
    Rodar(FDb,
          "INSERT INTO validades(tp_insc, nr_insc, tipo, chave, ini_valid, fim_valid, evento) "
          "VALUES(?,?,?,?,?,?,?)",
          {tpInsc, nrInsc, tipo, chave, v.IniValid, v.FimValid}, v.Evento);
}

// Takes the seq read through Validades. The key of the range cannot be changed here, and evento is
// overwritten along with the dates, so the row then points to the event passed in.
void TBancoSandbox::AlterarValidade(std::int64_t seq, const std::string& iniValid,
                                    const std::string& fimValid, std::int64_t evento) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, "UPDATE validades SET ini_valid = ?, fim_valid = ?, evento = ? WHERE seq = ?");
    c.Texto(1, iniValid).Texto(2, fimValid).Inteiro(3, evento).Inteiro(4, seq);
    c.Passo();
}

void TBancoSandbox::RemoverValidade(std::int64_t seq) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, "DELETE FROM validades WHERE seq = ?");
    c.Inteiro(1, seq);
    c.Passo();
}

void TBancoSandbox::RemoverContribuinte(const std::string& tpInsc, const std::string& nrInsc) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    // A table name cannot be a bound parameter, so it is joined into the SQL from this fixed list,
    // while the taxpayer's values are still bound. Lots, events and receipts are kept, so
    // AceitosDoTipo goes on returning the taxpayer's accepted events. The three deletions are
    // atomic only within a transaction opened by the caller.
    for (const char* tabela : {"vigentes", "fechamentos", "validades"})
        Rodar(FDb, std::string("DELETE FROM ") + tabela + " WHERE tp_insc = ? AND nr_insc = ?",
              {tpInsc, nrInsc});
}

}  // namespace nv::sandbox
