// The generation request without a screen and without a database: the checks in their
// order with their messages and focus, the preview (titles, headers, rows and their
// protocol columns, `enviar_agora`), the send loop in both modes with sends that answer
// false or raise, and the request controls' visibility rules. The database side is a
// recording stand-in; the Reinf component is the real one with empty event lists.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "transmission/NvReinf.h"
#include "workflow/Requisicao.h"

namespace {

using namespace nv;
using T = TTipoEventoReinf;

// Everything the window would have shown, in order.
struct TTelaGravada : ITelaRequisicao {
    // Messages are kept here and also in `passos`; the focuses and confirmations go only to their
    // own lists, so a comparison of `passos` does not show them.
    std::vector<std::string> mensagens, focos, confirmacoes;
    std::vector<std::string> passos;  // panels and rows, in order
    std::vector<std::string> xmlRetorno;
    std::vector<std::string> dados;
    // Counts the calls that let the window breathe. It is kept out of `passos`, so the expected
    // step lists need no entry for it; the send loop makes one such call per row it makes current.
    int processar = 0;
    // The answer given to a confirmation. Replacing the screen with a new TTelaGravada puts it
    // back to false along with the lists.
    bool responder = false;

    // Recorded twice on purpose: `mensagens` lets a test compare the texts alone, `passos` their
    // place among panels and rows.
    void Mensagem(const std::string& t) override {
        mensagens.push_back(t);
        passos.push_back("mensagem:" + t);
    }
    void Focar(const std::string& c) override { focos.push_back(c); }
    bool Confirmar(const std::string& t) override {
        confirmacoes.push_back(t);
        return responder;
    }
    void ProcessarMensagens() override { ++processar; }
    void PaineisHabilitados(bool h) override { passos.push_back(h ? "habilitar" : "desabilitar"); }
    void MostrarPrevia() override { passos.push_back("tela3"); }
    void MostrarTelaCPRB() override { passos.push_back("tela4"); }
    void FecharPaineis() override { passos.push_back("fechar"); }
    void LinhaCorrente(int l) override { passos.push_back("linha:" + std::to_string(l)); }
    void LinhaGerada(int l) override { passos.push_back("gerada:" + std::to_string(l)); }
    void LinhaEnviada(int l) override { passos.push_back("enviada:" + std::to_string(l)); }
    // The second of three events becomes "evento:2/3", so both the count done and the batch's size
    // are checked by one string.
    void EventoProcessado(int feitos, int total) override {
        passos.push_back("evento:" + std::to_string(feitos) + "/" + std::to_string(total));
    }
    // Only the mark "xml" enters the ordered list; the text itself goes to `xmlRetorno`, so tests
    // on order do not depend on the answer's content.
    void XmlRetorno(const std::string& x) override {
        xmlRetorno.push_back(x);
        passos.push_back("xml");
    }
    // Lines pile up over the sends of a loop and leave no mark in `passos`.
    void AcrescentarDados(const std::vector<std::string>& l) override {
        dados.insert(dados.end(), l.begin(), l.end());
    }
    void Aviso(const std::string& t) override { passos.push_back("aviso:" + t); }
};

// The database, the gatherings and the send, recorded.
struct TServicosGravados : IServicosRequisicao {
    // A code outside this map, such as "999", gives an empty answer, which is how the tests get an
    // unknown company.
    std::map<std::string, std::string> empresas{{"001", "METALÚRGICA SERRA AZUL LTDA"},
                                                {"002", "SERRA AZUL TECNOLOGIA"}};
    // One list serves both R-4010 and R-4020; company and period are ignored, so a test sets what
    // it wants the preview to hold.
    std::vector<std::pair<std::string, std::string>> pagamentos;
    TPreviaR2010 previa2010;
    // (company, code, key) -> protocol columns
    std::map<std::tuple<std::string, std::string, std::string>, TProtocoloRegistrado> log;
    // The arguments of each lookup in call order, noted even when the log has no such key.
    std::vector<std::tuple<std::string, std::string, std::string>> procuras;

    // `envios` is more than a count: it is also the position in `respostas`, so setting it to 0
    // makes the scripted answers start over.
    int leituras = 0, carregamentos = 0, envios = 0;
    std::vector<T> preenchidos;
    // Row, title and key of the rows logged; filled only after a send answered with Sim.
    std::vector<std::tuple<int, std::string, std::string>> gravados;
    // Answers of the successive sends: true, false, raise, or an answer read but the lot
    // not taken (2.x 422/500).
    enum class Resposta { Sim, Nao, Erro, NaoRecebido };
    // What LoteRecebido reports. A send that raises leaves it as the previous send set it.
    bool recebido = true;
    Resposta ultima = Resposta::Sim;
    // Scripted answers, one per send in order. Sends beyond the end of the list answer Sim, so an
    // empty list means that all succeed.
    std::vector<Resposta> respostas;
    // Returned by every GravarProtocolo call, whatever the send's answer was, so with two rows
    // sent the same warning shows twice.
    std::vector<std::string> avisosGravacao;
    int acompanhamentos = 0;
    // `falharConsulta` makes the company and the R-4010 queries raise; the R-4020 and R-2010 ones
    // do not look at it.
    bool falharLeitura = false, falharConsulta = false;
    // Runs inside PreencherEventos, after the kind is noted. Tests use it to look at the state at
    // that moment, to add events to the batch or to raise.
    std::function<void()> aoPreencher;

