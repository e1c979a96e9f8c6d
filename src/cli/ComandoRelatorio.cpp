/*
 * Writes the report of what was sent in a period as a PDF. The options and the period are checked
 * before the database is opened; then MontarRelatorio joins the database with the stored replies.
 * A report without rows ends the command before Qt starts or the output is touched. Qt is needed
 * only for the PDF step, so its application object is created late and lives inside the try block.
 */
#include "cli/ComandoRelatorio.h"

#include <QByteArray>
#include <QGuiApplication>

#include <optional>
#include <ostream>

#include "cli/BancoERP.h"
#include "cli/OpcoesReinf.h"
#include "cli/RegistroManual.h"
#include "workflow/ConfiguracoesPrograma.h"
#include "relatorio/RelatorioPdf.h"
#include "workflow/BancoDados.h"
#include "workflow/LotesPendentes.h"
#include "workflow/Periodo.h"
#include "workflow/RelatorioPeriodo.h"

namespace nv::cli {

namespace {

struct TOpcoesRelatorio : TOpcoesBancoERP {
    // Optional, so that an option left out differs from one given. The command demands Periodo and
    // Saida itself, while Ini falls back to the program's default path.
    std::optional<std::string> Periodo, Saida, Ini;
    bool Ajuda = false;
};

// Takes options only: unlike importar-pagamentos there are no positional arguments and no "--"
// marker. Whether the required ones are present is left to the command, so that --help can stand
// alone.
TOpcoesRelatorio LerOpcoes(const std::vector<std::string>& args) {
    TOpcoesRelatorio o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help" || arg == "--ajuda") {
            o.Ajuda = true;
            continue;
        }
        // The size test also refuses a lone "-" and an empty argument.
        if (arg.size() < 2 || arg[0] != '-')
            throw EUsoIncorreto("Argumento inesperado para relatorio: " + arg);
        const std::string nome = arg.substr(0, arg.find('='));
        // The database options are looked up first and the three names of this command then
        // replace the result. A pointer still null after all four lookups means an unknown option.
        std::optional<std::string>* campo = o.OpcaoBanco(nome);
        if (nome == "--periodo") campo = &o.Periodo;
        if (nome == "--saida") campo = &o.Saida;
        if (nome == "--ini") campo = &o.Ini;
        if (!campo) throw EUsoIncorreto("Opção desconhecida para relatorio: " + nome);
        GuardarValorOpcao(args, i, arg, *campo);
    }
    return o;
}

