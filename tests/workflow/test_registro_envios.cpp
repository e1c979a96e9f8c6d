// The log of what was sent, on the demo database of both engines: one row per event of a
// lot with the lot's protocol, the lot kept in the local pending list until the tax
// authority's result is on every row, receipts on the rows of their own events only,
// exclusions marking the receipt they removed, and a database that fails losing nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_banco_apoio.h"
#include "workflow/LogProtocolo.h"
#include "workflow/LotesPendentes.h"
#include "workflow/RegistroEnvios.h"

using namespace nv;
using namespace nvteste;

namespace {

struct TResultado {
    std::string id, cdRetorno, recibo;
    bool evtRet = false;  // the 4000 series is answered with evtRet
};

// A processed lot as the asynchronous service answers its consultation.
std::string RespostaProcessada(const std::string& protocolo, const std::vector<TResultado>& eventos) {
    std::string r =
        "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoLoteEventosAssincrono/"
        "v1_00_00\"><retornoLoteEventosAssincrono><status><cdResposta>2</cdResposta>"
        "<descResposta>Lote processado.</descResposta></status><dadosRecepcaoLote>"
        "<protocoloEnvio>" +
        protocolo + "</protocoloEnvio></dadosRecepcaoLote><retornoEventos>";
    for (const TResultado& e : eventos) {
        const std::string raiz = e.evtRet ? "evtRet" : "evtTotal";
        r += "<evento Id=\"" + e.id + "\"><retornoEvento><Reinf><" + raiz +
             " id=\"IDRET\"><ideRecRetorno><ideStatus><cdRetorno>" + e.cdRetorno +
             "</cdRetorno><descRetorno>x</descRetorno></ideStatus></ideRecRetorno><infoRecEv>"
             "<nrRecArqBase>" +
             e.recibo + "</nrRecArqBase><idEv>" + e.id + "</idEv></infoRecEv></" + raiz +
             "></Reinf></retornoEvento></evento>";
    }
    return r + "</retornoEventos></retornoLoteEventosAssincrono></Reinf>";
}

std::unique_ptr<TRetEnvioLote> Ler(const std::string& texto) {
    auto r = std::make_unique<TRetEnvioLote>();
    r->Leitor.Arquivo = texto;
    EXPECT_TRUE(r->LerRetorno());
    return r;
}

std::string Id(int n) {
    std::string s = std::to_string(n);
    return "ID1123456780000002026121510000000" + std::string(3 - s.size(), '0') + s;
}

class RegistroEnvios : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pasta_ = PastaTemp() / ("lotes-" + Aleatorio());
        std::filesystem::create_directories(pasta_);
        pendentes_ = std::make_unique<TLotesPendentes>((pasta_ / "efd-lotes.json").string());
    }

    TLotePendente Lote(const std::string& protocolo,
                       const std::vector<std::pair<std::string, std::string>>& eventos,
                       const std::string& registro = "R-4010") {
        TLotePendente l;
        l.Protocolo = protocolo;
        l.Banco = banco_.Identidade();
        l.Empresa = "001";
        TLinhaProtocolo base;
        MomentoDaLinha(base, TDataHora::Criar(2026, 12, 15, 10, 0, 0), banco_.FormatoDataSQL());
        l.Data = base.Data;
        l.Hora = base.Hora;
        for (const auto& [id, chave] : eventos)
            l.Eventos.push_back(TEventoEnviado{id, registro, chave, base.Seq, "", "", "", {}, ""});
        return l;
    }

    // "situation|receipt" of the row of the key, or "" when there is none.
    std::string Linha(const std::string& chave, const std::string& protocolo) {
        return Demo().Sql("SELECT PR_SIT || '|' || COALESCE(PR_RECIBO, '') FROM CTBREINF_PROTOCOL "
                          "WHERE PR_COD = '" + chave + "' AND PR_PROTOCOL = '" + protocolo +
                          "' ORDER BY PR_SEQ");
    }

    std::filesystem::path pasta_;
    std::unique_ptr<TLotesPendentes> pendentes_;
};

