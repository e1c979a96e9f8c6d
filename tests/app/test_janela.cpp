// The main window over a request model with stand-in services: start-up state, the
// visibility rules, the preview panel and its send button, the send loop's effects, the
// status window, and a database failure while the preview is built.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include "app/FrmStatus.h"
#include "app/RadioGroup.h"
#include "app/TForm2.h"
#include "app/TelaConfig.h"
#include "support_ambiente.h"
#include "support_dialogos.h"
#include "workflow/BancoDados.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

namespace {

// In-memory services: one company, a configurable number of payments, sends that
// succeed or fail on demand.
class TServicosFalsos : public IServicosRequisicao {
  public:
    explicit TServicosFalsos(TForm2& janela) : FJanela(janela) {}
    // Zero by default, so R-4010 and R-4020 previews come out empty unless a test sets a number
    // first.
    int Pagamentos = 0;
    bool FalharEmpresa = false;
    bool EnvioAceito = true;
    // Running totals for the life of one window, not per send. A test that sends and then
    // generates must expect the earlier send still counted.
    int Preenchidos = 0, Enviados = 0, Gravados = 0, EmpresasCarregadas = 0;
    // Holds 1 or 0, sampled in the middle of the send. It is also 0 when no send has taken place,
    // so a test has to look at Enviados as well.
    int SituacaoVistaNoEnvio = 0;

    // The one service passed on to the real window. The settings test depends on this to see an
    // unsaved environment change dropped when the next request reads the settings.
    void LerConfiguracoes() override { FJanela.LerConfiguracoes(); }
    // An empty code yields company "001", any other code is echoed back, so there is one row
    // either way. With FalharEmpresa set it throws before returning anything, as a failing query
    // would.
    std::vector<std::pair<std::string, std::string>> Empresa(const std::string& c) override {
        if (FalharEmpresa) throw EBancoDados("tabela CTBEMPR2 indisponível");
        return {{c.empty() ? std::string("001") : c, "EMPRESA DE TESTE"}};
    }
    // Ignores company and period, and returns exactly Pagamentos rows.
    std::vector<std::pair<std::string, std::string>> Pagamentos4010(const std::string&,
                                                                    const std::string&) override {
        std::vector<std::pair<std::string, std::string>> r;
        // The index is glued to ten fixed digits, so 5 payments give 12345678900 to 12345678904.
        // From the eleventh payment on the id grows to twelve characters, so keep the count at 10
        // or below where an 11-digit id matters.
        for (int i = 0; i < Pagamentos; ++i)
            r.emplace_back("1234567890" + std::to_string(i), "PESSOA");
        return r;
    }
    // Same rows as R-4010, so Pagamentos governs both kinds.
    std::vector<std::pair<std::string, std::string>> Pagamentos4020(const std::string& c,
                                                                    const std::string& p) override {
        return Pagamentos4010(c, p);
    }
    std::optional<TProtocoloRegistrado> UltimoProtocolo(const std::string&, const std::string&,
                                                        const std::string&) override {
        return TProtocoloRegistrado{"1.2.202611.0000001", "01/12/2026 10:00:00", "REC-1"};
    }
    void PreencherEventos(TTipoEventoReinf) override { ++Preenchidos; }
    // Reproduces the state changes of a real send: goes to sending, samples whether the status
    // window is up, goes back to idle, then reports the configured outcome. The sample must be
    // taken between the two changes, since the idle state hides the window again.
    bool TransmitirLote() override {
        ++Enviados;
        // The component's status notification during the send.
        FJanela.Reinf().SetSituacao(TSituacaoReinf::srEnviandoLote);
        SituacaoVistaNoEnvio = FJanela.FrmStatus()->isVisible() ? 1 : 0;
        FJanela.Reinf().SetSituacao(TSituacaoReinf::srOcioso);
        return EnvioAceito;
    }
    // This text and the line from ExibirRetornoLote are fixed so that laco_de_envio can check
    // which memo each one lands in.
    std::string XmlRetornoLote() override { return "<retornoLote>ok</retornoLote>"; }
    std::vector<std::string> ExibirRetornoLote() override { return {"cdStatus      : 1"}; }
    // Returns an empty list whether or not the lot was accepted; only the counter tells the two
    // cases apart.
    std::vector<std::string> GravarProtocolo(int, const std::string&, const std::string&) override {
        // Called after every send; a lot that was not taken leaves nothing to log.
        if (EnvioAceito) ++Gravados;
        return {};
    }
    void CarregarEmpresa() override { ++EmpresasCarregadas; }