TPaginaManual ManualRelatorio() {
    TPaginaManual p;
    p.Nome = "reinf relatorio";
    p.Resumo = "escreve em PDF o relatório do que foi enviado num período";
    p.Sinopse = {
        "reinf relatorio --periodo MM/AAAA --saida ARQUIVO.pdf --protocolo PROTOCOLO "
        "--banco BANCO --empresa CODIGO --formato-data FORMATO [--host HOST] [--porta PORTA] "
        "[--usuario USUARIO] [--senha-env VARIAVEL] [--ini ARQUIVO]"};
    p.Descricao =
        "Escreve o \"Relatório do período\" da janela: para cada tipo de evento enviado no "
        "período (R-2010, R-2060, R-2098, R-2099, R-4010, R-4020, R-4099, R-9000), cada envio "
        "registrado em CTBREINF_PROTOCOL com a chave, a descrição, o protocolo, a data e a "
        "hora, o recibo e a situação, e, quando a resposta da Receita Federal ao lote foi "
        "guardada, os totais que ela apurou (R-9001, R-9005, R-9011, R-9015) ao lado dos "
        "totais do ERP, com as diferenças marcadas.\n\n"
        "As respostas ficam guardadas ao lado do arquivo de configurações (--ini; por padrão "
        "o da janela), no arquivo de mesmo nome terminado em \"-retornos.json\", quando o "
        "resultado do lote é consultado. Um período sem nenhum envio não gera arquivo.";
    p.Opcoes = {ManualOpcoesBancoERP(),
                {"",
                 "",
                 {{"--periodo MM/AAAA", "o período de apuração"},
                  {"--saida ARQUIVO.pdf", "o arquivo PDF a escrever"},
                  {"--ini ARQUIVO", "o arquivo de configurações da janela"},
                  {"-h, --help", "mostra este manual"}}}};
    // Must agree with the returns of ComandoRelatorio; an empty period counts as 1, not as
    // success.
    p.Saida = {
        {"0", "relatório escrito"},
        {"1", "nada enviado no período, falha do banco ou do arquivo (nenhum arquivo escrito)"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {{"reinf relatorio --periodo 11/2026 --saida reinf-112026.pdf \\\n"
                   "    --protocolo sqlite --banco demo.sqlite --empresa 001 "
                   "--formato-data yyyy-mm-dd",
                   "O relatório de novembro de 2026 da empresa 001 do banco de demonstração:"}};
    return p;
}

// Registers the page during static initialization, by its function.
const TRegistroManual kManualRelatorio(ManualRelatorio);

}  // namespace

int ComandoRelatorio(const std::vector<std::string>& argumentos, std::ostream& saida,
                     std::ostream& erros) {
    TOpcoesRelatorio o;
    std::vector<std::string> linhaERP;
    try {
        o = LerOpcoes(argumentos);
        if (o.Ajuda) {
            saida << ManualRelatorio().Texto();
            return kSucesso;
        }
        // The presence test has to come before the next check, which dereferences the optional.
        if (!o.Periodo) throw EUsoIncorreto("Informe o período (--periodo MM/AAAA).");
        if (!PeriodoAceito(*o.Periodo))
            throw EUsoIncorreto("Período inválido: " + *o.Periodo + " (use MM/AAAA).");
        if (!o.Saida) throw EUsoIncorreto("Informe o arquivo PDF (--saida ARQUIVO.pdf).");
        linhaERP = o.LinhaERP();
    } catch (const EUsoIncorreto& e) {
        erros << "reinf: " << e.what() << "\n\n" << ManualRelatorio().Uso();
        return kUsoIncorreto;
    }
    // The password is held both in this line and in argsERP, hence the two guards; both exist
    // before the first failure exit.
    TSenhaLimpa limparSenha{linhaERP[6]};
    TArgumentosERP argsERP = TArgumentosERP::Ler(linhaERP);
    TSenhaLimpa limparSenhaERP{argsERP.Senha};
    TBancoDados banco;
    if (!ConectarBancoERP(banco, argsERP, erros)) return kFalha;
    try {
        // The settings are not loaded here: the path only serves to derive the pending lots file
        // and, from that, the stored replies file.
        const std::string ini = o.Ini ? *o.Ini : TConfiguracoesPrograma::CaminhoPadrao();
        const TLotesPendentes retornos(ArquivoRetornosGuardados(ArquivoLotesPendentes(ini)));
        const TRelatorioPeriodo r =
            MontarRelatorio(banco, argsERP.CodEmpresa, *o.Periodo, retornos.Ler());
        // Leaving here keeps a PDF already at the output path from being replaced by an empty
        // report.
        if (r.Vazio()) {
            erros << "reinf: nenhum evento foi enviado no período " << *o.Periodo
                  << ": nenhum arquivo foi escrito.\n";
            return kFalha;
        }
        // Fonts and the PDF writer need a GUI application; without a display, the
        // offscreen platform.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        // QGuiApplication keeps references to argc and argv, so they are declared before it and
        // destroyed after it. argv needs writable strings and a null at the end, hence the local
        // array instead of a literal.
        int argc = 1;
        char nome[] = "reinf";
        char* argv[] = {nome, nullptr};
        // The platform is chosen in this constructor, so the variable must be set before it. Qt
        // allows one application object per process: this command cannot run where another one is
        // alive.
        QGuiApplication aplicacao(argc, argv);
        GravarRelatorioPdf(r, *o.Saida);
        // Rows are added up over the groups: groups of 3 and 2 rows print "5 envios", a single row
        // "1 envio".
        int linhas = 0;
        for (const auto& g : r.Grupos) linhas += static_cast<int>(g.Linhas.size());
        saida << "Relatório do período " << *o.Periodo << " gravado em " << *o.Saida << ": "
              << linhas << (linhas == 1 ? " envio, " : " envios, ") << r.Diferencas()
              << " diferença(s) de totais.\n";
        return kSucesso;
    } catch (const std::exception& e) {
        erros << "reinf: " << e.what() << "\n";
        return kFalha;
    }
}

}  // namespace nv::cli
