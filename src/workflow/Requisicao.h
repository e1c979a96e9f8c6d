#pragma once
// The generation request of the main window, without the window: the request inputs and
// checks, the preview grid with the last logged protocol of each row, and the send loop.
// The window and `reinf gerar` drive the same object; what the user sees (message boxes,
// focus, panels, memos) reaches them through ITelaRequisicao, and what comes from the
// database, the gatherings and the protocol log through IServicosRequisicao.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workflow/BancoDados.h"
#include "workflow/Coleta.h"
#include "workflow/Periodo.h"
#include "xml/ConversaoReinf.h"

namespace nv {

class TNvReinf;
class TTelaCPRB;

// Run modes: "Gerar XML" and "Gerar e Enviar".
inline constexpr std::string_view kModoGerar = "GA";
inline constexpr std::string_view kModoEnviar = "GE";

// The window's own messages.
inline constexpr std::string_view kMsgOperacaoAlteracao = "Operação deverá ser \"Alteração\"";
inline constexpr std::string_view kMsgNenhumEvento = "Nenhum evento selecionado.";
inline constexpr std::string_view kMsgIndiquePeriodo = "Indique o período de apuração.";
inline constexpr std::string_view kMsgInformouR2010 =
    "Contratou serviços sujeitos à retenção de contribuição previdenciária ?";
inline constexpr std::string_view kMsgInformouR2060 =
    "Possui informações sobre a apuração da Contribuição Previdenciária sobre a Receita Bruta?";
inline constexpr std::string_view kMsgInformeRecibo = "Informe o número do Recibo.";
inline constexpr std::string_view kMsgInformeCodigoEvento = "Informe o Código do Evento.";
// R-2060: the period's month names the ledger's column pair, so it must be a real one.
inline constexpr std::string_view kMsgPeriodoInvalido =
    "Período de apuração inválido: informe o mês (01 a 12) e o ano com quatro dígitos.";
inline constexpr std::string_view kMsgFalhaEnvio = "Falha no Envio";
// The user stopped a send between two lots.
inline constexpr std::string_view kMsgEnvioInterrompido =
    "Envio interrompido: os lotes já enviados foram registrados; os demais eventos não foram "
    "enviados.";
inline constexpr std::string_view kMsgXmlGerado = "XML Gerado com Sucesso!";
inline constexpr std::string_view kMsgFimTransmissao = "Fim da transmissão";

inline constexpr std::string_view kCaptionGerarAgora = "Gerar Agora";
inline constexpr std::string_view kCaptionEnviarAgora = "Enviar Agora";

// Items of the request's choice controls, index for index.
inline const std::array<std::string_view, 3> kItensOperacao = {"Inclusão", "Alteração", "Exclusão"};
inline const std::array<std::string_view, 2> kItensSimNao = {"Sim", "Não"};
inline const std::array<std::string_view, 4> kItensEventoExcluido = {"R-2010", "R-2020", "R-2060",
                                                                     "R-2070"};
inline const std::array<std::string_view, 2> kItensAcao4099 = {"Fechamento", "Reabertura"};
inline const std::array<std::string_view, 2> kItensAmbiente = {"Produção", "Restrita Reais"};

// The event radio buttons in the order the request tests them.
inline constexpr std::array<TTipoEventoReinf, 14> kEventosRequisicao = {
    TTipoEventoReinf::teR1000, TTipoEventoReinf::teR1070, TTipoEventoReinf::teR2010,
    TTipoEventoReinf::teR2020, TTipoEventoReinf::teR2060, TTipoEventoReinf::teR2070,
    TTipoEventoReinf::teR2098, TTipoEventoReinf::teR2099, TTipoEventoReinf::teR9000,
    TTipoEventoReinf::teR4010, TTipoEventoReinf::teR4020, TTipoEventoReinf::teR4040,
    TTipoEventoReinf::teR4080, TTipoEventoReinf::teR4099};

// Whether the kind's radio button can be chosen (R-1070, R-2020, R-2070, R-4040 and R-4080
// cannot).
bool EventoHabilitado(TTipoEventoReinf tipo);
// Name of the kind's radio button ("chk2099"); empty for a kind without one.
std::string RadioDoEvento(TTipoEventoReinf tipo);
// Caption of the kind's radio button.
std::string LegendaDoEvento(TTipoEventoReinf tipo);
// Name of the kind's period field ("fecha00"); empty for the kinds without one.
std::string CampoPeriodoDoEvento(TTipoEventoReinf tipo);
// Title of the preview (`titulo`), whose first six characters are the event code of the
// protocol log; empty for the kinds that have no preview.
std::string TituloDoEvento(TTipoEventoReinf tipo);
// Header of the description column of the preview.
std::string CabecalhoDescricao(TTipoEventoReinf tipo);

// Main window state shared by the request, the gatherings and the protocol log. The
// date format of the command line (`FormatoDataSQL`) lives with the connection
// (TBancoDados::FormatoDataSQL).
struct TEstadoJanela {
    TEmpresaAtual Empresa;     // `CodEmpresa`, `CodFilial`, the company list and fields
    std::string PlanoContas;   // chart of accounts of R-2060
    std::string ModoExecucao;  // "GA" or "GE"; kept between requests
    int LinhaAtual = 0;        // preview row being sent
    std::string ChaveAtual;    // its key (column 0): the supplier of an R-2010