  private:
    TForm2& FJanela;
};

}  // namespace

// Each test builds its own window through Criar and drives it by clicking its real widgets, then
// checks widget state, the counters of TServicosFalsos and the dialogs caught by TCapturaDialogos.
// Most tests never show the window, so they ask isHidden or isVisibleTo: plain isVisible is false
// for every child of a window that is not on screen.
class TesteJanela : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();

    void inicio_da_janela();
    void sem_argumentos_termina_calado();
    void limpeza_so_com_r1000_em_restrita_reais();
    // Qt Test pairs a slot with the one of the same name ending in _data: that one runs first to
    // fill the table, then the test runs once per row, with init and cleanup around each run.
    void campos_e_ajuda_por_evento_data();
    void campos_e_ajuda_por_evento();
    void periodo_recusado_ao_sair();
    void nenhum_evento_selecionado();
    void legenda_e_estado_de_enviar_agora();
    void laco_de_envio();
    void envio_recusado();
    void erro_de_banco_na_previa_devolve_os_paineis();
    void janela_de_status_data();
    void janela_de_status();
    void configuracoes_abre_e_fecha();
    void limpar_esvazia_os_memos();
    void consulta_cancelada();

  private:
    std::unique_ptr<TForm2> Criar();

    // Shared by all tests of the class, including the path of janela.ini. A test that saves
    // settings has to remove the file, or the next window starts from them.
    TAmbienteTeste FAmbiente;
    std::unique_ptr<TCapturaDialogos> FDialogos;
    // Not owned: it points at the services of the latest window made by Criar and dangles once
    // that window is destroyed.
    TServicosFalsos* FServicos = nullptr;
};

void TesteJanela::init() {
    // A new capture for each test and each data row, so the recorded messages, errors and
    // questions start empty. The tests compare whole lists and would fail on leftovers.
    FDialogos = std::make_unique<TCapturaDialogos>();
}
void TesteJanela::cleanup() {
    // The windows are locals of the test functions, so they are already destroyed when the capture
    // goes away.
    FDialogos.reset();
}

std::unique_ptr<TForm2> TesteJanela::Criar() {
    TForm2::TOpcoes opcoes;
    opcoes.ArquivoConfiguracoes = FAmbiente.Arquivo(QStringLiteral("janela.ini"));
    opcoes.CriarServicos = [this](TForm2& janela) {
        auto s = std::make_unique<TServicosFalsos>(janela);
        // The raw pointer is taken before ownership leaves with the return value.
        FServicos = s.get();
        return s;
    };
    auto janela = std::make_unique<TForm2>(std::move(opcoes));
    // The company code is set by hand, since Iniciar is not called here.
    janela->Estado().Empresa.CodEmpresa = "001";
    return janela;
}

