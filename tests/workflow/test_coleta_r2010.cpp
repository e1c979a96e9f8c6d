// Services taken (R-2010) on a small fixture of invoices, on SQLite and on PostgreSQL:
// the preview rows and totals (only warehouse "001", entry type 0 and the month's dates;
// document numbers cut and padded), one event per supplier with its amounts as four-place
// sums (the 4 %, 3 % and 2 % additional withholdings with their running rounding, the
// month's total computed from the month's sums, the principal less the subcontracted
// part), NULL amounts as zero, and the suppliers refused for bad data while the others go
// on. Every event is judged by the official XSD of both 2.1 layouts and by xmlsec1.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "test_coleta_apoio.h"
#include "workflow/ColetaR2010.h"

using namespace nv;
using namespace nvteste;
using namespace nvcoleta;

namespace {

using T = TTipoEventoReinf;

TMoeda M(const char* texto) {
    return *TMoeda::LerTexto(texto);
}

TEST(RetencaoAdicional, QuatroTresEDoisPorCentoComArredondamentoCorrente) {
    struct Caso {
        const char *v15, *v20, *v25, *esperado;
    } casos[] = {
        {"100", "0", "0", "4.0000"},
        {"0", "100", "0", "3.0000"},
        {"0", "0", "100", "2.0000"},
        {"100", "200", "50", "11.0000"},
        {"-50", "0", "100", "2.0000"},  // zero or less adds nothing
        {"0", "-1", "-1", "0.0000"},
        {"0.0013", "0", "0", "0.0001"},       // 0.000052
        {"0.0025", "0", "0.0025", "0.0002"},  // 0.0001 + 0.00005: the running value rounds
        {"1234.56", "789.01", "0.99", "73.0725"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.v15) + " " + c.v20 + " " + c.v25);
        EXPECT_EQ(RetencaoAdicional(M(c.v15), M(c.v20), M(c.v25)).Texto(), c.esperado);
    }
}

TEST(DescricaoNotaR2010, NumeroCortadoOuCompletadoEmDezCaracteres) {
    EXPECT_EQ(DescricaoNotaR2010("B123456789012", "10/11/2026", "10.00"),
              "B123456789  10/11/2026  R$ 10.00");
    EXPECT_EQ(DescricaoNotaR2010("A-1", "01/11/2026", "1,000.00"),
              "A-1         01/11/2026  R$ 1,000.00");
    EXPECT_EQ(DescricaoNotaR2010("NFÇÃO12345X", "01/11/2026", "1.00"),
              "NFÇÃO12345  01/11/2026  R$ 1.00");
    EXPECT_EQ(DescricaoNotaR2010("", "01/11/2026", "0.00"), "            01/11/2026  R$ 0.00");
}

// One invoice: its entry in ESTENTRA and, unless `complemento` is false, its withholding
// complement. Amounts are SQL literals ("NULL", "'abc'" or a number).
struct TNotaFixture {
    const char* empresa;
    const char* almoxarifado;
    int tipo;
    const char* fornecedor;
    int entrada;
    const char* documento;
    const char* emissao;
    std::array<const char*, 8> valores;
    const char* indicador = "1";
    bool complemento = true;
};