    const std::string& CodEmpresa() const { return Empresa.CodEmpresa; }
    const std::string& CodFilial() const { return Empresa.CodFilial; }
};

// What the user typed or chose for a request, by the names of the window's controls: the
// inputs the gatherings read (TEntradasEventos) and those only the request reads. Period
// fields start as an untouched masked edit reads.
struct TEntradasRequisicao : TEntradasEventos {
    TEntradasRequisicao();

    // Event radio buttons that are on. The two tabs each hold their own buttons, so more
    // than one may be on; the request takes the first in kEventosRequisicao.
    std::set<TTipoEventoReinf> Marcados;
    void Selecionar(TTipoEventoReinf tipo) { Marcados = {tipo}; }
    std::optional<TTipoEventoReinf> Selecionado() const;

    int rgTipoAmb = 0;  // environment on the settings panel: kItensAmbiente

    std::string comp00{kPeriodoIntocado};     // R-2010
    std::string cprb00{kPeriodoIntocado};     // R-2060
    std::string comp_4010{kPeriodoIntocado};  // R-4010
    std::string comp_4020{kPeriodoIntocado};  // R-4020

    int cbVersaoDF = -1;  // layout chosen on the settings panel; -1: the component's

    // The kind's period field (by CampoPeriodoDoEvento); null for a kind without one.
    std::string* Periodo(TTipoEventoReinf tipo);
    const std::string* Periodo(TTipoEventoReinf tipo) const;
    // Period field by control name; null for another name.
    std::string* CampoPeriodo(std::string_view nome);
};

// The check run when the user leaves a period field (`comp00Exit`, not bound to
// `cprb00`): a refused text is emptied (back to the mask's blanks). True when accepted.
bool SairDoCampoPeriodo(std::string& campo);

// Which request controls are visible for the inputs (`chk1000Click` and
// `rgTipoAmbClick`); `chk1000Limpar` is unticked when it is hidden.
std::set<std::string> ControlesVisiveis(TEntradasRequisicao& entradas);
// Help text of `descricao` after a click on the control `remetente`.
std::string DescricaoAjuda(std::string_view remetente);

// A request check that failed: the message and the control that takes the focus (empty
// when the focus stays where it is).
struct TFalhaRequisicao {
    std::string Mensagem;
    std::string Foco;
};
// The first check, before the settings are read: R-1000 with the clean-up ticked wants
// the operation "Alteração".
std::optional<TFalhaRequisicao> VerificarOperacaoR1000(const TEntradasRequisicao& entradas);
// The checks after the settings are read: a kind selected, then its period and answers,
// in the window's order.
std::optional<TFalhaRequisicao> VerificarEventoEPeriodo(const TEntradasRequisicao& entradas);

// The preview grid `consulta`: one header row, 25 rows at rest, 6 columns (key,
// description, last protocol, its date, its receipt, nothing).
class TGradePrevia {
  public:
    static constexpr int kColunas = 6;
    static constexpr int kLinhasEmRepouso = 25;
    static constexpr int kChave = 0, kDescricao = 1, kProtocolo = 2, kData = 3, kRecibo = 4;

    TGradePrevia();

