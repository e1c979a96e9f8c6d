// Fills the demo ERP database with a large company's month (N R-2010 invoices, an
// N-record R-4010 period, a ledger of N/5 CPRB revenue accounts for R-2060 and a protocol
// log with a row for every supplier and every payee in each month of the year) on SQLite
// and, when NV_PG_AVAILABLE=1, on PostgreSQL, then times each preview as the window
// fills it ("Gerar XML" of the request: the rows, the totals and the last protocol of
// every row). Prints, per engine and preview:
//   preview_<kind>_s_<engine>=<seconds, the slowest of three fills>
//   preview_<kind>_rows_<engine>=<rows>, preview_<kind>_with_protocol_<engine>=<rows>
//   ratio_<kind>_<engine>=<seconds over the limit>
// and limit_preview_s=1.0, peak_rss_mb= and fixture_s_<engine>= (building the data).
//
// Usage: bench_previas [N]   (default 10000)
//   NV_BENCH_PASTA=<folder>  keeps the SQLite database there (default: a temporary
//                            folder, removed)
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "workflow/BancoDados.h"
#include "workflow/Requisicao.h"
#include "workflow/ServicosRequisicao.h"
#include "workflow/TelaCPRB.h"

using namespace nv;
using Relogio = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr double kLimite = 1.0;
constexpr int kVezes = 3;

double PicoMemoriaMB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024.0;
}