    // The count goes up before the failure is raised, so a failed reading counts as one.
    void LerConfiguracoes() override {
        ++leituras;
        if (falharLeitura) throw std::runtime_error("Tentativas inválido");
    }
    // Gives one pair of code and name, or none for an unknown code. An empty answer is not an
    // error here; the error case is `falharConsulta`.
    std::vector<std::pair<std::string, std::string>> Empresa(const std::string& cod) override {
        if (falharConsulta) throw std::runtime_error("conexão perdida");
        auto i = empresas.find(cod);
        if (i == empresas.end()) return {};
        return {{i->first, i->second}};
    }
    std::vector<std::pair<std::string, std::string>> Pagamentos4010(const std::string&,
                                                                    const std::string&) override {
        if (falharConsulta) throw std::runtime_error("conexão perdida");
        return pagamentos;
    }
    std::vector<std::pair<std::string, std::string>> Pagamentos4020(const std::string&,
                                                                    const std::string&) override {
        return pagamentos;
    }
    TPreviaR2010 PreviaR2010(const TEstadoJanela&, const std::string&) override {
        return previa2010;
    }
    // The key is the triple exactly as received, so a preview shows protocol columns only if the
    // request asks with the same company, event code and row key the test stored.
    std::optional<TProtocoloRegistrado> UltimoProtocolo(const std::string& cod,
                                                        const std::string& reg,
                                                        const std::string& chave) override {
        procuras.emplace_back(cod, reg, chave);
        auto i = log.find({cod, reg, chave});
        if (i == log.end()) return std::nullopt;
        return i->second;
    }
    void PreencherEventos(T tipo) override {
        preenchidos.push_back(tipo);
        if (aoPreencher) aoPreencher();
    }
    // The answer is picked with the count before it is raised: with {Nao, Sim, Nao}, the first
    // send reads position 0 and answers false, the second position 1 and answers true. NaoRecebido
    // also returns true, and only LoteRecebido tells it from Sim. Because the count rises before
    // the exception, a send that raises is still counted in `envios`.
    bool TransmitirLote() override {
        const Resposta r = envios < static_cast<int>(respostas.size())
                               ? respostas[static_cast<std::size_t>(envios)]
                               : Resposta::Sim;
        ++envios;
        ultima = r;
        if (r == Resposta::Erro) throw std::runtime_error("Erro HTTP 500");
        recebido = r != Resposta::NaoRecebido;
        return r != Resposta::Nao;
    }
    bool LoteRecebido() override { return recebido; }
    // Numbered with the count of sends, so a test can tell which send an answer shown on the
    // screen belongs to.
    std::string XmlRetornoLote() override {
        return "<retorno n=\"" + std::to_string(envios) + "\"/>";
    }
    std::vector<std::string> ExibirRetornoLote() override {
        return {"cdStatus      : " + std::to_string(envios)};
    }
    // Called after every send; only a lot the service took leaves anything to log.
    std::vector<std::string> GravarProtocolo(int linha, const std::string& titulo,
                                             const std::string& chave) override {
        // The call itself comes for refused lots too; the filter on Sim is what makes `gravados`
        // hold only real log rows.
        if (ultima == Resposta::Sim) gravados.emplace_back(linha, titulo, chave);
        if (passos) passos->push_back("gravar");
        return avisosGravacao;
    }
    // Counted apart from `passos`, since most tests only need to know how many times the lots were
    // followed and not when.
    void AcompanharLotes(ITelaRequisicao&) override {
        ++acompanhamentos;
        if (passos) passos->push_back("acompanhar");
    }
    void PrepararRetificacao(const std::string&, int linha, const std::string&,
                             ITelaRequisicao&) override {
        if (passos) passos->push_back("retificacao:" + std::to_string(linha));
    }
    // Borrowed pointer to the screen's list, null unless a test wants the service steps
    // interleaved with the screen's. It stays valid when the screen is reset by assignment,
    // because `tela` and its list remain the same objects.
    std::vector<std::string>* passos = nullptr;
    void CarregarEmpresa() override { ++carregamentos; }
};

// Joins the real component with the recording screen and services around one TRequisicao. The
// request works on the fixture's own objects, so a test changes `entradas` or `servicos` after
// construction and reads the results from `tela`, `servicos` and `estado`. The usual path is to
// select a kind, call Gerar to open the preview, then EnviarAgora to run the loop, or Sair to
// close the panel.
class Requisicao : public ::testing::Test {
  protected:
    Requisicao() : req(reinf, servicos, tela, estado, entradas) {
        estado.Empresa.CodEmpresa = "001";
    }
    TNvReinf reinf;
    TServicosGravados servicos;
    TTelaGravada tela;
    TEstadoJanela estado;
    TEntradasRequisicao entradas;
    // Declared last because members are built in declaration order: the five objects handed to it
    // must exist first, and they also outlive it on destruction.
    TRequisicao req;

    // A preview of R-2098 for 11/2026, so that later failures have something to keep.
    void PreviaAberta() {
        // R-2098 is a handy kind for this: it needs nothing but a period and gives a preview of a
        // single row.
        entradas.Selecionar(T::teR2098);
        entradas.reabre00 = "11/2026";
        ASSERT_TRUE(req.Gerar(kModoEnviar));
        // Drops the steps of opening the preview, so that a test sees only what comes after it.
        tela = TTelaGravada{};
    }
};

// ---------------------------------------------------------------------------------------
// Checks

struct TCasoVerificacao {
    const char* nome;
    // Receives freshly built inputs and sets only what the case needs; whatever it leaves alone
    // keeps its untouched value.
    std::function<void(TEntradasRequisicao&)> preparar;
    std::string mensagem;
    // Empty when the check shows its message without moving the focus.
    std::string foco;
};

// Each case breaks one check while the earlier ones pass, or breaks several to show which is
// reported first. It is tried twice: on VerificarEventoEPeriodo alone, then through Gerar, where
// nothing may open.
TEST_F(Requisicao, VerificacoesNaOrdemComMensagemEFoco) {
    const TCasoVerificacao casos[] = {
        {"nenhum", [](auto&) {}, std::string(kMsgNenhumEvento), ""},
        {"2010 sem período", [](auto& e) { e.Selecionar(T::teR2010); },
         std::string(kMsgIndiquePeriodo), "comp00"},
        {"2060 sem período", [](auto& e) { e.Selecionar(T::teR2060); },
         std::string(kMsgIndiquePeriodo), "cprb00"},
        {"2098 sem período", [](auto& e) { e.Selecionar(T::teR2098); },
         std::string(kMsgIndiquePeriodo), "reabre00"},
        {"2099 sem período e sem respostas", [](auto& e) { e.Selecionar(T::teR2099); },
         std::string(kMsgIndiquePeriodo), "fecha00"},
        {"2099 sem as duas respostas: a do R-2010 primeiro",
         [](auto& e) {
             // The period is there but neither answer is, so the expected focus `inf_a2` fixes
             // which of the two is asked first.
             e.Selecionar(T::teR2099);
             e.fecha00 = "11/2026";
         },
         std::string(kMsgInformouR2010), "inf_a2"},
        {"2099 sem a resposta do R-2060",
         [](auto& e) {
             e.Selecionar(T::teR2099);
             e.fecha00 = "11/2026";
             // With this one answered, the check moves on to `inf_b2`.
             e.inf_a2 = 1;
         },
         std::string(kMsgInformouR2060), "inf_b2"},
        {"9000 sem período", [](auto& e) { e.Selecionar(T::teR9000); },
         std::string(kMsgIndiquePeriodo), "exc00"},
        {"9000 com recibo em branco",
         [](auto& e) {
             e.Selecionar(T::teR9000);
             e.exc00 = "11/2026";
             // Blanks alone count as no receipt. The event is filled in, so the receipt is the
             // only thing that can be refused.
             e.edRecibo = "   ";
             e.cbEvento = "R-2010";
         },
         std::string(kMsgInformeRecibo), "edRecibo"},
        {"9000 sem evento",
         [](auto& e) {
             e.Selecionar(T::teR9000);
             e.exc00 = "11/2026";
             // A filled receipt lets the check reach the event code, which is left empty.
             e.edRecibo = "1.2.3";
         },
         std::string(kMsgInformeCodigoEvento), "cbEvento"},
        {"4010 sem período: foco onde está", [](auto& e) { e.Selecionar(T::teR4010); },
         std::string(kMsgIndiquePeriodo), ""},
        {"4020 sem período: foco onde está", [](auto& e) { e.Selecionar(T::teR4020); },
         std::string(kMsgIndiquePeriodo), ""},
        {"período só com a barra",
         [](auto& e) {
             e.Selecionar(T::teR2098);
             // A slash with no digits counts as no period at all, like the untouched mask.
             e.reabre00 = "/";
         },
         std::string(kMsgIndiquePeriodo), "reabre00"},
        // two tabs, two buttons on: the first in the window's order is the request
        {"2010 antes de 4099",
         [](auto& e) {
             // R-4099 has its period and is written first, yet the refusal is about `comp00`: the
             // request took R-2010, which has none.
             e.Marcados = {T::teR4099, T::teR2010};
             e.comp_4099 = "11/2026";
         },
         std::string(kMsgIndiquePeriodo), "comp00"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TEntradasRequisicao e;
        c.preparar(e);
        // Returns a value only when something is refused; an empty optional means that the inputs
        // pass.
        const auto f = VerificarEventoEPeriodo(e);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->Mensagem, c.mensagem);
        EXPECT_EQ(f->Foco, c.foco);

        // Through the request: one message, the focus, nothing opened.
        entradas = e;
        // The screen is shared by all the cases, so its record has to start empty in each.
        tela = TTelaGravada{};
        EXPECT_FALSE(req.Gerar(kModoGerar));
        EXPECT_EQ(tela.mensagens, std::vector<std::string>{c.mensagem});
        EXPECT_EQ(tela.focos,
                  c.foco.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.foco});
        EXPECT_TRUE(tela.passos.size() == 1) << "só a mensagem, nenhum painel";
        EXPECT_FALSE(req.PainelAberto());
    }
}