const TNotaFixture kNotas[] = {
    // TA0001: 4 % on the first, 3 % and 2 % on the second; part of the work subcontracted.
    {"001",
     "001",
     0,
     "TA0001",
     9001,
     "A-1",
     "2026-11-01",
     {"1000", "110", "20", "0", "100", "0", "0", "0"}},
    {"001",
     "001",
     0,
     "TA0001",
     9002,
     "A-2",
     "2026-11-30",
     {"500", "55", "0", "5", "0", "200", "50", "3"}},
    // Outside the request: other months, another company.
    {"001",
     "001",
     0,
     "TA0001",
     9003,
     "A-OUT",
     "2026-10-31",
     {"7000", "770", "0", "0", "0", "0", "0", "0"}},
    {"001",
     "001",
     0,
     "TA0001",
     9004,
     "A-DEZ",
     "2026-12-01",
     {"7000", "770", "0", "0", "0", "0", "0", "0"}},
    {"002",
     "001",
     0,
     "TA0001",
     9005,
     "A-002",
     "2026-11-15",
     {"7000", "770", "0", "0", "0", "0", "0", "0"}},
    // TB0002: not subject to CPRB; three invoices whose additional withholdings add up to
    // 0.0003 while the month's sum gives 0.0002; a long number cut in the preview.
    {"001",
     "001",
     0,
     "TB0002",
     9011,
     "B123456789012",
     "2026-11-10",
     {"10", "1.1", "0", "0", "0.0013", "0", "0", "0"},
     "0"},
    {"001",
     "001",
     0,
     "TB0002",
     9012,
     "B2",
     "2026-11-11",
     {"10", "1.1", "0", "0", "0.0013", "0", "0", "0"},
     "0"},
    {"001",
     "001",
     0,
     "TB0002",
     9013,
     "B3",
     "2026-11-12",
     {"10", "1.1", "0", "0", "0.0013", "0", "0", "0"},
     "0"},
    // TC0003: NULL amounts count as zero.
    {"001",
     "001",
     0,
     "TC0003",
     9021,
     "C-1",
     "2026-11-05",
     {"1500", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}},
    // TD0004: an amount that is no number.
    {"001",
     "001",
     0,
     "TD0004",
     9031,
     "D-1",
     "2026-11-06",
     {"300", "'abc'", "0", "0", "0", "0", "0", "0"}},
    // TE0005: no supplier record.
    {"001",
     "001",
     0,
     "TE0005",
     9041,
     "E-1",
     "2026-11-07",
     {"200", "22", "0", "0", "0", "0", "0", "0"}},
    // TF0006: only a return (entry type 1) and a service received in warehouse 002.
    {"001",
     "001",
     1,
     "TF0006",
     9051,
     "F-T",
     "2026-11-08",
     {"900", "99", "0", "0", "0", "0", "0", "0"}},
    {"001",
     "002",
     0,
     "TF0006",
     9052,
     "F-A",
     "2026-11-09",
     {"900", "99", "0", "0", "0", "0", "0", "0"}},
};

class ColetaR2010 : public TesteColeta {
  protected:
    void SetUp() override {
        TesteColeta::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The ERP's complement with amounts that may be NULL, carry four places or, in
        // one column on PostgreSQL, be kept as text (as a legacy ERP may keep them).
        std::string sql =
            "DROP TABLE CTBREINF_NF_COMPL; CREATE TABLE CTBREINF_NF_COMPL (NFC_EMP VARCHAR(3) "
            "NOT NULL, NFC_ALM VARCHAR(3) NOT NULL, NFC_FOR VARCHAR(6) NOT NULL, NFC_DOC "
            "VARCHAR(15) NOT NULL, NFC_SER VARCHAR(5), NFC_EMI " +
            std::string(Postgres() ? "DATE" : "VARCHAR(10)") +
            ", NFC_TIP VARCHAR(9), NFC_IND CHAR(1), NFC_VLR1 NUMERIC, NFC_VLR2 " +
            (Postgres() ? "VARCHAR(20)" : "NUMERIC") +
            ", NFC_VLR3 NUMERIC, NFC_VLR4 NUMERIC, NFC_VLR5 NUMERIC, NFC_VLR6 NUMERIC, NFC_VLR7 "
            "NUMERIC, NFC_VLR8 NUMERIC); DELETE FROM ESTENTRA; "
            "INSERT INTO ESTFORNE VALUES ('TA0001', 'ALFA SERVICOS', 'J', '11.222.333/0001-81');"
            "INSERT INTO ESTFORNE VALUES ('TB0002', 'BETA LIMPEZA', 'J', '22.333.444/0001-81');"
            "INSERT INTO ESTFORNE VALUES ('TC0003', 'GAMA OBRAS', 'J', '33.444.555/0001-81');"
            "INSERT INTO ESTFORNE VALUES ('TD0004', 'DELTA VIGILANCIA', 'J', "
            "'44.555.666/0001-81');"
            "INSERT INTO ESTFORNE VALUES ('TF0006', 'FI MANUTENCAO', 'J', '55.666.777/0001-81');";
        for (const TNotaFixture& n : kNotas) {
            sql += std::string("INSERT INTO ESTENTRA VALUES ('") + n.empresa + "', '" +
                   n.almoxarifado + "', " + std::to_string(n.tipo) + ", '" + n.fornecedor + "', " +
                   std::to_string(n.entrada) + ", '" + n.documento + "', '" + n.emissao + "', 0);";
            if (!n.complemento) continue;
            sql += std::string("INSERT INTO CTBREINF_NF_COMPL VALUES ('") + n.empresa + "', '" +
                   n.almoxarifado + "', '" + n.fornecedor + "', '" + n.documento + "', '1', '" +
                   n.emissao + "', '100000031', '" + n.indicador + "'";
            for (std::size_t i = 0; i < n.valores.size(); ++i) {
                std::string v = n.valores[i];
                // The text column takes numbers as text.
                if (i == 1 && v != "NULL" && v.front() != '\'') v = "'" + v + "'";
                sql += ", " + v;
            }
            sql += ");";
        }
        Demo().Sql(sql);
        entradas_.Selecionar(T::teR2010);
        entradas_.comp00 = "11/2026";
    }

