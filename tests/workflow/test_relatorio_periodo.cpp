// The period report's model: the log rows of the period per event kind, the answers kept
// for them with the ERP's amounts beside the tax authority's, differences marked, the
// closing's totals against what the period's accepted events carried, and a period
// with nothing sent; on every engine and road.
#include <gtest/gtest.h>

#include "test_banco_apoio.h"
#include "workflow/LogProtocolo.h"
#include "workflow/RelatorioPeriodo.h"

using namespace nv;
using namespace nvteste;

namespace {

class RelatorioPeriodo : public TesteMotor {
  protected:
    // A log row of 001 sent at 10:00:`segundo` of 15/12/2026.
    TLinhaProtocolo Logar(const std::string& registro, const std::string& chave,
                          const std::string& protocolo, const std::string& situacao,
                          const std::string& recibo, int segundo) {
        TLinhaProtocolo l;
        l.Empresa = "001";
        l.Registro = registro;
        l.Chave = chave;
        l.Protocolo = protocolo;
        l.Situacao = situacao;
        l.Recibo = recibo;
        MomentoDaLinha(l, TDataHora::Criar(2026, 12, 15, 10, 0, segundo), banco_.FormatoDataSQL());
        InserirLinhaProtocolo(banco_, l);
        return l;
    }
    TEventoEnviado Evento(const TLinhaProtocolo& l, std::map<std::string, std::string> erp,
                          std::string retorno) {
        return TEventoEnviado{"ID" + l.Seq, l.Registro, l.Chave, l.Seq, {}, {}, {}, std::move(erp),
                              std::move(retorno)};
    }
    TLotePendente Lote(const std::string& protocolo, std::vector<TEventoEnviado> eventos) {
        TLotePendente lote;
        lote.Protocolo = protocolo;
        lote.Banco = banco_.Identidade();
        lote.Empresa = "001";
        lote.Eventos = std::move(eventos);
        return lote;
    }
};

std::string R9001(const std::string& base, const std::string& retencao) {
    return "<evtTotal><infoTotal><RTom><cnpjPrestador>11222333000181</cnpjPrestador>"
           "<vlrTotalBaseRet>" + base + "</vlrTotalBaseRet><vlrTotalRetPrinc>" + retencao +
           "</vlrTotalRetPrinc></RTom></infoTotal></evtTotal>";
}

const TTotalComparado* Total(const TLinhaRelatorio& l, const std::string& nome) {
    for (const auto& t : l.Totais)
        if (t.Nome == nome) return &t;
    return nullptr;
}

}  // namespace

TEST(TotaisDoEvento, SomaOsValoresQueAReceitaTotaliza) {
    const std::string r2010 =
        "<Reinf><evtServTom><infoServTom><ideEstabObra><idePrestServ>"
        "<vlrTotalBruto>1500.00</vlrTotalBruto><vlrTotalBaseRet>1000.00</vlrTotalBaseRet>"
        "<vlrTotalRetPrinc>110.00</vlrTotalRetPrinc></idePrestServ></ideEstabObra>"
        "<ideEstabObra><idePrestServ><vlrTotalBaseRet>500.5</vlrTotalBaseRet>"
        "</idePrestServ></ideEstabObra></infoServTom></evtServTom></Reinf>";
    const auto t = TotaisDoEvento("R-2010", r2010);
    EXPECT_EQ(t.at("vlrTotalBaseRet"), "1500.5000");
    EXPECT_EQ(t.at("vlrTotalRetPrinc"), "110.0000");
    EXPECT_EQ(t.count("vlrTotalRetAdic"), 0u);
    EXPECT_EQ(TotaisDoEvento("R-2060", "<ns:vlrCPApurTotal>45.10</ns:vlrCPApurTotal>")
                  .at("vlrCPApurTotal"),
              "45.1000");
    // The events and the answers write a decimal comma.
    EXPECT_EQ(TotaisDoEvento("R-2010", "<vlrTotalBaseRet>88333,00</vlrTotalBaseRet>")
                  .at("vlrTotalBaseRet"),
              "88333.0000");
    // A value in another form is left out, never summed as something else.
    EXPECT_TRUE(TotaisDoEvento("R-2010", "<vlrTotalBaseRet>1.000,00</vlrTotalBaseRet>").empty());
    EXPECT_TRUE(TotaisDoEvento("R-1000", r2010).empty());
}