// The other side of the refusals: the smallest set of inputs that passes for kinds with different
// demands.
TEST_F(Requisicao, CompletasPassamAVerificacao) {
    // Builds the inputs, lets the case fill them in and hands back the check's optional, so
    // EXPECT_FALSE reads as "nothing refused".
    auto e = [](auto preparar) {
        TEntradasRequisicao r;
        preparar(r);
        return VerificarEventoEPeriodo(r);
    };
    EXPECT_FALSE(e([](auto& r) { r.Selecionar(T::teR1000); }));
    EXPECT_FALSE(e([](auto& r) { r.Selecionar(T::teR4099); })) << "R-4099 não confere período";
    EXPECT_FALSE(e([](auto& r) {
        r.Selecionar(T::teR2099);
        r.fecha00 = "11/2026";
        // Zero is an answer like one; only the untouched value counts as not answered.
        r.inf_a2 = 0;
        r.inf_b2 = 1;
    }));
    EXPECT_FALSE(e([](auto& r) {
        r.Selecionar(T::teR9000);
        r.exc00 = "11/2026";
        // Spaces around a receipt do not make it blank, unlike a field holding only spaces.
        r.edRecibo = " 1.2.3 ";
        r.cbEvento = "R-2060";
    }));
}

// With the clean-up marked, R-1000 accepts only operation 1. Operations 0 and 2 are refused, while
// 0 passes when the clean-up is unmarked or another kind is selected.
TEST_F(Requisicao, OperacaoDoR1000ComLimpezaAntesDeTudo) {
    struct Caso {
        bool limpar;
        int operacao;
        bool marcado1000;
        bool recusa;
    } casos[] = {
        {true, 0, true, true},   {true, 2, true, true},   {true, 1, true, false},
        {false, 0, true, false}, {true, 0, false, false},  // another kind selected
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.limpar << c.operacao << c.marcado1000);
        entradas = TEntradasRequisicao{};
        // R-4099 is the other kind because it passes the checks with no period, so nothing else
        // can refuse the request.
        entradas.Selecionar(c.marcado1000 ? T::teR1000 : T::teR4099);
        entradas.chk1000Limpar = c.limpar;
        entradas.rdgOperacao = c.operacao;
        tela = TTelaGravada{};
        const int leituras = servicos.leituras;
        const bool abriu = req.Gerar(kModoEnviar);
        if (c.recusa) {
            EXPECT_FALSE(abriu);
            EXPECT_EQ(tela.mensagens,
                      std::vector<std::string>{"Operação deverá ser \"Alteração\""});
            // this check comes before the settings are read
            EXPECT_EQ(servicos.leituras, leituras);
        } else {
            EXPECT_TRUE(abriu);
            EXPECT_TRUE(tela.mensagens.empty());
            EXPECT_EQ(servicos.leituras, leituras + 1);
            // Closes the panel so that the next case starts from a closed one.
            req.Sair();
        }
    }
}

// A refused request must leave the earlier preview's title, grid and button caption as they were,
// because the checks run before anything is cleared.
TEST_F(Requisicao, VerificacaoQueFalhaNaoMexeNaPreviaAnterior) {
    PreviaAberta();
    // Leaving closes the panel but keeps title and grid, which is what the rest of the test relies
    // on.
    req.Sair();
    const std::string titulo = req.Titulo();
    const std::string chave = req.Grade().Celula(1, 0);
    ASSERT_FALSE(titulo.empty());

    entradas.Marcados.clear();
    EXPECT_FALSE(req.Gerar(kModoGerar));
    EXPECT_EQ(tela.mensagens, std::vector<std::string>{std::string(kMsgNenhumEvento)});
    EXPECT_EQ(req.Titulo(), titulo);
    EXPECT_EQ(req.Grade().Celula(1, 0), chave);
    // The refused request asked for the generating mode. The caption still being the sending one
    // shows that the mode was not taken over either.
    EXPECT_EQ(req.EnviarAgoraCaption(), kCaptionEnviarAgora);
}

// The settings are read after the checks and before the grid is cleared or the panels disabled, so
// an error there reaches the caller with the old preview intact and no step on the screen.
TEST_F(Requisicao, ErroAoLerConfiguracoesEncerraAntesDeLimparOuAbrir) {
    PreviaAberta();
    req.Sair();
    tela = TTelaGravada{};
    servicos.falharLeitura = true;
    EXPECT_THROW(req.Gerar(kModoGerar), std::runtime_error);
    EXPECT_TRUE(tela.passos.empty());
    EXPECT_EQ(req.Grade().Celula(1, 0), "11/2026");
    EXPECT_FALSE(req.PainelAberto());
}

// ---------------------------------------------------------------------------------------
// Preview

