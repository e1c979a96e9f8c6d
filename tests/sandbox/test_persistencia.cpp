// The sandbox's state survives a restart: the SQLite file keeps lots, events and
// receipts with the time received.
#include <sqlite3.h>

#include "support_sandbox.h"

using namespace teste;

namespace {

// Runs a sandbox on a given SQLite file, ends it and starts another on the same file, then
// compares answers, numbering and rules across the two. Other tests prepare the file by hand: text
// that is no database, the old layout 0, and a user_version above the one this sandbox writes.
// Contar looks into the file through its own read-only connection and gives the first column of
// the first row, or -1 when opening or the query fails, so an error cannot pass for a count of 0.
std::int64_t Contar(const std::string& arquivo, const char* sql) {
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

}  // namespace

TEST(Persistencia, ConsultaDepoisDeReiniciarEncontraOLoteEOsRecibos) {
    TPastaTemp pasta;
    const std::string dados = pasta.Arquivo("estado.sqlite");
    const std::string evento = EventoAssinado("evtServTom", IdEvento(1));
    std::string protocolo, consulta;
    {
        // The block ends the first server before the file is counted and opened again.
        TSandbox s(nullptr, dados);
        // The third event belongs to 11444777 in a lot of 11222333: the lot answers 3, and of its
        // three stored events two get a receipt.
        TRespostaHttp r =
            s.EnviarLote2(Lote2({EventoAssinado("evtInfoContri", IdEvento(3)), evento,
                                 EventoAssinado("evtInfoContri", IdEvento(2), "11444777")}));
        ASSERT_EQ(r.status, 201);
        protocolo = Campo(r.corpo, "protocoloEnvio");
        consulta = s.ConsultarLote2(protocolo).corpo;
        ASSERT_EQ(Campo(consulta, "cdResposta"), "3");
    }
    EXPECT_EQ(Contar(dados, "SELECT count(*) FROM lotes WHERE recebido_em_ms > 0"), 1);
    EXPECT_EQ(Contar(dados, "SELECT count(*) FROM eventos WHERE recebido_em_ms > 0"), 3);
    EXPECT_EQ(Contar(dados, "SELECT count(*) FROM recibos"), 2);

    TSandbox s(nullptr, dados);
    TRespostaHttp depois = s.ConsultarLote2(protocolo);
    EXPECT_EQ(depois.status, 200);
    // Equality of the whole text means that a time or id in the answer may not be made anew at
    // each query.
    EXPECT_EQ(depois.corpo, consulta) << "the same answer after the restart";

    // The numbering goes on, and the receipt issued before still makes a resend a duplicate.
    TRespostaHttp r = s.EnviarLote2(Lote2({evento}));
    ASSERT_EQ(r.status, 201);
    const std::string novo = Campo(r.corpo, "protocoloEnvio");
    // The sequence is the part after the last dot: 1 for the first lot, so 2 is expected here.
    EXPECT_EQ(std::stoll(novo.substr(novo.rfind('.') + 1)),
              std::stoll(protocolo.substr(protocolo.rfind('.') + 1)) + 1);
    const std::string doc = RetornosEventos2(s.ConsultarLote2(novo).corpo).at(0).second;
    // The same signed event with the same Id gives MS0060; a new Id for the same key gives MS0061,
    // as in RecibosERegrasValemDepoisDeReiniciar.
    EXPECT_EQ(Campo(doc, "codResp"), "MS0060");
}

TEST(Persistencia, ArquivoQueNaoEhBancoImpedeOInicio) {
    TPastaTemp pasta;
    GravarArquivo(pasta.Arquivo("lixo.sqlite"), std::string(4096, 'x'));
    // The server is built directly because TSandbox starts it by itself, and here Iniciar has to
    // throw inside the check.
    nv::sandbox::TServidorSandbox s(ConfiguracaoTeste(pasta.Arquivo("lixo.sqlite")));
    EXPECT_THROW(s.Iniciar(), std::runtime_error);
    // The file is left as it was.
    EXPECT_EQ(LerArquivo(pasta.Arquivo("lixo.sqlite")), std::string(4096, 'x'));
}

TEST(Persistencia, RecibosERegrasValemDepoisDeReiniciar) {
    TPastaTemp pasta;
    const std::string dados = pasta.Arquivo("estado.sqlite");
    // Sends a lot of one event and returns that event's document, or an empty text when there is
    // no return. A lambda that returns a value cannot use ASSERT, hence EXPECT.
    auto enviar = [](TSandbox& s, const std::string& evento) {
        TRespostaHttp r = s.EnviarLote2(Lote2({evento}));
        EXPECT_EQ(r.status, 201) << r.corpo;
        auto retornos = RetornosEventos2(s.ConsultarLote2(Campo(r.corpo, "protocoloEnvio")).corpo);
        return retornos.empty() ? std::string() : retornos[0].second;
    };
    // Gives an ajuste for EventoAssinado, so the change is made before signing. indRetif goes from
    // 1 to 2 and the receipt number follows it; recibo is copied because the inner function
    // outlives this call.
    auto retificacao = [](const std::string& recibo) {
        return [recibo](std::string& x) {
            Trocar(x, "<indRetif>1</indRetif>",
                   "<indRetif>2</indRetif><nrRecibo>" + recibo + "</nrRecibo>");
        };
    };
    std::string recibo;
    std::vector<std::string> emitidos;
    {
        TSandbox s(nullptr, dados);
        emitidos.push_back(
            Campo(enviar(s, EventoAssinado("evtInfoContri", IdEvento(1))), "nrRecArqBase"));
        recibo = Campo(enviar(s, EventoAssinado("evtServTom", IdEvento(2))), "nrRecArqBase");
        emitidos.push_back(recibo);
        // Closes 2026-02 only, so that after the restart an event of that period is refused while
        // 2026-01 still takes the rectification.
        emitidos.push_back(
            Campo(enviar(s, EventoAssinado("evtFechaEvPer", IdEvento(3), "11222333", "2026-02")),
                  "nrRecArqBase"));
    }
    for (const auto& r : emitidos) ASSERT_FALSE(r.empty());

    TSandbox s(nullptr, dados);
    // The key, its receipt and the closing are all still known.
    EXPECT_EQ(Campo(enviar(s, EventoAssinado("evtServTom", IdEvento(4))), "codResp"), "MS0061");
    EXPECT_EQ(Campo(enviar(s, EventoAssinado("evtServTom", IdEvento(5), "11222333", "2026-02")),
                    "codResp"),
              "MS0083");
    // Same key as the event refused with MS0061 above, but it names the receipt issued before the
    // restart and so is accepted.
    const std::string doc = enviar(
        s, EventoAssinado("evtServTom", IdEvento(6), "11222333", "2026-01", retificacao(recibo)));
    EXPECT_EQ(Campo(doc, "cdRetorno"), "0") << doc;
    // New receipts never repeat one issued before the restart.
    const std::string novo = Campo(doc, "nrRecArqBase");
    EXPECT_FALSE(novo.empty());
    for (const auto& r : emitidos) EXPECT_NE(novo, r);
}

namespace {

// A data file as the sandbox wrote it before its rules: layout 0, with one lot of one
// accepted R-2010 whose receipt is in the old form.
void CriarArquivoAntigo(const std::string& arquivo, const std::string& retorno) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(arquivo.c_str(), &db), SQLITE_OK);
    // No user_version is set, so the file stays at 0. retorno goes between single quotes and must
    // hold none itself. 1767268800000 ms is 12:00 UTC on 2026-01-01, the same instant as the 09:00
    // at -03:00 in dh_recepcao. Row 1 in the AUTOINCREMENT tables makes 2 the next number.
    const std::string sql =
        "CREATE TABLE lotes (seq INTEGER PRIMARY KEY AUTOINCREMENT, protocolo TEXT UNIQUE,"
        " familia TEXT NOT NULL, tp_insc TEXT NOT NULL, nr_insc TEXT NOT NULL,"
        " recebido_em_ms INTEGER NOT NULL, dh_recepcao TEXT NOT NULL, xml TEXT NOT NULL);"
        "CREATE TABLE eventos (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
        " lote INTEGER NOT NULL REFERENCES lotes(seq), ordem INTEGER NOT NULL,"
        " id_lote TEXT NOT NULL, id_evento TEXT NOT NULL, tipo TEXT NOT NULL,"
        " per_apur TEXT NOT NULL, tp_insc TEXT NOT NULL, nr_insc TEXT NOT NULL,"
        " aceito INTEGER NOT NULL DEFAULT 0, recibo TEXT NOT NULL DEFAULT '',"
        " nr_prot_entr TEXT NOT NULL DEFAULT '', hash TEXT NOT NULL, xml TEXT NOT NULL,"
        " retorno TEXT NOT NULL DEFAULT '', recebido_em_ms INTEGER NOT NULL);"
        "CREATE INDEX eventos_lote ON eventos(lote, ordem);"
        "CREATE INDEX eventos_id ON eventos(id_evento);"
        "CREATE INDEX eventos_prot ON eventos(nr_prot_entr);"
        "CREATE TABLE recibos (recibo TEXT PRIMARY KEY, id_evento TEXT NOT NULL UNIQUE,"
        " evento INTEGER NOT NULL REFERENCES eventos(seq), emitido_em_ms INTEGER NOT NULL);"
        "INSERT INTO lotes VALUES (1, '2.202601.0000000000000000001', '2', '1', '11222333',"
        " 1767268800000, '2026-01-01T09:00:00.000-03:00', '<Reinf/>');"
        "INSERT INTO eventos VALUES (1, 1, 1, 'ID1', 'ID1', '2010', '2026-01', '1', '11222333',"
        " 1, '000001-2010-2601-01', '', 'hash', '<Reinf/>', '" +
        retorno +
        "', 1767268800000);"
        "INSERT INTO recibos VALUES ('000001-2010-2601-01', 'ID1', 1, 1767268800000);";
    char* erro = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro), SQLITE_OK) << erro;
    // The message comes from SQLite's allocator; on success erro is null, which sqlite3_free
    // ignores.
    sqlite3_free(erro);
    sqlite3_close(db);
}

}  // namespace

