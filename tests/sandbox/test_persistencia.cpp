// The sandbox's state survives a restart: the SQLite file keeps lots, events and
// receipts with the time received.
#include <sqlite3.h>

#include "support_sandbox.h"

using namespace teste;

namespace {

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
        TSandbox s(nullptr, dados);
        TRespostaHttp r = s.EnviarLote2(
            Lote2({evento, EventoAssinado("evtInfoContri", IdEvento(2), "11444777")}));
        ASSERT_EQ(r.status, 201);
        protocolo = Campo(r.corpo, "protocoloEnvio");
        consulta = s.ConsultarLote2(protocolo).corpo;
        ASSERT_EQ(Campo(consulta, "cdResposta"), "3");
    }
    EXPECT_EQ(Contar(dados, "SELECT count(*) FROM lotes WHERE recebido_em_ms > 0"), 1);
    EXPECT_EQ(Contar(dados, "SELECT count(*) FROM eventos WHERE recebido_em_ms > 0"), 2);
    EXPECT_EQ(Contar(dados, "SELECT count(*) FROM recibos"), 1);

    TSandbox s(nullptr, dados);
    TRespostaHttp depois = s.ConsultarLote2(protocolo);
    EXPECT_EQ(depois.status, 200);
    EXPECT_EQ(depois.corpo, consulta) << "the same answer after the restart";

    // The numbering goes on, and the receipt issued before still makes a resend a duplicate.
    TRespostaHttp r = s.EnviarLote2(Lote2({evento}));
    ASSERT_EQ(r.status, 201);
    const std::string novo = Campo(r.corpo, "protocoloEnvio");
    EXPECT_EQ(std::stoll(novo.substr(novo.rfind('.') + 1)),
              std::stoll(protocolo.substr(protocolo.rfind('.') + 1)) + 1);
    const std::string doc = RetornosEventos2(s.ConsultarLote2(novo).corpo).at(0).second;
    EXPECT_EQ(Campo(doc, "codResp"), "MS0060");
}

TEST(Persistencia, ArquivoQueNaoEhBancoImpedeOInicio) {
    TPastaTemp pasta;
    GravarArquivo(pasta.Arquivo("lixo.sqlite"), std::string(4096, 'x'));
    nv::sandbox::TServidorSandbox s(ConfiguracaoTeste(pasta.Arquivo("lixo.sqlite")));
    EXPECT_THROW(s.Iniciar(), std::runtime_error);
    // The file is left as it was.
    EXPECT_EQ(LerArquivo(pasta.Arquivo("lixo.sqlite")), std::string(4096, 'x'));
}