TEST_F(Requisicao, PreviaDasCincoEspecies) {
    // The fields of all five kinds are filled in once and the loop only changes the selection,
    // which also shows that a preview reads just its own kind's fields. 02/2024 is chosen for its
    // last day: 2024 is a leap year, so the description must end on 29/02/2024.
    entradas.reabre00 = "02/2024";
    entradas.fecha00 = "04/2026";
    entradas.inf_a2 = 0;
    entradas.inf_b2 = 1;
    entradas.exc00 = "01/2026";
    entradas.edRecibo = "1234-02-2010-2601-1234";
    entradas.cbEvento = "R-2010";
    entradas.comp_4099 = "11/2026";
    entradas.acao_4099 = 1;
    // The stored key has to match what the preview asks for: company, event code and the text of
    // column 0. For R-1000 that text is the company code, for the others the period.
    servicos.log[{"001", "R-1000", "001"}] = {"1.2.202601.0000000000004812377",
                                              "15/01/2026 09:12:44", "4812-02-1000-2601-4812"};
    // A protocol with no receipt: the first two protocol columns are filled in and the receipt
    // column stays empty.
    servicos.log[{"001", "R-2099", "04/2026"}] = {"P-2099", "01/05/2026 10:00:00", ""};

    struct Caso {
        T tipo;
        std::string titulo, cabecalho, chave, descricao, protocolo, data, recibo;
    } casos[] = {
        {T::teR1000, "R-1000 - Informações do Contribuinte", "EMPRESA", "001",
         "METALÚRGICA SERRA AZUL LTDA", "1.2.202601.0000000000004812377", "15/01/2026 09:12:44",
         "4812-02-1000-2601-4812"},
        {T::teR2098, "R-2098 - Reabertura dos Eventos Periódicos", "PERÍODO", "02/2024",
         "01/02/2024 a 29/02/2024", "", "", ""},
        {T::teR2099, "R-2099 - Fechamento dos Eventos Periódicos", "PERÍODO", "04/2026",
         "01/04/2026 a 30/04/2026", "P-2099", "01/05/2026 10:00:00", ""},
        {T::teR9000, "R-9000 - Exclusão de Eventos", "PERÍODO", "01/2026",
         "[1234-02-2010-2601-1234]   [R-2010]", "", "", ""},
        {T::teR4099, "R-4099 - Fechamento/reabertura dos eventos da série R-4000", "PERÍODO",
         "11/2026", "11/2026  [Reabertura]", "", "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.titulo);
        entradas.Selecionar(c.tipo);
        tela = TTelaGravada{};
        // Leaves just this case's lookup to be compared; a preview of one row must make exactly
        // one.
        servicos.procuras.clear();
        ASSERT_TRUE(req.Gerar(kModoGerar));
        EXPECT_EQ(req.Titulo(), c.titulo);
        EXPECT_EQ(req.EventoDaPrevia(), c.tipo);
        const TGradePrevia& g = req.Grade();
        EXPECT_EQ(g.Celula(0, 0), "REGISTRO");
        EXPECT_EQ(g.Celula(0, 1), c.cabecalho);
        EXPECT_EQ(g.Celula(0, 2), "ULTIMO PROTOCOLO");
        EXPECT_EQ(g.Celula(1, 0), c.chave);
        EXPECT_EQ(g.Celula(1, 1), c.descricao);
        EXPECT_EQ(g.Celula(1, 2), c.protocolo);
        EXPECT_EQ(g.Celula(1, 3), c.data);
        EXPECT_EQ(g.Celula(1, 4), c.recibo);
        EXPECT_EQ(g.Celula(1, 5), "");
        EXPECT_TRUE(g.LinhaVazia(2));
        // The header counts as a row, so 25 leaves 24 for data; a preview of one row keeps this
        // size.
        EXPECT_EQ(g.RowCount(), 25);
        EXPECT_EQ(g.Row(), 1);
        // the lookup takes the event code from the title
        ASSERT_EQ(servicos.procuras.size(), 1u);
        EXPECT_EQ(servicos.procuras[0],
                  std::make_tuple(std::string("001"), c.titulo.substr(0, 6), c.chave));
        EXPECT_TRUE(req.EnviarAgoraHabilitado());
        EXPECT_EQ(req.EnviarAgoraCaption(), "Gerar Agora");
        // The panels are disabled before the preview screen shows, and stay so while it is open.
        EXPECT_EQ(tela.passos, (std::vector<std::string>{"desabilitar", "tela3"}));
        req.Sair();
    }
}

// Action 0 adds the closing label, 1 the reopening one, and -1, with nothing chosen, leaves the
// period alone.
TEST_F(Requisicao, AcaoDoR4099NaDescricao) {
    entradas.Selecionar(T::teR4099);
    entradas.comp_4099 = "11/2026";
    for (auto [acao, texto] : {std::pair{0, "11/2026  [Fechamento]"},
                               std::pair{1, "11/2026  [Reabertura]"}, std::pair{-1, "11/2026"}}) {
        entradas.acao_4099 = acao;
        ASSERT_TRUE(req.Gerar(kModoGerar));
        EXPECT_EQ(req.Grade().Celula(1, 1), texto);
        req.Sair();
    }
}

// An unknown company is not an error: Gerar returns true and the panel opens, but with no row to
// work on the button stays disabled and a call to EnviarAgora has no effect.
TEST_F(Requisicao, EmpresaDesconhecidaDeixaAPreviaSemLinhasEOBotaoDesabilitado) {
    estado.Empresa.CodEmpresa = "999";
    for (T tipo : {T::teR1000, T::teR2098, T::teR4099}) {
        entradas.Selecionar(tipo);
        // Needed by R-2098 only; the other two kinds pass the checks without it.
        entradas.reabre00 = "11/2026";
        ASSERT_TRUE(req.Gerar(kModoEnviar));
        EXPECT_EQ(req.Grade().LinhasPreenchidas(), 0);
        EXPECT_FALSE(req.EnviarAgoraHabilitado());
        // the disabled button does nothing
        req.EnviarAgora();
        EXPECT_TRUE(servicos.preenchidos.empty());
        EXPECT_TRUE(req.PainelAberto());
        req.Sair();
    }
}

TEST_F(Requisicao, LegendaDoBotaoSegueOUltimoModo) {
    entradas.Selecionar(T::teR1000);
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    EXPECT_EQ(req.EnviarAgoraCaption(), "Enviar Agora");
    // The mode is also kept in the shared window state, so caption and state have to change
    // together on each request.
    EXPECT_EQ(estado.ModoExecucao, "GE");
    req.Sair();
    ASSERT_TRUE(req.Gerar(kModoGerar));
    EXPECT_EQ(req.EnviarAgoraCaption(), "Gerar Agora");
    EXPECT_EQ(estado.ModoExecucao, "GA");
    // A mode that is neither of the two raises instead of falling back to one of them.
    EXPECT_THROW(req.Gerar("XX"), std::invalid_argument);
}

// The grid grows with the data and shrinks back on the next request. 30 payments and the header
// make 31 rows; 2 payments return it to the minimum of 25, with row 3 empty again.
TEST_F(Requisicao, PagamentosEnchemAGradeAlemDas25Linhas) {
    for (int i = 0; i < 30; ++i)
        servicos.pagamentos.emplace_back(std::to_string(10000000000LL + i),
                                         "BENEFICIÁRIO " + std::to_string(i));
    entradas.Selecionar(T::teR4010);
    entradas.comp_4010 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoGerar));
    EXPECT_EQ(req.Titulo(), "R-4010 - Pagamentos/créditos a beneficiário pessoa física");
    EXPECT_EQ(req.Grade().RowCount(), 31);
    EXPECT_EQ(req.Grade().LinhasPreenchidas(), 30);
    EXPECT_EQ(req.Grade().Celula(1, 0), "11/2026");
    EXPECT_EQ(req.Grade().Celula(1, 1), "10000000000 BENEFICIÁRIO 0");
    // Data starts at row 1, so payment number 29, the last of those counted from 0, sits in row
    // 30.
    EXPECT_EQ(req.Grade().Celula(30, 1), "10000000029 BENEFICIÁRIO 29");
    req.Sair();

    // the next request starts again with 25 rows
    servicos.pagamentos.resize(2);
    entradas.Selecionar(T::teR4020);
    entradas.comp_4020 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoGerar));
    EXPECT_EQ(req.Titulo(), "R-4020 - Pagamentos/créditos a beneficiário pessoa jurídica");
    EXPECT_EQ(req.Grade().RowCount(), 25);
    EXPECT_EQ(req.Grade().LinhasPreenchidas(), 2);
    EXPECT_TRUE(req.Grade().LinhaVazia(3));
}

