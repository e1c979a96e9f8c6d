#include "sandbox/BancoSandbox.h"

#include <stdexcept>

namespace nv::sandbox {

namespace {

class TComando {
  public:
    TComando(sqlite3* db, const char* sql) : FDb(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db));
    }
    ~TComando() { sqlite3_finalize(FStmt); }
    TComando(const TComando&) = delete;
    TComando& operator=(const TComando&) = delete;

    TComando& Texto(int i, const std::string& v) {
        sqlite3_bind_text(FStmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    TComando& Inteiro(int i, std::int64_t v) {
        sqlite3_bind_int64(FStmt, i, v);
        return *this;
    }
    bool Passo() {
        int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb));
    }
    std::string ColTexto(int i) const {
        const unsigned char* t = sqlite3_column_text(FStmt, i);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<std::size_t>(sqlite3_column_bytes(FStmt, i)))
                 : std::string();
    }
    std::int64_t ColInteiro(int i) const { return sqlite3_column_int64(FStmt, i); }

  private:
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

const char* const kColunasEvento =
    "seq, lote, ordem, id_lote, id_evento, tipo, per_apur, tp_insc, nr_insc, aceito, recibo, "
    "nr_prot_entr, hash, xml, retorno, recebido_em_ms";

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
    return e;
}

}  // namespace

TBancoSandbox::TBancoSandbox(const std::string& arquivo) {
    if (sqlite3_open_v2(arquivo.c_str(), &FDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = FDb ? sqlite3_errmsg(FDb) : "sem memória";
        sqlite3_close(FDb);
        FDb = nullptr;
        throw std::runtime_error("Não foi possível abrir o banco do sandbox " + arquivo + ": " +
                                 msg);
    }
    sqlite3_busy_timeout(FDb, 5000);
    try {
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
            " tipo TEXT NOT NULL, per_apur TEXT NOT NULL, tp_insc TEXT NOT NULL, nr_insc TEXT NOT "
            "NULL,"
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
            " emitido_em_ms INTEGER NOT NULL);");
    } catch (...) {
        sqlite3_close(FDb);
        FDb = nullptr;
        throw;
    }
}

TBancoSandbox::~TBancoSandbox() {
    sqlite3_close(FDb);
}

void TBancoSandbox::Executar(const char* sql) {
    char* erro = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
        std::string msg = erro ? erro : "erro";
        sqlite3_free(erro);
        throw std::runtime_error("SQLite: " + msg);
    }
}

void TBancoSandbox::Iniciar() {
    FMutex.lock();
    try {
        Executar("BEGIN IMMEDIATE");
    } catch (...) {
        FMutex.unlock();
        throw;
    }
}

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

void TBancoSandbox::Desfazer() {
    try {
        Executar("ROLLBACK");
    } catch (...) {
    }
    FMutex.unlock();
}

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
    return sqlite3_last_insert_rowid(FDb);
}

void TBancoSandbox::DefinirProtocolo(std::int64_t seq, const std::string& protocolo) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, "UPDATE lotes SET protocolo = ? WHERE seq = ?");
    c.Texto(1, protocolo).Inteiro(2, seq);
    c.Passo();
}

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

std::int64_t TBancoSandbox::NovoEvento(const TEventoGravado& e) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb,
               "INSERT INTO eventos(lote, ordem, id_lote, id_evento, tipo, per_apur, tp_insc, "
               "nr_insc, hash, "
               "xml, recebido_em_ms) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    c.Inteiro(1, e.Lote)
        .Inteiro(2, e.Ordem)
        .Texto(3, e.IdLote)
        .Texto(4, e.IdEvento)
        .Texto(5, e.Tipo);
    c.Texto(6, e.PerApur).Texto(7, e.TpInsc).Texto(8, e.NrInsc).Texto(9, e.Hash).Texto(10, e.Xml);
    c.Inteiro(11, e.RecebidoEmMs);
    c.Passo();
    return sqlite3_last_insert_rowid(FDb);
}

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
        TComando c(FDb,
                   "INSERT INTO recibos(recibo, id_evento, evento, emitido_em_ms) VALUES(?,?,?,?)");
        c.Texto(1, e.Recibo).Texto(2, e.IdEvento).Inteiro(3, e.Seq).Inteiro(4, e.RecebidoEmMs);
        c.Passo();
    }
}

std::vector<TEventoGravado> TBancoSandbox::EventosDoLote(std::int64_t lote) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, (std::string("SELECT ") + kColunasEvento +
                     " FROM eventos WHERE lote = ? ORDER BY ordem")
                        .c_str());
    c.Inteiro(1, lote);
    std::vector<TEventoGravado> r;
    while (c.Passo()) r.push_back(LerEvento(c));
    return r;
}

std::optional<TEventoGravado> TBancoSandbox::EventoAceito(const std::string& idEvento) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, (std::string("SELECT ") + kColunasEvento +
                     " FROM eventos WHERE id_evento = ? AND aceito = 1 ORDER BY seq LIMIT 1")
                        .c_str());
    c.Texto(1, idEvento);
    if (!c.Passo()) return std::nullopt;
    return LerEvento(c);
}

std::optional<TEventoGravado> TBancoSandbox::EventoPorProtocoloEntrega(const std::string& nr) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, (std::string("SELECT ") + kColunasEvento +
                     " FROM eventos WHERE nr_prot_entr = ? AND nr_prot_entr <> '' LIMIT 1")
                        .c_str());
    c.Texto(1, nr);
    if (!c.Passo()) return std::nullopt;
    return LerEvento(c);
}

std::vector<TEventoGravado> TBancoSandbox::EventosAceitosDoPeriodo(const std::string& tpInsc,
                                                                   const std::string& nrInsc,
                                                                   const std::string& perApur) {
    std::lock_guard<std::recursive_mutex> t(FMutex);
    TComando c(FDb, (std::string("SELECT ") + kColunasEvento +
                     " FROM eventos WHERE aceito = 1 AND tp_insc = ? AND nr_insc = ? AND per_apur "
                     "= ? ORDER BY seq")
                        .c_str());
    c.Texto(1, tpInsc).Texto(2, nrInsc).Texto(3, perApur);
    std::vector<TEventoGravado> r;
    while (c.Passo()) r.push_back(LerEvento(c));
    return r;
}

}  // namespace nv::sandbox
