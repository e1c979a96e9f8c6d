// Following a 2.x lot until the tax authority has processed it, with the HTTP exchange
// replaced by a script of answers: the protocol's form checked before any request, waits
// only between consultations and only as long as the lot is in processing, the user's
// cancel, the tries running out, and answers that must not be taken as a result
// (malformed, cut short, about another lot, transport errors).
#include <string>
#include <vector>

#include "test_lote_apoio.h"
#include "transmission/AcompanhamentoLote.h"

using namespace nv;
using namespace lote;

namespace {

const std::string kProtocolo = "2.202612.0000000000000000042";

std::string Resposta(int cdResposta, const std::string& protocolo = kProtocolo,
                     const std::string& eventos = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf xmlns=\"http://www.reinf.esocial.gov."
           "br/schemas/retornoLoteEventosAssincrono/v1_00_00\"><retornoLoteEventosAssincrono>"
           "<status><cdResposta>" +
           std::to_string(cdResposta) +
           "</cdResposta><descResposta>d</descResposta></status><dadosRecepcaoLote>"
           "<protocoloEnvio>" +
           protocolo + "</protocoloEnvio></dadosRecepcaoLote>" + eventos +
           "</retornoLoteEventosAssincrono></Reinf>";
}

class Acompanhamento : public ::testing::Test {
  protected:
    Acompanhamento() {
        Configurar(reinf, pasta.Texto());
        reinf.OnTransmit = [this](const std::string&, const std::string& url, const std::string&,
                                  const std::string&, std::string& resposta, int& http, int& erro) {
            urls.push_back(url);
            const std::size_t i = std::min(urls.size(), respostas.size()) - 1;
            resposta = respostas[i];
            http = resposta.empty() ? 0 : 200;
            erro = resposta.empty() ? 7 : 0;  // no answer at all: a transport failure
        };
    }
    TConsultaLote Acompanhar(int tentativas = 5, bool cancelar = false) {
        return AcompanharLote(reinf, kProtocolo, {1, tentativas}, [&](int segundos, int proxima) {
            esperas.emplace_back(segundos, proxima);
            return !cancelar;
        });
    }

    PastaTemp pasta;
    TNvReinf reinf;
    std::vector<std::string> respostas, urls;
    std::vector<std::pair<int, int>> esperas;
};

}  // namespace

TEST(ProtocoloLote, FormaVerificadaAntesDeQualquerPedido) {
    for (const char* bom : {"1.202611.1", "2.202612.0000000000000000042", "4.201801.1234567890123456789"})
        EXPECT_EQ(VerificarProtocoloLote(bom), "") << bom;
    for (const char* ruim : {"", " 2.202612.42", "2.202612.42 ", "2.202613.42", "5.202612.42",
                             "2.20261.42", "2.202612.", "2.202612.12345678901234567890",
                             "2-202612-42", "2.202612.42/../x"})
        EXPECT_NE(VerificarProtocoloLote(ruim).find("inválido"), std::string::npos) << ruim;
}

TEST_F(Acompanhamento, EsperaSoEntreConsultasEnquantoEmProcessamento) {
    const std::string evento =
        "<retornoEventos><evento Id=\"ID1\"><retornoEvento><Reinf><evtTotal id=\"X\">"
        "<ideRecRetorno><ideStatus><cdRetorno>0</cdRetorno></ideStatus></ideRecRetorno>"
        "</evtTotal></Reinf></retornoEvento></evento></retornoEventos>";
    respostas = {Resposta(1), Resposta(1), Resposta(2, kProtocolo, evento)};
    const TConsultaLote c = Acompanhar();
    EXPECT_TRUE(c.Processado());
    EXPECT_EQ(c.Consultas, 3);
    ASSERT_TRUE(c.Retorno);
    EXPECT_EQ(c.Retorno->eventos.Count(), 1u);
    // The interval asked (1 s) is raised to the service's minimum; no wait before the
    // first consultation nor after the last.
    EXPECT_EQ(esperas, (std::vector<std::pair<int, int>>{{kIntervaloMinimoConsultaLote, 2},
                                                        {kIntervaloMinimoConsultaLote, 3}}));
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_NE(urls[0].find("/consulta/lotes/" + kProtocolo), std::string::npos) << urls[0];
}

TEST_F(Acompanhamento, CanceladoOuSemTentativasFicaPendente) {
    respostas = {Resposta(1)};
    TConsultaLote c = Acompanhar(5, true);
    EXPECT_EQ(c.Situacao, TSituacaoConsultaLote::scCancelado);
    EXPECT_TRUE(c.Pendente());
    EXPECT_EQ(urls.size(), 1u);

    urls.clear();
    esperas.clear();
    c = Acompanhar(3);
    EXPECT_EQ(c.Situacao, TSituacaoConsultaLote::scEmProcessamento);
    EXPECT_TRUE(c.Pendente());
    EXPECT_EQ(urls.size(), 3u);
    EXPECT_EQ(esperas.size(), 2u);

    // Without a way to wait: one consultation, never a burst.
    urls.clear();
    c = AcompanharLote(reinf, kProtocolo, {}, nullptr);
    EXPECT_EQ(urls.size(), 1u);
    EXPECT_EQ(c.Situacao, TSituacaoConsultaLote::scEmProcessamento);
}

TEST_F(Acompanhamento, RespostasQueNaoSaoResultado) {
    struct Caso {
        const char* nome;
        std::string resposta;
        TSituacaoConsultaLote situacao;
        const char* trecho;
    } casos[] = {
        {"outro lote", Resposta(2, "2.202612.99"), TSituacaoConsultaLote::scFalha, "outro lote"},
        {"sem protocolo", Resposta(2, ""), TSituacaoConsultaLote::scFalha, "outro lote"},
        // The lot's document is there, but the answer ends before the document does.
        {"cortada no fim", Resposta(2).substr(0, Resposta(2).size() - 4),
         TSituacaoConsultaLote::scFalha, "incompleta"},
        {"cortada no meio", Resposta(2).substr(0, 200), TSituacaoConsultaLote::scFalha,
         "Falha na consulta"},
        {"não é XML", "<html><body>Service Unavailable", TSituacaoConsultaLote::scFalha,
         "Falha na consulta"},
        {"sem resposta", "", TSituacaoConsultaLote::scFalha, "Falha na consulta"},
        {"desconhecido", Resposta(9, ""), TSituacaoConsultaLote::scNaoEncontrado,
         "não encontrado"},
        {"consulta recusada", Resposta(8, ""), TSituacaoConsultaLote::scRecusado, "recusada"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        respostas = {c.resposta};
        urls.clear();
        const TConsultaLote r = Acompanhar();
        EXPECT_EQ(r.Situacao, c.situacao);
        EXPECT_NE(r.Mensagem.find(c.trecho), std::string::npos) << r.Mensagem;
        EXPECT_EQ(urls.size(), 1u) << "no retry of an answer that says something else";
        if (c.situacao == TSituacaoConsultaLote::scFalha) {
            EXPECT_FALSE(r.Retorno);
        }
    }
    // A malformed protocol never reaches the service.
    urls.clear();
    const TConsultaLote r = AcompanharLote(reinf, "2.202612.42 ", {}, nullptr);
    EXPECT_EQ(r.Situacao, TSituacaoConsultaLote::scFalha);
    EXPECT_TRUE(urls.empty());
}