// The query runs with the panels already disabled. If it raises, they must be enabled again before
// the error goes on, or the window would stay locked.
TEST_F(Requisicao, ErroNaConsultaDaPreviaDevolveOsPaineis) {
    servicos.falharConsulta = true;
    entradas.Selecionar(T::teR1000);
    EXPECT_THROW(req.Gerar(kModoGerar), std::runtime_error);
    EXPECT_EQ(tela.passos, (std::vector<std::string>{"desabilitar", "habilitar"}));
    EXPECT_FALSE(req.PainelAberto());
    EXPECT_FALSE(req.EnviarAgoraHabilitado());
}

// R-4080 has no preview. Gerar answers false with no message, but the panels were disabled by then
// and have to be given back.
TEST_F(Requisicao, EspecieDesabilitadaNaoAbrePainelEDevolveOsPaineis) {
    entradas.Selecionar(T::teR4080);
    EXPECT_FALSE(req.Gerar(kModoGerar));
    EXPECT_EQ(tela.passos, (std::vector<std::string>{"desabilitar", "habilitar"}));
    EXPECT_FALSE(req.PainelAberto());
    EXPECT_TRUE(req.Titulo().empty());
}

// R-2060 opens its own screen in place of the preview grid, and does so without asking the log for
// a last protocol.
TEST_F(Requisicao, R2060VaiParaASuaTela) {
    entradas.Selecionar(T::teR2060);
    entradas.cprb00 = "10/2026";
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    EXPECT_EQ(req.Titulo(), "R-2060 - Contribuição Previdenciária sobre a Receita Bruta - CPRB");
    EXPECT_EQ(tela.passos, (std::vector<std::string>{"desabilitar", "tela4"}));
    EXPECT_TRUE(servicos.procuras.empty());
}

// ---------------------------------------------------------------------------------------
// Send loop

TEST_F(Requisicao, GerarXmlNaoEnviaNemGrava) {
    // In the generating mode the loop still fills the events and marks the row, but neither sends,
    // logs nor shows an answer.
    entradas.Selecionar(T::teR2099);
    entradas.fecha00 = "11/2026";
    entradas.inf_a2 = 0;
    entradas.inf_b2 = 0;
    ASSERT_TRUE(req.Gerar(kModoGerar));
    tela = TTelaGravada{};
    req.EnviarAgora();
    EXPECT_EQ(servicos.preenchidos, std::vector<T>{T::teR2099});
    EXPECT_EQ(servicos.envios, 0);
    EXPECT_TRUE(servicos.gravados.empty());
    EXPECT_TRUE(tela.xmlRetorno.empty());
    // The company is loaded again once the loop has ended normally; a loop cut short by an error
    // does not get there.
    EXPECT_EQ(servicos.carregamentos, 1);
    EXPECT_EQ(estado.LinhaAtual, 1);
    EXPECT_EQ(req.GeracoesNoUltimoEnvio(), 1);
    EXPECT_EQ(tela.passos,
              (std::vector<std::string>{"linha:1", "gerada:1", "mensagem:XML Gerado com Sucesso!",
                                        "fechar", "habilitar"}));
    EXPECT_EQ(tela.processar, 1);
    EXPECT_FALSE(req.PainelAberto());
}

// A row whose batch holds many events (a period of payments does) reports each event
// as it is done, before the row itself; the component's hook is handed back after.
TEST_F(Requisicao, CadaEventoDoLoteDaLinhaAvisaATela) {
    // Real events go into the batch here, so the component has to be able to build them: it gets a
    // crypto library, a layout version, a certificate and the schemas' folder. The other tests
    // leave the lists empty and do without.
    auto& cfg = reinf.Configuracoes();
    cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cfg.Geral().VersaoDF = TVersaoReinf::v2_01_02;
    cfg.Geral().Salvar = false;
    cfg.Certificados().SetArquivoPFX(std::string(NV_PKI_DIR) + "/ecnpj.pfx");
    cfg.Certificados().SetSenha("1234");
    cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
    // Stands for a gathering that finds three records for a single row, with periods 2026-01 to
    // 2026-03, so the expected steps count from 1/3 to 3/3.
    servicos.aoPreencher = [this] {
        for (int i = 0; i < 3; ++i) {
            auto& e = reinf.Eventos().ReinfEventos().R2098().New().Evento();
            e.ideEvento.perApur = "2026-0" + std::to_string(i + 1);
            e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
            e.ideEvento.verProc = "1.0";
            e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
            e.ideContri.nrInsc = "11222333000181";
        }
    };
    entradas.Selecionar(T::teR2098);
    entradas.reabre00 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoGerar));
    tela = TTelaGravada{};
    req.EnviarAgora();
    EXPECT_EQ(tela.passos,
              (std::vector<std::string>{"linha:1", "evento:1/3", "evento:2/3", "evento:3/3",
                                        "gerada:1", "mensagem:XML Gerado com Sucesso!", "fechar",
                                        "habilitar"}));
    // The hook is reached through the component, which outlives the loop; left set, it would go on
    // reporting to this screen in later uses.
    EXPECT_FALSE(reinf.Eventos().OnProgresso);
}

// The plain sending path for one row: one send, its answer shown, one log entry with row, title
// and key, then the closing message.
TEST_F(Requisicao, GerarEEnviarMostraORetornoEGravaCadaLinha) {
    PreviaAberta();
    req.EnviarAgora();
    EXPECT_EQ(servicos.envios, 1);
    EXPECT_EQ(tela.xmlRetorno, std::vector<std::string>{"<retorno n=\"1\"/>"});
    EXPECT_EQ(tela.dados, std::vector<std::string>{"cdStatus      : 1"});
    ASSERT_EQ(servicos.gravados.size(), 1u);
    EXPECT_EQ(servicos.gravados[0],
              std::make_tuple(1, std::string("R-2098 - Reabertura dos Eventos Periódicos"),
                              std::string("11/2026")));
    EXPECT_EQ(tela.mensagens, std::vector<std::string>{"Fim da transmissão"});
    EXPECT_EQ(req.LinhasEnviadas(), std::vector<int>{1});
}

