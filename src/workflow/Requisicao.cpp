/*
 * Turns the inputs of one request into preview rows, and then into generated and, in mode "GE",
 * sent events. A table with one entry per event kind supplies names, titles and period fields, so
 * most per-kind questions are lookups in it. Gerar runs the checks, clears the previous preview,
 * builds the grid and fills its protocol columns; EnviarAgora then walks that grid and hands each
 * row it selects to ProcessarLinha. The loop and the services share the window state, which
 * carries the run mode, the current row and its key. R-2060 leaves this path after the checks,
 * because its own screen takes over. EnviarAgora works only on a preview that Gerar has opened.
 */
#include "workflow/Requisicao.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "transmission/NvReinf.h"
#include "workflow/TelaCPRB.h"

namespace nv {

namespace {

// Bytes up to the space count as blank, so tabs and line breaks go too. The cast keeps the bytes
// of accented letters from turning negative and being trimmed where char is signed. The result
// points into the caller's text and lives no longer than it.
std::string_view Aparado(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// One kind's fixed data. An empty Titulo marks a kind without a preview, which makes Gerar return
// false, and a null Campo marks a kind without a period field.
struct TDadosEvento {
    TTipoEventoReinf Tipo;
    bool Habilitado;
    const char* Radio;
    const char* Legenda;
    const char* Periodo;
    const char* Titulo;
    const char* Cabecalho;
    // Pointer to member, not to a string: the same entry then serves whichever inputs object it is
    // applied to.
    std::string TEntradasRequisicao::*Campo;
};

using E = TEntradasRequisicao;
constexpr const char* kPeriodoCab = "PERÍODO";

// Each title must go on starting with the six characters of its event code, since
// PreencherProtocolos cuts them off to search the log: "R-2010 - Retenção..." gives "R-2010".
const TDadosEvento kDados[] = {
    {TTipoEventoReinf::teR1000, true, "chk1000", "R-1000 - Informações do Contribuinte", "",
     "R-1000 - Informações do Contribuinte", "EMPRESA", nullptr},
    {TTipoEventoReinf::teR1070, false, "chk1070", "R-1070 - Tabela de Processos", "", "", "",
     nullptr},
    {TTipoEventoReinf::teR2010, true, "chk2010",
     "R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados ", "comp00",
     "R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados", "NF / EMISSÃO / BASE",
     &E::comp00},
    {TTipoEventoReinf::teR2020, false, "chk2020",
     "R-2020 - Retenção Contribuição Previdenciária  Serviços Prestados", "", "", "", nullptr},
    {TTipoEventoReinf::teR2060, true, "chk2060",
     "R-2060 - Contribuição Previdenciária sobre a Receita Bruta - CPRB", "cprb00",
     "R-2060 - Contribuição Previdenciária sobre a Receita Bruta - CPRB", "", &E::cprb00},
    {TTipoEventoReinf::teR2070, false, "chk2070",
     "R-2070 - Retenções na Fonte - IR, CSLL, Cofins, PIS/PASEP", "", "", "", nullptr},
    {TTipoEventoReinf::teR2098, true, "chk2098", "R-2098 - Reabertura dos Eventos Periódicos",
     "reabre00", "R-2098 - Reabertura dos Eventos Periódicos", kPeriodoCab, &E::reabre00},
    {TTipoEventoReinf::teR2099, true, "chk2099", "R-2099 - Fechamento dos Eventos Periódicos",
     "fecha00", "R-2099 - Fechamento dos Eventos Periódicos", kPeriodoCab, &E::fecha00},
    {TTipoEventoReinf::teR9000, true, "chk9000", "R-9000 - Exclusão de Eventos", "exc00",
     "R-9000 - Exclusão de Eventos", kPeriodoCab, &E::exc00},
    {TTipoEventoReinf::teR4010, true, "chk4010",
     "R-4010 - Pagamentos/créditos a beneficiário pessoa física", "comp_4010",
     "R-4010 - Pagamentos/créditos a beneficiário pessoa física", kPeriodoCab, &E::comp_4010},
    {TTipoEventoReinf::teR4020, true, "chk4020",
     "R-4020 - Pagamentos/créditos a beneficiário pessoa jurídica", "comp_4020",
     "R-4020 - Pagamentos/créditos a beneficiário pessoa jurídica", kPeriodoCab, &E::comp_4020},
    {TTipoEventoReinf::teR4040, false, "chk4040",
     "R-4040 - Pagamentos/créditos a beneficiários não identificados", "", "", "", nullptr},
    {TTipoEventoReinf::teR4080, false, "chk4080", "R-4080 - Retenção no recebimento", "", "", "",
     nullptr},
    {TTipoEventoReinf::teR4099, true, "chk4099",
     "R-4099 - Fechamento/reabertura dos eventos da série R-4000", "comp_4099",
     "R-4099 - Fechamento/reabertura dos eventos da série R-4000", kPeriodoCab, &E::comp_4099},
};

// Null for a kind that has no entry; the callers test for it and answer false, an empty text or
// null.
const TDadosEvento* Dados(TTipoEventoReinf tipo) {
    for (const auto& d : kDados)
        if (d.Tipo == tipo) return &d;
    return nullptr;
}

// Controls shown only while the kind's radio button is on.
struct TControlesEvento {
    TTipoEventoReinf Tipo;
    std::vector<std::string> Nomes;
};
// Built on the first call and kept. A kind that is not listed here, such as R-1000, adds nothing
// through this table; ControlesVisiveis handles the two R-1000 controls itself.
const std::vector<TControlesEvento>& ControlesPorEvento() {
    static const std::vector<TControlesEvento> c = {
        {TTipoEventoReinf::teR2010, {"comp0", "comp00"}},
        {TTipoEventoReinf::teR2060, {"cprb0", "cprb00"}},
        {TTipoEventoReinf::teR2098, {"reabre0", "reabre00"}},
        {TTipoEventoReinf::teR2099, {"fecha0", "fecha00", "inf_a1", "inf_a2", "inf_b1", "inf_b2"}},
        {TTipoEventoReinf::teR9000,
         {"exc0", "exc00", "edRecibo", "lblRecibo", "btRecibos", "cbEvento", "lblEvento"}},
        {TTipoEventoReinf::teR4010, {"comp_4010a", "comp_4010", "bt_4010"}},
        {TTipoEventoReinf::teR4020, {"comp_4020a", "comp_4020", "bt_4020"}},
        {TTipoEventoReinf::teR4099, {"comp_4099a", "comp_4099", "acao_4099"}},
    };
    return c;
}

}  // namespace

bool EventoHabilitado(TTipoEventoReinf tipo) {
    const TDadosEvento* d = Dados(tipo);
    return d && d->Habilitado;
}

std::string RadioDoEvento(TTipoEventoReinf tipo) {
    const TDadosEvento* d = Dados(tipo);
    return d ? d->Radio : "";
}

std::string LegendaDoEvento(TTipoEventoReinf tipo) {
    const TDadosEvento* d = Dados(tipo);
    return d ? d->Legenda : "";
}

std::string CampoPeriodoDoEvento(TTipoEventoReinf tipo) {
    const TDadosEvento* d = Dados(tipo);
    return d ? d->Periodo : "";
}

std::string TituloDoEvento(TTipoEventoReinf tipo) {
    const TDadosEvento* d = Dados(tipo);
    return d ? d->Titulo : "";
}

std::string CabecalhoDescricao(TTipoEventoReinf tipo) {
    const TDadosEvento* d = Dados(tipo);
    return d ? d->Cabecalho : "";
}

// ---------------------------------------------------------------------------------------
// Inputs

TEntradasRequisicao::TEntradasRequisicao() {
    // These four fields are inherited, so they cannot have default initializers in the derived
    // struct as comp00 and its neighbours do; they get the same untouched mask here.
    reabre00 = fecha00 = exc00 = comp_4099 = std::string(kPeriodoIntocado);
}

std::optional<TTipoEventoReinf> TEntradasRequisicao::Selecionado() const {
    // Walks the fixed order of the request, not the set: with R-2099 and R-4010 both on, the
    // answer is R-2099.
    for (TTipoEventoReinf t : kEventosRequisicao)
        if (Marcados.count(t)) return t;
    return std::nullopt;
}

std::string* TEntradasRequisicao::Periodo(TTipoEventoReinf tipo) {
    const TDadosEvento* d = Dados(tipo);
    return d && d->Campo ? &(this->*(d->Campo)) : nullptr;
}

const std::string* TEntradasRequisicao::Periodo(TTipoEventoReinf tipo) const {
    // Dropping const is harmless here: the other overload only works out an address, and the
    // result is const again on return.
    return const_cast<TEntradasRequisicao*>(this)->Periodo(tipo);
}

std::string* TEntradasRequisicao::CampoPeriodo(std::string_view nome) {
    // Campo is tested first because the entries without a period field have an empty name; an
    // empty `nome` would match one of them and a null member pointer would be applied.
    for (const auto& d : kDados)
        if (d.Campo && nome == d.Periodo) return &(this->*(d.Campo));
    return nullptr;
}

bool SairDoCampoPeriodo(std::string& campo) {
    if (PeriodoAceito(campo)) return true;
    campo = std::string(kPeriodoIntocado);
    return false;
}

std::set<std::string> ControlesVisiveis(TEntradasRequisicao& entradas) {
    std::set<std::string> visiveis;
    // The names are joined over every marked kind, so with one button on in each tab the controls
    // of both show.
    for (const auto& c : ControlesPorEvento())
        if (entradas.Marcados.count(c.Tipo)) visiveis.insert(c.Nomes.begin(), c.Nomes.end());
    // Index 1 of kItensAmbiente is "Restrita Reais": the clean-up of R-1000 is offered in that
    // environment alone.
    if (entradas.Marcados.count(TTipoEventoReinf::teR1000) && entradas.rgTipoAmb == 1) {
        visiveis.insert("chk1000Limpar");
        visiveis.insert("rdgOperacao");
    } else {
        // A tick left on a hidden box would still count in VerificarOperacaoR1000 and could stop
        // the request over controls the user no longer sees. This is why the inputs are taken by
        // non-const reference.
        entradas.chk1000Limpar = false;
    }
    return visiveis;
}

// Knows only the controls named here; any other gives an empty text.
std::string DescricaoAjuda(std::string_view remetente) {
    if (remetente == "chk2060") return "Contribuição Previdenciária sobre a Receita Bruta - CPRB.";
    if (remetente == "chk2098")
        return "Reabrir movimento de um período já encerrado, possibilitando o envio de "
               "retificações ou novos eventos periódicos.";
    if (remetente == "chk2099")
        return "Encerramento da transmissão dos eventos periódicos na EFD-Reinf, no período de "
               "apuração. Neste momento são consolidadas todas as informações prestadas nos "
               "eventos R-2010 a R-2070.";
    if (remetente == "chk9000")
        return "Deve ser utilizado para excluir eventos enviados indevidamente.";
    if (remetente == "chk4010")
        return "Informações referentes a pagamento, crédito, entrega, emprego ou remessa "
               "efetuado por fonte pagadora pessoa física ou jurídica  a beneficiário pessoa "
               "FÍSICA, mesmo sem retenção de imposto de renda, nos casos previstos na "
               "legislação.";
    if (remetente == "chk4020")
        return "Informações referentes a pagamento, crédito, entrega, emprego ou remessa "
               "efetuado por fonte pagadora pessoa física ou jurídica a beneficiário pessoa "
               "JURÍDICA, mesmo sem retenção de imposto de renda, nos casos previstos na "
               "legislação.";
    return {};
}

// ---------------------------------------------------------------------------------------
// Checks

std::optional<TFalhaRequisicao> VerificarOperacaoR1000(const TEntradasRequisicao& e) {
    // Index 1 of kItensOperacao is "Alteração"; 0 (Inclusão) and 2 (Exclusão) are refused while
    // the clean-up is ticked.
    if (e.Marcados.count(TTipoEventoReinf::teR1000) && e.chk1000Limpar && e.rdgOperacao != 1)
        return TFalhaRequisicao{std::string(kMsgOperacaoAlteracao), ""};
    return std::nullopt;
}

// Stops at the first failure, so the user gets one message at a time. Only the kind given by
// Selecionado is checked, even when another button is on in the other tab.
std::optional<TFalhaRequisicao> VerificarEventoEPeriodo(const TEntradasRequisicao& e) {
    const std::optional<TTipoEventoReinf> tipo = e.Selecionado();
    if (!tipo) return TFalhaRequisicao{std::string(kMsgNenhumEvento), ""};
    auto periodo = [](const std::string& campo,
                      const char* foco) -> std::optional<TFalhaRequisicao> {
        if (PeriodoVazio(campo)) return TFalhaRequisicao{std::string(kMsgIndiquePeriodo), foco};
        return std::nullopt;
    };
    switch (*tipo) {
        case TTipoEventoReinf::teR2010:
            return periodo(e.comp00, "comp00");
        case TTipoEventoReinf::teR2060:
            if (auto f = periodo(e.cprb00, "cprb00")) return f;
            // Comes after the blank test, so that an untouched field asks for the period instead
            // of calling it invalid.
            if (!PeriodoCPRBValido(e.cprb00))
                return TFalhaRequisicao{std::string(kMsgPeriodoInvalido), "cprb00"};
            return std::nullopt;
        case TTipoEventoReinf::teR2098:
            return periodo(e.reabre00, "reabre00");
        case TTipoEventoReinf::teR2099:
            if (auto f = periodo(e.fecha00, "fecha00")) return f;
            // Below zero means that no option is chosen yet; 0 and 1 are the answers of
            // kItensSimNao, and either one passes.
            if (e.inf_a2 < 0) return TFalhaRequisicao{std::string(kMsgInformouR2010), "inf_a2"};
            if (e.inf_b2 < 0) return TFalhaRequisicao{std::string(kMsgInformouR2060), "inf_b2"};
            return std::nullopt;
        case TTipoEventoReinf::teR9000:
            if (auto f = periodo(e.exc00, "exc00")) return f;
            if (Aparado(e.edRecibo).empty())
                return TFalhaRequisicao{std::string(kMsgInformeRecibo), "edRecibo"};
            if (Aparado(e.cbEvento).empty())
                return TFalhaRequisicao{std::string(kMsgInformeCodigoEvento), "cbEvento"};
            return std::nullopt;
        case TTipoEventoReinf::teR4010:
            // The empty focus name makes Gerar show the message and leave the focus where it is.
            return periodo(e.comp_4010, "");
        case TTipoEventoReinf::teR4020:
            return periodo(e.comp_4020, "");
        default:
            return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------
// Preview grid

TGradePrevia::TGradePrevia() {
    FCelulas.resize(kLinhasEmRepouso);
    FCelulas[0] = {"REGISTRO", "DESCRIÇÃO", "ULTIMO PROTOCOLO", "DATA", "RECIBO", ""};
}

void TGradePrevia::SetRow(int linha) {
    // Row 0 holds the headers and cannot become current; an index outside the grid leaves the
    // current row as it was.
    if (linha >= 1 && linha < RowCount()) FRow = linha;
}

const std::string& TGradePrevia::Celula(int linha, int coluna) const {
    // Celula returns a reference, so a cell outside the grid needs an empty string that outlives
    // the call.
    static const std::string vazio;
    if (linha < 0 || linha >= RowCount() || coluna < 0 || coluna >= kColunas) return vazio;
    return FCelulas[static_cast<std::size_t>(linha)][static_cast<std::size_t>(coluna)];
}

void TGradePrevia::SetCelula(int linha, int coluna, std::string texto) {
    if (linha < 0 || linha >= RowCount() || coluna < 0 || coluna >= kColunas) return;
    FCelulas[static_cast<std::size_t>(linha)][static_cast<std::size_t>(coluna)] = std::move(texto);
    // Keeps the rule that no row before FPrimeiraLivre is empty. With the mark at 8, clearing the
    // key of row 3 moves it back to 3, and the next ProximaLinhaLivre finds that row.
    if (coluna == kChave && linha >= 1 && linha < FPrimeiraLivre && LinhaVazia(linha))
        FPrimeiraLivre = linha;
}

bool TGradePrevia::LinhaVazia(int linha) const {
    // Only the key decides: a row with a description but a blank key counts as free and can be
    // handed out again.
    return Aparado(Celula(linha, kChave)).empty();
}

void TGradePrevia::Limpar() {
    // Rows added beyond the 25 are dropped here; the loop starts at 1 to spare the headers.
    FCelulas.resize(kLinhasEmRepouso);
    for (std::size_t i = 1; i < FCelulas.size(); ++i) FCelulas[i] = {};
    FRow = 1;
    FPrimeiraLivre = 1;
}

// The row is found, not reserved: until its key is written, a second call returns the same one. A
// cleared grid gives rows 1 to 24 in turn; the 25th request finds none free, appends row 25 and
// leaves RowCount at 26.
int TGradePrevia::ProximaLinhaLivre() {
    for (int i = FPrimeiraLivre; i < RowCount(); ++i) {
        if (LinhaVazia(i)) return FPrimeiraLivre = i;
    }
    FCelulas.emplace_back();
    return FPrimeiraLivre = RowCount() - 1;
}

int TGradePrevia::LinhasPreenchidas() const {
    int n = 0;
    for (int i = 1; i < RowCount(); ++i)
        if (!LinhaVazia(i)) ++n;
    return n;
}

// Blocks the calling thread for the whole wait and has no way to cancel, so consultation goes on.
bool ITelaRequisicao::AguardarConsulta(int segundos, int, const std::string&) {
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    return true;
}

// ---------------------------------------------------------------------------------------
// Request

TRequisicao::TRequisicao(TNvReinf& reinf, IServicosRequisicao& servicos, ITelaRequisicao& tela,
                         TEstadoJanela& estado, TEntradasRequisicao& entradas)
    : Estado(estado), Entradas(entradas), FReinf(reinf), FServicos(servicos), FTela(tela) {}

// Builds the period-and-party key of the log. For R-2010 the row's key is the supplier, so the
// period is put in front: supplier 000123 gives the text of comp00 followed by 000123. For R-4010
// and R-4020 the row's key is already the period and the party is added behind it. With no preview
// kind set, the key comes back unchanged.
std::string TRequisicao::ChaveDoLog(const std::string& chave, const std::string& parte) const {
    if (!FEventoPrevia) return chave;
    switch (*FEventoPrevia) {
        case TTipoEventoReinf::teR2010:
            return Entradas.comp00 + (parte.empty() ? chave : parte);
        case TTipoEventoReinf::teR4010:
        case TTipoEventoReinf::teR4020:
            return chave + parte;
        default:
            return chave;
    }
}

int TRequisicao::AdicionarLinha(const std::string& chave, const std::string& descricao,
                                const std::string& parte) {
    const int linha = FGrade.ProximaLinhaLivre();
    FGrade.SetCelula(linha, TGradePrevia::kChave, chave);
    FGrade.SetCelula(linha, TGradePrevia::kDescricao, descricao);
    // The log key is worked out now but looked up later. ChaveDoLog depends on FEventoPrevia, so
    // the kind must be set before rows are added.
    FProtocolosPendentes.emplace_back(linha, ChaveDoLog(chave, parte));
    return linha;
}

void TRequisicao::PreencherProtocolos() {
    std::vector<std::pair<int, std::string>> pendentes;
    // The queue is emptied before the log is read, so a read that throws leaves no old row numbers
    // behind for a later call.
    pendentes.swap(FProtocolosPendentes);
    if (pendentes.empty()) return;
    std::vector<std::string> chaves;
    chaves.reserve(pendentes.size());
    for (const auto& p : pendentes) chaves.push_back(p.second);
    const auto protocolos =
        FServicos.UltimosProtocolos(Estado.CodEmpresa(), FTitulo.substr(0, 6), chaves);
    // Goes by row, not by protocol found: several invoices of one supplier share a log key, and
    // each of their rows gets the same protocol. A key without a record leaves its columns blank.
    for (const auto& [linha, chave] : pendentes) {
        const auto p = protocolos.find(chave);
        if (p == protocolos.end()) continue;
        FGrade.SetCelula(linha, TGradePrevia::kProtocolo, p->second.Protocolo);
        FGrade.SetCelula(linha, TGradePrevia::kData, p->second.Data);
        FGrade.SetCelula(linha, TGradePrevia::kRecibo, p->second.Recibo);
    }
}

std::map<std::string, TProtocoloRegistrado> IServicosRequisicao::UltimosProtocolos(
    const std::string& codEmpresa, const std::string& registro,
    const std::vector<std::string>& chaves) {
    std::map<std::string, TProtocoloRegistrado> r;
    // A key given twice is looked up twice, and the map keeps the first result.
    for (const std::string& chave : chaves) {
        if (auto p = UltimoProtocolo(codEmpresa, registro, chave)) r.emplace(chave, std::move(*p));
    }
    return r;
}

// The order matters: the mode and the R-1000 operation are checked before the settings are read,
// so a stop there leaves ModoExecucao as it was. The old preview is cleared only after every check
// has passed.
bool TRequisicao::Gerar(std::string_view modo) {
    if (modo != kModoGerar && modo != kModoEnviar)
        throw std::invalid_argument("Modo de execução desconhecido: " + std::string(modo));

    auto falhou = [this](const std::optional<TFalhaRequisicao>& f) {
        if (!f) return false;
        FTela.Mensagem(f->Mensagem);
        if (!f->Foco.empty()) FTela.Focar(f->Foco);
        return true;
    };

    if (falhou(VerificarOperacaoR1000(Entradas))) return false;
    FServicos.LerConfiguracoes();
    Estado.ModoExecucao = std::string(modo);
    if (falhou(VerificarEventoEPeriodo(Entradas))) return false;
    // There is a value here, because VerificarEventoEPeriodo fails when no kind is selected.
    const TTipoEventoReinf tipo = *Entradas.Selecionado();

    PrepararPrevia();
    // Must follow PrepararPrevia, which resets the kind, and come before MontarLinhas, whose rows
    // use it for their log keys.
    FEventoPrevia = tipo;
    try {
        if (tipo == TTipoEventoReinf::teR2060) {
            // The R-2060 screen has its own grid and totals; it sends through
            // ProcessarLinha with row 0.
            FTitulo = TituloDoEvento(tipo);
            // The send button stays disabled on this path, as PrepararPrevia left it, so
            // EnviarAgora does nothing for R-2060.
            if (TTelaCPRB* tela = FServicos.TelaCPRB()) tela->Abrir(Entradas.cprb00);
            FPainelAberto = true;
            FTela.PreviaAlterada();
            FTela.MostrarTelaCPRB();
            return true;
        }
        MontarLinhas(tipo);
    } catch (...) {
        // Nothing was opened: the side panels come back as the close label would leave
        // them.
        FTela.PaineisHabilitados(true);
        throw;
    }

    // Rows are filled from the top, so a blank key in row 1 means that the preview found nothing
    // to send.
    FEnviarAgoraHabilitado = !Aparado(FGrade.Celula(1, TGradePrevia::kChave)).empty();
    FEnviarAgoraCaption =
        std::string(Estado.ModoExecucao == kModoGerar ? kCaptionGerarAgora : kCaptionEnviarAgora);
    FTela.PreviaAlterada();
    if (FTitulo.empty()) {
        // A kind without a preview: nothing opens, so the side panels are given back.
        FTela.PaineisHabilitados(true);
        return false;
    }
    FPainelAberto = true;
    FTela.MostrarPrevia();
    return true;
}

// Leaves the side panels disabled; Gerar must enable them again on every way out that opens no
// panel.
void TRequisicao::PrepararPrevia() {
    FTitulo.clear();
    FTela.PaineisHabilitados(false);
    FGrade.Limpar();
    FEnviarAgoraHabilitado = false;
    FResposta.clear();
    FEventoPrevia.reset();
    FProtocolosPendentes.clear();
    if (TTelaCPRB* tela = FServicos.TelaCPRB()) tela->Limpar();
    FTela.PreviaAlterada();
}

void TRequisicao::MontarLinhas(TTipoEventoReinf tipo) {
    // Set before any row is added, because PreencherProtocolos takes the event code from it at the
    // end.
    FTitulo = TituloDoEvento(tipo);
    const std::string cabecalho = CabecalhoDescricao(tipo);
    if (!cabecalho.empty()) FGrade.SetCelula(0, TGradePrevia::kDescricao, cabecalho);
    const TEntradasRequisicao& e = Entradas;

    switch (tipo) {
        case TTipoEventoReinf::teR1000:
            for (const auto& [co, no] : FServicos.Empresa(Estado.CodEmpresa()))
                AdicionarLinha(co, no);
            break;
        case TTipoEventoReinf::teR2010: {
            TPreviaR2010 previa = FServicos.PreviaR2010(Estado, e.comp00);
            for (const auto& [chave, descricao] : previa.Linhas) AdicionarLinha(chave, descricao);
            // The totals lines are moved out of the local preview after its rows have been copied
            // to the grid.
            FResposta = std::move(previa.Totais);
            break;
        }
        case TTipoEventoReinf::teR2098:
        case TTipoEventoReinf::teR2099: {
            // Both kinds have a Campo in the table, so the pointer is not null.
            const std::string& periodo = *e.Periodo(tipo);
            // Only the number of company records counts: one record gives one row with the period
            // as key. With no record there is no row, and the send button stays disabled.
            for (std::size_t i = FServicos.Empresa(Estado.CodEmpresa()).size(); i > 0; --i)
                AdicionarLinha(periodo, DescricaoPeriodo(periodo));
            break;
        }
        case TTipoEventoReinf::teR9000:
            for (std::size_t i = FServicos.Empresa(Estado.CodEmpresa()).size(); i > 0; --i)
                AdicionarLinha(e.exc00, "[" + e.edRecibo + "]   [" + e.cbEvento + "]");
            break;
        case TTipoEventoReinf::teR4010:
            for (const auto& [cpf, nome] :
                 FServicos.Pagamentos4010(Estado.CodEmpresa(), e.comp_4010))
                AdicionarLinha(e.comp_4010, cpf + " " + nome, cpf);
            break;
        case TTipoEventoReinf::teR4020:
            for (const auto& [cnpj, nome] :
                 FServicos.Pagamentos4020(Estado.CodEmpresa(), e.comp_4020))
                AdicionarLinha(e.comp_4020, cnpj + " " + nome, cnpj);
            break;
        case TTipoEventoReinf::teR4099: {
            std::string descricao = e.comp_4099;
            // The values follow kItensAcao4099; with anything else the description is the period
            // alone.
            if (e.acao_4099 == 0) descricao += "  [Fechamento]";
            if (e.acao_4099 == 1) descricao += "  [Reabertura]";
            for (std::size_t i = FServicos.Empresa(Estado.CodEmpresa()).size(); i > 0; --i)
                AdicionarLinha(e.comp_4099, descricao);
            break;
        }
        default:
            break;
    }
    PreencherProtocolos();
}

void TRequisicao::EnviarAgora() {
    // The button state outlives Sair, so the open panel is tested as well: a closed preview cannot
    // be sent again.
    if (!FPainelAberto || !FEnviarAgoraHabilitado || !FEventoPrevia) return;
    const TTipoEventoReinf tipo = *FEventoPrevia;
    // The results of the previous loop go first, so that the accessors tell of this run alone even
    // if it ends in an error.
    FLinhasEnviadas.clear();
    FLinhasComFalha.clear();
    FLinhasRecusadas.clear();
    FGeracoes = 0;
    FInterrompido = false;

    try {
        PercorrerLinhas(tipo);
    } catch (...) {
        // The lots already sent are followed all the same: their results are the company's
        // to see, and failing that they stay pending. The first error is the one shown.
        if (Estado.ModoExecucao == kModoEnviar) {
            try {
                FServicos.AcompanharLotes(FTela);
            } catch (...) {
            }
        }
        throw;
    }
    // Reached also when the user stopped the send between lots, but not after an exception, which
    // leaves the panel open.
    Finalizar();
}

void TRequisicao::PercorrerLinhas(TTipoEventoReinf tipo) {
    std::string fornecedorAnterior;
    bool periodoGerado = false;
    // The bound is the whole grid, so the unused rows are passed over by the blank test: three
    // filled rows in a grid of 25 leave 21 to skip.
    for (int linha = 1; linha < FGrade.RowCount(); ++linha) {
        if (FInterrompido) break;
        // A copy, so the key stays valid whatever the window does to the grid while its messages
        // are processed.
        const std::string chave = FGrade.Celula(linha, TGradePrevia::kChave);
        if (Aparado(chave).empty()) continue;
        FGrade.SetRow(linha);
        FTela.LinhaCorrente(linha);
        FTela.ProcessarMensagens();
        // Set before the row is processed, so that the services see which row and key they are
        // working for.
        Estado.LinhaAtual = linha;
        Estado.ChaveAtual = chave;

        if (tipo == TTipoEventoReinf::teR2010) {
            // One event covers every invoice of the supplier, listed one after another.
            if (chave == fornecedorAnterior) continue;
            // Remembered before the row runs, so a refused supplier is not tried again for its
            // next invoice. Keys 000123, 000123 and 000456 process rows 1 and 3. Only neighbours
            // are compared: a supplier that came back further down would be generated again.
            fornecedorAnterior = chave.substr(0, 6);
        } else if (tipo == TTipoEventoReinf::teR4010 || tipo == TTipoEventoReinf::teR4020) {
            // The gathering takes the whole period at once.
            if (periodoGerado) continue;
            // Also set before the row runs: if the first row is refused, the other rows of the
            // period are skipped, and only the first is listed as refused.
            periodoGerado = true;
        }
        try {
            ProcessarLinha(tipo, linha, chave);
        } catch (const ELinhaRecusada& recusa) {
            // Only a refusal of the row's data lets the loop go on; any other exception ends it
            // and goes up to EnviarAgora.
            FLinhasRecusadas.push_back(linha);
            FTela.Mensagem(recusa.what());
        }
    }
}

void TRequisicao::ProcessarLinha(TTipoEventoReinf tipo, int linha, const std::string& chave) {
    // A negative choice keeps the version the component already has. The upper bound is tested
    // before the cast, so an index past the last known layout raises instead of becoming an
    // unnamed enum value.
    if (Entradas.cbVersaoDF >= 0) {
        if (Entradas.cbVersaoDF > static_cast<int>(TVersaoReinf::v2_01_02))
            throw std::out_of_range("Versão do documento fiscal desconhecida: " +
                                    std::to_string(Entradas.cbVersaoDF));
        FReinf.Configuracoes().Geral().VersaoDF = static_cast<TVersaoReinf>(Entradas.cbVersaoDF);
    }
    // The component's list is shared by all rows; without this the events of the previous row
    // would be generated and sent again.
    FReinf.Eventos().Limpar();
    FServicos.PreencherEventos(tipo);
    const bool enviar = Estado.ModoExecucao == kModoEnviar;
    // Placed between gathering and generation: the events are already in the list, and what the
    // user answers can still shape the XML.
    if (enviar) FServicos.PrepararRetificacao(FTitulo, linha, chave, FTela);
    {
        // Progress per event while the batch runs, handed back however it ends.
        struct TProgresso {
            TProgressoEventos& gancho;
            // The hook holds `this` and the container outlives this call, so it is cleared on an
            // exception too.
            ~TProgresso() { gancho = nullptr; }
        } progresso{FReinf.Eventos().OnProgresso};
        progresso.gancho = [this](int feitos, int total) { FTela.EventoProcessado(feitos, total); };
        FReinf.ProcessarEventos();
    }
    // Counts only generations that finished; a row that raised before this point is not included.
    ++FGeracoes;
    FTela.LinhaGerada(linha);

    if (!enviar) return;
    // Shared by the normal path and the failure path below, so that both write to the log and show
    // what could not be recorded in the same way.
    auto registrar = [&] {
        for (const std::string& aviso : FServicos.GravarProtocolo(linha, FTitulo, chave))
            FTela.Aviso(aviso);
    };
    bool respondido = false;
    // Between lots the window shows how far the send is, and may stop it there.
    struct TGanchoLotes {
        IServicosRequisicao& servicos;
        // Removes the callback at every exit, early returns and exceptions included, since it also
        // holds `this`.
        ~TGanchoLotes() { servicos.AoEnviarLote(nullptr); }
    } ganchoLotes{FServicos};
    FServicos.AoEnviarLote(
        [this](int enviados, int total) { return FTela.LoteEnviado(enviados, total); });
    try {
        respondido = FServicos.TransmitirLote();
    } catch (...) {
        // A later lot of the send failed: the lots the service took before it keep their
        // protocols in the log.
        registrar();
        throw;
    }
    // The protocols go to the log before they are shown.
    registrar();
    // The stop does not make the row a failure: the lots that went are still shown and judged
    // below. The flag makes PercorrerLinhas leave before its next row.
    if (respondido && FServicos.EnvioInterrompido()) {
        FInterrompido = true;
        FTela.Mensagem(std::string(kMsgEnvioInterrompido));
    }
    if (!respondido) {
        FLinhasComFalha.push_back(linha);
        FTela.Mensagem(std::string(kMsgFalhaEnvio));
        return;
    }
    // Shown before LoteRecebido is asked, so that the user can read the return of a refused lot as
    // well.
    FTela.XmlRetorno(FServicos.XmlRetornoLote());
    FTela.AcrescentarDados(FServicos.ExibirRetornoLote());
    if (!FServicos.LoteRecebido()) {
        FLinhasComFalha.push_back(linha);
        FTela.Mensagem(std::string(kMsgFalhaEnvio));
        return;
    }
    // Reached only when the answer was read and the lot was taken, so a row ends in this list or
    // in FLinhasComFalha, not in both.
    FLinhasEnviadas.push_back(linha);
    FTela.LinhaEnviada(linha);
}

// The lots are followed first, while the panels are still open, and the closing message comes
// after the reload. It depends on the mode alone, so it also appears when some rows failed or were
// refused.
void TRequisicao::Finalizar() {
    if (Estado.ModoExecucao == kModoEnviar) FServicos.AcompanharLotes(FTela);
    FServicos.CarregarEmpresa();
    FTela.Mensagem(
        std::string(Estado.ModoExecucao == kModoEnviar ? kMsgFimTransmissao : kMsgXmlGerado));
    Sair();
}

// Closes the preview but keeps its title, grid and result lists, which can still be read
// afterwards; PrepararPrevia clears the title and the grid on the next request.
void TRequisicao::Sair() {
    FPainelAberto = false;
    FTela.FecharPaineis();
    FTela.PaineisHabilitados(true);
}

}  // namespace nv