TEST(Persistencia, ArquivoDeUmSandboxAntigoEhMigradoSemPerderOsLotes) {
    TPastaTemp pasta;
    const std::string dados = pasta.Arquivo("antigo.sqlite");
    const std::string retorno = "<Reinf xmlns=\"urn:antigo\"><evtTotal id=\"ID9\"/></Reinf>";
    CriarArquivoAntigo(dados, retorno);

    TSandbox s(nullptr, dados);
    EXPECT_EQ(Contar(dados, "PRAGMA user_version"), 1);
    // The old lot is still answered, with the answer given then.
    TRespostaHttp c = s.ConsultarLote2("2.202601.0000000000000000001");
    EXPECT_EQ(c.status, 200) << c.corpo;
    EXPECT_EQ(Campo(c.corpo, "cdResposta"), "2");
    // The stored return comes back unchanged inside the lot's answer.
    EXPECT_NE(c.corpo.find(retorno), std::string::npos) << c.corpo;
    // The old event holds no key: the same key is free under the rules, and the numbering
    // goes on after the old rows.
    TRespostaHttp r = s.EnviarLote2(Lote2(
        {EventoAssinado("evtInfoContri", IdEvento(1)), EventoAssinado("evtServTom", IdEvento(2))}));
    ASSERT_EQ(r.status, 201) << r.corpo;
    const std::string protocolo = Campo(r.corpo, "protocoloEnvio");
    EXPECT_EQ(protocolo.substr(protocolo.rfind('.') + 1), "0000000000000000002");
    auto retornos = RetornosEventos2(s.ConsultarLote2(protocolo).corpo);
    // Without this size check an empty list would pass the loop below.
    ASSERT_EQ(retornos.size(), 2u);
    for (const auto& [id, doc] : retornos) EXPECT_EQ(Campo(doc, "cdRetorno"), "0") << doc;
}

TEST(Persistencia, ArquivoDeUmSandboxMaisNovoNaoEhAberto) {
    TPastaTemp pasta;
    const std::string dados = pasta.Arquivo("novo.sqlite");
    { TSandbox s(nullptr, dados); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dados.c_str(), &db), SQLITE_OK);
    // 7 is beyond the 1 that this sandbox writes, so the file looks as if made by a newer one.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Taken after the change of user_version, so that the comparison at the end sees only what
    // Iniciar does to the file.
    const std::string antes = LerArquivo(dados);

    nv::sandbox::TServidorSandbox s(ConfiguracaoTeste(dados));
    try {
        s.Iniciar();
        ADD_FAILURE() << "a file of a newer sandbox was opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("mais novo"), std::string::npos) << e.what();
    }
    EXPECT_EQ(LerArquivo(dados), antes);
}