    int RowCount() const { return static_cast<int>(FCelulas.size()); }
    int Row() const { return FRow; }
    void SetRow(int linha);
    // Cell text; empty outside the grid.
    const std::string& Celula(int linha, int coluna) const;
    void SetCelula(int linha, int coluna, std::string texto);
    // Column 0 trims to empty.
    bool LinhaVazia(int linha) const;
    // Every cell of row 1 on emptied, 25 rows, row 1 current; headers kept.
    void Limpar();
    // First empty row from row 1 on, or a new row at the end; its index.
    int ProximaLinhaLivre();
    // Rows from 1 on whose key is not empty.
    int LinhasPreenchidas() const;

  private:
    std::vector<std::array<std::string, kColunas>> FCelulas;
    int FRow = 1;
    // Every row before this one has a key: a preview of thousands of rows is filled
    // without looking at the filled rows again for each new one.
    int FPrimeiraLivre = 1;
};

// The last protocol logged for a preview row (columns 2 to 4).
struct TProtocoloRegistrado {
    std::string Protocolo;
    std::string Data;  // PR_DAT + " " + PR_HOR
    std::string Recibo;
};

// What the window shows; every call has a do-nothing default, so that a caller without a
// screen overrides only what it reports.
class ITelaRequisicao {
  public:
    virtual ~ITelaRequisicao() = default;
    // A plain message box.
    virtual void Mensagem(const std::string& texto) {}
    // Something the user must know although the work went on (a protocol that could not
    // be written to the log); a warning box. Default: as Mensagem.
    virtual void Aviso(const std::string& texto) { Mensagem(texto); }
    // The focus to a request control, by name ("fecha00", "inf_a2", ...).
    virtual void Focar(const std::string& controle) {}
    // A confirmation box with Yes and No (question icon); true for Yes. Unanswered: No.
    virtual bool Confirmar(const std::string& texto) { return false; }
    // Pending window messages are processed (repaint during long work).
    virtual void ProcessarMensagens() {}
    // `Panel11`, `Panel12` and `todas_as_empresas` enabled or disabled.
    virtual void PaineisHabilitados(bool habilitados) {}
    // The preview panel `tela3` (or the R-2060 screen `tela4`) is centred and shown.
    virtual void MostrarPrevia() {}
    virtual void MostrarTelaCPRB() {}
    // Every overlay panel closed (`sair0Click`).
    virtual void FecharPaineis() {}
    // `titulo`, the grid, `resposta` or `enviar_agora` changed.
    virtual void PreviaAlterada() {}
    // The grid's current row follows the send loop.
    virtual void LinhaCorrente(int linha) {}
    // A row's events were generated, signed, validated and saved (Gerados of the event
    // container lists the files); and, in mode "GE", its lot was answered and logged.
    virtual void LinhaGerada(int linha) {}
    virtual void LinhaEnviada(int linha) {}
    // One more event of the row's batch was generated, signed and validated, of `total`
    // (a row may carry a whole period's events, as R-4010's does); the window repaints.
    virtual void EventoProcessado(int feitos, int total) {}
    // Between two lots of a send: `enviados` of its `total` events have gone; the window
    // repaints and shows it. False stops the send there: the lots sent are logged and
    // followed, the rest of the send (and the rows after it) is not sent.
    virtual bool LoteEnviado(int enviados, int total) { return true; }
    // `mmoXMLRet` cleared and set to the return of the lot.
    virtual void XmlRetorno(const std::string& xml) {}
    // Lines appended to `mmoDados`.
    virtual void AcrescentarDados(const std::vector<std::string>& linhas) {}
    // The lot `protocolo` is still in processing: waits `segundos` before consultation
    // number `proxima`, showing it (the window with a cancel button). False when the user
    // cancels; the lot then stays pending. Default: sleeps.
    virtual bool AguardarConsulta(int segundos, int proxima, const std::string& protocolo);
    // A processed lot: how many of its events the tax authority accepted and refused.
    virtual void EventosProcessados(int aceitos, int recusados) {}
};

// The preview rows of R-2010 (one per invoice) and the totals lines of `resposta`.
struct TPreviaR2010 {
    std::vector<std::pair<std::string, std::string>> Linhas;  // key (supplier), description
    std::vector<std::string> Totais;
};

// A gathering refuses the data of one preview row (a supplier whose invoices cannot be
// sent as they are in the ERP): nothing of that row is generated or sent; the send loop
// shows the message and goes on with the next row.
class ELinhaRecusada : public ENvException {
  public:
    using ENvException::ENvException;
};

// What the request needs from the database, the gatherings and the protocol log.
class IServicosRequisicao {
  public:
    virtual ~IServicosRequisicao() = default;