    const TevtServTom& Evento() {
        auto& lista = reinf_.Eventos().ReinfEventos().R2010();
        EXPECT_EQ(lista.Count(), 1u);
        return lista[0].Evento();
    }
};

TEST_P(ColetaR2010, PreviaComAsNotasDoMesETotais) {
    ASSERT_TRUE(req_->Gerar(kModoGerar));
    EXPECT_EQ(req_->Titulo(), "R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados");
    const TGradePrevia& g = req_->Grade();
    const std::vector<std::pair<std::string, std::string>> esperadas = {
        {"TA0001", "A-1         01/11/2026  R$ 1,000.00"},
        {"TA0001", "A-2         30/11/2026  R$ 500.00"},
        {"TB0002", "B123456789  10/11/2026  R$ 10.00"},
        {"TB0002", "B2          11/11/2026  R$ 10.00"},
        {"TB0002", "B3          12/11/2026  R$ 10.00"},
        {"TC0003", "C-1         05/11/2026  R$ 1,500.00"},
        {"TD0004", "D-1         06/11/2026  R$ 300.00"},
        {"TE0005", "E-1         07/11/2026  R$ 200.00"},
    };
    ASSERT_EQ(g.LinhasPreenchidas(), static_cast<int>(esperadas.size()));
    for (std::size_t i = 0; i < esperadas.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.Celula(static_cast<int>(i) + 1, 0), esperadas[i].first);
        EXPECT_EQ(g.Celula(static_cast<int>(i) + 1, 1), esperadas[i].second);
    }
    EXPECT_EQ(g.Celula(0, 1), "NF / EMISSÃO / BASE");
    const std::vector<std::string> totais = {
        "Total Valor Bruto:             R$ 3,530.00",
        "Total Base de Cálculo:         R$ 3,530.00",
        "Total de Retenções:            R$ 190.30",
        "Total de Retenções Adicionais: R$ 20.00",
        "Total NFs: 8",
        "Valor não numérico na NF D-1 do fornecedor TD0004: NFC_VLR2 = \"abc\".",
    };
    EXPECT_EQ(req_->Resposta(), totais);
    EXPECT_TRUE(req_->EnviarAgoraHabilitado());
    EXPECT_EQ(req_->EnviarAgoraCaption(), "Gerar Agora");

    // A month without invoices opens an empty preview that cannot be sent.
    entradas_.comp00 = "02/2026";
    ASSERT_TRUE(req_->Gerar(kModoEnviar));
    EXPECT_EQ(req_->Grade().LinhasPreenchidas(), 0);
    EXPECT_FALSE(req_->EnviarAgoraHabilitado());
    EXPECT_EQ(req_->Resposta()[0], "Total Valor Bruto:             R$ 0.00");
    EXPECT_EQ(req_->Resposta()[4], "Total NFs: 0");
}