// The protocols are in the log before anything is shown, a protocol the log could not take
// is said in a warning, and the lots of the whole loop are followed once at its end (a
// send that fails midway follows those already sent before the error is shown).
TEST_F(Requisicao, ProtocoloGravadoAntesDeMostradoELotesAcompanhadosNoFim) {
    // Two different suppliers, hence two sends, so that what happens per row can be told from what
    // happens once at the end.
    servicos.previa2010.Linhas = {{"000101", "a"}, {"000102", "b"}};
    entradas.Selecionar(T::teR2010);
    entradas.comp00 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    tela = TTelaGravada{};
    // From here the service steps enter the screen's own list, which makes the order of logging
    // and showing visible.
    servicos.passos = &tela.passos;
    servicos.avisosGravacao = {"O protocolo 2.202612.1 não pôde ser gravado"};
    req.EnviarAgora();
    EXPECT_EQ(tela.passos,
              (std::vector<std::string>{
                  "linha:1", "retificacao:1", "gerada:1", "gravar",
                  "aviso:O protocolo 2.202612.1 não pôde ser gravado", "xml", "enviada:1",
                  "linha:2", "retificacao:2", "gerada:2", "gravar",
                  "aviso:O protocolo 2.202612.1 não pôde ser gravado", "xml", "enviada:2",
                  "acompanhar", "mensagem:Fim da transmissão", "fechar", "habilitar"}));

    // "Gerar XML" neither asks about rectifications nor follows anything.
    ASSERT_TRUE(req.Gerar(kModoGerar));
    // The sending loop before this one has already followed its lots, so the count has to start
    // from zero for the check below.
    servicos.acompanhamentos = 0;
    tela.passos.clear();
    req.EnviarAgora();
    EXPECT_EQ(servicos.acompanhamentos, 0);
    // `rfind` with position 0 only matches at the start of the string, so this asks whether the
    // step begins with that word.
    for (const std::string& p : tela.passos) EXPECT_EQ(p.rfind("retificacao", 0), std::string::npos);

    // An error after a first send: that send is still followed, then the error raised.
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    servicos.respostas = {TServicosGravados::Resposta::Sim, TServicosGravados::Resposta::Erro};
    // The first loop left the count at 2, past the end of the two scripted answers; without this
    // reset both sends would answer Sim and nothing would be raised.
    servicos.envios = 0;
    servicos.acompanhamentos = 0;
    servicos.gravados.clear();
    EXPECT_THROW(req.EnviarAgora(), std::runtime_error);
    EXPECT_EQ(servicos.acompanhamentos, 1);
    EXPECT_EQ(servicos.gravados.size(), 1u);
}

// Consecutive rows of the same supplier make one event, sent at the first of them. Rows 1 and 2
// are both 000101, so four rows give three sends, at rows 1, 3 and 4. A false answer marks its row
// as failed, shows the message and does not stop the loop.
TEST_F(Requisicao, EnvioQueRespondeFalsoAvisaUmaVezPorLinhaESegue) {
    // three R-4020 records: one send for the period; with R-2010 suppliers: one per run
    servicos.previa2010.Linhas = {
        {"000101", "NF 1"}, {"000101", "NF 2"}, {"000102", "NF 3"}, {"000103", "NF 4"}};
    servicos.previa2010.Totais = {"Total NFs: 4"};
    servicos.respostas = {TServicosGravados::Resposta::Nao, TServicosGravados::Resposta::Sim,
                          TServicosGravados::Resposta::Nao};
    entradas.Selecionar(T::teR2010);
    entradas.comp00 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    EXPECT_EQ(req.Titulo(), "R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados");
    EXPECT_EQ(req.Grade().Celula(0, 1), "NF / EMISSÃO / BASE");
    EXPECT_EQ(req.Resposta(), std::vector<std::string>{"Total NFs: 4"});
    req.EnviarAgora();

    EXPECT_EQ(req.GeracoesNoUltimoEnvio(), 3);
    EXPECT_EQ(servicos.envios, 3);
    // Failures are listed by grid row and not by send: the third send belongs to row 4.
    EXPECT_EQ(req.LinhasComFalha(), (std::vector<int>{1, 4}));
    EXPECT_EQ(req.LinhasEnviadas(), std::vector<int>{3});
    ASSERT_EQ(servicos.gravados.size(), 1u);
    EXPECT_EQ(std::get<0>(servicos.gravados[0]), 3);
    EXPECT_EQ(std::get<2>(servicos.gravados[0]), "000102");
    EXPECT_EQ(tela.mensagens,
              (std::vector<std::string>{"Falha no Envio", "Falha no Envio", "Fim da transmissão"}));
    // After a false answer no return is shown, so only the second send leaves one.
    EXPECT_EQ(tela.xmlRetorno.size(), 1u);
    EXPECT_EQ(tela.passos, (std::vector<std::string>{
                               "desabilitar", "tela3", "linha:1", "gerada:1",
                               "mensagem:Falha no Envio", "linha:2", "linha:3", "gerada:3",
                               "xml", "enviada:3", "linha:4", "gerada:4", "mensagem:Falha no Envio",
                               "mensagem:Fim da transmissão", "fechar", "habilitar"}));
    // every non-empty row was made current, skipped or not
    EXPECT_EQ(tela.processar, 4);
    EXPECT_EQ(estado.LinhaAtual, 4);
}

// Here the transmission itself answers true, but the lot was not taken. Unlike a false answer, the
// return is shown; like one, the row fails and the loop goes on.
TEST_F(Requisicao, LoteNaoRecebidoMostraORetornoSemGravar) {
    servicos.previa2010.Linhas = {{"000101", "a"}, {"000102", "b"}};
    servicos.respostas = {TServicosGravados::Resposta::NaoRecebido,
                          TServicosGravados::Resposta::Sim};
    entradas.Selecionar(T::teR2010);
    entradas.comp00 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    req.EnviarAgora();
    // the refusal is shown (its occurrences say why), the row failed and is not logged
    EXPECT_EQ(tela.xmlRetorno.size(), 2u);
    EXPECT_EQ(tela.dados, (std::vector<std::string>{"cdStatus      : 1", "cdStatus      : 2"}));
    EXPECT_EQ(req.LinhasComFalha(), std::vector<int>{1});
    EXPECT_EQ(req.LinhasEnviadas(), std::vector<int>{2});
    ASSERT_EQ(servicos.gravados.size(), 1u);
    EXPECT_EQ(std::get<0>(servicos.gravados[0]), 2);
    EXPECT_EQ(tela.mensagens, (std::vector<std::string>{"Falha no Envio", "Fim da transmissão"}));
}

