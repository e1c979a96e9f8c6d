#pragma once
// The main window: company list, event tabs with the request controls, memos, the
// action bar and the overlay panels (preview `tela3`, R-2060 screen `tela4`, consultation
// `tela5`, settings `tela_config`). It maps its controls to the workflow's request model and shows
// what the model reports; the work itself happens in the workflow layer.
#include <QMainWindow>
#include <QMap>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/LotesPendentes.h"
#include "workflow/Requisicao.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QButtonGroup;
class QGridLayout;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QToolButton;

namespace nv {
class TServicosRequisicao;
}

namespace nv::app {

class TDialogoConsultaLote;
class TfrmStatus;
class TPainelCPRB;
class TRadioGroup;
class TTelaConfig;

class TForm2 : public QMainWindow, public ITelaRequisicao {
    Q_OBJECT
  public:
    static constexpr const char* kTituloAplicacao = "EFD - Reinf";
    static constexpr const char* kCaption = "EFD - REINF";
    static constexpr const char* kVersao = "1.10";
    static constexpr const char* kFabricante = "Norvale Software Ltda";

    struct TOpcoes {
        // The ERP's eight arguments, without the program name.
        std::vector<std::string> Argumentos;
        // The settings file.
        QString ArquivoConfiguracoes;
        // The request's services; unset: the database-backed ones. Tests give their own.
        std::function<std::unique_ptr<IServicosRequisicao>(TForm2&)> CriarServicos;
    };

    explicit TForm2(TOpcoes opcoes, QWidget* parent = nullptr);
    ~TForm2() override;

    // First activation: reads the arguments, connects and loads the company. False when
    // the program must end: silently without arguments, after the connection message
    // when the database cannot be reached.
    bool Iniciar();

    TNvReinf& Reinf() { return *FReinf; }
    TBancoDados& Banco() { return FBanco; }
    TEstadoJanela& Estado() { return FEstado; }
    TEntradasRequisicao& Entradas() { return FEntradas; }
    TRequisicao& Requisicao() { return *FRequisicao; }
    TTelaConfig* TelaConfig() const { return tela_config; }
    TfrmStatus* FrmStatus() const { return FStatus; }
    bool Ocupado() const { return FOcupado; }

    // --- handlers
    void btnGerarClick(bool enviar);
    void enviar_agoraClick();
    // "Enviar Agora"/"Gerar Agora" of the R-2060 screen.
    void enviar_cprbClick();
    void sair0Click();
    void chk1000Click(QWidget* remetente);
    void rgTipoAmbClick();
    void Button1Click();
    void Button14Click();
    void btnSalvarConfigClick();
    void btnConsultarClick();
    // Upper bar of the consultation panel: the log rows of the chosen event from the
    // chosen day, and the receipts the tax authority holds for an event and period.
    void btnLocalizarClick();
    void btnRelatorioClick();
    void btnBuscarReciboClick();
    // R-9000: the receipts in force of the log for the chosen event and period.
    void btRecibosClick();
    // Lots sent earlier whose results are not in the log yet (the program was closed or
    // killed while they were processed): consulted again, the results recorded.
    void ConsultarLotesPendentes();
    TLotesPendentes& LotesPendentes() { return FLotesPendentes; }
    void btnValidarSchemaClick();
    void btnValidarAssinaturaClick();
    void btnLerArqXMLClick();
    // "Importar dados": the events of a JSON data file, generated and, when the user
    // confirms, sent and logged as "Gerar e Enviar" does; the outcome in the memos.
    void btnImportarDadosClick();
    // The payment record editors, modal, on the window.s connection and company.
    void bt_4010Click();
    void bt_4020Click();
    void todas_as_empresasClick(int indice);
    void NvReinf1StatusChange(TSituacaoReinf situacao);
    void NvReinf1GerarLog(const std::string& linha);
    // File to panel to component, with the contributor's CNPJ of the current company.
    void LerConfiguracoes();
    // The establishment and company fields of CodEmpresa (and the list when empty).
    void CarregarEmpresa();
    // The company list and fields from the window state.
    void AtualizarCamposEmpresa();

    // Request inputs from the controls into the model (and back for what it changed).
    void ColetarEntradas();

    // --- ITelaRequisicao
    void Mensagem(const std::string& texto) override;
    void Aviso(const std::string& texto) override;
    bool AguardarConsulta(int segundos, int proxima, const std::string& protocolo) override;
    bool Confirmar(const std::string& texto) override;
    void Focar(const std::string& controle) override;
    void ProcessarMensagens() override;
    void PaineisHabilitados(bool habilitados) override;
    void MostrarPrevia() override;
    void MostrarTelaCPRB() override;
    void FecharPaineis() override;
    void PreviaAlterada() override;
    void LinhaCorrente(int linha) override;
    void LinhaGerada(int linha) override;
    void LinhaEnviada(int linha) override;
    void EventoProcessado(int feitos, int total) override;
    bool LoteEnviado(int enviados, int total) override;
    void XmlRetorno(const std::string& xml) override;
    void AcrescentarDados(const std::vector<std::string>& linhas) override;

