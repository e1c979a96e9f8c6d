// Protocol log: rows written per send and read back for the preview on both engines
// (judged by the engines' own clients), the keys per kind, the protocol taken from a lot
// return, and the text of "Dados de Retorno Eventos" from returns shaped as the tax
// authority sends them.
#include <gtest/gtest.h>

#include <sstream>

#include "test_banco_apoio.h"
#include "workflow/LogProtocolo.h"

using namespace nv;
using namespace nvteste;

namespace {

// Reads the whole file in binary, so line endings reach the reader as they are on disk. A missing
// file gives an empty string and a non-fatal failure naming it: the calling test goes on with the
// empty text.
std::string Fixture(const std::string& nome) {
    std::ifstream f(std::string(NV_SOURCE_DIR) + "/tests/transmission/data/" + nome,
                    std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    EXPECT_FALSE(s.str().empty()) << "fixture ausente: " << nome;
    return s.str();
}

// Puts the fixture text straight into the reader's Leitor.Arquivo and parses it. A refused parse
// is recorded without stopping the test, so the caller still gets the object, which it owns
// through the pointer.
std::unique_ptr<TRetEnvioLote> Retorno(const std::string& nome) {
    auto r = std::make_unique<TRetEnvioLote>();
    r->Leitor.Arquivo = Fixture(nome);
    EXPECT_TRUE(r->LerRetorno()) << nome;
    return r;
}

// Every line gets its "\n", the last one too. Expected texts therefore end in a line break, and
// searching for "cdStatus      : 7\n" matches only if nothing follows the 7.
std::string Juntar(const std::vector<std::string>& linhas) {
    std::string r;
    for (const auto& l : linhas) r += l + "\n";
    return r;
}

const std::string kTitulo1000 = "R-1000 - Informações do Contribuinte";

}  // namespace

TEST(ChaveProtocolo, PorTipoDeEvento) {
    struct Caso {
        std::string evento, chave, gravada;
    };
    // Three ways a period is stored: R-2010, R-4010, R-4020, R-2099 and R-4099 lose the slash
    // (11/2026 becomes 112026), R-2098 and R-9000 keep the key as given, and R-2060 keeps the
    // slash but shortens the year (11/26). Rows already logged are found by these exact forms, so
    // changing one orphans them.
    const std::vector<Caso> casos = {
        {"R-1000", "001", "001"},
        // Period and party: each event of a period its own row.
        {"R-2010", "11/2026F00001", "112026F00001"},
        {"R-4010", "11/202612345678909", "11202612345678909"},
        {"R-4020", "11/202611222333000181", "11202611222333000181"},
        // Keys logged before the party was part of them keep their form.
        {"R-2010", "F00001", "F00001"},
        {"R-4010", "11/2026", "112026"},
        {"R-4020", "11/2026", "112026"},
        {"R-2098", "11/2026", "11/2026"},
        {"R-9000", "11/2026", "11/2026"},
        {"R-2099", "11/2026", "112026"},
        {"R-4099", "11/2026", "112026"},
        {"R-2060", "11/2026", "11/26"},
        // The title works as well as the bare code.
        {"R-2099 - Fechamento dos Eventos Periódicos", "01/2027", "012027"},
    };
    for (const auto& c : casos) EXPECT_EQ(ChaveProtocolo(c.evento, c.chave), c.gravada) << c.evento;
    EXPECT_EQ(CodigoEventoDoTitulo(kTitulo1000), "R-1000");
    // A text shorter than a full code comes back whole instead of failing or being padded.
    EXPECT_EQ(CodigoEventoDoTitulo("R-20"), "R-20");
}

TEST(TextoDataHora, DataEHora) {
    EXPECT_EQ(TextoDataHora(TDataHora::Criar(2018, 6, 10, 9, 5, 4)), "10/06/2018 09:05:04");
    // A date without a time prints without the time part, and the zero date prints as empty text,
    // not as a date of zeros.
    EXPECT_EQ(TextoDataHora(TDataHora::Data(2018, 6, 10)), "10/06/2018");
    EXPECT_EQ(TextoDataHora(TDataHora::Zero()), "");
}

// ---------------------------------------------------------------------------------
// Lot returns

TEST(ExibirRetornoLote, Lote1xCompletoLinhaALinha) {
    const auto r = Retorno("lote_1x_completo.xml");
    // The whole text is compared, so labels, padding, order and trailing blanks all count.
    // Occurrences have two layouts: those of the lot use the plain field names (tipo, codigo),
    // those of an event the dotted labels. The " **Ocorrencias" heading is printed even where an
    // event has none, as in the first one.
    const std::string esperado =
        "ideTransmissor: 12345678000195\n"
        "cdStatus      : 202\n"
        "descRetorno   : Lote processado com advertências.\n"
        " **Ocorrencias\n"
        "   tipo: 2\n"
        "   localizacaoErroAviso: /Reinf/loteEventos/evento[2]\n"
        "   codigo: 1010\n"
        "   descricao: Evento com erro de conteúdo.\n"
        "   tipo: 1\n"
        "   localizacaoErroAviso: \n"
        "   codigo: MS0030\n"
        "   descricao: Namespace não reconhecido.\n"
        "retornoEventos\n"
        "Evento Id: ID1123456780000002018061009152700001\n"
        "   Id...........: ID5001000000000000000000000000000001\n"
        "   Cód Retorno..: 0\n"
        "   Descrição....: Sucesso.\n"
        "   Nro Recibo...: 12345-67-2010-1805-12345\n"
        " **Ocorrencias\n"
        " **Informações de processamento dos eventos \n"
        "   Num. Protocolo de Entrega do Evento.: "
        "1.2.201806.0000000000000123456-ab12cd34ef56gh7890\n"
        "   Data/Hora do Processamento do Evento: 10/06/2018 09:15:40\n"
        "   Tipo do Evento......................: 2010\n"
        "   ID do Evento........................: ID1123456780000002018061009152700001\n"
        "   Hash do arquivo processado..........: "
        "aGFzaCBkbyBhcnF1aXZvIHByb2Nlc3NhZG8gcGVsbyBmaXNjbw==\n"
        "Evento Id: ID1123456780000002018061009152700002\n"
        "   Id...........: ID5001000000000000000000000000000002\n"
        "   Cód Retorno..: 1\n"
        "   Descrição....: Evento com erro(s).\n"
        "   Nro Recibo...: \n"
        " **Ocorrencias\n"
        "   Tipo............: 1\n"
        "   Local Erro Aviso: /Reinf/evtServTom/infoServTom/ideEstabTom/nrInscEstab\n"
        "   Código Resp.... : MS1010\n"
        "   Descricao Resp..: O estabelecimento informado não está cadastrado.\n"
        "   Tipo............: 2\n"
        "   Local Erro Aviso: /Reinf/evtServTom/ideEvento/perApur\n"
        "   Código Resp.... : MS1024\n"
        "   Descricao Resp..: Período de apuração já fechado & reaberto.\n"
        " **Informações de processamento dos eventos \n"
        "   Num. Protocolo de Entrega do Evento.: \n"
        "   Data/Hora do Processamento do Evento: 10/06/2018 09:15:42\n"
        "   Tipo do Evento......................: 2010\n"
        "   ID do Evento........................: ID1123456780000002018061009152700002\n"
        "   Hash do arquivo processado..........: q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x1c=\n"
        "Evento Id: ID1123456780000002018061009152700003\n"
        "   Id...........: ID5001000000000000000000000000000003\n"
        "   Cód Retorno..: 0\n"
        "   Descrição....: Sucesso.\n"
        "   Nro Recibo...: \n"
        " **Ocorrencias\n"
        " **Informações de processamento dos eventos \n"
        "   Num. Protocolo de Entrega do Evento.: "
        "1.2.201806.0000000000000123456-ab12cd34ef56gh7890\n"
        "   Data/Hora do Processamento do Evento: 10/06/2018 09:15:40\n"
        "   Tipo do Evento......................: 2010\n"
        "   ID do Evento........................: ID1123456780000002018061009152700001\n"
        "   Hash do arquivo processado..........: "
        "aGFzaCBkbyBhcnF1aXZvIHByb2Nlc3NhZG8gcGVsbyBmaXNjbw==\n";
    EXPECT_EQ(Juntar(ExibirRetornoLote(*r)), esperado);
    // The expected text has no protocoloEnvio line, so the protocol here comes from the events'
    // processing blocks. The second event's is empty, and that must not leave the result empty.
    EXPECT_EQ(ProtocoloDoRetorno(*r), "1.2.201806.0000000000000123456-ab12cd34ef56gh7890");
}

TEST(ExibirRetornoLote, Lote2xComEvtTotalEEvtRet) {
    const auto r = Retorno("lote_2x_consulta.xml");
    const auto linhas = ExibirRetornoLote(*r);
    const std::string texto = Juntar(linhas);
    // Literals with no comma between them join into one fragment, so a fragment of several lines
    // also proves that those lines are adjacent and in this order. Lines between the fragments are
    // not checked.
    for (const std::string l : {
             "cdStatus      : 3\n",
             "protocoloEnvio: 2.202405.1234567\n",
             // evtTotal of R-2010: the 2.x receipt lives in infoRecEv.
             "Evento Id: ID1123456780000002024051014320700001\n"
             "   Id...........: ID9001000000000000000000000000000001\n",
             "   Nro Recibo...: 12345-05-2010-2404-67890\n",
             "   Num. Protocolo de Entrega do Evento.: 2.202405.1234567\n",
             // evtRet of R-4010, with its occurrence and the lot protocol it carries.
             "Evento Id: ID1123456780000002024051014320700002\n"
             "   Id...........: ID9005000000000000000000000000000001\n"
             "   Cód Retorno..: 0\n"
             "   Descrição....: Sucesso.\n"
             "   Nro Recibo...: 23456-04-4010-2404-11111\n"
             " **Ocorrencias\n"
             "   Tipo............: 2\n"
             "   Local Erro Aviso: "
             "/Reinf/evtRetPF/ideEstab/ideBenef/idePgto/infoPgto/vlrRendBruto\n"
             "   Código Resp.... : MS1300\n",
             "   Num. Protocolo do Lote..............: 2.202405.7654321\n"
             "   Data/Hora do Processamento do Evento: 10/05/2024 14:33:01\n"
             "   Tipo do Evento......................: R-4010\n",
         }) {
        EXPECT_NE(texto.find(l), std::string::npos) << l << "\n---\n" << texto;
    }
    // The labels of the lot and delivery protocols line up.
    EXPECT_EQ(std::string("   Num. Protocolo do Lote..............: ").size(),
              std::string("   Num. Protocolo de Entrega do Evento.: ").size());
    // The last event (the R-4099 closing, answered by evtRetCons) has no record the lot
    // reader keeps: the lot's own protocol is the one logged.
    EXPECT_EQ(ProtocoloDoRetorno(*r), "2.202405.1234567");
    // An event without a kept record still prints its processing block: the last line is the hash
    // label with nothing after it.
    EXPECT_EQ(linhas.back(), "   Hash do arquivo processado..........: ");
    // Without that last event, the evtRet of R-4010 gives its lot protocol.
    TRetEnvioLote tres;
    // The same fixture is loaded again by hand, because its text has to be cut before LerRetorno
    // parses it.
    tres.Leitor.Arquivo = Fixture("lote_2x_consulta.xml");
    // The cut runs from this event's opening tag up to the closing tag of the list, which stays in
    // place so that the XML remains well formed.
    const std::size_t quarto =
        tres.Leitor.Arquivo.find("<evento Id=\"ID1123456780000002024051014320700003\"");
    const std::size_t fim = tres.Leitor.Arquivo.find("</retornoEventos>");
    // std::string::erase throws when the start is npos, so a fixture without this id has to stop
    // the test here.
    ASSERT_NE(quarto, std::string::npos);
    tres.Leitor.Arquivo.erase(quarto, fim - quarto);
    ASSERT_TRUE(tres.LerRetorno());
    // With two events left, the R-4010 return is now the last one. Its lot protocol,
    // 2.202405.7654321, wins over the 2.202405.1234567 of the lot header: the header is the
    // fallback, not the first choice.
    ASSERT_EQ(tres.eventos.Count(), 2u);
    EXPECT_EQ(ProtocoloDoRetorno(tres), "2.202405.7654321");
}

TEST(ExibirRetornoLote, RecepcaoERecusaSemEventos) {
    const auto recebido = Retorno("lote_2x_recepcao.xml");
    // Nothing has been processed yet at reception, so there are no events to ask and the lot's own
    // protocol is the result.
    EXPECT_EQ(ProtocoloDoRetorno(*recebido), "2.202405.1234567");
    const auto l = ExibirRetornoLote(*recebido);
    EXPECT_EQ(l.back(), "retornoEventos");
    // In the empty return further down this heading has index 3. Here one more line stands before
    // it, so a new header line in ExibirRetornoLote moves this index.
    EXPECT_EQ(l[4], " **Ocorrencias");

    const auto recusado = Retorno("lote_2x_recusado.xml");
    EXPECT_EQ(ProtocoloDoRetorno(*recusado), "");
    const std::string texto = Juntar(ExibirRetornoLote(*recusado));
    EXPECT_NE(texto.find("cdStatus      : 7\n"), std::string::npos) << texto;
    // Without a protocol the line is left out altogether, unlike ideTransmissor or descRetorno,
    // which are printed with an empty value.
    EXPECT_EQ(texto.find("protocoloEnvio"), std::string::npos) << texto;

    // An empty return still gives the fixed lines.
    TRetEnvioLote vazio;
    // Nothing was loaded or parsed: the status shows its zero default, and both headings appear
    // with nothing below them.
    EXPECT_EQ(ExibirRetornoLote(vazio),
              (std::vector<std::string>{"ideTransmissor: ", "cdStatus      : 0",
                                        "descRetorno   : ", " **Ocorrencias", "retornoEventos"}));
    EXPECT_EQ(ProtocoloDoRetorno(vazio), "");
}

// ---------------------------------------------------------------------------------
// The log on both engines

class LogProtocolo : public TesteMotor {
  protected:
    // One column of the rows of (company, code, stored key), newest stamp first.
    std::string Coluna(const std::string& coluna, const std::string& emp, const std::string& reg,
                       const std::string& cod) {
        // The arguments are pasted into the SQL as they are, so a value with an apostrophe must be
        // doubled by the caller. PR_SEQ is text such as "20261120 10:00:05", whose alphabetical
        // order is also its order in time. Several rows come back joined by "\n".
        return Demo().Sql("SELECT " + coluna + " FROM CTBREINF_PROTOCOL WHERE PR_EMP = '" + emp +
                          "' AND PR_REG = '" + reg + "' AND PR_COD = '" + cod +
                          "' ORDER BY PR_SEQ DESC");
    }
    int Linhas() { return std::stoi(Demo().Sql("SELECT count(*) FROM CTBREINF_PROTOCOL")); }
};

TEST_P(LogProtocolo, GravarELerOMaisRecente) {
    // The demo's earlier R-1000 send of company 001.
    TColunasProtocolo c = UltimoProtocolo(banco_, "001", kTitulo1000, "001");
    // Found by the full title although the row holds only the code R-1000: the lookup reduces the
    // title just as the write does.
    EXPECT_TRUE(c.Encontrado);
    EXPECT_EQ(c.Protocolo, "1.2.202601.0000000000004812377");
    EXPECT_EQ(c.Data, "15/01/2026 09:12:44");
    EXPECT_EQ(c.Recibo, "4812-02-1000-2601-4812");

    ASSERT_TRUE(GravarProtocolo(banco_, "001", kTitulo1000, "001", "P-NOVO",
                                TDataHora::Criar(2026, 11, 20, 10, 0, 5)))
        << banco_.UltimoErro();
    // Written later but earlier in the day: the newest send is still the one shown.
    ASSERT_TRUE(GravarProtocolo(banco_, "001", kTitulo1000, "001", "P-ANTES",
                                TDataHora::Criar(2026, 11, 20, 9, 59, 59)));
    c = UltimoProtocolo(banco_, "001", kTitulo1000, "001");
    EXPECT_EQ(c.Protocolo, "P-NOVO");
    EXPECT_EQ(c.Data, "20/11/2026 10:00:05");
    // GravarProtocolo is given no receipt, so the newest row has none. The empty text also shows
    // that the receipt of the older demo row is not carried over into the result.
    EXPECT_EQ(c.Recibo, "");

    // The row as the database's own client reads it.
    EXPECT_EQ(
        Coluna("PR_EMP || '|' || PR_REG || '|' || PR_COD || '|' || PR_DAT || '|' || PR_HOR "
               "|| '|' || PR_SEQ || '|' || PR_PROTOCOL || '|' || PR_SIT",
               "001", "R-1000", "001"),
        "001|R-1000|001|2026-11-20|10:00:05|20261120 10:00:05|P-NOVO|0\n"
        "001|R-1000|001|2026-11-20|09:59:59|20261120 09:59:59|P-ANTES|0\n"
        "001|R-1000|001|2026-01-15|09:12:44|20260115 09:12:44|1.2.202601.0000000000004812377|0");
    // The lookup shows a missing receipt as empty text, so the table itself is asked whether NULL
    // was stored. The LIKE keeps the count to the two rows written above.
    EXPECT_EQ(Demo().Sql("SELECT count(*) FROM CTBREINF_PROTOCOL WHERE PR_RECIBO IS NULL AND "
                         "PR_PROTOCOL LIKE 'P-%'"),
              "2");

    // The other company's row stays its own; nothing logged gives empty columns.
    EXPECT_EQ(UltimoProtocolo(banco_, "002", kTitulo1000, "002").Protocolo,
              "1.2.202602.0000000000004901552");
    // Encontrado is what tells "no row" from "a row with no protocol"; the texts are empty in both
    // cases.
    const TColunasProtocolo nada = UltimoProtocolo(banco_, "001", "R-2098 - Reabertura", "11/2026");
    EXPECT_FALSE(nada.Encontrado);
    EXPECT_EQ(nada.Protocolo + nada.Data + nada.Recibo, "");
}

TEST_P(LogProtocolo, ChavesDosPeriodosGravadasELidasIgual) {
    // The demo's R-2060 and R-4010 rows are found from the preview's period text.
    TColunasProtocolo c = UltimoProtocolo(banco_, "001", "R-2060", "10/2026");
    // The period 10/2026 has to be turned into R-2060's short form, 10/26, to reach this row.
    EXPECT_EQ(c.Protocolo, "1.2.202611.0000000000005130984");
    EXPECT_EQ(c.Data, "07/11/2026 14:40:02");
    c = UltimoProtocolo(banco_, "001", "R-4010 - Pagamentos/créditos", "10/2026");
    // This row exists but has an empty protocol, so code that tests Protocolo instead of
    // Encontrado would take it for a send never made.
    EXPECT_TRUE(c.Encontrado);
    EXPECT_EQ(c.Protocolo, "");
    EXPECT_EQ(c.Data, "08/11/2026 08:55:17");

    const TDataHora m = TDataHora::Criar(2026, 12, 1, 8, 0, 0);
    // Each row is written under a full title and read under the bare code, so both must come down
    // to the same PR_REG and to the key 112026. All share one moment, which is no clash because
    // the kinds differ.
    for (const std::string ev : {"R-2099", "R-4020", "R-4099"}) {
        SCOPED_TRACE(ev);
        ASSERT_TRUE(GravarProtocolo(banco_, "001", ev + " - título", "11/2026", "P" + ev, m))
            << banco_.UltimoErro();
        EXPECT_EQ(Coluna("PR_PROTOCOL", "001", ev, "112026"), "P" + ev);
        EXPECT_EQ(UltimoProtocolo(banco_, "001", ev, "11/2026").Protocolo, "P" + ev);
    }
    ASSERT_TRUE(GravarProtocolo(banco_, "001", "R-2060", "11/2026", "P2060", m));
    EXPECT_EQ(Coluna("PR_PROTOCOL", "001", "R-2060", "11/26"), "P2060");
}

TEST_P(LogProtocolo, DoisEnviosDoMesmoFornecedorSaoDuasLinhas) {
    const std::string titulo = "R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados";
    ASSERT_TRUE(GravarProtocolo(banco_, "001", titulo, "F99999", "P1",
                                TDataHora::Criar(2026, 11, 21, 8, 0, 0)));
    ASSERT_TRUE(GravarProtocolo(banco_, "001", titulo, "F99999", "P2",
                                TDataHora::Criar(2026, 11, 21, 8, 0, 1)));
    // A second send adds a row and does not replace the first. The stamps differ by one second,
    // the finest step PR_SEQ holds, and that is enough to put P2 first.
    EXPECT_EQ(Coluna("PR_PROTOCOL", "001", "R-2010", "F99999"), "P2\nP1");
    EXPECT_EQ(UltimoProtocolo(banco_, "001", titulo, "F99999").Protocolo, "P2");
}

// A refused event (no protocol) is logged all the same; a row the table refuses is not
// written, is not reported as written, and leaves the connection usable.
TEST_P(LogProtocolo, RecusaDoFiscoEFalhaDeGravacao) {
    const auto recusado = Retorno("lote_2x_recusado.xml");
    // ProtocoloDoRetorno gives "" for the refused lot. The row is written anyway, and the count
    // below shows that the empty text is stored as NULL.
    ASSERT_TRUE(GravarProtocolo(banco_, "001", "R-2098", "11/2026", ProtocoloDoRetorno(*recusado)));
    const TColunasProtocolo c = UltimoProtocolo(banco_, "001", "R-2098", "11/2026");
    EXPECT_TRUE(c.Encontrado);
    EXPECT_EQ(c.Protocolo, "");
    EXPECT_EQ(Demo().Sql("SELECT count(*) FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-2098' AND "
                         "PR_PROTOCOL IS NULL"),
              "1");

    const int antes = Linhas();
    // The empty key makes the write fail. The failure comes back as false with the text in
    // UltimoErro, not as an exception.
    EXPECT_FALSE(GravarProtocolo(banco_, "001", "R-2010", "", "P-SEM-CHAVE"));
    EXPECT_FALSE(banco_.UltimoErro().empty());
    // Level 0 means the failed write left no transaction open. The same connection then writes one
    // row, and the count rises by exactly one.
    EXPECT_EQ(banco_.NivelTransacao(), 0);
    EXPECT_EQ(Linhas(), antes);
    EXPECT_TRUE(GravarProtocolo(banco_, "001", "R-2010", "F00001", "P-DEPOIS"));
    EXPECT_EQ(Linhas(), antes + 1);

    TBancoDados desligado;
    // Without a connection the two calls fail differently: the write returns false, the lookup
    // throws EBancoDados. A caller has to handle both.
    EXPECT_FALSE(GravarProtocolo(desligado, "001", "R-2010", "F00001", "P"));
    EXPECT_THROW(UltimoProtocolo(desligado, "001", "R-2010", "F00001"), EBancoDados);
}

TEST_P(LogProtocolo, AspasESqlNaEmpresaENaChaveFicamDados) {
    const std::string emp = "O'R";
    // This key has no slash, so R-2010 stores it unchanged and the last read can compare it whole.
    // If it were pasted into the statement, its quote would end the literal early.
    const std::string chave = "');DROP TABLE X;--";
    ASSERT_TRUE(GravarProtocolo(banco_, emp, "R-2010", chave, "P'1"));
    const TColunasProtocolo c = UltimoProtocolo(banco_, emp, "R-2010", chave);
    EXPECT_EQ(c.Protocolo, "P'1");
    // Taken as SQL, this company would match every row; taken as a value, it matches none.
    EXPECT_FALSE(UltimoProtocolo(banco_, "' OR '1'='1", "R-2010", chave).Encontrado);
    EXPECT_EQ(Demo().Sql("SELECT PR_COD FROM CTBREINF_PROTOCOL WHERE PR_EMP = 'O''R'"), chave);
    EXPECT_EQ(Demo().Sql("SELECT count(*) FROM CTBEMPR2"), "2");
}

// The preview reads the log once for all its rows: for every key the same columns as a
// lookup of that key alone, with keys that share the period, keys of other periods and
// kinds, a key holding a LIKE wildcard, a row of an old period-only key, and keys with
// no row at all.
TEST_P(LogProtocolo, UmaLeituraParaTodasAsChavesIgualAUmaPorChave) {
    const std::string r2010 = "R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados";
    const std::string r4010 = "R-4010 - Pagamentos/créditos a beneficiário pessoa física";
    struct Envio {
        std::string titulo, chave, protocolo;
        int segundo;
    } envios[] = {
        {r2010, "11/2026F00001", "A1", 1}, {r2010, "11/2026F00001", "A2", 5},
        {r2010, "11/2026F00002", "B1", 2}, {r2010, "11/2026F_0003", "C1", 3},
        {r2010, "10/2026F00001", "D1", 9}, {r2010, "11/2026", "E1", 4},
        {r4010, "11/202612345678901", "F1", 6},
    };
    for (const Envio& e : envios)
        ASSERT_TRUE(GravarProtocolo(banco_, "001", e.titulo, e.chave, e.protocolo,
                                    TDataHora::Criar(2026, 12, 1, 8, 0, e.segundo)));
    // The same key in another company, an hour later than B1. If the company filter were lost,
    // this row would be the newest and "OUTRA" would show up in place of "B1".
    ASSERT_TRUE(GravarProtocolo(banco_, "002", r2010, "11/2026F00002", "OUTRA",
                                TDataHora::Criar(2026, 12, 1, 9, 0, 0)));

    // The first list repeats a key and includes F09999, which has no row. In a LIKE pattern the
    // "_" of F_0003 would match FX0003 as well, so the third list asks for both. The last list
    // finds nothing at all.
    const std::vector<std::vector<std::string>> casos = {
        {"11/2026F00001", "11/2026F00002", "11/2026F_0003", "11/2026F09999", "11/2026F00001"},
        {"11/2026F00002"},
        {"11/2026F_0003", "11/2026FX0003"},
        {"10/2026F00001", "11/2026F00001"},
        {"11/2026"},
        {"12/2026F00001", "12/2026F00002"},
    };
    for (const auto& chaves : casos) {
        SCOPED_TRACE(chaves.front());
        const auto todas = UltimosProtocolos(banco_, "001", r2010, chaves);
        for (const std::string& chave : chaves) {
            const TColunasProtocolo uma = UltimoProtocolo(banco_, "001", r2010, chave);
            // The map is keyed by the text the caller passed, such as 11/2026F00001, not by the
            // stored 112026F00001.
            const auto i = todas.find(chave);
            // A key without a row is absent from the map instead of present with empty columns.
            // Being an ASSERT, it also keeps the lines below from reading through end().
            ASSERT_EQ(i != todas.end(), uma.Encontrado) << chave;
            if (!uma.Encontrado) continue;
            EXPECT_EQ(i->second.Protocolo, uma.Protocolo) << chave;
            EXPECT_EQ(i->second.Data, uma.Data) << chave;
            EXPECT_EQ(i->second.Recibo, uma.Recibo) << chave;
        }
    }
    const auto r = UltimosProtocolos(banco_, "001", r2010, {"11/2026F00001", "11/2026F00002"});
    // A1 was sent at 08:00:01 and A2 at 08:00:05, so A2 is the one kept.
    EXPECT_EQ(r.at("11/2026F00001").Protocolo, "A2");
    EXPECT_EQ(r.at("11/2026F00002").Protocolo, "B1");
    EXPECT_TRUE(UltimosProtocolos(banco_, "001", r2010, {}).empty());
    EXPECT_EQ(UltimosProtocolos(banco_, "001", r4010, {"11/202612345678901"}).size(), 1u);
}

NV_INSTANCIAR_MOTORES(LogProtocolo);