// Rows are grouped by neighbouring keys, not over the whole grid. 000101 comes back after 000102,
// so it is generated a second time and all three rows get an event.
TEST_F(Requisicao, FornecedorRepetidoMaisAdianteGeraOutroEvento) {
    servicos.previa2010.Linhas = {{"000101", "a"}, {"000102", "b"}, {"000101", "c"}};
    entradas.Selecionar(T::teR2010);
    entradas.comp00 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoGerar));
    std::vector<int> linhas;
    // The row is read while the events are being filled in, when the loop has already made it
    // current in the shared state.
    servicos.aoPreencher = [&] { linhas.push_back(estado.LinhaAtual); };
    req.EnviarAgora();
    EXPECT_EQ(linhas, (std::vector<int>{1, 2, 3}));
}

// For R-4010 and R-4020 each row shows a payment but all share the period as key. Five rows
// therefore end in a single filling and a single send, logged at row 1.
TEST_F(Requisicao, PagamentosDoPeriodoGeramEEnviamUmaVez) {
    for (int i = 0; i < 5; ++i)
        servicos.pagamentos.emplace_back("4073182650" + std::to_string(i), "X");
    for (T tipo : {T::teR4010, T::teR4020}) {
        SCOPED_TRACE(TipoEventoCodigo(tipo));
        servicos.preenchidos.clear();
        // Fixture objects last through both kinds, so the records are emptied before the second.
        servicos.envios = 0;
        servicos.gravados.clear();
        entradas.Selecionar(tipo);
        entradas.comp_4010 = entradas.comp_4020 = "11/2026";
        ASSERT_TRUE(req.Gerar(kModoEnviar));
        req.EnviarAgora();
        EXPECT_EQ(servicos.preenchidos, std::vector<T>{tipo});
        EXPECT_EQ(servicos.envios, 1);
        ASSERT_EQ(servicos.gravados.size(), 1u);
        EXPECT_EQ(std::get<0>(servicos.gravados[0]), 1);
    }
}

// An exception from a send stops the loop, unlike a false answer. Row 1 stays logged, row 3 is not
// reached, and the panel remains open with the grid on row 2, where the error happened.
TEST_F(Requisicao, ErroNoEnvioEncerraOLacoSemGravarEComOPainelAberto) {
    servicos.previa2010.Linhas = {{"000101", "a"}, {"000102", "b"}, {"000103", "c"}};
    servicos.respostas = {TServicosGravados::Resposta::Sim, TServicosGravados::Resposta::Erro};
    entradas.Selecionar(T::teR2010);
    entradas.comp00 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    tela = TTelaGravada{};
    EXPECT_THROW(req.EnviarAgora(), std::runtime_error);
    ASSERT_EQ(servicos.gravados.size(), 1u) << "só a linha enviada antes do erro";
    EXPECT_EQ(std::get<0>(servicos.gravados[0]), 1);
    // The send that raised is counted too; a third one would mean that the loop had gone on.
    EXPECT_EQ(servicos.envios, 2);
    EXPECT_TRUE(tela.mensagens.empty()) << "sem mensagem de encerramento";
    EXPECT_EQ(servicos.carregamentos, 0);
    EXPECT_TRUE(req.PainelAberto());
    EXPECT_EQ(req.Grade().Row(), 2);
}

// An error while the events are being filled in stops the loop before the send, so nothing can
// reach the log, and the panel stays open.
TEST_F(Requisicao, ErroAoGerarNaoEnvia) {
    PreviaAberta();
    servicos.aoPreencher = [] { throw std::runtime_error("ID: ... schema"); };
    EXPECT_THROW(req.EnviarAgora(), std::runtime_error);
    EXPECT_EQ(servicos.envios, 0);
    EXPECT_TRUE(servicos.gravados.empty());
    EXPECT_TRUE(req.PainelAberto());
}

// A gathering that refuses one supplier's data: that row is neither generated nor sent
// nor logged, its message is shown, and the loop goes on with the next supplier.
TEST_F(Requisicao, LinhaRecusadaPelaColetaAvisaESegue) {
    // Row 2 repeats the supplier of row 1, so the refusal at row 3 is checked along with the
    // skipping of repeated rows.
    servicos.previa2010.Linhas = {
        {"000101", "a"}, {"000101", "b"}, {"000102", "c"}, {"000103", "d"}};
    entradas.Selecionar(T::teR2010);
    entradas.comp00 = "11/2026";
    ASSERT_TRUE(req.Gerar(kModoEnviar));
    tela = TTelaGravada{};
    std::vector<std::string> chaves;
    servicos.aoPreencher = [&] {
        chaves.push_back(estado.ChaveAtual);
        // This exception type is what sets a refused row apart: the runtime_error of the other
        // tests ends the loop.
        if (estado.ChaveAtual == "000102")
            throw ELinhaRecusada("R-2010 do fornecedor 000102 não gerado: motivo.");
    };
    req.EnviarAgora();

    EXPECT_EQ(chaves, (std::vector<std::string>{"000101", "000102", "000103"}));
    // Refused rows have their own list and do not count as failures, which are rows whose send
    // went wrong.
    EXPECT_EQ(req.LinhasRecusadas(), std::vector<int>{3});
    EXPECT_EQ(req.LinhasEnviadas(), (std::vector<int>{1, 4}));
    EXPECT_TRUE(req.LinhasComFalha().empty());
    // Only rows 1 and 4 count; the refused one was begun but not generated, and for the same
    // reason the steps show "linha:3" without "gerada:3".
    EXPECT_EQ(req.GeracoesNoUltimoEnvio(), 2);
    EXPECT_EQ(servicos.envios, 2);
    ASSERT_EQ(servicos.gravados.size(), 2u);
    EXPECT_EQ(std::get<2>(servicos.gravados[1]), "000103");
    EXPECT_EQ(tela.passos,
              (std::vector<std::string>{"linha:1", "gerada:1", "xml", "enviada:1", "linha:2", "linha:3",
                                        "mensagem:R-2010 do fornecedor 000102 não gerado: motivo.",
                                        "linha:4", "gerada:4", "xml", "enviada:4",
                                        "mensagem:Fim da transmissão", "fechar", "habilitar"}));

    // the next loop starts with no refusal of its own
    servicos.aoPreencher = nullptr;
    // The list of refusals belongs to one loop. Run again with no hook, it must come out empty.
    ASSERT_TRUE(req.Gerar(kModoGerar));
    req.EnviarAgora();
    EXPECT_TRUE(req.LinhasRecusadas().empty());
}

// The version chosen on the panel replaces the configured one before the events are filled in. The
// two differ here, so the value seen by the hook tells which was in force.
TEST_F(Requisicao, VersaoDoLeiauteEscolhidaNoPainelValeParaCadaLinha) {
    PreviaAberta();
    reinf.Configuracoes().Geral().VersaoDF = TVersaoReinf::v2_01_02;
    entradas.cbVersaoDF = static_cast<int>(TVersaoReinf::v2_01_01);
    TVersaoReinf vista{};
    servicos.aoPreencher = [&] { vista = reinf.Configuracoes().Geral().VersaoDF; };
    req.EnviarAgora();
    EXPECT_EQ(vista, TVersaoReinf::v2_01_01);

    ASSERT_TRUE(req.Gerar(kModoGerar));
    // An index that matches no version raises before any filling, which is why the count of filled
    // kinds stays at the one from the first loop.
    entradas.cbVersaoDF = 99;
    EXPECT_THROW(req.EnviarAgora(), std::out_of_range);
    EXPECT_TRUE(servicos.preenchidos.size() == 1) << "nada preenchido com a versão inválida";
}