    // `LerConfiguracoes`: the settings file re-read and applied to the component.
    virtual void LerConfiguracoes() = 0;
    // E_CO and E_NO of CTBEMPR2 where E_CO = the company.
    virtual std::vector<std::pair<std::string, std::string>> Empresa(
        const std::string& codEmpresa) = 0;
    // The payment records of the period as (RI_CPF or RI_CNPJ, RI_NOM), in the database's
    // order.
    virtual std::vector<std::pair<std::string, std::string>> Pagamentos4010(
        const std::string& codEmpresa, const std::string& periodo) = 0;
    virtual std::vector<std::pair<std::string, std::string>> Pagamentos4020(
        const std::string& codEmpresa, const std::string& periodo) = 0;
    // The invoices of the month; none where services taken are not gathered.
    virtual TPreviaR2010 PreviaR2010(const TEstadoJanela& estado, const std::string& periodo) {
        return {};
    }
    // The R-2060 screen `tela4` (its grid, totals and send); none where it is not offered.
    virtual TTelaCPRB* TelaCPRB() { return nullptr; }
    // The last protocol logged for (company, event code, key); none when there is none.
    virtual std::optional<TProtocoloRegistrado> UltimoProtocolo(const std::string& codEmpresa,
                                                                const std::string& registro,
                                                                const std::string& chave) = 0;
    // The same for every key of a preview at once, by key as given; a key without a row
    // is left out. Default: UltimoProtocolo for each key (the database's version reads
    // the log once).
    virtual std::map<std::string, TProtocoloRegistrado> UltimosProtocolos(
        const std::string& codEmpresa, const std::string& registro,
        const std::vector<std::string>& chaves);

    // `PreencherEventos`: the gathering of the kind fills the component's list (R-1000
    // asks its clean-up confirmation first).
    virtual void PreencherEventos(TTipoEventoReinf tipo) = 0;
    // `TransmitirLote` of the component: true when the lot went and its answer was read.
    virtual bool TransmitirLote() = 0;
    // What TransmitirLote calls between two lots of a send (null: nothing); false from it
    // stops the send there, and EnvioInterrompido then tells so.
    virtual void AoEnviarLote(std::function<bool(int enviados, int total)> gancho) {}
    virtual bool EnvioInterrompido() { return false; }
    // Whether the tax authority took the lots of the last send. The 2.x services answer a
    // lot they refuse (422) or could not take (500) with a readable return and no
    // protocol: shown to the user, but not a send to record.
    virtual bool LoteRecebido() { return true; }
    // The raw answers of the lots of the last send.
    virtual std::string XmlRetornoLote() = 0;
    // `ExibirRetornoLote`: the lines of the last send's lot returns for `mmoDados`.
    virtual std::vector<std::string> ExibirRetornoLote() = 0;
    // `GravarProtocolo`: the log rows of the last send of the preview row `linha` (0 for
    // R-2060), whose key and title are given: one row per event, with the protocol of the
    // lot that carried it; the lots the service took (even when a later lot of the same
    // send failed) are kept to be followed. Returns what could not be recorded, which the
    // user must be told.
    virtual std::vector<std::string> GravarProtocolo(int linha, const std::string& titulo,
                                                     const std::string& chave) = 0;
    // Before the events of a row are generated for sending: events whose key already has
    // an accepted receipt in the log are offered as rectifications (asked through `tela`).
    virtual void PrepararRetificacao(const std::string& titulo, int linha,
                                     const std::string& chave, ITelaRequisicao& tela) {}
    // After the sends: the lots of the asynchronous service recorded by GravarProtocolo
    // are consulted until processed; each event's outcome is shown and its receipt put on
    // its log row.
    virtual void AcompanharLotes(ITelaRequisicao& tela) {}
    // `CarregarEmpresa`: the establishment and company data reloaded.
    virtual void CarregarEmpresa() = 0;
};

// The request: `btnGerarClick`, `enviar_agoraClick` and `sair0Click` of the main window.
// Errors of the settings, the database, the gathering, generation, signing and sending
// are raised to the caller (the window shows them in its error box); panels are given
// back when no preview could be opened.
class TRequisicao {
  public:
    // The state and the inputs belong to the window (or the command line), which keeps
    // them alive as long as the request.
    TRequisicao(TNvReinf& reinf, IServicosRequisicao& servicos, ITelaRequisicao& tela,
                TEstadoJanela& estado, TEntradasRequisicao& entradas);