TEST_P(RegistroEnvios, CadaReciboVaiParaALinhaDoSeuEvento) {
    TRegistroEnvios registro(banco_, pendentes_.get());
    const std::string p = "2.202612.1001";
    TLotePendente lote = Lote(p, {{Id(1), "11202611111111111"},
                                  {Id(2), "11202622222222222"},
                                  {Id(3), "11202633333333333"}});
    EXPECT_TRUE(registro.Registrar(lote, true).empty());
    for (const char* c : {"11202611111111111", "11202622222222222", "11202633333333333"})
        EXPECT_EQ(Linha(c, p), "0|") << c;
    ASSERT_EQ(registro.Pendentes().size(), 1u);

    // The first accepted, the second refused, the third not in this answer yet; an event
    // that is not the lot's is never written anywhere.
    const auto r1 = Ler(RespostaProcessada(p, {{Id(1), "0", "1001-01-4010-2611-1001", true},
                                               {Id(2), "1", "", true},
                                               {Id(9), "0", "9999-09-4010-2611-9999", true}}));
    TResultadoLoteRegistrado a = registro.AplicarRetorno(lote, *r1);
    EXPECT_FALSE(a.Resolvido);
    EXPECT_TRUE(a.Avisos.empty());
    EXPECT_EQ(Linha("11202611111111111", p), "1|1001-01-4010-2611-1001");
    EXPECT_EQ(Linha("11202622222222222", p), "2|");
    EXPECT_EQ(Linha("11202633333333333", p), "0|");
    EXPECT_EQ(Demo().Sql("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_RECIBO LIKE '9999%'"),
              "0");
    ASSERT_EQ(registro.Pendentes().size(), 1u) << "a lot with an event still without result";

    const auto r2 = Ler(RespostaProcessada(p, {{Id(1), "0", "1001-01-4010-2611-1001", true},
                                               {Id(2), "1", "", true},
                                               {Id(3), "0", "1003-01-4010-2611-1003", true}}));
    a = registro.AplicarRetorno(lote, *r2);
    EXPECT_TRUE(a.Resolvido);
    EXPECT_EQ(Linha("11202633333333333", p), "1|1003-01-4010-2611-1003");
    EXPECT_TRUE(registro.Pendentes().empty());
    EXPECT_FALSE(std::filesystem::exists(pendentes_->Arquivo()));

    // The receipt in force of a key is what a rectification names.
    EXPECT_EQ(ReciboAtual(banco_, "001", "R-4010", "11202611111111111"), "1001-01-4010-2611-1001");
    EXPECT_EQ(ReciboAtual(banco_, "001", "R-4010", "11202622222222222"), "");
    EXPECT_EQ(ReciboAtual(banco_, "002", "R-4010", "11202611111111111"), "");
}

TEST_P(RegistroEnvios, ExclusaoAceitaRetiraORecibo) {
    TRegistroEnvios registro(banco_, pendentes_.get());
    // Two R-2010 of November and one of October in force.
    TLotePendente envio = Lote("2.202612.2001", {{Id(1), "112026F00001"},
                                                 {Id(2), "112026F00002"},
                                                 {Id(3), "102026F00001"}},
                               "R-2010");
    registro.Registrar(envio, true);
    registro.AplicarRetorno(envio, *Ler(RespostaProcessada(
                                       "2.202612.2001", {{Id(1), "0", "2001-01-2010-2611-0001"},
                                                         {Id(2), "0", "2001-01-2010-2611-0002"},
                                                         {Id(3), "0", "2001-01-2010-2610-0001"}})));
    std::vector<TReciboRegistrado> novembro = RecibosDoPeriodo(banco_, "001", "R-2010", "11/2026");
    ASSERT_EQ(novembro.size(), 2u);
    EXPECT_EQ(novembro[0].Recibo.substr(0, 4), "2001");

    // Two exclusions of one period in one lot: rows of their own, each its own receipt.
    TRegistroEnvios r(banco_, pendentes_.get());
    TLotePendente exclusoes = Lote("2.202612.2002", {{Id(4), "11/2026"}, {Id(5), "11/2026"}}, "R-9000");
    exclusoes.Eventos[1].Seq = "20261215 10:00:01";
    exclusoes.Eventos[0].ReciboExcluido = "2001-01-2010-2611-0001";
    exclusoes.Eventos[1].ReciboExcluido = "2001-01-2010-2611-0002";
    r.Registrar(exclusoes, true);
    r.AplicarRetorno(exclusoes,
                     *Ler(RespostaProcessada("2.202612.2002", {{Id(4), "0", "2002-01-9000-2611-0004"},
                                                               {Id(5), "1", ""}})));
    EXPECT_EQ(Linha("11/2026", "2.202612.2002"), "1|2002-01-9000-2611-0004\n2|");
    // The removed receipt is no longer in force; the refused exclusion removed nothing.
    novembro = RecibosDoPeriodo(banco_, "001", "R-2010", "11/2026");
    ASSERT_EQ(novembro.size(), 1u);
    EXPECT_EQ(novembro[0].Recibo, "2001-01-2010-2611-0002");
    EXPECT_EQ(ReciboAtual(banco_, "001", "R-2010", "112026F00001"), "");
    EXPECT_EQ(RecibosDoPeriodo(banco_, "001", "R-2010", "10/2026").size(), 1u);
}