struct TCasoFornecedor {
    const char* fornecedor;
    const char* cnpj;
    double bruto, principal, adicional, naoRetPrincipal, naoRetAdicional;
    TIndicadorCPRB indCPRB;
    std::vector<double> adicionaisDasNotas;
};

TEST_P(ColetaR2010, EventoDeCadaFornecedor) {
    const TCasoFornecedor casos[] = {
        {"TA0001", "11222333000181", 1500, 145, 11, 5, 3, TIndicadorCPRB::icContribuinte, {4, 7}},
        // the month's sums give 0.0002; the invoices' own additional withholdings 0.0003
        {"TB0002",
         "22333444000181",
         30,
         3.3,
         0.0002,
         0,
         0,
         TIndicadorCPRB::icNaoContribuinte,
         {0.0001, 0.0001, 0.0001}},
        {"TC0003", "33444555000181", 1500, 0, 0, 0, 0, TIndicadorCPRB::icContribuinte, {0}},
    };
    for (const TCasoFornecedor& c : casos) {
        SCOPED_TRACE(c.fornecedor);
        servicos_->ColetaR2010().PreencherR2010(c.fornecedor);
        const TevtServTom& ev = Evento();
        EXPECT_EQ(ev.Sequencia, 0);
        EXPECT_EQ(ev.ideEvento.indRetif, TIndicadorRetificacao::irOriginal);
        EXPECT_EQ(ev.ideEvento.perApur, "2026-11");
        EXPECT_EQ(ev.ideEvento.procEmi, TProcessoEmissao::peAplicContribuinte);
        EXPECT_EQ(ev.ideEvento.verProc, "1.0");
        EXPECT_EQ(ev.ideContri.nrInsc, estado_.Empresa.Dados.EmitCNPJ);
        const TideEstabObra& estab = ev.infoServTom.ideEstabObra;
        EXPECT_EQ(estab.tpInscEstab, TTipoInscricao::tiCNPJ);
        EXPECT_EQ(estab.nrInscEstab, estado_.Empresa.Dados.EmitCNPJ);
        EXPECT_EQ(estab.indObra, TIndicadorObra::ioNaoEObra);
        const TidePrestServ& p = estab.idePrestServ;
        EXPECT_EQ(p.cnpjPrestador, c.cnpj);
        EXPECT_DOUBLE_EQ(p.vlrTotalBruto, c.bruto);
        EXPECT_DOUBLE_EQ(p.vlrTotalBaseRet, c.bruto);
        EXPECT_DOUBLE_EQ(p.vlrTotalRetPrinc, c.principal);
        EXPECT_DOUBLE_EQ(p.vlrTotalRetAdic, c.adicional);
        EXPECT_DOUBLE_EQ(p.vlrTotalNRetPrinc, c.naoRetPrincipal);
        EXPECT_DOUBLE_EQ(p.vlrTotalNRetAdic, c.naoRetAdicional);
        EXPECT_EQ(p.indCPRB, c.indCPRB);
        ASSERT_EQ(p.nfs.Count(), c.adicionaisDasNotas.size());
        for (std::size_t i = 0; i < p.nfs.Count(); ++i) {
            ASSERT_EQ(p.nfs[i].infoTpServ.Count(), 1u);
            EXPECT_DOUBLE_EQ(p.nfs[i].infoTpServ[0].vlrAdicional, c.adicionaisDasNotas[i]);
        }
        EXPECT_EQ(p.infoProcRetPr.Count(), 0u);
        EXPECT_EQ(p.infoProcRetAd.Count(), 0u);
    }

    // The invoices of TA0001 field by field.
    servicos_->ColetaR2010().PreencherR2010("TA0001");
    const TnfsCollection& nfs = Evento().infoServTom.ideEstabObra.idePrestServ.nfs;
    const TnfsCollectionItem& a1 = nfs[0];
    EXPECT_EQ(a1.serie, "1");
    EXPECT_EQ(a1.numDocto, "A-1");
    EXPECT_EQ(a1.dtEmissaoNF, TDataHora::Data(2026, 11, 1));
    EXPECT_DOUBLE_EQ(a1.vlrBruto, 1000);
    EXPECT_EQ(a1.obs, "");
    const TinfoTpServCollectionItem& s1 = a1.infoTpServ[0];
    EXPECT_EQ(s1.tpServico, "100000031");
    EXPECT_DOUBLE_EQ(s1.vlrBaseRet, 1000);
    EXPECT_DOUBLE_EQ(s1.vlrRetencao, 110);
    EXPECT_DOUBLE_EQ(s1.vlrRetSub, 20);
    EXPECT_DOUBLE_EQ(s1.vlrServicos15, 100);
    const TinfoTpServCollectionItem& s2 = nfs[1].infoTpServ[0];
    EXPECT_EQ(nfs[1].dtEmissaoNF, TDataHora::Data(2026, 11, 30));
    EXPECT_DOUBLE_EQ(s2.vlrNRetPrinc, 5);
    EXPECT_DOUBLE_EQ(s2.vlrServicos20, 200);
    EXPECT_DOUBLE_EQ(s2.vlrServicos25, 50);
    EXPECT_DOUBLE_EQ(s2.vlrNRetAdic, 3);
}