std::string Aspas(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

void Sistema(const std::string& comando) {
    if (std::system(comando.c_str()) != 0) {
        std::cerr << "falhou: " << comando << "\n";
        std::exit(1);
    }
}

std::string Ambiente(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

// Rows inserted through multi-row statements of bound values, in one transaction.
class TInsercao {
  public:
    TInsercao(TBancoDados& banco, std::string cabeca, int colunas)
        : FBanco(banco), FCabeca(std::move(cabeca)), FColunas(colunas) {}
    void operator()(const QVariantList& linha) {
        FValores += linha;
        if (++FLinhas == kPorComando) Descarregar();
    }
    void Descarregar() {
        if (FLinhas == 0) return;
        QString sql = QString::fromStdString(FCabeca) + QStringLiteral(" VALUES ");
        QString uma = QStringLiteral("(");
        for (int i = 0; i < FColunas; ++i) uma += i ? QStringLiteral(", ?") : QStringLiteral("?");
        uma += QStringLiteral(")");
        for (int i = 0; i < FLinhas; ++i) sql += (i ? QStringLiteral(", ") : QString()) + uma;
        FBanco.Executar(sql, FValores);
        FValores.clear();
        FLinhas = 0;
    }

  private:
    static constexpr int kPorComando = 100;
    TBancoDados& FBanco;
    std::string FCabeca;
    int FColunas;
    QVariantList FValores;
    int FLinhas = 0;
};

std::string DoisDigitos(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// The ledger accounts and the log rows the demo does not have; the number of log rows.
int Completar(TBancoDados& banco, int contas) {
    TTransacao t(banco);
    std::string atividade;
    {
        QSqlQuery q = banco.Abrir(QStringLiteral("SELECT MIN(T09_COD) FROM REINF_TABELA09"));
        if (q.next()) atividade = TBancoDados::Campo(q, 0);
    }
    {
        TInsercao conta(banco, "INSERT INTO CTBCONTA (C_PC, C_CO, C_CL, C_DE, C_CPRB, C_CPRB_TAB)", 6);
        TInsercao saldo(banco, "INSERT INTO CTBSALD2 (S_EMP, S_FIL, S_ANO, S_CON, S_CRE11, S_DEB11)",
                        6);
        for (int i = 0; i < contas; ++i) {
            const std::string co = "B" + std::to_string(100000 + i);
            conta({Valor("002"), Valor(co), Valor("3.9.9." + std::to_string(100000 + i)),
                   Valor("RECEITA DE TESTE " + std::to_string(i)), Valor("S"), Valor(atividade)});
            saldo({Valor("001"), Valor("001"), QVariant(2026), Valor(co),
                   QVariant(10000.0 + i % 997 + 0.25), QVariant(120.0 + i % 13)});
        }
        conta.Descarregar();
        saldo.Descarregar();
    }
    // Every supplier and payee of the month was sent in each month of the year.
    std::vector<std::string> fornecedores, cpfs;
    {
        QSqlQuery q = banco.Abrir(
            QStringLiteral("SELECT DISTINCT D_FOR FROM ESTENTRA WHERE D_EMP = ?"), {Valor("001")});
        while (q.next()) fornecedores.push_back(TBancoDados::Campo(q, 0));
    }
    {
        QSqlQuery q = banco.Abrir(
            QStringLiteral("SELECT RI_CPF FROM CTBREINF_4010 WHERE RI_EMP = ? AND RI_COM = ?"),
            {Valor("001"), Valor("11/2026")});
        while (q.next()) cpfs.push_back(TBancoDados::Campo(q, 0));
    }
    int linhas = 0;
    TInsercao log(banco, "INSERT INTO CTBREINF_PROTOCOL (PR_EMP, PR_REG, PR_COD, PR_DAT, PR_HOR, "
                         "PR_SEQ, PR_PROTOCOL, PR_SIT, PR_RECIBO)", 9);
    for (int mes = 1; mes <= 12; ++mes) {
        const std::string periodo = DoisDigitos(mes) + "2026";
        const std::string dia = "2026-" + DoisDigitos(mes % 12 + 1) + "-05";
        const std::string seq = "2026" + DoisDigitos(mes % 12 + 1) + "05 10:00:00";
        auto linha = [&](const char* registro, const std::string& parte) {
            log({Valor("001"), Valor(registro), Valor(periodo + parte), Valor(dia), Valor("10:00:00"),
                 Valor(seq), Valor("1.2.2026" + DoisDigitos(mes) + "." + std::to_string(linhas)),
                 Valor("1"), Valor("REC-" + std::to_string(linhas))});
            ++linhas;
        };
        for (const std::string& f : fornecedores) linha("R-2010", f);
        for (const std::string& c : cpfs) linha("R-4010", c);
    }
    log.Descarregar();
    t.Confirmar();
    // A PostgreSQL database that has seen this much writing has had its statistics taken
    // by autovacuum; without them the planner joins 10,000 invoices row by row.
    if (banco.Motor() == TMotorBanco::mbPostgreSQL) {
        QSqlQuery analise(banco.Conexao());  // a statement that cannot be prepared
        if (!analise.exec(QStringLiteral("ANALYZE"))) {
            std::cerr << "ANALYZE: " << analise.lastError().text().toStdString() << "\n";
            std::exit(1);
        }
    }
    return linhas;
}

struct TFigura {
    double Segundos = 0;
    int Linhas = 0;
    int ComProtocolo = 0;
};

// The slowest of kVezes fills of the preview through the request, as the window asks it.
TFigura Medir(TRequisicao& req, TTelaCPRB* cprb, TTipoEventoReinf tipo) {
    TFigura f;
    for (int i = 0; i < kVezes; ++i) {
        req.Entradas.Selecionar(tipo);
        const auto inicio = Relogio::now();
        if (!req.Gerar(kModoGerar)) {
            std::cerr << "a prévia de " << TipoEventoCodigo(tipo) << " não abriu\n";
            std::exit(1);
        }
        f.Segundos = std::max(f.Segundos, std::chrono::duration<double>(Relogio::now() - inicio).count());
        if (cprb) {
            f.Linhas = cprb->LinhasPreenchidas();
        } else {
            const TGradePrevia& g = req.Grade();
            f.Linhas = g.LinhasPreenchidas();
            f.ComProtocolo = 0;
            for (int l = 1; l < g.RowCount(); ++l)
                if (!g.Celula(l, TGradePrevia::kProtocolo).empty()) ++f.ComProtocolo;
        }
        req.Sair();
    }
    return f;
}

void Rodar(const std::string& motor, const std::vector<std::string>& argumentos, int contas) {
    TBancoDados banco;
    if (!banco.Conectar(TArgumentosERP::Ler(argumentos))) {
        std::cerr << "conexão: " << banco.UltimoErro() << "\n";
        std::exit(1);
    }
    auto inicio = Relogio::now();
    const int linhasLog = Completar(banco, contas);
    std::printf("fixture_s_%s=%.1f\n", motor.c_str(),
                std::chrono::duration<double>(Relogio::now() - inicio).count());
    std::printf("log_rows_%s=%d\n", motor.c_str(), linhasLog);

    TNvReinf reinf;
    TEstadoJanela estado;
    TEntradasRequisicao entradas;
    ITelaRequisicao tela;
    estado.Empresa.CodEmpresa = "001";
    estado.Empresa.CarregarEmpresa(banco);
    TServicosRequisicao servicos(reinf, banco, estado, entradas, tela);
    TRequisicao req(reinf, servicos, tela, estado, entradas);
    entradas.comp00 = entradas.comp_4010 = entradas.cprb00 = "11/2026";

    const struct {
        const char* nome;
        TTipoEventoReinf tipo;
    } previas[] = {{"r2010", TTipoEventoReinf::teR2010},
                   {"r4010", TTipoEventoReinf::teR4010},
                   {"r2060", TTipoEventoReinf::teR2060}};
    for (const auto& p : previas) {
        const TFigura f = Medir(req, p.tipo == TTipoEventoReinf::teR2060 ? servicos.TelaCPRB() : nullptr,
                                p.tipo);
        std::printf("preview_%s_s_%s=%.3f\n", p.nome, motor.c_str(), f.Segundos);
        std::printf("preview_%s_rows_%s=%d\n", p.nome, motor.c_str(), f.Linhas);
        if (p.tipo != TTipoEventoReinf::teR2060)
            std::printf("preview_%s_with_protocol_%s=%d\n", p.nome, motor.c_str(), f.ComProtocolo);
        std::printf("ratio_%s_%s=%.3f\n", p.nome, motor.c_str(), f.Segundos / kLimite);
    }
    std::fflush(stdout);
    banco.Desconectar();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (n <= 0 || n > 1000000) {
        std::cerr << "uso: bench_previas [N]\n";
        return 2;
    }
    const int contas = std::max(1, n / 5);
    std::printf("invoices=%d\npayments=%d\naccounts=%d\nlimit_preview_s=%.1f\n", n, n, contas,
                kLimite);

    const std::string pedida = Ambiente("NV_BENCH_PASTA");
    std::string pasta = (fs::temp_directory_path() / "bench_previas-XXXXXX").string();
    if (!pedida.empty()) {
        pasta = pedida;
        fs::create_directories(pasta);
    } else if (!mkdtemp(pasta.data())) {
        return 1;
    }
    const std::string criar = "NV_GERAR_DEMO=" + Aspas(NV_GERAR_DEMO) + " bash " +
                              Aspas(std::string(NV_SOURCE_DIR) + "/tools/criar-demo.sh") +
                              " --notas " + std::to_string(n) + " --pagamentos " +
                              std::to_string(n) + " >/dev/null";

    const std::string sqlite = pasta + "/demo.sqlite";
    Sistema(criar + " --sqlite " + Aspas(sqlite));
    Rodar("sqlite", {"yyyy-mm-dd", "sqlite", "", "", sqlite, "", "", "001"}, contas);

    if (Ambiente("NV_PG_AVAILABLE") == "1") {
        const std::string nome = "nv_bench_previas_" + std::to_string(getpid());
        Sistema(criar + " --postgresql " + nome);
        Rodar("postgresql",
              {"yyyy-mm-dd", "postgresql", Ambiente("PGHOST"), Ambiente("PGPORT"), nome,
               Ambiente("PGUSER"), "", "001"},
              contas);
        Sistema("psql -X -q -d postgres -c " +
                Aspas("DROP DATABASE IF EXISTS \"" + nome + "\" WITH (FORCE)"));
    }
    std::error_code ec;
    if (pedida.empty()) fs::remove_all(pasta, ec);
    std::printf("peak_rss_mb=%.1f\n", PicoMemoriaMB());
    return 0;
}
