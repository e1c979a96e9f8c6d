/*
 * Runs three console commands over EFD-Reinf events: generating them from the ERP database as the
 * window does, generating them from a JSON file, and polling lots still pending. Arguments are
 * first split into a command's own options and those handed to the shared parser, and only when
 * both sets are accepted is the database opened and the company loaded. The work is then done by
 * TServicosRequisicao, which reports back through TTelaTerminal. That screen's warning flag and
 * refusal count, together with the results of the request, decide the exit code. Usage errors end
 * with the command's usage text, while other exceptions become a single failure message on the
 * error stream.
 */
#include "cli/ComandoGerar.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string_view>

#include "cli/BancoERP.h"
#include "cli/ComandosReinf.h"
#include "cli/ComandosTransmissao.h"
#include "cli/OpcoesReinf.h"
#include "cli/RegistroManual.h"
#include "dados/CamposDados.h"
#include "dados/PreenchedoresDados.h"
#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/ImportacaoDados.h"
#include "workflow/LogProtocolo.h"
#include "workflow/LotesPendentes.h"
#include "workflow/RegistroEnvios.h"
#include "workflow/Requisicao.h"
#include "workflow/ServicosRequisicao.h"
#include "workflow/TelaCPRB.h"

namespace nv::cli {

namespace {

// The command's own options. Every other option is one of the component's and goes to
// the shared parser (--ini, --pfx, --schemas, --versao, --ambiente, --saida...). The
// database's come from TOpcoesBancoERP.
struct TOpcoesGerar : TOpcoesBancoERP {
    // Each is optional so that an option left out can be told from one given, which both the
    // repetition check and the per-event check depend on.
    std::optional<std::string> Evento, Periodo, Operacao, InformouR2010, InformouR2060, Recibo,
        EventoExcluido, Acao;
    // Enviar and Retificar are not tied to a kind of event, so PreencherEntradas does not check
    // them against OpcoesPorEvento; Limpar and ConfirmarLimpeza are checked there.
    bool Limpar = false, ConfirmarLimpeza = false, Enviar = false, Retificar = false, Ajuda = false;
    // Arguments for the shared parser, kept flat as a name followed by its value: "--ini=x" and
    // "--ini x" both end up as the two entries "--ini" and "x".
    std::vector<std::string> Comuns;
};

// Finds the field that receives an option's value by looking its name up in a table of member
// pointers. A null result is not an error: it tells LerOpcoes that the option belongs to the
// component. A new option with a value needs an entry here, or it will be forwarded to the shared
// parser.
std::optional<std::string>* OpcaoComValor(TOpcoesGerar& o, std::string_view nome) {
    // Built once, on the first call. The database fields are inherited from TOpcoesBancoERP, and
    // their member pointers convert implicitly to members of TOpcoesGerar, so one table serves
    // both structs. The keys are views of literals and stay valid for the whole run.
    static const std::map<std::string_view, std::optional<std::string> TOpcoesGerar::*> tabela = {
        {"--protocolo", &TOpcoesGerar::Protocolo},
        {"--host", &TOpcoesGerar::Host},
        {"--porta", &TOpcoesGerar::Porta},
        {"--banco", &TOpcoesGerar::Banco},
        {"--usuario", &TOpcoesGerar::Usuario},
        {"--senha-env", &TOpcoesGerar::SenhaEnv},
        {"--empresa", &TOpcoesGerar::Empresa},
        {"--formato-data", &TOpcoesGerar::FormatoData},
        {"--evento", &TOpcoesGerar::Evento},
        {"--periodo", &TOpcoesGerar::Periodo},
        {"--operacao", &TOpcoesGerar::Operacao},
        {"--informou-r2010", &TOpcoesGerar::InformouR2010},
        {"--informou-r2060", &TOpcoesGerar::InformouR2060},
        {"--recibo", &TOpcoesGerar::Recibo},
        {"--evento-excluido", &TOpcoesGerar::EventoExcluido},
        {"--acao", &TOpcoesGerar::Acao},
    };
    const auto i = tabela.find(nome);
    return i == tabela.end() ? nullptr : &(o.*(i->second));
}

// Same contract as OpcaoComValor, for options that take no value: null means the name is not a
// flag. LerOpcoes asks here first, so a flag never consumes the argument after it.
bool* Sinal(TOpcoesGerar& o, std::string_view nome) {
    if (nome == "--limpar") return &o.Limpar;
    if (nome == "--confirmar-limpeza") return &o.ConfirmarLimpeza;
    if (nome == "--enviar") return &o.Enviar;
    if (nome == "--retificar") return &o.Retificar;
    if (nome == "-h" || nome == "--help" || nome == "--ajuda") return &o.Ajuda;
    return nullptr;
}

// Walks the arguments once and sends each to a flag, to a field with a value, or to Comuns.
// Options it does not know are not refused here, because only the shared parser knows the
// component's names; they are assumed to take a value. Positional arguments are refused, so a
// caller that accepts one must remove it first.
TOpcoesGerar LerOpcoes(const std::vector<std::string>& args) {
    TOpcoesGerar o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-' || arg == "--")
            throw EUsoIncorreto("Argumento inesperado para o comando gerar: " + arg);
        // Only the first equals sign separates name from value, so "--saida=a=b" gives the name
        // "--saida" and the value "a=b". Without one, substr receives npos and the name is the
        // whole argument.
        const std::size_t igual = arg.find('=');
        const std::string nome = arg.substr(0, igual);
        if (bool* s = Sinal(o, nome)) {
            // A flag is refused even when the text after the equals sign would mean yes:
            // "--enviar=S" is a usage error, not a way of turning it on.
            if (igual != std::string::npos)
                throw EUsoIncorreto("A opção " + nome + " não leva valor.");
            *s = true;
            continue;
        }
        std::optional<std::string>* destino = OpcaoComValor(o, nome);
        std::string valor;
        if (igual != std::string::npos) {
            valor = arg.substr(igual + 1);
        } else if (i + 1 < args.size()) {
            // Advancing the index here consumes the value, so the loop does not see it as an
            // option. The value is taken as it stands, even when it begins with a dash.
            valor = args[++i];
        } else if (destino) {
            throw EUsoIncorreto("Falta o valor da opção " + nome);
        } else {
            // The shared parser says what is wrong with it.
            o.Comuns.push_back(nome);
            continue;
        }
        if (destino) {
            // An explicit but empty value, as in "--periodo=", counts as a mistake rather than as
            // the option being absent. Values bound for Comuns are not tested here.
            if (valor.empty()) throw EUsoIncorreto("Valor vazio na opção " + nome);
            // A second value would silently replace the first, so repetition is refused. Flags may
            // be repeated, since setting them again changes nothing.
            if (destino->has_value()) throw EUsoIncorreto("Opção repetida: " + nome);
            *destino = std::move(valor);
            continue;
        }
        // The certificate's password variable; --senha-env is the database's here.
        o.Comuns.push_back(nome == "--senha-cert-env" ? "--senha-env" : nome);
        // Must follow the name pushed just before it, since the shared parser reads the two
        // entries as a pair.
        o.Comuns.push_back(std::move(valor));
    }
    return o;
}

// The component's options through the shared parser, so that they mean here what they
// mean in every other command.
TOpcoesReinf OpcoesDoComponente(const TOpcoesGerar& o) {
    // Stands in for a real command line: the program's name, then a command that signs. The
    // pointers added after these belong to the strings in o.Comuns, which must stay unchanged
    // during the parse.
    std::vector<const char*> argv = {"reinf", "certificado"};
    for (const auto& a : o.Comuns) argv.push_back(a.c_str());
    try {
        // Parsed (and later applied by Configurar) as for a command that signs, so that a
        // token's only certificate is taken as the other commands take it.
        return LerLinhaDeComando(static_cast<int>(argv.size()), argv.data());
    } catch (const EUsoIncorreto& e) {
        std::string m = e.what();
        // The shared parser names the certificate's variable by its own option.
        const std::string de = "--senha-env", para = "--senha-cert-env";
        // The search resumes after the inserted text, so each occurrence is replaced once. A
        // message about "--senha-env" thus reaches the user as one about "--senha-cert-env", the
        // name typed for this command.
        for (auto p = m.find(de); p != std::string::npos; p = m.find(de, p + para.size()))
            m.replace(p, de.size(), para);
        throw EUsoIncorreto(m);
    }
}

// Which of the request's options each kind takes.
const std::map<TTipoEventoReinf, std::set<std::string>>& OpcoesPorEvento() {
    static const std::map<TTipoEventoReinf, std::set<std::string>> m = {
        {TTipoEventoReinf::teR1000, {"--operacao", "--limpar", "--confirmar-limpeza"}},
        {TTipoEventoReinf::teR2010, {"--periodo"}},
        {TTipoEventoReinf::teR2060, {"--periodo"}},
        {TTipoEventoReinf::teR2098, {"--periodo"}},
        {TTipoEventoReinf::teR2099, {"--periodo", "--informou-r2010", "--informou-r2060"}},
        {TTipoEventoReinf::teR9000, {"--periodo", "--recibo", "--evento-excluido"}},
        {TTipoEventoReinf::teR4010, {"--periodo"}},
        {TTipoEventoReinf::teR4020, {"--periodo"}},
        {TTipoEventoReinf::teR4099, {"--periodo", "--acao"}},
    };
    return m;
}

// Changes only the letters A to Z and leaves the bytes of accented letters alone, whatever the
// locale. "Sim" becomes "sim" and "Não" becomes "não", which is why callers compare with both the
// plain and the accented spelling.
std::string Minusculas(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Returns a choice index and not a truth value: yes is 0 and no is 1. Testing the result as a
// boolean would invert the answer. The option's name is passed only to build the error message.
int SimNao(const std::string& valor, const char* opcao) {
    const std::string v = Minusculas(valor);
    if (v == "s" || v == "sim") return 0;
    if (v == "n" || v == "nao" || v == "não") return 1;
    throw EUsoIncorreto(std::string("Valor inválido em ") + opcao + ": " + valor + " (use S ou N)");
}

// Fills the request inputs from the options; the kind must be one of the command's.
void PreencherEntradas(const TOpcoesGerar& o, TTipoEventoReinf tipo, TEntradasRequisicao& e,
                       std::ostream& erros) {
    // Throws std::out_of_range for a kind without an entry, which is not a usage error;
    // ComandoGerar checks the table before calling.
    const std::set<std::string>& aceitas = OpcoesPorEvento().at(tipo);
    const std::string codigo = TipoEventoCodigo(tipo);
    // Refuses an option that was given but does not belong to the kind. For example, "--recibo"
    // with R-2099 is an error instead of being ignored, while an option that was not given passes.
    auto exigir = [&](bool dada, const char* nome) {
        if (dada && !aceitas.count(nome))
            throw EUsoIncorreto(std::string("A opção ") + nome + " não se aplica ao " + codigo +
                                ".");
    };
    // All the applicability checks come before the first write to the inputs, so an option that
    // does not apply is reported before anything is selected or filled.
    exigir(o.Periodo.has_value(), "--periodo");
    exigir(o.Operacao.has_value(), "--operacao");
    exigir(o.Limpar, "--limpar");
    exigir(o.ConfirmarLimpeza, "--confirmar-limpeza");
    exigir(o.InformouR2010.has_value(), "--informou-r2010");
    exigir(o.InformouR2060.has_value(), "--informou-r2060");
    exigir(o.Recibo.has_value(), "--recibo");
    exigir(o.EventoExcluido.has_value(), "--evento-excluido");
    exigir(o.Acao.has_value(), "--acao");

    // The kind is selected before its fields are filled, in the order in which a user of the
    // window would work.
    e.Selecionar(tipo);
    if (o.Operacao) {
        const std::string v = Minusculas(*o.Operacao);
        if (v == "inclusao" || v == "inclusão")
            e.rdgOperacao = 0;
        else if (v == "alteracao" || v == "alteração")
            e.rdgOperacao = 1;
        else if (v == "exclusao" || v == "exclusão")
            e.rdgOperacao = 2;
        else
            throw EUsoIncorreto("Operação inválida: " + *o.Operacao +
                                " (use inclusao, alteracao ou exclusao)");
    }
    // Copied even when the flag is absent, so the box ends up cleared unless --limpar was given.
    // ComandoGerar later checks whether it survived the rules of the chosen environment.
    e.chk1000Limpar = o.Limpar;
    if (o.InformouR2010) e.inf_a2 = SimNao(*o.InformouR2010, "--informou-r2010");
    if (o.InformouR2060) e.inf_b2 = SimNao(*o.InformouR2060, "--informou-r2060");
    if (o.Recibo) e.edRecibo = *o.Recibo;
    if (o.EventoExcluido) {
        bool ok = false;
        // The comparison is exact, unlike that of the operation and the action: "r-2010" is
        // refused, and the value stored is one of the listed items.
        for (auto item : kItensEventoExcluido) ok = ok || *o.EventoExcluido == item;
        if (!ok)
            throw EUsoIncorreto("Evento a excluir inválido: " + *o.EventoExcluido +
                                " (use R-2010, R-2020, R-2060 ou R-2070)");
        e.cbEvento = *o.EventoExcluido;
    }
    if (o.Acao) {
        const std::string v = Minusculas(*o.Acao);
        if (v == "fechamento")
            e.acao_4099 = 0;
        else if (v == "reabertura")
            e.acao_4099 = 1;
        else
            throw EUsoIncorreto("Ação inválida: " + *o.Acao + " (use fechamento ou reabertura)");
    }
    // A text that does not fit the mask is a usage error and stops the command. One that fits but
    // fails the range check only prints a warning, and the run goes on with what
    // SairDoCampoPeriodo left in the field. The warning quotes the option, because the field may
    // already have been emptied.
    if (o.Periodo) {
        if (!PeriodoCabeNaMascara(*o.Periodo))
            throw EUsoIncorreto("Período inválido: " + *o.Periodo + " (use MM/AAAA)");
        // Dereferenced without a null test: only kinds whose set includes --periodo get this far
        // with a period, so each kind added with that option must also have a period field in the
        // inputs.
        std::string* campo = e.Periodo(tipo);
        *campo = *o.Periodo;
        // As on leaving the window's field: a period out of range is emptied (the R-2060
        // field has no such check; the request refuses a month it cannot read).
        if (tipo != TTipoEventoReinf::teR2060 && !SairDoCampoPeriodo(*campo))
            erros << "reinf: período recusado: " << *o.Periodo
                  << " (mês de 01 a 12, ano de 2018 a 2028)\n";
    }
}

// The window's effects on a terminal: the checks and "Falha no Envio" on stderr, the
// preview, files, returns and closing message on stdout.
class TTelaTerminal : public ITelaRequisicao {
  public:
    // Keeps references to the component and both streams, so they must outlive the screen. The two
    // booleans are the answers prepared for Confirmar, since the command never reads from the
    // terminal.
    TTelaTerminal(TNvReinf& reinf, std::ostream& saida, std::ostream& erros, bool confirmar,
                  bool retificar)
        : FReinf(reinf),
          FSaida(saida),
          FErros(erros),
          FConfirmar(confirmar),
          FRetificar(retificar) {}

    // A warning was given (a protocol or receipt not written to the log).
    bool Avisado = false;
    // Events the tax authority refused, in the lots followed.
    int Recusados = 0;
    void EventosProcessados(int aceitos, int recusados) override {
        // Adds up over every lot of the run, so 2 refusals in one lot and 1 in another leave 3.
        // The commands compare the total with zero to choose the exit code; a later lot without
        // refusals must not reset it.
        Recusados += recusados;
        if (recusados > 0)
            FErros << "reinf: " << recusados << " evento(s) recusado(s) pela Receita Federal; "
                   << aceitos << " aceito(s): veja as ocorrências acima.\n";
    }

    void Mensagem(const std::string& texto) override {
        // Only the two closing messages are results and go to the normal output. Other texts,
        // including ones added later, are treated as complaints and go to the error stream, which
        // keeps redirected output free of them.
        if (texto == kMsgXmlGerado || texto == kMsgFimTransmissao)
            FSaida << texto << "\n";
        else
            FErros << texto << "\n";
    }
    void Aviso(const std::string& texto) override {
        // Remembered as well as printed, because the commands turn a warning into a failure exit
        // code even when the sending itself went through.
        Avisado = true;
        FErros << "reinf: " << texto << "\n";
    }
    bool Confirmar(const std::string& texto) override {
        // The question is written out together with the answer that follows, so a log of the run
        // shows what was asked and which option decided it.
        FErros << texto << "\n";
        // The clean-up of R-1000 and the rectification of an accepted event each have
        // their own option: one never answers the other's question.
        if (texto == kConfirmacaoLimpeza) {
            FErros << (FConfirmar ? "Sim (--confirmar-limpeza)"
                                  : "Não: sem --confirmar-limpeza o evento não é gerado.")
                   << "\n";
            return FConfirmar;
        }
        // Answers every question other than the clean-up, so a new kind of confirmation would be
        // governed by --retificar unless it gets a branch of its own.
        FErros << (FRetificar ? "Sim (--retificar)"
                              : "Não: sem --retificar o evento vai como envio original.")
               << "\n";
        return FRetificar;
    }
    bool AguardarConsulta(int segundos, int proxima, const std::string& protocolo) override {
        FErros << "Lote " << protocolo << " em processamento; consulta " << proxima << " em "
               << segundos << " s.\n";
        // Pushes the notice out before the base class takes over; otherwise a buffered stream
        // could show it only after the wait.
        FErros.flush();
        return ITelaRequisicao::AguardarConsulta(segundos, proxima, protocolo);
    }
    void LinhaGerada(int) override {
        // The row passed in is ignored: each call lists whatever the component's collection of
        // generated events holds at that moment.
        const TGeradosCollection& g = FReinf.Eventos().Gerados();
        for (int i = 0; i < g.Count(); ++i) FSaida << "Gerado: " << g.Items(i).Caminho << ".xml\n";
    }
    void AcrescentarDados(const std::vector<std::string>& linhas) override {
        for (const auto& l : linhas) FSaida << l << "\n";
    }
    void LinhaEnviada(int) override {
        // Goes through the lots rather than the preview row it is called for, and skips those with
        // no return, since ProtocoloDoRetorno needs one to read the protocol from.
        for (const TResultadoLote& l : FReinf.WebServices().Lotes())
            if (l.RetEnvioLote)
                FSaida << "Protocolo: " << ProtocoloDoRetorno(*l.RetEnvioLote) << "\n";
    }

  private:
    TNvReinf& FReinf;
    std::ostream& FSaida;
    std::ostream& FErros;
    bool FConfirmar;
    bool FRetificar;
};

// Writes the grid as tab-separated text that other programs can split. Row 0 is printed even when
// empty, as it holds the position of the heading; later empty rows are skipped. The last column,
// kRecibo, is included.
void ImprimirPrevia(const TRequisicao& req, std::ostream& saida) {
    const TGradePrevia& g = req.Grade();
    saida << req.Titulo() << "\n";
    for (int linha = 0; linha < g.RowCount(); ++linha) {
        if (linha > 0 && g.LinhaVazia(linha)) continue;
        for (int c = 0; c <= TGradePrevia::kRecibo; ++c)
            saida << (c ? "\t" : "") << g.Celula(linha, c);
        saida << "\n";
    }
    for (const std::string& l : req.Resposta()) saida << l << "\n";
}

// The R-2060 screen: its period, the grid's rows and the three totals.
void ImprimirTelaCPRB(const TRequisicao& req, const TTelaCPRB& tela, std::ostream& saida) {
    saida << req.Titulo() << "\n"
          << "Período: " << tela.Periodo() << "\n";
    // A row counts as filled by its account column alone: if that is blank after trimming, the row
    // is left out whatever its other cells hold. Row 0 is exempt. Here the column bound is a
    // count, so the loop stops before it.
    for (int linha = 0; linha < tela.RowCount(); ++linha) {
        if (linha > 0 && AparaTexto(tela.Celula(linha, TTelaCPRB::kConta)).empty()) continue;
        for (int c = 0; c < TTelaCPRB::kColunas; ++c)
            saida << (c ? "\t" : "") << tela.Celula(linha, c);
        saida << "\n";
    }
    saida << "Receita Bruta Total: " << tela.Vlr1().Formatar(true) << "\n"
          << "Imposto: " << tela.Vlr2().Formatar(true) << "\n"
          << "Contribuição Previdenciária com exigibilidade suspensa: "
          << tela.Vlr3().Formatar(true) << "\n";
}

// The certificate's password variable must exist before anything is connected.
void ExigirSenhaCertificado(const TOpcoesReinf& comuns) {
    // Applies only when the option was given, and tests that the variable exists: one that is
    // defined but empty passes. The message uses the name the user typed, not the shared parser's.
    if (comuns.SenhaEnv && !std::getenv(comuns.SenhaEnv->c_str()))
        throw EUsoIncorreto("A variável de ambiente " + *comuns.SenhaEnv +
                            " (--senha-cert-env) não está definida.");
}

// Makes an exception's text fit for a single error message: it drops the carriage return of each
// CR LF pair, then trims line breaks and spaces from the end. "Falha\r\nERP \r\n" becomes two
// lines, "Falha" and "ERP", with nothing after them. Looking one character ahead is valid because
// the last one is followed by the terminator.
std::string SemQuebrasFinais(const char* texto) {
    std::string m;
    for (const char* c = texto; *c; ++c)
        if (!(c[0] == '\r' && c[1] == '\n')) m += *c;
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
    return m;
}

// Connects to the ERP database of the eight arguments and loads the company; false when
// the connection failed (the reason on `erros`).
bool AbrirEmpresaERP(TBancoDados& banco, TEstadoJanela& estado,
                     const std::vector<std::string>& linhaERP, std::ostream& erros) {
    // A separate parsed copy of the arguments, which lives only for this call. The guard on its
    // password is declared after it and so is destroyed first, on the failure return too.
    TArgumentosERP argsERP = TArgumentosERP::Ler(linhaERP);
    TSenhaLimpa limparSenhaERP{argsERP.Senha};
    if (!ConectarBancoERP(banco, argsERP, erros)) return false;
    // The code must be set before loading, since CarregarEmpresa receives only the database. True
    // means that the connection worked, not that the company exists: ComandoGerar looks at
    // Dados.Encontrada when it has no rows to offer.
    estado.Empresa.CodEmpresa = argsERP.CodEmpresa;
    estado.Empresa.CarregarEmpresa(banco);
    return true;
}

// Builds the page behind both --help and the usage text printed after an error. Its options are
// written by hand, so a change to OpcaoComValor, Sinal or OpcoesPorEvento has to be repeated here.
TPaginaManual ManualGerar() {
    TPaginaManual p;
    p.Nome = "reinf gerar";
    p.Resumo = "gera, assina e envia eventos do banco de dados do ERP como a janela";
    p.Sinopse = {
        "reinf gerar --protocolo PROTOCOLO --banco BANCO --empresa CODIGO --formato-data FORMATO "
        "--evento EVENTO [OPÇÕES]"};
    p.Descricao =
        "Gera os eventos como \"Gerar XML\" da janela (assinados, validados no schema e "
        "salvos); com --enviar, como \"Gerar e Enviar\": envia o lote de cada linha da prévia "
        "e grava o protocolo em CTBREINF_PROTOCOL.\n\n"
        "Conecta-se ao banco de dados do ERP com os argumentos que a janela recebe, preenche o "
        "pedido com as opções, faz as verificações da janela, com as mesmas mensagens (na "
        "saída de erros), e mostra as linhas da prévia na saída padrão.\n\n"
        "R-2010 imprime as notas da prévia e os totais e envia um evento por fornecedor; "
        "R-2060 imprime as contas da tela da CPRB e os três totais.";
    p.Opcoes = {
        ManualOpcoesBancoERP(),
        {"Evento",
         "",
         {
             {"--evento EVENTO",
              "R-1000, R-2010, R-2060, R-2098, R-2099, R-9000, R-4010, R-4020 ou R-4099"},
             {"--periodo MM/AAAA",
              "período (R-2010, R-2060, R-2098, R-2099, R-9000, R-4010, R-4020, R-4099)"},
             {"--operacao OPERACAO", "R-1000: inclusao (padrão), alteracao ou exclusao"},
             {"--limpar",
              "R-1000: limpar base de dados do contribuinte (ambiente restrito, operação "
              "alteracao)"},
             {"--confirmar-limpeza", "responde Sim à confirmação da limpeza"},
             {"--informou-r2010 S|N", "R-2099: contratou serviços sujeitos à retenção"},
             {"--informou-r2060 S|N", "R-2099: possui apuração da CPRB"},
             {"--recibo NUMERO", "R-9000: recibo do evento a excluir"},
             {"--evento-excluido EV", "R-9000: R-2010, R-2020, R-2060 ou R-2070"},
             {"--acao ACAO", "R-4099: fechamento (padrão) ou reabertura"},
             {"--enviar",
              "gera e envia; no leiaute 2.x consulta cada lote até ser processado e grava os "
              "recibos em CTBREINF_PROTOCOL"},
             {"--retificar",
              "responde Sim quando um evento já tem recibo no log: vai como retificação desse "
              "recibo"},
         }},
        {"Componente (como nos outros comandos)",
         "--ini ARQUIVO, --pfx ARQUIVO, --pkcs11 MODULO, --serie NUMERO, --schemas PASTA, "
         "--versao VERSAO, --ambiente producao|restrita, --saida PASTA, --servicos ARQUIVO, "
         "--ca-servidor ARQUIVO, --contribuinte NUMERO",
         {
             {"--senha-cert-env VARIAVEL", "variável com a senha do certificado ou o PIN"},
             {"-h, --help", "mostra este manual"},
         }},
    };
    // These meanings must follow the returns of ComandoGerar: a request refused by the window's
    // checks counts as incorrect use, whereas a preview with nothing to generate counts as a
    // failure.
    p.Saida = {
        {"0", "eventos gerados (e enviados)"},
        {"1",
         "falha do banco, do certificado, da geração ou do envio, fornecedor recusado, nada a "
         "gerar ou protocolo não gravado"},
        {"2", "uso incorreto ou pedido recusado pelas verificações"},
    };
    p.Ambiente = {{"NV_REINF_DB_SENHA", "senha do banco de dados, quando --senha-env não é dada"}};
    p.Exemplos = {
        {"reinf gerar --protocolo sqlite --banco demo.sqlite --empresa 001 \\\n"
         "    --formato-data yyyy-mm-dd --evento R-1000 \\\n"
         "    --ini ~/.config/efd-reinf/efd-reinf.ini",
         "Gera o R-1000 da empresa 001 de um banco SQLite com as configurações do programa "
         "efd-reinf:"},
        {"read -rs NV_REINF_DB_SENHA && export NV_REINF_DB_SENHA\n"
         "reinf gerar --protocolo postgresql --host erp.empresa --porta 5432 \\\n"
         "    --banco erp --usuario reinf --empresa 001 --formato-data yyyy-mm-dd \\\n"
         "    --evento R-2099 --periodo 11/2026 \\\n"
         "    --informou-r2010 S --informou-r2060 N \\\n"
         "    --ini ~/.config/efd-reinf/efd-reinf.ini --enviar",
         "Fecha o período 11/2026 no banco PostgreSQL do ERP e envia o fechamento:"},
    };
    return p;
}

// Exists for its constructor, which receives the page's function during static initialisation; the
// object is not used by name afterwards.
const TRegistroManual kManualGerar(ManualGerar);

// Joins the event codes with commas, reading them from the registered fillers, so the manual lists
// a new filler without being edited. The separator is added only once there is text before it.
std::string TiposComDados() {
    std::string r;
    for (const dados::TPreenchedor* p : dados::Preenchedores())
        r += (r.empty() ? "" : ", ") + TipoEventoCodigo(p->Tipo);
    return r;
}

TPaginaManual ManualGerarDados() {
    TPaginaManual p;
    p.Nome = "reinf gerar-dados";
    p.Resumo = "gera, assina e envia os eventos de um arquivo de dados JSON";
    p.Sinopse = {
        "reinf gerar-dados ARQUIVO.json --protocolo PROTOCOLO --banco BANCO --empresa CODIGO "
        "--formato-data FORMATO [--enviar] [OPÇÕES]"};
    // The list of accepted kinds is computed by TiposComDados, while the rest of the text is
    // fixed.
    p.Descricao =
        "Lê um arquivo JSON com um ou vários eventos ({\"eventos\": [ ... ]} ou um só evento), "
        "cujos campos têm os nomes dos elementos do leiaute, e confere o arquivo inteiro antes "
        "de assinar qualquer evento: JSON malformado, tipo de evento desconhecido, elemento "
        "obrigatório ausente, valor de tipo errado ou campo desconhecido recusam o arquivo, "
        "com o número e o tipo do evento e o caminho do campo.\n\n"
        "Depois gera, assina, valida no schema e salva os eventos; com --enviar, envia-os em "
        "lotes na ordem do contêiner, grava o protocolo de cada evento em CTBREINF_PROTOCOL, "
        "consulta cada lote até ser processado e grava os recibos, como a janela.\n\n"
        "Tipos aceitos: " +
        TiposComDados() + ". O R-2070 não tem leiaute nas versões 2.1.";
    p.Opcoes = {
        ManualOpcoesBancoERP(),
        {"Envio", "", {{"--enviar", "envia os eventos gerados e registra protocolos e recibos"}}},
        {"Componente (como nos outros comandos)",
         "--ini ARQUIVO, --pfx ARQUIVO, --pkcs11 MODULO, --serie NUMERO, --schemas PASTA, "
         "--versao VERSAO, --ambiente producao|restrita, --saida PASTA, --servicos ARQUIVO, "
         "--ca-servidor ARQUIVO, --contribuinte NUMERO",
         {
             {"--senha-cert-env VARIAVEL", "variável com a senha do certificado ou o PIN"},
             {"-h, --help", "mostra este manual"},
         }},
    };
    p.Saida = {
        {"0", "eventos gerados (e enviados e aceitos)"},
        {"1",
         "arquivo recusado, falha do banco, do certificado, da geração ou do envio, evento "
         "recusado ou protocolo não gravado"},
        {"2", "uso incorreto"},
    };
    p.Ambiente = {{"NV_REINF_DB_SENHA", "senha do banco de dados, quando --senha-env não é dada"}};
    p.Exemplos = {
        {"reinf gerar-dados eventos.json --protocolo sqlite --banco demo.sqlite \\\n"
         "    --empresa 001 --formato-data yyyy-mm-dd \\\n"
         "    --ini ~/.config/efd-reinf/efd-reinf.ini --enviar",
         "Gera e envia os eventos de eventos.json pela empresa 001:"},
    };
    return p;
}

const TRegistroManual kManualGerarDados(ManualGerarDados);

}  // namespace

int ComandoGerar(const std::vector<std::string>& argumentos, std::ostream& saida,
                 std::ostream& erros) {
    // Returns the exit code as well as printing, so both the parsing stage and the later catch can
    // end the command in the same way.
    auto usoIncorreto = [&](const std::string& m) {
        erros << "reinf: " << m << "\n\n" << ManualGerar().Uso();
        return kUsoIncorreto;
    };
    // Declared outside the try because the second stage needs them after parsing has succeeded;
    // every failure in between returns.
    TOpcoesGerar o;
    TOpcoesReinf comuns;
    std::vector<std::string> linhaERP;
    std::optional<TTipoEventoReinf> tipo;
    try {
        o = LerOpcoes(argumentos);
        // Help is answered before the remaining options are examined, so it works without a
        // database or a certificate. An argument that LerOpcoes refuses still takes precedence.
        if (o.Ajuda) {
            saida << ManualGerar().Texto();
            return kSucesso;
        }
        comuns = OpcoesDoComponente(o);
        linhaERP = o.LinhaERP();
        ExigirSenhaCertificado(comuns);
        if (o.Evento) {
            bool ok = false;
            const TTipoEventoReinf t = TipoEventoPorCodigo(*o.Evento, ok);
            // Three refusals with different messages: a code that is unknown or has no choice in
            // the window, a kind that is disabled, and one that this command has no option set
            // for. The last check is what makes the lookup in PreencherEntradas succeed.
            if (!ok || RadioDoEvento(t).empty())
                throw EUsoIncorreto("Evento desconhecido: " + *o.Evento +
                                    " (use R-1000, R-2010, R-2060, R-2098, R-2099, R-9000, "
                                    "R-4010, R-4020 ou R-4099)");
            if (!EventoHabilitado(t))
                throw EUsoIncorreto("O evento " + TipoEventoCodigo(t) + " não está disponível.");
            if (!OpcoesPorEvento().count(t))
                throw EUsoIncorreto("O evento " + TipoEventoCodigo(t) +
                                    " ainda não é gerado pela linha de comando.");
            tipo = t;
        }
    } catch (const EUsoIncorreto& e) {
        return usoIncorreto(e.what());
    }
    // Index 6 is the password's place in the ERP argument list. The guard is declared after the
    // vector, so it is destroyed while that string still exists.
    TSenhaLimpa limparSenha{linhaERP[6]};

    TNvReinf reinf;
    TEstadoJanela estado;
    TEntradasRequisicao entradas;
    TTelaTerminal tela(reinf, saida, erros, o.ConfirmarLimpeza, o.Retificar);
    TBancoDados banco;
    // `LerConfiguracoes`: the settings file and the options, the company as the
    // contributor (unless --contribuinte names another).
    auto configurar = [&] {
        Configurar(reinf, comuns, erros);
        reinf.Configuracoes().Geral().IdContribuinte = estado.Empresa.Dados.EmitCNPJ;
        ConfigurarTransmissao(reinf, comuns);
    };
    try {
        // Needed this early because the environment read further down comes from these settings.
        // The options are also checked before connecting, so an invalid operation or period costs
        // no database access.
        configurar();
        // Without a kind the request itself says what is missing.
        if (tipo) PreencherEntradas(o, *tipo, entradas, erros);
        // The software house of the settings file, as the window's tab starts.
        if (comuns.Ini) {
            TConfiguracoesPrograma programa;
            programa.Ler(*comuns.Ini);
            entradas.UsarSoftwareHouse(programa.SoftwareHouse);
        }
        // The window's choice index: 0 for production and 1 for any other environment. It is set
        // before ControlesVisiveis runs, so that the controls are evaluated for the right
        // environment.
        entradas.rgTipoAmb =
            reinf.Configuracoes().WebServices().Ambiente == TnvTipoAmbiente::taProducao ? 0 : 1;
        // ControlesVisiveis applies the window's rules to the inputs and may clear the box.
        // Reading it again shows whether the request survived; if not, the run continues without
        // the clean-up after a notice.
        if (o.Limpar) {
            ControlesVisiveis(entradas);
            if (!entradas.chk1000Limpar)
                erros << "reinf: --limpar vale apenas no ambiente restrito; ignorado.\n";
        }

        if (!AbrirEmpresaERP(banco, estado, linhaERP, erros)) return kFalha;

        TServicosRequisicao servicos(reinf, banco, estado, entradas, tela);
        servicos.OnLerConfiguracoes = configurar;
        // The journal's path is derived from the settings file in use, so runs that share a
        // settings file share their pending lots. Only the address is given to the services, so
        // the object has to stay alive while they work.
        TLotesPendentes pendentes(ArquivoLotesPendentes(ArquivoConfiguracoesDoComando(comuns)));
        servicos.Pendentes = &pendentes;
        servicos.OpcoesConsulta = OpcoesConsultaDoComando(comuns);
        TRequisicao req(reinf, servicos, tela, estado, entradas);

        // The mode is fixed here and still holds when EnviarAgora is called further down, so that
        // call is also made when only generating. The reasons for a refusal have already been
        // shown through the screen.
        if (!req.Gerar(o.Enviar ? kModoEnviar : kModoGerar)) return kUsoIncorreto;
        if (req.EventoDaPrevia() == TTipoEventoReinf::teR2060) {
            // Its own screen: "Enviar Agora" of `tela4` instead of the preview's loop.
            TTelaCPRB& cprb = *servicos.TelaCPRB();
            ImprimirTelaCPRB(req, cprb, saida);
            if (!cprb.EnviarHabilitado()) {
                erros << "reinf: nada a gerar: a receita bruta ou o imposto do período não é "
                         "maior que zero.\n";
                return kFalha;
            }
            // Failures already recorded when the request was prepared are set aside: with 2 before
            // and 2 after, the sending added none, while 3 after makes the command fail.
            const std::size_t falhas = req.LinhasComFalha().size();
            cprb.Enviar(req);
            if (req.LinhasComFalha().size() > falhas || tela.Avisado || tela.Recusados > 0)
                return kFalha;
            return kSucesso;
        }
        ImprimirPrevia(req, saida);
        if (!req.EnviarAgoraHabilitado()) {
            erros << "reinf: nada a gerar: a prévia não tem linhas";
            // An empty preview is often just a mistyped company code, so that cause is named when
            // the company was not found.
            if (!estado.Empresa.Dados.Encontrada)
                erros << " (empresa " << estado.CodEmpresa() << " não encontrada)";
            erros << ".\n";
            return kFalha;
        }
        req.EnviarAgora();
        // Any failed or refused row, warning or rejected event makes the whole command fail, even
        // if other rows were sent, so a script cannot take a partial result for success.
        if (!req.LinhasComFalha().empty() || !req.LinhasRecusadas().empty() || tela.Avisado ||
            tela.Recusados > 0)
            return kFalha;
        return kSucesso;
    } catch (const EUsoIncorreto& e) {
        // Reached by the errors PreencherEntradas throws, which happen inside this second try.
        // They get the usage text and code, unlike those in the next handler.
        return usoIncorreto(e.what());
    } catch (const std::exception& e) {
        erros << "reinf: " << SemQuebrasFinais(e.what()) << "\n";
        return kFalha;
    }
}

int ComandoGerarDados(const std::vector<std::string>& argumentos, std::ostream& saida,
                      std::ostream& erros) {
    auto usoIncorreto = [&](const std::string& m) {
        erros << "reinf: " << m << "\n\n" << ManualGerarDados().Uso();
        return kUsoIncorreto;
    };
    TOpcoesGerar o;
    TOpcoesReinf comuns;
    std::vector<std::string> linhaERP;
    std::string arquivo;
    try {
        std::vector<std::string> args = argumentos;
        // The data file is recognised only in first place and removed before parsing, because
        // LerOpcoes refuses positional arguments. "gerar-dados eventos.json --enviar" works,
        // whereas "gerar-dados --enviar eventos.json" stops at the file name.
        if (!args.empty() && !args.front().empty() && args.front()[0] != '-') {
            arquivo = args.front();
            args.erase(args.begin());
        }
        o = LerOpcoes(args);
        if (o.Ajuda) {
            saida << ManualGerarDados().Texto();
            return kSucesso;
        }
        // Tested after the help option, so that "gerar-dados --ajuda" needs no file.
        if (arquivo.empty())
            throw EUsoIncorreto("Falta o arquivo de dados (reinf gerar-dados ARQUIVO.json).");
        // The parser is shared with `gerar` and accepts its event options, so they are turned down
        // here rather than ignored; the file alone describes the events.
        if (o.Evento || o.Periodo || o.Operacao || o.Limpar || o.Retificar || o.Recibo ||
            o.EventoExcluido || o.Acao || o.InformouR2010 || o.InformouR2060 || o.ConfirmarLimpeza)
            throw EUsoIncorreto(
                "gerar-dados leva o arquivo, o banco, a empresa, --enviar e as "
                "opções do componente: os eventos vêm do arquivo.");
        comuns = OpcoesDoComponente(o);
        linhaERP = o.LinhaERP();
        ExigirSenhaCertificado(comuns);
    } catch (const EUsoIncorreto& e) {
        return usoIncorreto(e.what());
    }
    TSenhaLimpa limparSenha{linhaERP[6]};
    try {
        TNvReinf reinf;
        TEstadoJanela estado;
        TEntradasRequisicao entradas;
        // Both confirmations are answered No, as this command refuses the two options that would
        // answer Yes.
        TTelaTerminal tela(reinf, saida, erros, false, false);
        TBancoDados banco;
        // The company comes before the settings here, because its tax number is copied into them
        // just below and they are applied only once.
        if (!AbrirEmpresaERP(banco, estado, linhaERP, erros)) return kFalha;
        Configurar(reinf, comuns, erros);
        reinf.Configuracoes().Geral().IdContribuinte = estado.Empresa.Dados.EmitCNPJ;
        ConfigurarTransmissao(reinf, comuns);

        TServicosRequisicao servicos(reinf, banco, estado, entradas, tela);
        TLotesPendentes pendentes(ArquivoLotesPendentes(ArquivoConfiguracoesDoComando(comuns)));
        servicos.Pendentes = &pendentes;
        servicos.OpcoesConsulta = OpcoesConsultaDoComando(comuns);
        const TResultadoImportacaoDados r =
            ImportarDados(arquivo, o.Enviar, reinf, servicos, tela, estado.CodEmpresa());
        // Without --enviar, the command succeeds if the import returns without throwing. With it,
        // success also requires that the import reports the events as sent, with no warning and no
        // refusal.
        if (o.Enviar && (!r.Enviado || tela.Avisado || tela.Recusados > 0)) return kFalha;
        return kSucesso;
    } catch (const std::exception& e) {
        erros << "reinf: " << SemQuebrasFinais(e.what()) << "\n";
        return kFalha;
    }
}

int ComandoConsultarPendentes(const std::vector<std::string>& argumentos, std::ostream& saida,
                              std::ostream& erros) {
    // A way of `consultar`, whose page says it.
    const TPaginaManual manual = ManualComando("consultar").value_or(TPaginaManual{});
    auto usoIncorreto = [&](const std::string& m) {
        erros << "reinf: " << m << "\n\n" << manual.Uso();
        return kUsoIncorreto;
    };
    TOpcoesGerar o;
    TOpcoesReinf comuns;
    std::vector<std::string> linhaERP;
    try {
        std::vector<std::string> args;
        // The switch that selected this mode has to go: LerOpcoes would take it for a component
        // option and swallow the next argument as its value, so "--pendentes --banco erp" would
        // lose "--banco".
        for (const std::string& a : argumentos)
            if (a != "--pendentes") args.push_back(a);
        o = LerOpcoes(args);
        if (o.Ajuda) {
            saida << manual.Texto();
            return kSucesso;
        }
        if (o.Evento || o.Periodo || o.Enviar || o.Retificar)
            throw EUsoIncorreto(
                "consultar --pendentes leva apenas o banco, a empresa e as opções "
                "do componente.");
        comuns = OpcoesDoComponente(o);
        linhaERP = o.LinhaERP();
        ExigirSenhaCertificado(comuns);
    } catch (const EUsoIncorreto& e) {
        return usoIncorreto(e.what());
    }
    TSenhaLimpa limparSenha{linhaERP[6]};
    try {
        TNvReinf reinf;
        Configurar(reinf, comuns, erros);
        ConfigurarTransmissao(reinf, comuns);
        TBancoDados banco;
        TEstadoJanela estado;
        TEntradasRequisicao entradas;
        if (!AbrirEmpresaERP(banco, estado, linhaERP, erros)) return kFalha;
        TTelaTerminal tela(reinf, saida, erros, false, false);
        TServicosRequisicao servicos(reinf, banco, estado, entradas, tela);
        TLotesPendentes pendentes(ArquivoLotesPendentes(ArquivoConfiguracoesDoComando(comuns)));
        servicos.Pendentes = &pendentes;
        servicos.OpcoesConsulta = OpcoesConsultaDoComando(comuns);
        // Counted before polling, both to tell the user how many lots there are and to finish
        // successfully at once when there is nothing to ask about.
        const std::size_t antes = TRegistroEnvios(banco, &pendentes).NoDiario();
        if (antes == 0) {
            saida << "Nenhum lote pendente.\n";
            return kSucesso;
        }
        saida << "Lotes pendentes: " << antes << "\n";
        const int restam = servicos.ConsultarPendentes(tela, true);
        saida << "Lotes que continuam pendentes: " << restam << "\n";
        // Success needs every lot settled and nothing to complain about: if 3 were pending and 1
        // still is, the exit code is a failure, which tells a script to run the command again
        // later.
        return restam == 0 && !tela.Avisado && tela.Recusados == 0 ? kSucesso : kFalha;
    } catch (const std::exception& e) {
        erros << "reinf: " << SemQuebrasFinais(e.what()) << "\n";
        return kFalha;
    }
}

}  // namespace nv::cli