void TesteJanela::inicio_da_janela() {
    auto j = Criar();
    QCOMPARE(j->windowTitle(), QStringLiteral("EFD - REINF"));
    QCOMPARE(j->size(), QSize(1065, 648));
    QVERIFY(!(j->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(j->lblVersao->text(), QStringLiteral("1.10"));
    QCOMPARE(j->lblVersao->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(j->lblFabricante->text(), QStringLiteral("Norvale Software Ltda"));
    QCOMPARE(j->pgcEventos->tabText(j->pgcEventos->currentIndex()),
             QStringLiteral("  Outros Eventos   "));
    QCOMPARE(j->pgcMemos->tabText(j->pgcMemos->currentIndex()),
             QStringLiteral("  Dados de Retorno Eventos"));
    QCOMPARE(j->pgcMemos->tabText(1), QStringLiteral("  XML de Envio   "));
    QCOMPARE(j->pgcMemos->tabText(2), QStringLiteral("  XML Retorno  "));
    QCOMPARE(j->pgcMemos->tabText(3), QStringLiteral("Log"));
    QCOMPARE(j->TelaConfig()->pgcConfig->currentIndex(), 0);
    // Radios maps each event kind to its button, so this covers the buttons of every tab and
    // group.
    for (QRadioButton* r : j->Radios) QVERIFY(!r->isChecked());
    for (auto t : {TTipoEventoReinf::teR1070, TTipoEventoReinf::teR2020, TTipoEventoReinf::teR2070,
                   TTipoEventoReinf::teR4040, TTipoEventoReinf::teR4080})
        QVERIFY(!j->Radios.value(t)->isEnabled());
    QCOMPARE(j->Radios.value(TTipoEventoReinf::teR2010)->text(),
             QStringLiteral("R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados "));
    // The developer's file tools stay hidden.
    QVERIFY(j->btnValidarSchema->isHidden());
    QVERIFY(j->btnValidarAssinatura->isHidden());
    QVERIFY(j->btnLerArqXML->isHidden());
    QVERIFY(j->GroupBox7->isHidden());
    QVERIFY(j->tela3->isHidden() && j->tela5->isHidden() && j->TelaConfig()->isHidden());
    QCOMPARE(j->comp00->inputMask(), QStringLiteral("99/9999"));
    // What an empty masked field displays: two blanks, the slash, four blanks.
    // periodo_recusado_ao_sair compares against the same text to recognise a cleared period.
    QCOMPARE(j->comp00->displayText(), QStringLiteral("  /    "));
    QCOMPARE(j->enviar_agora->text(), QStringLiteral("Enviar Agora"));
    // FormCreate keeps the SOAP envelopes until the settings are read again.
    QVERIFY(j->Reinf().Configuracoes().WebServices().Salvar);
    QVERIFY(FDialogos->Erros.isEmpty());
}

void TesteJanela::sem_argumentos_termina_calado() {
    auto j = Criar();
    // Without arguments Iniciar returns false and no dialog of either sort appears.
    QVERIFY(!j->Iniciar());
    QVERIFY(FDialogos->Mensagens.isEmpty());
    QVERIFY(FDialogos->Erros.isEmpty());

    // A database that cannot be opened: the message, and the program ends.
    TForm2::TOpcoes opcoes;
    opcoes.ArquivoConfiguracoes = FAmbiente.Arquivo(QStringLiteral("janela.ini"));
    // The arguments are positional, so the empty strings have to stay to keep the path and the
    // company in their places. SQLite creates a missing database file but not missing folders,
    // which is why the path goes through folders that do not exist.
    opcoes.Argumentos = {"yyyy-mm-dd",
                         "sqlite",
                         "",
                         "0",
                         FAmbiente.Arquivo(QStringLiteral("nao/existe/banco.sqlite")).toStdString(),
                         "",
                         "",
                         "001"};
    TForm2 outra(std::move(opcoes));
    QVERIFY(!outra.Iniciar());
    QCOMPARE(FDialogos->Mensagens,
             QStringList{QStringLiteral("Falha em estabelecer conexão com o Servidor de Dados.")});
}

// The two controls need both conditions at once: R-1000 selected and item 1 of the environment
// group. The test switches each condition off in turn while the other holds.
void TesteJanela::limpeza_so_com_r1000_em_restrita_reais() {
    auto j = Criar();
    TRadioGroup* amb = j->TelaConfig()->rgTipoAmb;
    QRadioButton* r1000 = j->Radios.value(TTipoEventoReinf::teR1000);
    r1000->click();
    QVERIFY(j->chk1000Limpar->isHidden());
    QVERIFY(j->rdgOperacao->isHidden());
    // "Restrita Reais" on the settings panel shows them at once.
    amb->Botao(1)->click();
    QVERIFY(!j->chk1000Limpar->isHidden());
    QVERIFY(!j->rdgOperacao->isHidden());
    j->chk1000Limpar->click();
    QVERIFY(j->chk1000Limpar->isChecked());
    j->rdgOperacao->Botao(1)->click();
    // Back to "Produção": hidden and unticked; the operation keeps its item.
    amb->Botao(0)->click();
    // Hiding the box must also untick it, otherwise a later R-1000 could carry a choice the user
    // no longer sees.
    QVERIFY(j->chk1000Limpar->isHidden());
    QVERIFY(!j->chk1000Limpar->isChecked());
    QCOMPARE(j->rdgOperacao->ItemIndex(), 1);
    // Another kind hides them too.
    amb->Botao(1)->click();
    QVERIFY(!j->chk1000Limpar->isHidden());
    j->Radios.value(TTipoEventoReinf::teR4010)->click();
    QVERIFY(j->chk1000Limpar->isHidden());
}

void TesteJanela::campos_e_ajuda_por_evento_data() {
    // The kind travels as an int, a type Qt's metatype system already knows, and is cast back in
    // the test.
    QTest::addColumn<int>("tipo");
    QTest::addColumn<QStringList>("visiveis");
    QTest::addColumn<QString>("ajuda");
    QTest::newRow("R-2010") << int(TTipoEventoReinf::teR2010) << QStringList{"comp0", "comp00"}
                            << "";
    QTest::newRow("R-2060") << int(TTipoEventoReinf::teR2060) << QStringList{"cprb0", "cprb00"}
                            << "Contribuição Previdenciária sobre a Receita Bruta - CPRB.";
    QTest::newRow("R-2099") << int(TTipoEventoReinf::teR2099)
                            << QStringList{"fecha0", "fecha00", "inf_a1",
                                           "inf_a2", "inf_b1",  "inf_b2"}
                            << "Encerramento da transmissão dos eventos periódicos na EFD-Reinf, "
                               "no período de apuração. Neste momento são consolidadas todas as "
                               "informações prestadas nos eventos R-2010 a R-2070.";
    QTest::newRow("R-9000") << int(TTipoEventoReinf::teR9000)
                            << QStringList{"exc0",     "exc00",     "edRecibo", "lblRecibo",
                                           "btRecibos", "cbEvento", "lblEvento"}
                            << "Deve ser utilizado para excluir eventos enviados indevidamente.";
    QTest::newRow("R-4010")
        << int(TTipoEventoReinf::teR4010) << QStringList{"comp_4010a", "comp_4010", "bt_4010"}
        << "Informações referentes a pagamento, crédito, entrega, emprego ou remessa efetuado por "
           "fonte pagadora pessoa física ou jurídica  a beneficiário pessoa FÍSICA, mesmo sem "
           "retenção de imposto de renda, nos casos previstos na legislação.";
    QTest::newRow("R-4099") << int(TTipoEventoReinf::teR4099)
                            << QStringList{"comp_4099a", "comp_4099", "acao_4099"} << "";
}

void TesteJanela::campos_e_ajuda_por_evento() {
    QFETCH(int, tipo);
    QFETCH(QStringList, visiveis);
    QFETCH(QString, ajuda);
    auto j = Criar();
    j->Radios.value(static_cast<TTipoEventoReinf>(tipo))->click();
    // Every field whose visibility depends on the kind. A row names only the fields it expects to
    // see, and the rest of this list must be hidden, so a new field of this sort has to be added
    // here or its wrong appearance goes unnoticed.
    const QStringList todos = {
        "comp0",      "comp00",    "cprb0",     "cprb00",        "reabre0",    "reabre00",
        "fecha0",     "fecha00",   "inf_a1",    "inf_a2",        "inf_b1",     "inf_b2",
        "exc0",       "exc00",     "edRecibo",  "lblRecibo",     "btRecibos",  "cbEvento",
        "lblEvento",
        "comp_4010a", "comp_4010", "bt_4010",   "comp_4020a",    "comp_4020",  "bt_4020",
        "comp_4099a", "comp_4099", "acao_4099", "chk1000Limpar", "rdgOperacao"};
    for (const QString& nome : todos) {
        QWidget* w = j->findChild<QWidget*>(nome);
        QVERIFY2(w, qPrintable(nome));
        // Passes when exactly one side is true. For R-2010, comp00 is not hidden and is listed, so
        // false != true holds; cprb00 is hidden and not listed, so true != false holds. A listed
        // but hidden field gives true != true and fails.
        QVERIFY2(w->isHidden() != visiveis.contains(nome), qPrintable(nome));
    }
    QCOMPARE(j->descricao->text(), ajuda);

    // One kind at a time, whichever tab or group its button sits on.
    const auto outro = static_cast<TTipoEventoReinf>(tipo) == TTipoEventoReinf::teR1000
                           ? TTipoEventoReinf::teR4099
                           : TTipoEventoReinf::teR1000;
    j->Radios.value(outro)->click();
    int marcados = 0;
    // Qt makes radio buttons exclusive only among siblings of one parent, so a total of 1 across
    // tabs and groups shows that the window clears the others itself.
    for (QRadioButton* r : j->Radios) marcados += r->isChecked() ? 1 : 0;
    QCOMPARE(marcados, 1);
    QVERIFY(j->Radios.value(outro)->isChecked());
}

void TesteJanela::periodo_recusado_ao_sair() {
    auto j = Criar();
    // Shown for real, because keyboard focus needs a window on screen.
    j->show();
    QVERIFY(QTest::qWaitForWindowExposed(j.get()));
    j->Radios.value(TTipoEventoReinf::teR2098)->click();
    // Only digits are typed, as the mask supplies the slash. Month 13 is cleared; 01/2030 is
    // cleared although its month is valid, so the year is checked too; 112026 stays as 11/2026; an
    // empty field stays empty.
    const struct {
        const char* digitado;
        const char* esperado;
    } casos[] = {
        {"132026", "  /    "}, {"012030", "  /    "}, {"112026", "11/2026"}, {"", "  /    "}};
    for (const auto& c : casos) {
        j->reabre00->clear();
        j->reabre00->setFocus();
        QTest::keyClicks(j->reabre00, QString::fromLatin1(c.digitado));
        // The event is sent straight to the field, so its check runs without depending on how the
        // platform moves the focus.
        QFocusEvent sair(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(j->reabre00, &sair);
        QCOMPARE(j->reabre00->displayText(), QString::fromLatin1(c.esperado));
    }
    // A refused period is cleared silently.
    QVERIFY(FDialogos->Mensagens.isEmpty());
}

void TesteJanela::nenhum_evento_selecionado() {
    auto j = Criar();
    j->btnEnviar->click();
    QCOMPARE(FDialogos->Mensagens, QStringList{QStringLiteral("Nenhum evento selecionado.")});
    QVERIFY(j->tela3->isHidden());
    // The panels must not stay locked when a request is turned down before any preview opens.
    QVERIFY(j->Panel11->isEnabled() && j->Panel12->isEnabled());
    // R-9000 with period and receipt but no event chosen.
    FDialogos->Mensagens.clear();
    j->Radios.value(TTipoEventoReinf::teR9000)->click();
    j->exc00->setText(QStringLiteral("11/2026"));
    j->edRecibo->setText(QStringLiteral("1-00-1234"));
    j->btnGerar->click();
    QCOMPARE(FDialogos->Mensagens, QStringList{QStringLiteral("Informe o Código do Evento.")});
    QVERIFY(j->tela3->isHidden());
}

void TesteJanela::legenda_e_estado_de_enviar_agora() {
    auto j = Criar();
    j->Radios.value(TTipoEventoReinf::teR1000)->click();
    j->btnEnviar->click();
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    QVERIFY(j->tela3->isVisibleTo(j.get()));
    QCOMPARE(j->enviar_agora->text(), QStringLiteral("Enviar Agora"));
    QVERIFY(j->enviar_agora->isEnabled());
    QCOMPARE(j->titulo->text(), QStringLiteral("R-1000 - Informações do Contribuinte"));
    QCOMPARE(j->consulta->horizontalHeaderItem(1)->text(), QStringLiteral("EMPRESA"));
    QCOMPARE(j->consulta->item(0, 0)->text(), QStringLiteral("001"));
    QCOMPARE(j->consulta->item(0, 2)->text(), QStringLiteral("1.2.202611.0000001"));
    // The protocol shows whole; the company column may give way, never below its floor.
    QVERIFY(j->consulta->columnWidth(2) >=
            j->consulta->fontMetrics().horizontalAdvance(j->consulta->item(0, 2)->text()));
    QVERIFY(j->consulta->columnWidth(1) >= 120);
    QVERIFY(!j->Panel11->isEnabled() && !j->Panel12->isEnabled());
    // Centred as the window centres it: three pixels to the left.
    QCOMPARE(j->tela3->x(), (j->width() - j->tela3->width()) / 2 - 3);
    QCOMPARE(j->tela3->y(), (j->height() - j->tela3->height()) / 2);

    j->sair0->click();
    QVERIFY(j->tela3->isHidden());
    QVERIFY(j->Panel11->isEnabled() && j->Panel12->isEnabled());
    j->btnGerar->click();
    QCOMPARE(j->enviar_agora->text(), QStringLiteral("Gerar Agora"));
    j->sair0->click();

    // A preview without rows leaves the button disabled.
    FServicos->Pagamentos = 0;
    j->Radios.value(TTipoEventoReinf::teR4010)->click();
    j->comp_4010->setText(QStringLiteral("11/2026"));
    j->btnEnviar->click();
    QVERIFY(j->tela3->isVisibleTo(j.get()));
    QVERIFY(!j->enviar_agora->isEnabled());
    // A click on a disabled button is ignored by Qt. The earlier previews were only closed with
    // sair0, so the counter must still be zero.
    j->enviar_agora->click();
    QCOMPARE(FServicos->Preenchidos, 0);
}

void TesteJanela::laco_de_envio() {
    auto j = Criar();
    FServicos->Pagamentos = 5;
    j->Radios.value(TTipoEventoReinf::teR4010)->click();
    j->comp_4010->setText(QStringLiteral("11/2026"));
    j->btnEnviar->click();
    // Row 4 is the fifth payment: the ten fixed digits, the index 4, a blank and the name.
    QCOMPARE(j->consulta->item(4, 1)->text(), QStringLiteral("12345678904 PESSOA"));
    j->enviar_agora->click();
    QVERIFY2(FDialogos->Erros.isEmpty(), qPrintable(FDialogos->Erros.join('\n')));
    // One generate and one send cover the whole period.
    QCOMPARE(FServicos->Preenchidos, 1);
    QCOMPARE(FServicos->Enviados, 1);
    QCOMPARE(FServicos->Gravados, 1);
    QCOMPARE(FServicos->EmpresasCarregadas, 1);
    // The status window was up during the send, and the next check shows it gone afterwards.
    QCOMPARE(FServicos->SituacaoVistaNoEnvio, 1);
    QVERIFY(j->FrmStatus()->isHidden());
    QCOMPARE(j->mmoXMLRet->toPlainText(), QStringLiteral("<retornoLote>ok</retornoLote>"));
    QCOMPARE(j->mmoDados->toPlainText(), QStringLiteral("cdStatus      : 1"));
    QCOMPARE(FDialogos->Mensagens, QStringList{QStringLiteral("Fim da transmissão")});
    QVERIFY(j->tela3->isHidden());
    QVERIFY(j->Panel11->isEnabled() && j->Panel12->isEnabled());
    QVERIFY(!j->Ocupado());
}

void TesteJanela::envio_recusado() {
    auto j = Criar();
    FServicos->EnvioAceito = false;
    j->Radios.value(TTipoEventoReinf::teR1000)->click();
    j->btnEnviar->click();
    j->enviar_agora->click();
    QCOMPARE(FDialogos->Mensagens,
             (QStringList{QStringLiteral("Falha no Envio"), QStringLiteral("Fim da transmissão")}));
    QCOMPARE(FServicos->Gravados, 0);
    // "Gerar XML": nothing sent, nothing logged.
    FDialogos->Mensagens.clear();
    FServicos->EnvioAceito = true;
    j->btnGerar->click();
    j->enviar_agora->click();
    // The 1 is the refused send from the first half; generating has added nothing to it. R-1000 is
    // still selected, so no radio button needs clicking again.
    QCOMPARE(FServicos->Enviados, 1);
    QCOMPARE(FServicos->Gravados, 0);
    QCOMPARE(FDialogos->Mensagens, QStringList{QStringLiteral("XML Gerado com Sucesso!")});
}

void TesteJanela::erro_de_banco_na_previa_devolve_os_paineis() {
    auto j = Criar();
    FServicos->FalharEmpresa = true;
    j->Radios.value(TTipoEventoReinf::teR1000)->click();
    j->btnGerar->click();
    // The exception thrown by Empresa must end up as a single error dialog that keeps the table's
    // name, and must not leave the panels locked behind a preview that never opened.
    QCOMPARE(FDialogos->Erros.size(), 1);
    QVERIFY(FDialogos->Erros.first().contains(QLatin1String("CTBEMPR2")));
    QVERIFY(j->tela3->isHidden());
    QVERIFY(j->Panel11->isEnabled());
    QVERIFY(j->Panel12->isEnabled());
    QVERIFY(j->todas_as_empresas->isEnabled());
}

void TesteJanela::janela_de_status_data() {
    QTest::addColumn<int>("situacao");
    QTest::addColumn<bool>("visivel");
    QTest::addColumn<QString>("texto");
    QTest::newRow("enviando") << int(TSituacaoReinf::srEnviandoLote) << true
                              << "Enviando lote do Reinf...";
    QTest::newRow("consultando") << int(TSituacaoReinf::srConsultando) << true
                                 << "Consultando lote do Reinf...";
    QTest::newRow("ocioso") << int(TSituacaoReinf::srOcioso) << false << "";
}

void TesteJanela::janela_de_status() {
    QFETCH(int, situacao);
    QFETCH(bool, visivel);
    QFETCH(QString, texto);
    auto j = Criar();
    j->show();
    QVERIFY(QTest::qWaitForWindowExposed(j.get()));
    TfrmStatus* status = j->FrmStatus();
    QVERIFY(status);
    QCOMPARE(status->size(), QSize(481, 53));
    QVERIFY(status->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(status->findChild<QLabel*>(QStringLiteral("lblTitulo"))->text(),
             QStringLiteral("Processo de envio - Status"));
    // Through the component's notification, from another state.
    const auto s = static_cast<TSituacaoReinf>(situacao);
    // Starts from a state that differs from the one tested, so the second call is a real change.
    // For the idle row this means consulting first, which gives the window something to hide.
    j->Reinf().SetSituacao(s == TSituacaoReinf::srOcioso ? TSituacaoReinf::srConsultando
                                                         : TSituacaoReinf::srOcioso);
    j->Reinf().SetSituacao(s);
    QCOMPARE(status->isVisible(), visivel);
    if (visivel) {
        QCOMPARE(status->lblStatus()->text(), texto);
        QCOMPARE(status->geometry().center(), j->geometry().center());
    }
    QCOMPARE(j->FrmStatus(), status);  // reused
}

void TesteJanela::configuracoes_abre_e_fecha() {
    auto j = Criar();
    j->Button14->click();
    TTelaConfig* tela = j->TelaConfig();
    QVERIFY(tela->isVisibleTo(j.get()));
    QCOMPARE(tela->x(), (j->width() - tela->width()) / 2);
    QVERIFY(!j->Panel11->isEnabled());
    // Changing the environment without saving: the next request reads the file again.
    tela->rgTipoAmb->Botao(1)->click();
    tela->Label30->click();
    QVERIFY(tela->isHidden());
    QVERIFY(j->Panel11->isEnabled());
    j->Radios.value(TTipoEventoReinf::teR1000)->click();
    j->btnGerar->click();
    // Item 1 was chosen but not saved, so the request started by btnGerar puts the group back to
    // item 0 and the component back to production.
    QCOMPARE(tela->rgTipoAmb->ItemIndex(), 0);
    QVERIFY(j->Reinf().Configuracoes().WebServices().Ambiente == TnvTipoAmbiente::taProducao);
    j->sair0->click();
    // Saved, it holds.
    j->Button14->click();
    tela->rgTipoAmb->Botao(1)->click();
    tela->btnSalvarConfig->click();
    QVERIFY(tela->isHidden());
    QVERIFY(QFile::exists(FAmbiente.Arquivo(QStringLiteral("janela.ini"))));
    QVERIFY(j->Reinf().Configuracoes().WebServices().Ambiente == TnvTipoAmbiente::taHomologacao);
    // R-1000 is still selected from the first half, so the saved environment brings its clean-up
    // box into view.
    QVERIFY(!j->chk1000Limpar->isHidden());
    QVERIFY(FDialogos->Erros.isEmpty());
    // Removed so that windows built by later tests do not start in the saved environment.
    QFile::remove(FAmbiente.Arquivo(QStringLiteral("janela.ini")));
}

void TesteJanela::limpar_esvazia_os_memos() {
    auto j = Criar();
    // The memos are filled first, as clearing empty ones would prove nothing.
    for (QPlainTextEdit* m : {j->mmoDados, j->mmoXMLEnv, j->mmoXMLRet, j->memoLog})
        m->setPlainText(QStringLiteral("x"));
    // The second argument needs a bool that can be referred to; the temporary pointer keeps it
    // alive until the end of this statement, hence for the whole call.
    j->Reinf().OnGerarLog("linha do componente", *std::make_unique<bool>(false));
    QVERIFY(j->memoLog->toPlainText().endsWith(QLatin1String("linha do componente")));
    j->Button1->click();
    for (QPlainTextEdit* m : {j->mmoDados, j->mmoXMLEnv, j->mmoXMLRet, j->memoLog})
        QVERIFY(m->toPlainText().isEmpty());
}

void TesteJanela::consulta_cancelada() {
    auto j = Criar();
    j->btnConsultar->click();
    QCOMPARE(FDialogos->Perguntas,
             QStringList{QStringLiteral("WebServices: Consulta Protocolo|Protocolo")});
    // Cancelling the protocol question still opens the consultation screen, with 24 rows in its
    // grid and nothing written to the return memo. Label53 closes it and gives the panels back.
    QVERIFY(j->tela5->isVisibleTo(j.get()));
    QCOMPARE(j->tela5->x(), (j->width() - j->tela5->width()) / 2 - 3);
    QVERIFY(!j->Panel11->isEnabled() && !j->Panel12->isEnabled());
    QVERIFY(j->btnBuscarRecibo->isEnabled());
    QCOMPARE(j->consulta3->rowCount(), 24);
    QVERIFY(j->mmoDados->toPlainText().isEmpty());
    QVERIFY(j->Label53->isEnabled());
    j->Label53->click();
    QVERIFY(j->tela5->isHidden());
    QVERIFY(j->Panel11->isEnabled() && j->Panel12->isEnabled());
}

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TesteJanela)
#include "test_janela.moc"