TEST_P(RegistroEnvios, BancoForaDoArNaoPerdeOProtocolo) {
    TRegistroEnvios registro(banco_, pendentes_.get());
    const std::string p = "2.202612.3001";
    TLotePendente lote = Lote(p, {{Id(1), "11202611111111111"}});
    const std::string identidade = banco_.Identidade();
    banco_.Desconectar();

    // The send went: the protocol is kept locally and the user told so.
    const std::vector<std::string> avisos = registro.Registrar(lote, true);
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_NE(avisos[0].find(p), std::string::npos);
    EXPECT_NE(avisos[0].find("CTBREINF_PROTOCOL"), std::string::npos);
    const std::vector<TLotePendente> guardados = pendentes_->DoBanco(identidade);
    ASSERT_EQ(guardados.size(), 1u);
    EXPECT_EQ(guardados[0].Eventos.at(0).Id, Id(1));

    // A result read while the database is still down leaves the lot pending.
    TResultadoLoteRegistrado a = registro.AplicarRetorno(
        lote, *Ler(RespostaProcessada(p, {{Id(1), "0", "3001-01-4010-2611-0001"}})));
    EXPECT_FALSE(a.Resolvido);
    ASSERT_FALSE(a.Avisos.empty());
    EXPECT_EQ(pendentes_->DoBanco(identidade).size(), 1u);

    // Back up: the row the database did not take is written with its result.
    ASSERT_TRUE(banco_.Conectar(Demo().Argumentos()));
    TLotePendente deNovo = pendentes_->DoBanco(identidade).at(0);
    a = registro.AplicarRetorno(deNovo, *Ler(RespostaProcessada(p, {{Id(1), "0", "3001-01-4010-2611-0001"}})));
    EXPECT_TRUE(a.Resolvido);
    EXPECT_EQ(Linha("11202611111111111", p), "1|3001-01-4010-2611-0001");
    EXPECT_TRUE(pendentes_->DoBanco(identidade).empty());
}

NV_INSTANCIAR_MOTORES(RegistroEnvios);

TEST(LotesPendentes, ArquivoIlegivelNaoEPerdido) {
    const auto pasta = PastaTemp() / ("ilegivel-" + Aleatorio());
    std::filesystem::create_directories(pasta);
    const std::string arquivo = (pasta / "efd-reinf-lotes.json").string();
    EXPECT_EQ(ArquivoLotesPendentes((pasta / "efd-reinf.ini").string()), arquivo);
    std::ofstream(arquivo) << "{ \"lotes\": [ {\"protocolo\": \"1.202612.5\" ";
    TLotesPendentes pendentes(arquivo);
    EXPECT_THROW(pendentes.Ler(), ENvException);

    TLotePendente l;
    l.Protocolo = "2.202612.7";
    l.Banco = "sqlite://:0/x";
    const std::string aviso = pendentes.Gravar(l);
    EXPECT_NE(aviso.find(".ilegivel-"), std::string::npos) << aviso;
    int aparte = 0;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
        if (e.path().string().find(".ilegivel-") != std::string::npos) {
            ++aparte;
            std::ifstream f(e.path());
            std::string t((std::istreambuf_iterator<char>(f)), {});
            EXPECT_NE(t.find("1.202612.5"), std::string::npos) << "the old text is kept as it was";
        }
    EXPECT_EQ(aparte, 1);
    ASSERT_EQ(pendentes.Ler().size(), 1u);
    EXPECT_TRUE(pendentes.DoBanco("outro").empty());
    pendentes.Remover(l);
    EXPECT_FALSE(std::filesystem::exists(arquivo));
}

}  // namespace