TEST_P(RelatorioPeriodo, EnviosDoPeriodoComTotaisEDiferencas) {
    // 11/2026: two suppliers of R-2010 (one accepted, one refused then accepted), the
    // CPRB, and the closing; an R-2010 of 10/2026 that is not part of it.
    const auto a = Logar("R-2010", "112026F00001", "1.1", kSituacaoAceito, "1-01-2010-2611-1", 1);
    const auto b1 = Logar("R-2010", "112026F00002", "1.1", kSituacaoRecusado, "", 2);
    const auto b2 = Logar("R-2010", "112026F00002", "1.2", kSituacaoAceito, "1-01-2010-2611-2", 3);
    const auto c = Logar("R-2060", "11/26", "1.3", kSituacaoAceito, "1-01-2060-2611-3", 4);
    const auto f = Logar("R-2099", "112026", "1.4", kSituacaoAceito, "1-01-2099-2611-4", 5);
    Logar("R-2010", "102026F00001", "1.0", kSituacaoAceito, "1-01-2010-2610-9", 6);
    const std::vector<TLotePendente> retornos = {
        Lote("1.1", {Evento(a, {{"vlrTotalBaseRet", "1000.00"}, {"vlrTotalRetPrinc", "110.00"}},
                            R9001("1000.00", "110.00")),
                     Evento(b1, {{"vlrTotalBaseRet", "200.00"}}, "<evtTotal/>")}),
        // The tax authority computed another retention than the ERP sent.
        Lote("1.2", {Evento(b2, {{"vlrTotalBaseRet", "200.00"}, {"vlrTotalRetPrinc", "22.00"}},
                            R9001("200.00", "20.00"))}),
        Lote("1.3", {Evento(c, {{"vlrCPApurTotal", "45.00"}},
                            "<RCPRB><vlrCPApurTotal>45.00</vlrCPApurTotal></RCPRB>")}),
        Lote("1.4", {Evento(f, {}, R9001("1200.00", "130.00"))}),
        // Another database's lot with the same protocol is not this one's.
        [&] {
            TLotePendente x = Lote("1.1", {Evento(a, {}, R9001("9.00", "9.00"))});
            x.Banco = "outro";
            return x;
        }()};

    const TRelatorioPeriodo r = MontarRelatorio(banco_, "001", "11/2026", retornos);
    ASSERT_EQ(r.Grupos.size(), 3u);
    EXPECT_EQ(r.NomeEmpresa.empty(), false);
    const TGrupoRelatorio& g2010 = r.Grupos[0];
    EXPECT_EQ(g2010.Registro, "R-2010");
    ASSERT_EQ(g2010.Linhas.size(), 3u);
    EXPECT_EQ(g2010.Linhas[0].Chave, "112026F00001");
    EXPECT_EQ(g2010.Linhas[0].Recibo, "1-01-2010-2611-1");
    EXPECT_EQ(g2010.Linhas[0].Situacao, "Aceito");
    EXPECT_EQ(g2010.Linhas[0].Protocolo, "1.1");
    EXPECT_EQ(g2010.Linhas[0].DataHora, "15/12/2026 10:00:01");
    EXPECT_EQ(g2010.Linhas[1].Situacao, "Recusado");
    const TTotalComparado* ret = Total(g2010.Linhas[2], "Retenção principal");
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(TextoValorRelatorio(*ret->ERP), "22,00");
    EXPECT_EQ(TextoValorRelatorio(*ret->Receita), "20,00");
    EXPECT_TRUE(ret->Diferente());
    EXPECT_FALSE(Total(g2010.Linhas[0], "Retenção principal")->Diferente());

    EXPECT_EQ(r.Grupos[1].Registro, "R-2060");
    EXPECT_FALSE(Total(r.Grupos[1].Linhas[0], "CPRB apurada")->Diferente());
    // The closing against the period's accepted events: 1000 + 200 sent, 1200 computed;
    // 110 + 22 sent, 130 computed.
    ASSERT_EQ(r.Grupos[2].Registro, "R-2099");
    const TLinhaRelatorio& fech = r.Grupos[2].Linhas[0];
    EXPECT_FALSE(Total(fech, "Base de cálculo da retenção")->Diferente());
    EXPECT_EQ(TextoValorRelatorio(*Total(fech, "Retenção principal")->ERP), "132,00");
    EXPECT_TRUE(Total(fech, "Retenção principal")->Diferente());
    EXPECT_EQ(r.Diferencas(), 2);

    // Nothing sent in a period: an empty report. A period that is none is refused.
    EXPECT_TRUE(MontarRelatorio(banco_, "001", "12/2026", retornos).Vazio());
    EXPECT_TRUE(MontarRelatorio(banco_, "002", "11/2026", retornos).Vazio());
    EXPECT_THROW(MontarRelatorio(banco_, "001", "13/2026", retornos), ENvException);
}

NV_INSTANCIAR_MOTORES(RelatorioPeriodo);