    TEstadoJanela& Estado;
    TEntradasRequisicao& Entradas;

    // `btnGerarClick`; `modo` is "GA" (btnGerar) or "GE" (btnEnviar). True when a preview
    // panel was opened; false when a check stopped the request (its message shown).
    bool Gerar(std::string_view modo);
    // `enviar_agoraClick`: the send loop over the preview rows. Does nothing while
    // `enviar_agora` is disabled.
    void EnviarAgora();
    // `sair0Click`: panels closed, the side panels enabled again.
    void Sair();

    // Preview panel.
    const std::string& Titulo() const { return FTitulo; }
    const TGradePrevia& Grade() const { return FGrade; }
    const std::vector<std::string>& Resposta() const { return FResposta; }
    bool EnviarAgoraHabilitado() const { return FEnviarAgoraHabilitado; }
    const std::string& EnviarAgoraCaption() const { return FEnviarAgoraCaption; }
    bool PainelAberto() const { return FPainelAberto; }
    // Kind of the open preview.
    std::optional<TTipoEventoReinf> EventoDaPrevia() const { return FEventoPrevia; }

    // `AdicionarLinha`: the first empty row (or a new one) gets the key and the
    // description; its protocol columns of the log are filled by the preview once every
    // row is in (one read of the log for them all). `parte` is the party of the row's
    // event where the log keys events by period and party (R-2010: the supplier code, the
    // row's key when left empty; R-4010: the CPF; R-4020: the CNPJ). Returns the row.
    int AdicionarLinha(const std::string& chave, const std::string& descricao,
                       const std::string& parte = "");
    // The key under which the log knows the event of a row (see ChaveProtocolo).
    std::string ChaveDoLog(const std::string& chave, const std::string& parte = "") const;

    // Generate step of one row and, in mode "GE", its send, answer and log row (the
    // R-2060 screen uses it with row 0). A send that answers false gives "Falha no Envio"
    // and records nothing.
    void ProcessarLinha(TTipoEventoReinf tipo, int linha, const std::string& chave);
    // After the last row: `CarregarEmpresa`, the closing message of the mode, panels closed.
    void Finalizar();

    // Rows sent by the last loop with the lot accepted, and those whose send answered
    // false ("Falha no Envio").
    const std::vector<int>& LinhasEnviadas() const { return FLinhasEnviadas; }
    const std::vector<int>& LinhasComFalha() const { return FLinhasComFalha; }
    // Rows whose gathering refused their data (ELinhaRecusada), in the last loop.
    const std::vector<int>& LinhasRecusadas() const { return FLinhasRecusadas; }
    // Generate steps run by the last loop.
    int GeracoesNoUltimoEnvio() const { return FGeracoes; }
    // Whether the user stopped the last loop between two lots.
    bool EnvioInterrompido() const { return FInterrompido; }

  private:
    void PrepararPrevia();
    void MontarLinhas(TTipoEventoReinf tipo);
    // The protocol columns of the rows added since the last call, from one read of the log.
    void PreencherProtocolos();
    void PercorrerLinhas(TTipoEventoReinf tipo);

    TNvReinf& FReinf;
    IServicosRequisicao& FServicos;
    ITelaRequisicao& FTela;

    std::string FTitulo;
    TGradePrevia FGrade;
    std::vector<std::string> FResposta;
    bool FEnviarAgoraHabilitado = false;
    std::string FEnviarAgoraCaption{kCaptionEnviarAgora};
    bool FPainelAberto = false;
    std::optional<TTipoEventoReinf> FEventoPrevia;
    std::vector<std::pair<int, std::string>> FProtocolosPendentes;  // row, key in the log
    std::vector<int> FLinhasEnviadas, FLinhasComFalha, FLinhasRecusadas;
    int FGeracoes = 0;
    bool FInterrompido = false;
};

}  // namespace nv