TEST_P(ColetaR2010, UmEventoPorFornecedorEmAmbosOsLeiautesEOsRecusadosNaoParamOsOutros) {
    for (const TLeiaute& leiaute : kLeiautes2x) {
        SCOPED_TRACE(leiaute.sufixo);
        entradas_.cbVersaoDF = static_cast<int>(leiaute.versao);
        tela_.mensagens.clear();
        tela_.gerados.clear();
        ASSERT_TRUE(req_->Gerar(kModoGerar));
        req_->EnviarAgora();

        // Rows 1, 3 and 6 start the runs of TA0001, TB0002 and TC0003; TD0004 (row 7) and
        // TE0005 (row 8) are refused, each with a message naming it.
        EXPECT_EQ(req_->GeracoesNoUltimoEnvio(), 3);
        EXPECT_EQ(req_->LinhasRecusadas(), (std::vector<int>{7, 8}));
        ASSERT_EQ(tela_.mensagens.size(), 3u);
        EXPECT_EQ(tela_.mensagens[0],
                  "R-2010 do fornecedor TD0004 não gerado: o valor \"abc\" da coluna NFC_VLR2 da "
                  "NF D-1 não é um número.");
        EXPECT_EQ(tela_.mensagens[1],
                  "R-2010 do fornecedor TE0005 não gerado: fornecedor não cadastrado em "
                  "ESTFORNE.");
        EXPECT_EQ(tela_.mensagens[2], "XML Gerado com Sucesso!");

        const auto textos =
            Aceitos(std::string("evtTomadorServicos-") + leiaute.sufixo + ".xsd", "evtServTom");
        ASSERT_EQ(textos.size(), 3u);
        std::vector<int> linhas;
        for (const auto& g : tela_.gerados) linhas.push_back(g.first);
        EXPECT_EQ(linhas, (std::vector<int>{1, 3, 6}));
        const std::string xmlns = std::string(
                                      "http://www.reinf.esocial.gov.br/schemas/"
                                      "evtTomadorServicos/") +
                                  leiaute.sufixo;
        EXPECT_NE(textos[0].find(xmlns), std::string::npos);

        // TA0001 as the tax authority reads it.
        EXPECT_EQ(nvreq::Valor(textos[0], "cnpjPrestador"), "11222333000181");
        EXPECT_EQ(nvreq::Valor(textos[0], "vlrTotalBruto"), "1500,00");
        EXPECT_EQ(nvreq::Valor(textos[0], "vlrTotalRetPrinc"), "145,00");
        EXPECT_EQ(nvreq::Valor(textos[0], "vlrTotalRetAdic"), "11,00");
        EXPECT_EQ(nvreq::Valor(textos[0], "vlrTotalNRetPrinc"), "5,00");
        EXPECT_EQ(nvreq::Valor(textos[0], "dtEmissaoNF"), "2026-11-01");
        EXPECT_EQ(nvreq::Valor(textos[0], "vlrAdicional"), "4,00");
        EXPECT_EQ(nvreq::Valor(textos[0], "indCPRB"), "1");
        // TB0002: not subject to CPRB; its additional withholding (0.0002) is there but
        // shows no cent.
        EXPECT_EQ(nvreq::Valor(textos[1], "indCPRB"), "0");
        EXPECT_EQ(nvreq::Valor(textos[1], "vlrTotalRetPrinc"), "3,30");
        EXPECT_EQ(nvreq::Valor(textos[1], "vlrTotalRetAdic"), "0,00");
        // TC0003: NULL withholdings are zero, written where the field is required.
        EXPECT_EQ(nvreq::Valor(textos[2], "vlrTotalRetPrinc"), "0,00");
        EXPECT_EQ(nvreq::Valor(textos[2], "vlrRetencao"), "0,00");
    }
}

