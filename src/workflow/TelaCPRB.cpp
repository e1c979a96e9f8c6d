/*
 * Builds the R-2060 grid from one month of the ledger and turns that grid into the event to send.
 * Abrir checks the period, finds the year's chart of accounts, writes one row per account with
 * credit and adds up the totals that decide whether sending is enabled. PreencherR2060 takes those
 * totals and sums the grid rows by activity code, so Abrir must have run for the same period
 * first. Enviar drives the request and picks up the protocol when something was sent. The grid,
 * the totals and the window state's PlanoContas are what these steps share.
 */
#include "workflow/TelaCPRB.h"

#include <optional>
#include <stdexcept>

#include "workflow/Coleta.h"
#include "workflow/IdentificacaoPeriodica.h"
#include "workflow/LogProtocolo.h"
#include "workflow/ValoresBanco.h"

namespace nv {

namespace {

// Both tables are indexed by month minus one, so their order is the calendar's. A column name
// cannot be a bound parameter, which is why the query text is joined from these fixed names and
// not from input.
constexpr std::array<const char*, 12> kCreditos = {"S_CRE01", "S_CRE02", "S_CRE03", "S_CRE04",
                                                   "S_CRE05", "S_CRE06", "S_CRE07", "S_CRE08",
                                                   "S_CRE09", "S_CRE10", "S_CRE11", "S_CRE12"};
constexpr std::array<const char*, 12> kDebitos = {"S_DEB01", "S_DEB02", "S_DEB03", "S_DEB04",
                                                  "S_DEB05", "S_DEB06", "S_DEB07", "S_DEB08",
                                                  "S_DEB09", "S_DEB10", "S_DEB11", "S_DEB12"};

// The accounts of the screen: the company's establishment and year, the year's chart,
// the accounts marked as CPRB revenue and their activity of table 09.
const char* const kContasCPRB =
    " FROM CTBSALD2, CTBCONTA, REINF_TABELA09 WHERE S_EMP = ? AND S_FIL = ? AND S_ANO = ? "
    "AND C_PC = ? AND C_CO = S_CON AND C_CPRB = ? AND T09_COD = C_CPRB_TAB";

// Expects digits only and checks nothing, so callers pass slices of a validated period: "07" goes
// 0, then 0 * 10 + 7 = 7.
int Numero(std::string_view digitos) {
    int n = 0;
    for (char c : digitos) n = n * 10 + (c - '0');
    return n;
}

int MesDoPeriodo(const std::string& periodo) {
    return Numero(std::string_view(periodo).substr(0, 2));
}

// The year starts after the slash at position 2: "07/2024" gives 2024. On a text shorter than
// three characters substr would raise std::out_of_range, so validate first.
int AnoDoPeriodo(const std::string& periodo) {
    return Numero(std::string_view(periodo).substr(3, 4));
}

std::string NaoNumerico(const std::string& onde, const char* coluna, const QVariant& valor) {
    return "Valor não numérico em " + std::string(coluna) + " " + onde + ": \"" +
           AparaTexto(valor.toString().toStdString()) +
           "\". Corrija-o no ERP antes de gerar o R-2060.";
}

}  // namespace

bool PeriodoCPRBValido(std::string_view p) {
    // The length test comes first because it keeps p[2] and the indexes read below inside the
    // text.
    if (p.size() != 7 || p[2] != '/') return false;
    for (std::size_t i : {0u, 1u, 3u, 4u, 5u, 6u})
        if (p[i] < '0' || p[i] > '9') return false;
    // Digits alone are not enough: "00/2024" and "13/2024" get this far and are refused by the
    // range.
    const int mes = Numero(p.substr(0, 2));
    return mes >= 1 && mes <= 12;
}

const char* ColunaCreditoDoMes(int mes) {
    // Month 0 becomes -1, which the cast turns into a huge index, so at() raises for it just as it
    // does for month 13.
    return kCreditos.at(static_cast<std::size_t>(mes - 1));
}

const char* ColunaDebitoDoMes(int mes) {
    return kDebitos.at(static_cast<std::size_t>(mes - 1));
}

const std::array<std::string, TTelaCPRB::kColunas>& TTelaCPRB::Cabecalhos() {
    static const std::array<std::string, kColunas> c = {
        "CONTA", "CLASSIFICADOR", "DESCRIÇÃO", "RECEITA", "ATIV", "%", "IMPOSTO"};
    return c;
}

TTelaCPRB::TTelaCPRB(TNvReinf& reinf, TBancoDados& banco, TEstadoJanela& estado,
                     const TEntradasRequisicao& entradas)
    : FReinf(reinf), FBanco(banco), FEstado(estado), FEntradas(entradas) {
    Limpar();
}

void TTelaCPRB::Limpar() {
    // The 25 rows include the header, which leaves rows 1 to 24 free. FPeriodo, the caption and
    // the window's PlanoContas are not reset here.
    FCelulas.assign(kLinhasEmRepouso, {});
    FCelulas[0] = Cabecalhos();
    FRow = 1;
    FVlr1 = FVlr2 = FVlr3 = TMoeda();
    FProtocolo.clear();
    FEnviarHabilitado = false;
}

const std::string& TTelaCPRB::Celula(int linha, int coluna) const {
    // A static string gives the out-of-range case something that outlives the call, since the
    // result is a reference.
    static const std::string vazio;
    if (linha < 0 || linha >= RowCount() || coluna < 0 || coluna >= kColunas) return vazio;
    return FCelulas[static_cast<std::size_t>(linha)][static_cast<std::size_t>(coluna)];
}

int TTelaCPRB::LinhasPreenchidas() const {
    int n = 0;
    for (int i = 1; i < RowCount(); ++i)
        if (!AparaTexto(Celula(i, kConta)).empty()) ++n;
    return n;
}

// A row is free while its account cell trims to nothing. The first 24 accounts fill the resting
// grid; the 25th finds no free row and is appended as row 25.
int TTelaCPRB::ProximaLinhaLivre() {
    for (int i = 1; i < RowCount(); ++i)
        if (AparaTexto(Celula(i, kConta)).empty()) return i;
    FCelulas.emplace_back();
    return RowCount() - 1;
}

void TTelaCPRB::Abrir(const std::string& periodo) {
    // Clearing before the period is checked means a refused period leaves an empty grid and a
    // disabled button, not the previous month's figures.
    Limpar();
    FPeriodo = periodo;
    // The month names the ledger's columns: nothing is asked of the database for a month
    // that has none.
    if (!PeriodoCPRBValido(periodo)) throw ENvException(std::string(kMsgPeriodoInvalido));
    const int mes = MesDoPeriodo(periodo);
    const int ano = AnoDoPeriodo(periodo);

    // Emptied first so that a year without a CTBEXERC row does not inherit the chart of the year
    // opened before.
    FEstado.PlanoContas.clear();
    {
        QSqlQuery q =
            FBanco.Abrir(QStringLiteral("SELECT E_PCO FROM CTBEXERC WHERE E_EMP = ? AND E_ANO = ?"),
                         {Valor(FEstado.CodEmpresa()), QVariant(ano)});
        if (q.next()) FEstado.PlanoContas = CopiaTexto(TBancoDados::Campo(q, 0), 1, 3);
    }

    try {
        // Without a chart for the year no account can match: the grid stays empty.
        if (!FEstado.PlanoContas.empty()) {
            // The columns are read by position below: 3 is the credit, 4 the activity code, 5 the
            // rate and 6 the debit. Changing this list means changing those indexes.
            const QString sql = QStringLiteral("SELECT C_CO, C_CL, C_DE, ") +
                                QString::fromLatin1(ColunaCreditoDoMes(mes)) +
                                QStringLiteral(", T09_COD, T09_ALI, ") +
                                QString::fromLatin1(ColunaDebitoDoMes(mes)) +
                                QString::fromLatin1(kContasCPRB) +
                                QStringLiteral(" ORDER BY T09_COD, C_CL");
            // The values follow the order of the placeholders in kContasCPRB: company,
            // establishment, year, chart and the revenue mark.
            QSqlQuery q =
                FBanco.Abrir(sql, {Valor(FEstado.CodEmpresa()), Valor(FEstado.CodFilial()),
                                   QVariant(ano), Valor(FEstado.PlanoContas), Valor("S")});
            while (q.next()) {
                const std::string conta = TBancoDados::Campo(q, 0);
                const std::string atividade = TBancoDados::Campo(q, 4);
                // Credit, debit and rate are all checked before the row can be skipped, so an
                // unreadable debit stops the opening even for an account without credit. NULL
                // counts as zero.
                const std::optional<TMoeda> credito = MoedaDoBanco(q.value(3));
                if (!credito)
                    throw ENvException(
                        NaoNumerico("da conta " + conta, ColunaCreditoDoMes(mes), q.value(3)));
                const std::optional<TMoeda> debito = MoedaDoBanco(q.value(6));
                if (!debito)
                    throw ENvException(
                        NaoNumerico("da conta " + conta, ColunaDebitoDoMes(mes), q.value(6)));
                const std::optional<TMoeda> aliquota = MoedaDoBanco(q.value(5));
                if (!aliquota)
                    throw ENvException(
                        NaoNumerico("da atividade " + atividade, "T09_ALI", q.value(5)));
                // A month without credit lists nothing, even with debits.
                if (!(*credito > TMoeda())) continue;

                // Debits above the credit give a negative revenue. Such an account still takes a
                // row and lowers the revenue total.
                const TMoeda receita = *credito - *debito;
                TMoeda imposto;
                if (*aliquota > TMoeda()) {
                    // The rate is a percentage, hence the divisor 100: 4.5 on 1000.55 gives about
                    // 45.0248, kept as 45.02 after the cut.
                    imposto = TMoeda::Produto(*aliquota, receita, 100);
                    // The tax is cut to cents, never rounded up.
                    if (imposto > TMoeda()) imposto = imposto.TruncadoNosCentavos();
                }
                const int linha = ProximaLinhaLivre();
                // Take this reference only after ProximaLinhaLivre, because appending a row can
                // reallocate the vector and invalidate references to its rows.
                auto& c = FCelulas[static_cast<std::size_t>(linha)];
                c[kConta] = conta;
                c[kClassificador] = TBancoDados::Campo(q, 1);
                c[kDescricao] = TBancoDados::Campo(q, 2);
                c[kReceita] = receita.Formatar();
                c[kAtividade] = atividade;
                c[kAliquota] = aliquota->Formatar();
                c[kImposto] = imposto.Formatar();
                FVlr1 += receita;
                FVlr2 += imposto;
            }
        }
    } catch (...) {
        // An error halfway through would otherwise leave some rows and partial totals on the
        // screen; the caller still receives the original exception.
        Limpar();
        throw;
    }

    // Both totals must be positive: a month whose accounts all have a zero rate shows its revenue
    // but cannot be sent.
    FEnviarHabilitado = FVlr1 > TMoeda() && FVlr2 > TMoeda();
    FEnviarCaption =
        std::string(FEstado.ModoExecucao == kModoGerar ? kCaptionGerarAgora : kCaptionEnviarAgora);
}

void TTelaCPRB::PreencherR2060() {
    const std::string& periodo = FEntradas.cprb00;
    // The period comes from the request's inputs, not from FPeriodo, so it is checked again before
    // the year is cut out of it.
    if (!PeriodoCPRBValido(periodo)) throw ENvException(std::string(kMsgPeriodoInvalido));

    auto& lista = FReinf.Eventos().ReinfEventos().R2060();
    // Clearing before New keeps the list at one event however often this runs. The event is in the
    // list before the query, so an error further down leaves it partly filled.
    lista.Clear();
    TevtCPRB& ev = lista.New().Evento();
    IdentificarEventoPeriodico(ev, periodo, FEstado.Empresa.Dados.EmitCNPJ);

    TideEstab& estab = ev.infoCPRB.ideEstab;
    estab.tpInscEstab = TTipoInscricao::tiCNPJ;
    estab.nrInscEstab = FEstado.Empresa.Dados.EmitCNPJ;
    estab.vlrRecBrutaTotal = FVlr1.ComoDouble();
    estab.vlrCPApurTotal = FVlr2.ComoDouble();
    estab.vlrCPRBSuspTotal = FVlr3.ComoDouble();

    // The same FROM and WHERE as the grid's query, grouped to get each activity code once. The
    // count itself is not read.
    QSqlQuery q =
        FBanco.Abrir(QStringLiteral("SELECT T09_COD, COUNT(*)") + QString::fromLatin1(kContasCPRB) +
                         QStringLiteral(" GROUP BY T09_COD ORDER BY T09_COD"),
                     {Valor(FEstado.CodEmpresa()), Valor(FEstado.CodFilial()),
                      QVariant(AnoDoPeriodo(periodo)), Valor(FEstado.PlanoContas), Valor("S")});
    // An unreadable cell raises instead of counting as zero, which would understate the amount
    // declared.
    auto lido = [this](int linha, int coluna) {
        const std::optional<TMoeda> v = TMoeda::LerTexto(Celula(linha, coluna));
        if (!v)
            throw ENvException("Valor ilegível na linha " + std::to_string(linha) +
                               " da tela do R-2060: \"" + Celula(linha, coluna) + "\".");
        return *v;
    };
    while (q.next()) {
        const std::string codigo = TBancoDados::Campo(q, 0);
        // What the screen shows is what is sent.
        TMoeda receita, imposto;
        for (int linha = 1; linha < RowCount(); ++linha) {
            // Codes are compared as exact text; both sides come from T09_COD through the same
            // Campo call.
            if (Celula(linha, kAtividade) != codigo) continue;
            receita += lido(linha, kReceita);
            imposto += lido(linha, kImposto);
        }
        if (!(receita > TMoeda() && imposto > TMoeda())) continue;
        TtipoCodCollectionItem& tipo = estab.tipoCod.New();
        tipo.codAtivEcon = codigo;
        tipo.vlrRecBrutaAtiv = receita.ComoDouble();
        // With exclusions and additions both zero, the base vlrBcCPRB equals the gross revenue.
        // Filling either one means recalculating the base.
        tipo.vlrExcRecBruta = 0;
        tipo.vlrAdicRecBruta = 0;
        tipo.vlrBcCPRB = receita.ComoDouble();
        tipo.vlrCPRBapur = imposto.ComoDouble();
    }
}

void TTelaCPRB::Enviar(TRequisicao& requisicao) {
    if (!FEnviarHabilitado) return;
    // Remembered so that growth of the list shows whether this call sent anything; otherwise
    // FProtocolo stays as it was.
    const std::size_t enviadas = requisicao.LinhasEnviadas().size();
    requisicao.ProcessarLinha(TTipoEventoReinf::teR2060, 0, FEntradas.cprb00);
    if (requisicao.LinhasEnviadas().size() > enviadas)
        FProtocolo = ProtocoloDoRetorno(FReinf.WebServices().EnvioLote().RetEnvioLote());
    // Not reached when ProcessarLinha raises, so a failed request is not closed from here.
    requisicao.Finalizar();
}

}  // namespace nv