    // --- controls, named as the window names them
    QWidget *Panel11 = nullptr, *Panel12 = nullptr;
    QPushButton *btnGerar = nullptr, *btnEnviar = nullptr, *btnConsultar = nullptr,
                *Button1 = nullptr, *Button14 = nullptr;
    QPushButton* btnImportarDados = nullptr;
    QPushButton *btnValidarSchema = nullptr, *btnValidarAssinatura = nullptr,
                *btnLerArqXML = nullptr;
    QComboBox* todas_as_empresas = nullptr;
    QTabWidget *pgcEventos = nullptr, *pgcMemos = nullptr;
    QLabel* descricao = nullptr;
    QPlainTextEdit *mmoDados = nullptr, *mmoXMLEnv = nullptr, *mmoXMLRet = nullptr,
                   *memoLog = nullptr;
    QLabel *lblVersao = nullptr, *lblFabricante = nullptr;
    // Request controls.
    QMap<TTipoEventoReinf, QRadioButton*> Radios;
    // One kind per request: the radios sit on different tabs and groups, so they are
    // made exclusive across all of them.
    QButtonGroup* GrupoEventos = nullptr;
    QCheckBox* chk1000Limpar = nullptr;
    TRadioGroup* rdgOperacao = nullptr;
    QLineEdit *comp00 = nullptr, *cprb00 = nullptr, *reabre00 = nullptr, *fecha00 = nullptr,
              *exc00 = nullptr, *comp_4010 = nullptr, *comp_4020 = nullptr, *comp_4099 = nullptr;
    TRadioGroup *inf_a2 = nullptr, *inf_b2 = nullptr, *acao_4099 = nullptr;
    QLineEdit* edRecibo = nullptr;
    QToolButton* btRecibos = nullptr;
    QComboBox* cbEvento = nullptr;
    QPushButton *bt_4010 = nullptr, *bt_4020 = nullptr;
    QLineEdit *edSoftRazao = nullptr, *edSoftCNPJ = nullptr, *edSoftEmail = nullptr,
              *edSoftFone = nullptr, *edSoftContato = nullptr;
    // Company fields (never shown).
    QGroupBox* GroupBox7 = nullptr;
    QLineEdit *edtEmitCNPJ = nullptr, *edContNome = nullptr, *edContCPF = nullptr,
              *edContFone = nullptr, *edContCel = nullptr, *edContEmail = nullptr;
    // Preview panel.
    QFrame* tela3 = nullptr;
    QLabel* titulo = nullptr;
    QToolButton* sair0 = nullptr;
    QTableWidget* consulta = nullptr;
    QTextEdit* resposta = nullptr;
    QPushButton* enviar_agora = nullptr;
    QProgressBar* progresso = nullptr;
    // Beside the bar while a send runs: stops it before its next lot.
    QPushButton* cancelar_envio = nullptr;
    // R-2060 screen.
    TPainelCPRB* tela4 = nullptr;
    // Consultation panel.
    QFrame* tela5 = nullptr;
    QToolButton* Label53 = nullptr;
    QComboBox* cbEventosConsulta = nullptr;
    QDateEdit* dtConsulta = nullptr;
    QPushButton *btnLocalizar = nullptr, *btnBuscarRecibo = nullptr, *btnRelatorio = nullptr;
    QTableWidget* consulta3 = nullptr;
    QTextEdit* resposta3 = nullptr;
    // Settings panel.
    TTelaConfig* tela_config = nullptr;
    // The wait between consultations of a lot in processing (created when first needed).
    TDialogoConsultaLote* DialogoConsulta = nullptr;

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

  private:
    QWidget* CriarBarraAcoes();
    QWidget* CriarAreaPrincipal();
    // An event tab: its radio buttons in a column, and the grid of request inputs beside
    // them (returned).
    QGridLayout* AbaDeEventos(QWidget* aba, std::initializer_list<TTipoEventoReinf> tipos);
    // A period label and field on row `linha` of the tab's grid, shown with their kind.
    QLineEdit* LinhaPeriodo(QGridLayout* entradas, int linha, const char* rotulo,
                            const char* campo);
    QWidget* CriarAbaEventos();
    QWidget* CriarAbaOutrosEventos();
    QWidget* CriarAbaSoftwareHouse();
    QFrame* CriarTela3();
    QFrame* CriarTela5();
    QLineEdit* CampoPeriodo(const char* nome, QWidget* pai);
    QRadioButton* RadioEvento(TTipoEventoReinf tipo, QWidget* pai);
    void Condicional(QWidget* w);
    void AplicarVisibilidade();
    void Centralizar(QWidget* painel, int deslocamento);
    void ComoErro(const std::function<void()>& acao);
    void PrepararGrade(QTableWidget* grade);
    // Widths of the preview columns after a fill, and the panel's width to match.
    void AjustarGrade(QWidget* painel, QTableWidget* grade);
    // The screen's widths of the preview columns (minimums) and of the preview panels.
    static constexpr std::array<int, 6> kLargurasPrevia = {62, 312, 162, 94, 169, 34};
    static constexpr int kLarguraPainel = 880;
    // The rows of the consultation grid: key, description, protocol, date, receipt.
    void PreencherConsulta3(const std::vector<std::array<std::string, 5>>& linhas);

    TOpcoes FOpcoes;
    std::unique_ptr<TNvReinf> FReinf;
    TBancoDados FBanco;
    TEstadoJanela FEstado;
    TEntradasRequisicao FEntradas;
    std::unique_ptr<IServicosRequisicao> FServicos;
    // The database-backed services (null when a test gave its own).
    TServicosRequisicao* FServicosBanco = nullptr;
    TLotesPendentes FLotesPendentes;
    std::unique_ptr<TRequisicao> FRequisicao;
    TfrmStatus* FStatus = nullptr;
    QMap<QString, QWidget*> FCondicionais;
    QList<QLineEdit*> FCamposPeriodo;
    bool FIniciado = false;
    bool FOcupado = false;
    bool FCancelarEnvio = false;
};

}  // namespace nv::app