TEST_P(ColetaR2010, FornecedorRecusadoNaoDeixaEventoNaLista) {
    struct Caso {
        const char* preparo;  // SQL run before the gathering
        const char* fornecedor;
        const char* mensagem;
    } casos[] = {
        {"", "TD0004",
         "R-2010 do fornecedor TD0004 não gerado: o valor \"abc\" da coluna NFC_VLR2 da NF D-1 "
         "não é um número."},
        {"", "TE0005",
         "R-2010 do fornecedor TE0005 não gerado: fornecedor não cadastrado em ESTFORNE."},
        {"UPDATE ESTFORNE SET F_CG = '11222333000181' WHERE F_CO = 'TA0001'", "TA0001",
         "R-2010 do fornecedor TA0001 não gerado: o CNPJ \"11222333000181\" de ESTFORNE não está "
         "no formato 99.999.999/9999-99."},
        {"UPDATE ESTFORNE SET F_CG = NULL WHERE F_CO = 'TC0003'", "TC0003",
         "R-2010 do fornecedor TC0003 não gerado: o CNPJ \"\" de ESTFORNE não está no formato "
         "99.999.999/9999-99."},
        {"", "TF0006",
         "R-2010 do fornecedor TF0006 não gerado: o valor \"900,00\" da coluna NFC_VLR1 da NF "
         "F-T não é um número."},
        {"", "TZ9999",
         "R-2010 do fornecedor TZ9999 não gerado: nenhuma nota em CTBREINF_NF_COMPL emitida em "
         "11/2026."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fornecedor);
        if (std::string(c.fornecedor) == "TF0006") {
            // An amount kept as text with a comma is no number either.
            Demo().Sql(std::string(Postgres() ? "ALTER TABLE CTBREINF_NF_COMPL ALTER COLUMN "
                                                "NFC_VLR1 TYPE VARCHAR(20); "
                                              : "") +
                       "UPDATE CTBREINF_NF_COMPL SET NFC_VLR1 = '900,00' WHERE NFC_FOR = 'TF0006'");
        }
        if (*c.preparo) Demo().Sql(c.preparo);
        // What a previous gathering left stays until a sound one replaces it.
        servicos_->ColetaR2010().PreencherR2010("TB0002");
        try {
            servicos_->ColetaR2010().PreencherR2010(c.fornecedor);
            ADD_FAILURE() << "aceito";
        } catch (const ELinhaRecusada& e) {
            EXPECT_STREQ(e.what(), c.mensagem);
        }
        EXPECT_EQ(reinf_.Eventos().ReinfEventos().R2010().Count(), 1u);
    }
}

NV_INSTANCIAR_MOTORES(ColetaR2010);

}  // namespace