// The batch is emptied before the gathering of the row; otherwise an event left over from earlier
// would go along with the new ones.
TEST_F(Requisicao, EventosAnterioresSaoLimposAntesDePreencher) {
    PreviaAberta();
    // The leftover event: added after the preview was opened, so only the loop itself can have
    // removed it.
    reinf.Eventos().ReinfEventos().R1000().New();
    int vistos = -1;
    // Counted at the moment of filling. The starting -1 would remain if the hook had not run, so 0
    // proves both that it ran and that the lists were empty.
    servicos.aoPreencher = [&] { vistos = reinf.Eventos().ReinfEventos().Count(); };
    // No version chosen on the panel, which is accepted, whereas an index past the list raises.
    entradas.cbVersaoDF = -1;
    estado.ModoExecucao = "GA";
    req.EnviarAgora();
    EXPECT_EQ(vistos, 0);
}

// ---------------------------------------------------------------------------------------
// Request controls

TEST(ControlesRequisicao, VisiveisPorEspecieEAmbiente) {
    TEntradasRequisicao e;
    e.Selecionar(T::teR2099);
    EXPECT_EQ(ControlesVisiveis(e),
              (std::set<std::string>{"fecha0", "fecha00", "inf_a1", "inf_a2", "inf_b1", "inf_b2"}));
    e.Selecionar(T::teR9000);
    EXPECT_EQ(ControlesVisiveis(e), (std::set<std::string>{"exc0", "exc00", "edRecibo", "lblRecibo",
                                                           "btRecibos", "cbEvento", "lblEvento"}));
    // With two kinds marked, the controls of both show, although a request would take only the
    // first in order.
    e.Marcados = {T::teR4010, T::teR2010};
    EXPECT_EQ(ControlesVisiveis(e),
              (std::set<std::string>{"comp0", "comp00", "comp_4010a", "comp_4010", "bt_4010"}));

    // the clean-up option exists only in the restricted environment, with R-1000
    e.Selecionar(T::teR1000);
    e.rgTipoAmb = 1;
    e.chk1000Limpar = true;
    e.rdgOperacao = 1;
    // R-1000 has no period field, so these two controls are all that it can show.
    EXPECT_EQ(ControlesVisiveis(e), (std::set<std::string>{"chk1000Limpar", "rdgOperacao"}));
    EXPECT_TRUE(e.chk1000Limpar);
    // Back to the other environment: the call does not just answer with an empty set, it also
    // changes the inputs it was given by unmarking the clean-up.
    e.rgTipoAmb = 0;
    EXPECT_TRUE(ControlesVisiveis(e).empty());
    EXPECT_FALSE(e.chk1000Limpar) << "escondido, é desmarcado";
    EXPECT_EQ(e.rdgOperacao, 1) << "a operação fica escondida com o seu item";
}

// Only some kinds have a help text; a name without one, the empty name included, gives an empty
// string and no error.
TEST(ControlesRequisicao, TextoDeAjuda) {
    EXPECT_EQ(DescricaoAjuda("chk2060"),
              "Contribuição Previdenciária sobre a Receita Bruta - CPRB.");
    EXPECT_EQ(DescricaoAjuda("chk9000"),
              "Deve ser utilizado para excluir eventos enviados indevidamente.");
    EXPECT_NE(
        DescricaoAjuda("chk4010").find("pessoa física ou jurídica  a beneficiário pessoa FÍSICA"),
        std::string::npos);
    EXPECT_NE(DescricaoAjuda("chk4020").find("jurídica a beneficiário pessoa JURÍDICA"),
              std::string::npos);
    for (const char* outro : {"chk1000", "chk2010", "chk4099", "chk1000Limpar", ""})
        EXPECT_EQ(DescricaoAjuda(outro), "") << outro;
}

// Ties the lookups by kind together: enabled or not, title, radio, period field and the pointer to
// that field's text have to agree.
TEST(ControlesRequisicao, EspeciesNaOrdemComCamposERadios) {
    int habilitados = 0;
    // Each true adds one to the sum.
    for (T t : kEventosRequisicao) habilitados += EventoHabilitado(t);
    EXPECT_EQ(habilitados, 9);
    for (T t : {T::teR1070, T::teR2020, T::teR2070, T::teR4040, T::teR4080}) {
        EXPECT_FALSE(EventoHabilitado(t));
        EXPECT_EQ(TituloDoEvento(t), "");
    }
    EXPECT_EQ(RadioDoEvento(T::teR2099), "chk2099");
    EXPECT_EQ(CampoPeriodoDoEvento(T::teR4099), "comp_4099");
    EXPECT_EQ(CampoPeriodoDoEvento(T::teR1000), "");
    TEntradasRequisicao e;
    for (T t : kEventosRequisicao) {
        const std::string campo = CampoPeriodoDoEvento(t);
        // A null pointer and an empty field name must go together, so callers may test either one
        // before using the period.
        EXPECT_EQ(e.Periodo(t) != nullptr, !campo.empty()) << TipoEventoCodigo(t);
        if (!campo.empty()) {
            // Compares addresses, not texts: the lookup by name and the one by kind must reach the
            // very same field.
            EXPECT_EQ(e.CampoPeriodo(campo), e.Periodo(t));
            EXPECT_EQ(*e.Periodo(t), "  /    ") << "intocado";
            // The title starts with the six characters of the event code, which the log lookup
            // depends on. A disabled kind has an empty title and would fail here if it had a
            // period field.
            EXPECT_EQ(TituloDoEvento(t).substr(0, 6), TipoEventoCodigo(t));
        }
    }
}

// Leaving the field checks the text and, when it is refused, puts the empty mask back in the
// caller's string. The refused ones are a month over 12, a year too far ahead and a month with a
// blank in it.
TEST(ControlesRequisicao, SaidaDoCampoPeriodoEsvaziaOQueRecusa) {
    for (const char* ruim : {"13/2026", "01/2030", "1 /2026"}) {
        std::string campo = ruim;
        EXPECT_FALSE(SairDoCampoPeriodo(campo)) << ruim;
        EXPECT_EQ(campo, "  /    ");
    }
    // The untouched mask is accepted, so the user can leave the field without filling it in; that
    // a period is missing is told later, by the request's own checks.
    for (const char* bom : {"  /    ", "12/2028", "01/2018"}) {
        // A copy is needed because the function may write to the string it is given; here it must
        // come back unchanged.
        std::string campo = bom;
        EXPECT_TRUE(SairDoCampoPeriodo(campo)) << bom;
        EXPECT_EQ(campo, bom);
    }
}

}  // namespace
