// `reinf gerar` end to end on the built binary and the demo ERP database (SQLite and
// PostgreSQL): bad usage, the request checks with the window's messages on stderr, the
// preview rows on stdout, signed event files judged by the official XSDs and xmlsec1,
// the protocol log left alone by "Gerar XML" and written by "Gerar e Enviar" against the
// sandbox (read back by the engine's own client), and the database password kept out of
// every output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "workflow/test_banco_apoio.h"
#include "workflow/test_requisicao_apoio.h"

namespace fs = std::filesystem;
using namespace nvteste;
using namespace nvreq;

namespace {

// The path comes from a macro that this file does not define, so the build has to supply it. Both
// ways of starting the program go through this constant: Reinf below and the forked process of the
// kill test.
const std::string kReinf = NV_REINF_BIN;

// Result of one run. rc starts at -1, a value no test expects, so a run that never delivered an
// exit code cannot pass for a success (0), a failure (1) or a usage error (2).
struct TExecucao {
    int rc = -1;
    std::string saida, erros;
};

// Runs reinf in `pasta` with the arguments (each one quoted), stdout and stderr apart.
TExecucao Reinf(const std::vector<std::string>& args, const fs::path& pasta,
                const std::string& ambiente = "") {
    // `ambiente` goes in front of the command unquoted, so the shell reads it as NAME=value
    // assignments that hold for this one process. A caller whose value may contain shell
    // characters has to quote the value itself, as SenhaDoBancoNuncaAparece does. An empty string
    // just leaves a leading space.
    std::string linha = ambiente + " " + Citar(kReinf);
    for (const auto& a : args) linha += " " + Citar(a);
    const fs::path out = pasta / ".stdout", err = pasta / ".stderr";
    // The cd makes `pasta` the working directory, and && keeps the program from running anywhere
    // else if the cd fails. With stdin on /dev/null, a run that tried to read an answer would get
    // end of file instead of hanging the test.
    const int st = std::system(("cd " + Citar(pasta.string()) + " && " + linha + " >" +
                                Citar(out.string()) + " 2>" + Citar(err.string()) + " </dev/null")
                                   .c_str());
    TExecucao r;
    // std::system returns a wait status, not an exit code, so the code has to be unpacked with
    // WEXITSTATUS. If the shell did not end normally there is no code to unpack and rc is -1.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.saida = Ler(out.string());
    r.erros = Ler(err.string());
    // The two capture files have fixed names, so they are removed once read and the folder keeps
    // only what the program and the test left there. For the same reason two runs at the same time
    // must not share a folder.
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Splits on line feeds without keeping them. A final line feed adds no empty item, but blank lines
// in the middle stay: "a\n\nb\n" gives "a", "" and "b". Empty text gives an empty vector, so a
// test has to know there is output before it indexes the result.
std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) r.push_back(l);
    return r;
}

// Paths after "Gerado: " in the output.
std::vector<std::string> Gerados(const std::string& saida) {
    std::vector<std::string> r;
    // rfind with position 0 can match only at the start of the line, so the words elsewhere in a
    // line do not count. The prefix has 8 characters: "Gerado: /x/a.xml" yields "/x/a.xml". The
    // order of the output is kept, and the container-order tests depend on that.
    for (const auto& l : Linhas(saida))
        if (l.rfind("Gerado: ", 0) == 0) r.push_back(l.substr(8));
    return r;
}

// Fixture of the tests, run once per database engine given by the instantiation at the end. A test
// builds its arguments with Base, extends them with Com and runs them with Rodar inside its own
// folder; it then compares the output, the files and the protocol table reached through Demo().
class Gerar : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        // GTEST_SKIP and a fatal failure inside the base SetUp return from that function only, so
        // this one has to look for them before going on. Otherwise it would prepare a folder for a
        // test that is not going to run.
        if (IsSkipped() || HasFatalFailure()) return;
        // The random suffix gives each test a folder of its own. Checks such as "the output folder
        // is empty" or "the pending list is gone" would mean nothing if another test's files could
        // be there.
        pasta_ = PastaTemp() / ("gerar-" + Aleatorio());
        fs::create_directories(pasta_);
    }

    // The eight arguments of the demo database, then the component's options.
    std::vector<std::string> Base(const std::string& empresa = "001") const {
        // Position 0 holds the command name: the tests for gerar-dados and consultar overwrite it
        // and insert their own argument right after it. The certificate password is passed by the
        // name of its variable, whose value Rodar sets, so it never appears in the argument list.
        std::vector<std::string> a = OpcoesBanco(Demo(), "gerar", empresa);
        a.insert(a.end(), {"--pfx", Pki("ecnpj.pfx"), "--senha-cert-env", "NV_TESTE_SENHA_PFX",
                           "--schemas", NV_SCHEMAS_DIR, "--saida", (pasta_ / "saida").string(),
                           "--ambiente", "restrita"});
        return a;
    }
    // Takes the list by value, so the caller's list can be reused for the next run. It only
    // appends, and the command refuses a repeated option, as UsoIncorreto shows with --evento. To
    // change an option that Base already sets, replace its value in place, as the production case
    // of LimpezaSoComConfirmacao does.
    std::vector<std::string> Com(std::vector<std::string> a,
                                 const std::vector<std::string>& mais) const {
        a.insert(a.end(), mais.begin(), mais.end());
        return a;
    }
    TExecucao Rodar(const std::vector<std::string>& args) {
        return Reinf(args, pasta_, "NV_TESTE_SENHA_PFX=1234");
    }
    // Counts the whole table, whatever the company, kind or period. The demo database already has
    // rows, so tests compare the count before and after a run instead of expecting a fixed number.
    int LinhasDoLog() { return std::stoi(Demo().Sql("SELECT COUNT(*) FROM CTBREINF_PROTOCOL")); }

    // Lets the const method Base reach the database. Declaring a Demo here hides the inherited
    // ones, so the using declaration that follows is needed to keep them callable from the tests.
    const TBancoDemo& Demo() const { return *demo_; }
    using TesteMotor::Demo;

    // Working directory of the runs, also holding the generated files, the services table, the
    // settings file and the captured output. It is empty until SetUp has filled it.
    fs::path pasta_;
};

// A command line that cannot be understood ends with code 2, the reason and the usage text on
// stderr, and nothing on stdout. The usage text is what separates these cases from the next test,
// where the command line is well formed and stderr holds the message lines alone.
TEST_P(Gerar, UsoIncorreto) {
    // `mais` is appended to a valid Base, so the appended part is the only thing wrong in each
    // case. `mensagem` is looked up as a fragment of stderr, which is why some cases give just the
    // beginning of the text.
    struct Caso {
        std::vector<std::string> mais;
        std::string mensagem;
    } casos[] = {
        // every kind the window generates is generated here too: R-4020 takes only its period
        {{"--evento", "R-4020", "--recibo", "1"}, "A opção --recibo não se aplica ao R-4020."},
        {{"--evento", "R-2010", "--informou-r2010", "S"},
         "A opção --informou-r2010 não se aplica ao R-2010."},
        {{"--evento", "R-2060", "--acao", "fechamento"}, "A opção --acao não se aplica ao R-2060."},
        {{"--evento", "R-1070"}, "O evento R-1070 não está disponível."},
        {{"--evento", "R-5001"}, "Evento desconhecido: R-5001"},
        {{"--evento", "X"}, "Evento desconhecido: X"},
        {{"--evento", "R-2099", "--periodo", "11-2026"}, "Período inválido: 11-2026 (use MM/AAAA)"},
        {{"--evento", "R-2099", "--periodo", "0z/2026"}, "Período inválido"},
        {{"--evento", "R-2099", "--recibo", "1"}, "A opção --recibo não se aplica ao R-2099."},
        {{"--evento", "R-1000", "--periodo", "11/2026"},
         "A opção --periodo não se aplica ao R-1000."},
        {{"--evento", "R-1000", "--operacao", "apagar"}, "Operação inválida: apagar"},
        {{"--evento", "R-9000", "--evento-excluido", "R-4010"}, "Evento a excluir inválido"},
        {{"--evento", "R-2099", "--informou-r2010", "talvez"},
         "Valor inválido em --informou-r2010"},
        {{"--evento", "R-4099", "--acao", "abrir"}, "Ação inválida: abrir"},
        {{"--evento", "R-1000", "--senha-env", "NV_TESTE_NAO_DEFINIDA"},
         "A variável de ambiente NV_TESTE_NAO_DEFINIDA (--senha-env) não está definida."},
        {{"--evento", "R-1000", "--nada"}, "Opção desconhecida: --nada"},
        {{"--evento", "R-1000", "--evento", "R-1000"}, "Opção repetida: --evento"},
        {{"--evento", "R-1000", "solto"}, "Argumento inesperado para o comando gerar: solto"},
        {{"--evento", "R-1000", "--enviar=sim"}, "A opção --enviar não leva valor."},
        {{"--evento", "R-1000", "--versao", "v9"}, "Versão de leiaute desconhecida: v9"},
    };
    // The trace names the case in a failure report. The checks are EXPECT and not ASSERT, so one
    // wrong message does not hide the results of the cases after it.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        const TExecucao r = Rodar(Com(Base(), c.mais));
        EXPECT_EQ(r.rc, 2) << r.erros;
        EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << r.erros;
        EXPECT_NE(r.erros.find("Uso: reinf gerar"), std::string::npos);
        EXPECT_EQ(r.saida, "");
    }
    // the certificate's variable, named by its own option
    auto a = Base();
    // The value is swapped in place because appending a second --senha-cert-env would repeat the
    // option. The table above already tries the same undefined variable through --senha-env; here
    // the message has to name the other option, so the user knows which of the two to correct.
    for (auto& x : a)
        if (x == "NV_TESTE_SENHA_PFX") x = "NV_TESTE_NAO_DEFINIDA";
    TExecucao r = Rodar(Com(a, {"--evento", "R-1000"}));
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.erros.find("NV_TESTE_NAO_DEFINIDA (--senha-cert-env)"), std::string::npos)
        << r.erros;

    // the database arguments that identify it are required
    r = Rodar({"gerar", "--protocolo", "sqlite", "--banco", "x.sqlite", "--empresa", "001"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.erros.find("Informe --formato-data."), std::string::npos) << r.erros;

    r = Rodar({"gerar", "--help"});
    EXPECT_EQ(r.rc, 0);
    // Help that was asked for goes to stdout with code 0, unlike the usage text after an error.
    // Comparing rfind at position 0 with 0 means the output has to start with this text, not just
    // contain it.
    EXPECT_EQ(r.saida.rfind("NOME\n       reinf gerar - ", 0), 0u) << r.saida;
}

TEST_P(Gerar, VerificacoesDoPedidoComAsMensagensDaJanela) {
    // `erros` is the complete stderr, line by line and in order, so an extra message fails the
    // case as much as a missing one. The cases for R-2099 and R-9000 add one answer at a time, and
    // each shows the next message that the request then meets.
    struct Caso {
        std::vector<std::string> mais;
        std::vector<std::string> erros;
    } casos[] = {
        {{}, {"Nenhum evento selecionado."}},
        {{"--evento", "R-2098"}, {"Indique o período de apuração."}},
        {{"--evento", "R-2099", "--periodo", "11/2026"},
         {"Contratou serviços sujeitos à retenção de contribuição previdenciária ?"}},
        {{"--evento", "R-2099", "--periodo", "11/2026", "--informou-r2010", "N"},
         {"Possui informações sobre a apuração da Contribuição Previdenciária sobre a Receita "
          "Bruta?"}},
        {{"--evento", "R-9000", "--periodo", "11/2026"}, {"Informe o número do Recibo."}},
        {{"--evento", "R-9000", "--periodo", "11/2026", "--recibo", "   "},
         {"Informe o número do Recibo."}},
        {{"--evento", "R-9000", "--periodo", "11/2026", "--recibo", "123"},
         {"Informe o Código do Evento."}},
        // emptied on leaving the field, then the request finds no period
        {{"--evento", "R-2099", "--periodo", "13/2026", "--informou-r2010", "S", "--informou-r2060",
          "N"},
         {"reinf: período recusado: 13/2026 (mês de 01 a 12, ano de 2018 a 2028)",
          "Indique o período de apuração."}},
        {{"--evento", "R-2098", "--periodo", "01/2030"},
         {"reinf: período recusado: 01/2030 (mês de 01 a 12, ano de 2018 a 2028)",
          "Indique o período de apuração."}},
        {{"--evento", "R-1000", "--limpar"}, {"Operação deverá ser \"Alteração\""}},
        {{"--evento", "R-2010"}, {"Indique o período de apuração."}},
        {{"--evento", "R-2060"}, {"Indique o período de apuração."}},
        // no range check on leaving the R-2060 field; the request refuses a month it
        // cannot read
        {{"--evento", "R-2060", "--periodo", "13/2026"},
         {"Período de apuração inválido: informe o mês (01 a 12) e o ano com quatro dígitos."}},
    };
    const int antes = LinhasDoLog();
    for (const auto& c : casos) {
        // The last line serves as the name of the case, being the message of the request itself.
        // Two cases have a line before it: 13/2026 is refused for its month and 01/2030 for its
        // year, which is above 2028.
        SCOPED_TRACE(c.erros.back());
        const TExecucao r = Rodar(Com(Base(), c.mais));
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(Linhas(r.erros), c.erros);
        EXPECT_EQ(r.saida, "");
    }
    // Both a missing output folder and an empty one are accepted: what matters is that a refused
    // request leaves no file. The log count is compared after the loop, so one comparison covers
    // all the cases.
    EXPECT_FALSE(fs::exists(pasta_ / "saida") && !fs::is_empty(pasta_ / "saida"));
    EXPECT_EQ(LinhasDoLog(), antes);
}

// One kind of event with its expected results. `titulo`, `cabecalho` and `linha` are the first
// three lines of stdout, compared whole with their tabs; `xsd` and `raiz` are the schema file and
// the root name handed to ArquivoAceito.
struct TCasoCli {
    std::vector<std::string> mais;
    std::string titulo, cabecalho, linha, xsd, raiz;
};

TEST_P(Gerar, GerarXmlDasCincoEspecies) {
    // The rows also check how the period is expanded: 02/2024 ends on the 29th because 2024 is a
    // leap year, and 11/2026 ends on the 30th. Trailing tabs stand for the empty protocol, date
    // and receipt columns; the R-1000 row has them filled from a protocol already in the demo log.
    const TCasoCli casos[] = {
        {{"--evento", "R-1000"},
         "R-1000 - Informações do Contribuinte",
         "REGISTRO\tEMPRESA\tULTIMO PROTOCOLO\tDATA\tRECIBO",
         "001\tMETALÚRGICA SERRA AZUL LTDA\t1.2.202601.0000000000004812377\t15/01/2026 "
         "09:12:44\t4812-02-1000-2601-4812",
         "evtInfoContribuinte-v2_01_02.xsd",
         "evtInfoContri"},
        {{"--evento", "R-2098", "--periodo", "02/2024"},
         "R-2098 - Reabertura dos Eventos Periódicos",
         "REGISTRO\tPERÍODO\tULTIMO PROTOCOLO\tDATA\tRECIBO",
         "02/2024\t01/02/2024 a 29/02/2024\t\t\t",
         "evtReabreEvPer-v2_01_02.xsd",
         "evtReabreEvPer"},
        {{"--evento", "R-2099", "--periodo", "11/2026", "--informou-r2010", "S", "--informou-r2060",
          "N"},
         "R-2099 - Fechamento dos Eventos Periódicos",
         "REGISTRO\tPERÍODO\tULTIMO PROTOCOLO\tDATA\tRECIBO",
         "11/2026\t01/11/2026 a 30/11/2026\t\t\t",
         "evtFechamento-v2_01_02.xsd",
         "evtFechaEvPer"},
        {{"--evento", "R-9000", "--periodo", "10/2026", "--recibo", "5127-02-2010-2610-5127",
          "--evento-excluido", "R-2010"},
         "R-9000 - Exclusão de Eventos",
         "REGISTRO\tPERÍODO\tULTIMO PROTOCOLO\tDATA\tRECIBO",
         "10/2026\t[5127-02-2010-2610-5127]   [R-2010]\t\t\t",
         "evtExclusao-v2_01_02.xsd",
         "evtExclusao"},
        {{"--evento", "R-4099", "--periodo", "11/2026", "--acao", "reabertura"},
         "R-4099 - Fechamento/reabertura dos eventos da série R-4000",
         "REGISTRO\tPERÍODO\tULTIMO PROTOCOLO\tDATA\tRECIBO",
         "11/2026\t11/2026  [Reabertura]\t\t\t",
         "evt4099FechamentoDirf-v2_01_02.xsd",
         "evtFech"},
    };
    const int antes = LinhasDoLog();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.titulo);
        const TExecucao r = Rodar(Com(Base(), c.mais));
        ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
        const auto linhas = Linhas(r.saida);
        // Five is the smallest complete output: title, header, one row, one "Gerado: " line and
        // the closing message. It is an ASSERT because the lines below index the vector without
        // further checks.
        ASSERT_GE(linhas.size(), 5u) << r.saida;
        EXPECT_EQ(linhas[0], c.titulo);
        EXPECT_EQ(linhas[1], c.cabecalho);
        EXPECT_EQ(linhas[2], c.linha);
        EXPECT_EQ(linhas.back(), "XML Gerado com Sucesso!");
        const auto arquivos = Gerados(r.saida);
        ASSERT_EQ(arquivos.size(), 1u) << r.saida;
        EXPECT_TRUE(ArquivoAceito(arquivos[0], c.xsd, c.raiz));
        const std::string xml = Ler(arquivos[0]);
        // The eight digits are the start of the company's fourteen-digit number 31584062000111,
        // which the log keys of the gerar-dados tests carry in full.
        EXPECT_EQ(Valor(xml, "nrInsc"), "31584062") << "o contribuinte é a empresa do banco";
        EXPECT_EQ(r.erros, "");
    }
    EXPECT_EQ(LinhasDoLog(), antes) << "Gerar XML não grava protocolo";
}

TEST_P(Gerar, LimpezaSoComConfirmacao) {
    // The operation has to be given: without "alteracao" the request is refused, as
    // VerificacoesDoPedidoComAsMensagensDaJanela shows. This list lacks just the confirmation,
    // which the second run adds.
    const auto base = Com(Base(), {"--evento", "R-1000", "--operacao", "alteracao", "--limpar"});
    TExecucao r = Rodar(base);
    // Leaving out the confirmation is not an error: the code is 0 and the warning goes to stderr.
    // A script can therefore tell that nothing was generated only by the absence of a "Gerado: "
    // line.
    EXPECT_EQ(r.rc, 0) << r.erros;
    EXPECT_NE(r.erros.find("!!! Limpeza de dados do Contribuinte em ambiente Restrito !!!"),
              std::string::npos);
    EXPECT_TRUE(Gerados(r.saida).empty()) << "sem confirmação nada é gerado";

    r = Rodar(Com(base, {"--confirmar-limpeza"}));
    ASSERT_EQ(r.rc, 0) << r.erros;
    const auto arquivos = Gerados(r.saida);
    ASSERT_EQ(arquivos.size(), 1u);
    EXPECT_TRUE(ArquivoAceito(arquivos[0], "evtInfoContribuinte-v2_01_02.xsd", "evtInfoContri"));
    // verProc is how the test tells the two kinds of file apart, since both are valid R-1000
    // events: "RemoverContribuinte" marks the clean-up, and the ordinary event generated for
    // production below has "1.0".
    EXPECT_EQ(Valor(Ler(arquivos[0]), "verProc"), "RemoverContribuinte");

    // in production the clean-up does not exist
    auto producao = Com(base, {"--confirmar-limpeza"});
    for (auto& x : producao)
        if (x == "restrita") x = "producao";
    r = Rodar(producao);
    // In production --limpar is reported and ignored, not refused: the command still succeeds and
    // generates an ordinary change event.
    ASSERT_EQ(r.rc, 0) << r.erros;
    EXPECT_NE(r.erros.find("--limpar vale apenas no ambiente restrito"), std::string::npos);
    ASSERT_EQ(Gerados(r.saida).size(), 1u);
    EXPECT_EQ(Valor(Ler(Gerados(r.saida)[0]), "verProc"), "1.0");
}

TEST_P(Gerar, EmpresaDesconhecidaNadaAGerar) {
    const TExecucao r = Rodar(Com(Base("999"), {"--evento", "R-1000"}));
    // Code 1 and not 2: the command line and the request are well formed, and it is the database
    // that has no such company.
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("nada a gerar"), std::string::npos) << r.erros;
    EXPECT_NE(r.erros.find("empresa 999 não encontrada"), std::string::npos) << r.erros;
}

TEST_P(Gerar, GerarEEnviarGravaOProtocolo) {
    // The sandbox has to be created before the services table is written, because the table is
    // built from the address that Base() of the running sandbox returns.
    TSandboxProcesso sandbox(pasta_.string());
    Escrever((pasta_ / "servicos.ini").string(), TabelaServicos(sandbox.Base()));
    const auto args =
        Com(Base(), {"--evento", "R-2099", "--periodo", "11/2026", "--informou-r2010", "N",
                     "--informou-r2060", "N", "--enviar", "--servicos",
                     (pasta_ / "servicos.ini").string(), "--ca-servidor", Pki("cadeia-ca.pem")});
    // Counted before the send, so the check below sees exactly the row that this lot adds.
    const int antes = LinhasDoLog();
    // Taken, but refused once processed: the sandbox has no R-1000 of the contributor.
    const TExecucao r = Rodar(args);
    // The transmission itself worked and the lot received a protocol, but the event was refused in
    // processing. The command reports that as 1, so a script does not take a refused event for a
    // delivered one.
    ASSERT_EQ(r.rc, 1) << r.erros << r.saida;
    EXPECT_NE(r.erros.find("1 evento(s) recusado(s) pela Receita Federal"), std::string::npos)
        << r.erros;
    EXPECT_NE(r.saida.find("MS0080"), std::string::npos) << r.saida;
    const auto linhas = Linhas(r.saida);
    EXPECT_EQ(linhas.back(), "Fim da transmissão");
    std::string protocolo;
    for (const auto& l : linhas)
        if (l.rfind("Protocolo: ", 0) == 0) protocolo = l.substr(11);
    ASSERT_FALSE(protocolo.empty()) << r.saida;
    EXPECT_NE(r.saida.find("ideTransmissor: "), std::string::npos);
    EXPECT_TRUE(
        ArquivoAceito(Gerados(r.saida).at(0), "evtFechamento-v2_01_02.xsd", "evtFechaEvPer"));

    // A refused event still gets its row, because the service had taken the lot. Its key is the
    // period without the slash, 11/2026 becoming 112026, its situation is 2 and its receipt is
    // empty. COALESCE is needed because in SQL joining a NULL with || makes the whole text NULL.
    EXPECT_EQ(LinhasDoLog(), antes + 1);
    EXPECT_EQ(Demo().Sql("SELECT PR_EMP || '|' || PR_REG || '|' || PR_COD || '|' || PR_PROTOCOL "
                         "|| '|' || PR_SIT || '|' || COALESCE(PR_RECIBO, '') FROM "
                         "CTBREINF_PROTOCOL WHERE PR_REG = 'R-2099'"),
              "001|R-2099|112026|" + protocolo + "|2|");

    // the next preview shows it
    const TExecucao previa = Rodar(Com(Base(), {"--evento", "R-2099", "--periodo", "11/2026",
                                                "--informou-r2010", "N", "--informou-r2060", "N"}));
    // Index 2 below is the first row, after the title and the header. The tab after the protocol
    // in the expected text makes sure the column holds that protocol and nothing more.
    ASSERT_EQ(previa.rc, 0) << previa.erros;
    EXPECT_EQ(
        Linhas(previa.saida).at(2).find("11/2026\t01/11/2026 a 30/11/2026\t" + protocolo + "\t"),
        0u)
        << previa.saida;
}

// A lot still in processing when the command ends, or when the command is killed while
// it waits, stays in the pending list beside the settings file with its protocol already
// in the log; `reinf consultar --pendentes` later puts the receipt on its row.
TEST_P(Gerar, LotePendenteSobreviveAoFimEAoKill) {
    // The delay keeps a lot in processing long enough for the first send, which consults only
    // once, to end before the result is ready.
    TSandboxProcesso sandbox(pasta_.string(), {"--atraso", "4"});
    const std::string servicos = (pasta_ / "servicos.ini").string();
    Escrever(servicos, TabelaServicos(sandbox.Base()));
    const std::string ini = (pasta_ / "efd-reinf.ini").string();
    // Writes a complete settings file through the program itself. The lambda below then changes
    // only two of its keys, so the rest stays as `configurar` produces it.
    ASSERT_EQ(Rodar({"configurar", ini, "--pfx", Pki("ecnpj.pfx"), "--senha-env",
                     "NV_TESTE_SENHA_PFX", "--versao", "v2_01_02", "--ambiente", "restrita"})
                  .rc,
              0);
    // The settings file names the interval and the tries of the consultations.
    auto consultas = [&](int intervalo, int tentativas) {
        // Rewrites the file between runs, so each run starts with the wait and the limit of tries
        // it needs. The patterns accept an empty value as well as digits.
        std::string texto = Ler(ini);
        texto = std::regex_replace(texto, std::regex("IntervaloConsulta=[0-9]*"),
                                   "IntervaloConsulta=" + std::to_string(intervalo));
        texto = std::regex_replace(texto, std::regex("TentativasConsulta=[0-9]*"),
                                   "TentativasConsulta=" + std::to_string(tentativas));
        // regex_replace returns the text unchanged when the key is not there, so the result is
        // checked before it is saved. ASSERT_NE requires a function that returns void, which this
        // lambda does.
        ASSERT_NE(texto.find("IntervaloConsulta=" + std::to_string(intervalo)), std::string::npos)
            << texto;
        Escrever(ini, texto);
    };
    // The name of the list follows the settings file: efd-reinf.ini gives efd-reinf-lotes.json in
    // the same folder. Each run that should see the same pending lots therefore has to pass the
    // same --ini.
    const std::string lotes = (pasta_ / "efd-reinf-lotes.json").string();
    const auto enviar = Com(Base(), {"--evento", "R-1000", "--enviar", "--ini", ini, "--servicos",
                                     servicos, "--ca-servidor", Pki("cadeia-ca.pem")});
    // Builds "consultar --pendentes" followed by the database and certificate options of Base: the
    // command name is replaced at position 0 and the switch goes in right after it.
    std::vector<std::string> pendentes = Base();
    pendentes[0] = "consultar";
    pendentes.insert(pendentes.begin() + 1, "--pendentes");
    pendentes = Com(pendentes,
                    {"--ini", ini, "--servicos", servicos, "--ca-servidor", Pki("cadeia-ca.pem")});
    // Gives kind, situation and receipt of the rows with that protocol: "R-1000|0|" while the lot
    // is pending and "R-1000|1|" plus the receipt once it is processed. COALESCE keeps a NULL
    // receipt from turning the whole text into NULL.
    auto linhaDoLote = [&](const std::string& protocolo) {
        return Demo().Sql(
            "SELECT PR_REG || '|' || PR_SIT || '|' || COALESCE(PR_RECIBO, '') FROM "
            "CTBREINF_PROTOCOL WHERE PR_PROTOCOL = '" +
            protocolo + "'");
    };

    // One consultation only: the command ends with the lot in processing.
    consultas(3, 1);
    const TExecucao r = Rodar(enviar);
    // Running out of tries is not a failure: the command ends with 0 and says the lot is still in
    // processing. By then the protocol is both in the log and in the pending list, which is what
    // allows a later run to pick it up.
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    std::string protocolo;
    for (const auto& l : Linhas(r.saida))
        if (l.rfind("Protocolo: ", 0) == 0) protocolo = l.substr(11);
    ASSERT_FALSE(protocolo.empty()) << r.saida;
    EXPECT_NE(r.saida.find("ainda está em processamento"), std::string::npos) << r.saida;
    EXPECT_EQ(linhaDoLote(protocolo), "R-1000|0|");
    EXPECT_NE(Ler(lotes).find(protocolo), std::string::npos);

    // Later, the pending lot is consulted until processed and its receipt recorded.
    consultas(3, 10);
    // With ten tries instead of one, the consultation can outlast the sandbox's delay.
    const TExecucao c = Rodar(pendentes);
    ASSERT_EQ(c.rc, 0) << c.erros << c.saida;
    EXPECT_NE(c.saida.find("Lotes pendentes: 1"), std::string::npos) << c.saida;
    EXPECT_NE(c.saida.find("Lotes que continuam pendentes: 0"), std::string::npos) << c.saida;
    const std::string linha = linhaDoLote(protocolo);
    EXPECT_EQ(linha.rfind("R-1000|1|", 0), 0u) << linha;
    // The line above checks the beginning of the row; being longer than that beginning proves that
    // a receipt follows it.
    EXPECT_GT(linha.size(), std::string("R-1000|1|").size());
    // When the last pending lot is settled the list file is removed, not left empty. The next
    // consultation has to accept its absence and still end with 0.
    EXPECT_FALSE(fs::exists(lotes));
    const TExecucao nada = Rodar(pendentes);
    EXPECT_EQ(nada.rc, 0);
    EXPECT_NE(nada.saida.find("Nenhum lote pendente."), std::string::npos) << nada.saida;

    // Killed while waiting between consultations: nothing of the lot is lost. (The
    // contributor is registered now: the second R-1000 is a change.)
    consultas(30, 5);
    // The exec makes the program take the place of the shell, and env in turn is replaced by the
    // program, so the pid returned by fork is the program's own. Without it SIGKILL could hit only
    // the shell and leave the program running to finish the wait.
    std::string linhaCmd =
        "cd " + Citar(pasta_.string()) + " && exec env NV_TESTE_SENHA_PFX=1234 " + Citar(kReinf);
    for (const auto& a : Com(enviar, {"--operacao", "alteracao"})) linhaCmd += " " + Citar(a);
    // The output goes to files of its own, not through Reinf, because it has to be read while the
    // program is still running and again after it is dead.
    linhaCmd += " >" + Citar((pasta_ / "kill.out").string()) + " 2>" +
                Citar((pasta_ / "kill.err").string()) + " </dev/null";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // If execl fails, the child must leave with _exit: a normal exit would flush buffers copied
    // from the test process and run its exit handlers, and returning would have two processes
    // continuing the same test.
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", linhaCmd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Looks at stderr every 100 ms, up to 600 times, so for about a minute. The announcement of
    // consultation 2 shows that the first one is over and the program is waiting; the long
    // interval set above leaves time to kill it in that state.
    bool aguardando = false;
    for (int i = 0; i < 600 && !aguardando; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        aguardando = Ler((pasta_ / "kill.err").string()).find("em processamento; consulta 2") !=
                     std::string::npos;
    }
    ::kill(pid, SIGKILL);
    // Waiting for the child collects its exit status and guarantees that it is gone before its
    // files are read.
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    // This is checked only after the kill and the wait, so a program that never reached the
    // expected state is not left running behind a failed test.
    ASSERT_TRUE(aguardando) << Ler((pasta_ / "kill.err").string());
    // The protocol is taken from the dead program's stdout. Finding it there also proves that the
    // line was written out before the wait and was not lost in a buffer at the kill.
    std::string morto;
    for (const auto& l : Linhas(Ler((pasta_ / "kill.out").string())))
        if (l.rfind("Protocolo: ", 0) == 0) morto = l.substr(11);
    ASSERT_FALSE(morto.empty());
    EXPECT_EQ(linhaDoLote(morto), "R-1000|0|");
    EXPECT_NE(Ler(lotes).find(morto), std::string::npos);
    // A name containing ".nvgravar-" would be a file whose writing was cut short by the kill, so
    // nothing in the folder may have one.
    for (const auto& e : fs::directory_iterator(pasta_))
        EXPECT_EQ(e.path().filename().string().find(".nvgravar-"), std::string::npos)
            << "no half-written file: " << e.path();

    consultas(3, 10);
    // The list left by the killed process is enough for a new run to find the lot and move its row
    // from situation 0 to 1 with a receipt.
    const TExecucao depois = Rodar(pendentes);
    ASSERT_EQ(depois.rc, 0) << depois.erros << depois.saida;
    EXPECT_EQ(linhaDoLote(morto).rfind("R-1000|1|", 0), 0u) << linhaDoLote(morto);
}

TEST_P(Gerar, EnvioQueFalhaNaoGravaProtocolo) {
    // A cut answer fails the call; an answer 500 (cdResposta 99) is read and shown, but
    // the lot was not taken: no protocol to record, the row failed.
    struct Caso {
        // `falha` is the fault the sandbox is told to simulate. `saidaEsperada` also selects the
        // checks: empty means the call itself failed and there is no answer to show, otherwise it
        // is a piece of the answer that has to appear on stdout.
        std::string falha, saidaEsperada;
    } casos[] = {{"truncado", ""}, {"500", "cdStatus      : 99"}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.falha);
        // Each case starts its own sandbox, so the services table is written again with the new
        // address.
        TSandboxProcesso sandbox(pasta_.string(), {"--falha", caso.falha});
        Escrever((pasta_ / "servicos.ini").string(), TabelaServicos(sandbox.Base()));
        const int antes = LinhasDoLog();
        const TExecucao r = Rodar(Com(
            Base(), {"--evento", "R-1000", "--enviar", "--servicos",
                     (pasta_ / "servicos.ini").string(), "--ca-servidor", Pki("cadeia-ca.pem")}));
        EXPECT_EQ(r.rc, 1) << r.erros;
        // This is the opposite of a refused event: with no protocol there is nothing to consult
        // later, so no row may be added even though a send was attempted.
        EXPECT_EQ(LinhasDoLog(), antes);
        if (caso.saidaEsperada.empty()) {
            // The line feed in the pattern means the error starts a line of its own after other
            // text on stderr.
            EXPECT_NE(r.erros.find("\nreinf: "), std::string::npos) << r.erros;
            EXPECT_EQ(r.saida.find("Fim da transmissão"), std::string::npos);
        } else {
            EXPECT_NE(r.saida.find(caso.saidaEsperada), std::string::npos) << r.saida;
            // The phrase is accepted on either stream: the check is that the user is told of the
            // failure, not where.
            EXPECT_NE((r.saida + r.erros).find("Falha no Envio"), std::string::npos)
                << r.saida << r.erros;
            EXPECT_EQ(r.saida.find("Protocolo: "), std::string::npos) << r.saida;
        }
    }
}

TEST_P(Gerar, SenhaDoBancoNuncaAparece) {
    // An unusual text, so that finding it in the output can only mean that the password leaked.
    const std::string segredo = "Segr3do-Do-Banco-918273";
    // a server that does not exist, then a real one with a user that does not
    for (const auto& extra :
         std::vector<std::vector<std::string>>{{"--protocolo", "postgresql", "--host", "127.0.0.1",
                                                "--porta", "1", "--usuario", "ninguem"},
                                               {"--protocolo", "desconhecido"}}) {
        // The list is written out instead of taken from Base because the connection has to fail.
        // The first case points at port 1 of the local machine; the second names an unknown
        // protocol and gives no host, port or user. Both are expected to end with the same
        // connection message.
        std::vector<std::string> a = {"gerar",    "--formato-data", "yyyy-mm-dd",
                                      "--banco",  "nv_nao_existe",  "--empresa",
                                      "001",      "--senha-env",    "NV_TESTE_SENHA_BANCO",
                                      "--evento", "R-1000"};
        a.insert(a.end(), extra.begin(), extra.end());
        // Calls Reinf directly because the variable to define is not the one Rodar sets. The value
        // is quoted here since Reinf inserts the environment text as it is.
        const TExecucao r = Reinf(a, pasta_, "NV_TESTE_SENHA_BANCO=" + Citar(segredo));
        EXPECT_EQ(r.rc, 1) << r.erros;
        EXPECT_NE(r.erros.find("Falha em estabelecer conexão com o Servidor de Dados."),
                  std::string::npos)
            << r.erros;
        EXPECT_EQ((r.saida + r.erros).find(segredo), std::string::npos);
    }
}

// Lines of the output that start with `prefixo`.
std::vector<std::string> ComPrefixo(const std::string& saida, const std::string& prefixo) {
    // Unlike Gerados, this returns whole lines with the prefix still on them, so callers cut it
    // off: 11 characters for "Protocolo: " and 18 for "   Nro Recibo...: ", counting its three
    // leading spaces.
    std::vector<std::string> r;
    for (const auto& l : Linhas(saida))
        if (l.rfind(prefixo, 0) == 0) r.push_back(l);
    return r;
}

TEST_P(Gerar, ServicosTomadosECPRBDoDemo) {
    const int antes = LinhasDoLog();

    // R-2010: the month's invoices, the totals, one event per supplier.
    TExecucao r = Rodar(Com(Base(), {"--evento", "R-2010", "--periodo", "11/2026"}));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    auto linhas = Linhas(r.saida);
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[0], "R-2010 - Retenção Contribuição Previdenciária  Serviços Tomados");
    EXPECT_EQ(linhas[1], "REGISTRO\tNF / EMISSÃO / BASE\tULTIMO PROTOCOLO\tDATA\tRECIBO");
    // Shared by the two queries below, so the invoices and the suppliers are counted over the same
    // rows. The expected numbers come from the database, and the test therefore survives a change
    // in the demo data.
    const std::string condicao =
        " FROM ESTENTRA JOIN CTBREINF_NF_COMPL ON NFC_EMP = D_EMP AND NFC_ALM = D_ALM AND "
        "NFC_FOR = D_FOR AND NFC_DOC = D_DOC WHERE D_EMP = '001' AND D_ALM = '001' AND D_TIP = 0 "
        "AND D_EMI BETWEEN '2026-11-01' AND '2026-11-30'";
    const int notas = std::stoi(Demo().Sql("SELECT COUNT(*)" + condicao));
    const int fornecedores = std::stoi(Demo().Sql("SELECT COUNT(DISTINCT D_FOR)" + condicao));
    // With a single supplier, one file per supplier and one file for the whole month would look
    // the same, so the data must have at least two.
    ASSERT_GT(fornecedores, 1);
    // Comparing with a vector of one item checks both the text and that the total is printed
    // exactly once.
    EXPECT_EQ(ComPrefixo(r.saida, "Total NFs: "),
              std::vector<std::string>{"Total NFs: " + std::to_string(notas)});
    EXPECT_EQ(ComPrefixo(r.saida, "Total Valor Bruto:             R$ ").size(), 1u);
    const auto arquivos = Gerados(r.saida);
    ASSERT_EQ(static_cast<int>(arquivos.size()), fornecedores) << r.saida;
    for (const auto& a : arquivos)
        EXPECT_TRUE(ArquivoAceito(a, "evtTomadorServicos-v2_01_02.xsd", "evtServTom"));
    EXPECT_EQ(linhas.back(), "XML Gerado com Sucesso!");

    // R-2060: the screen's accounts and totals, one event.
    r = Rodar(Com(Base(), {"--evento", "R-2060", "--periodo", "11/2026"}));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    linhas = Linhas(r.saida);
    ASSERT_GE(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "R-2060 - Contribuição Previdenciária sobre a Receita Bruta - CPRB");
    EXPECT_EQ(linhas[1], "Período: 11/2026");
    EXPECT_EQ(linhas[2], "CONTA\tCLASSIFICADOR\tDESCRIÇÃO\tRECEITA\tATIV\t%\tIMPOSTO");
    // The inner conditions drop an account that has no match in REINF_TABELA09 or no positive
    // S_CRE11. What remains is the number of rows expected on the screen.
    const int contas = std::stoi(Demo().Sql(
        "SELECT COUNT(*) FROM CTBSALD2, CTBCONTA, REINF_TABELA09 WHERE S_EMP = '001' AND S_FIL = "
        "'001' AND S_ANO = 2026 AND C_PC = '002' AND C_CO = S_CON AND C_CPRB = 'S' AND T09_COD = "
        "C_CPRB_TAB AND S_CRE11 > 0"));
    ASSERT_GT(contas, 1);
    int listadas = 0;
    // Rows start at index 3, after the title, the period and the header, and contain tabs. The
    // first line without a tab ends the list, so the totals that follow are not counted as
    // accounts.
    for (std::size_t i = 3; i < linhas.size() && linhas[i].find('\t') != std::string::npos; ++i)
        ++listadas;
    EXPECT_EQ(listadas, contas) << r.saida;
    EXPECT_EQ(ComPrefixo(r.saida, "Receita Bruta Total: ").size(), 1u);
    EXPECT_EQ(ComPrefixo(r.saida, "Imposto: ").size(), 1u);
    EXPECT_EQ(
        ComPrefixo(r.saida, "Contribuição Previdenciária com exigibilidade suspensa: "),
        std::vector<std::string>{"Contribuição Previdenciária com exigibilidade suspensa: 0.00"});
    ASSERT_EQ(Gerados(r.saida).size(), 1u) << r.saida;
    EXPECT_TRUE(ArquivoAceito(Gerados(r.saida)[0], "evtInfoCPRB-v2_01_02.xsd", "evtCPRB"));
    EXPECT_EQ(linhas.back(), "XML Gerado com Sucesso!");

    // A year without a chart of accounts: nothing to generate.
    r = Rodar(Com(Base(), {"--evento", "R-2060", "--periodo", "11/2027"}));
    // As with an unknown company, a well formed request that finds no data ends with 1, not 2.
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("nada a gerar"), std::string::npos) << r.erros;
    EXPECT_TRUE(Gerados(r.saida).empty());
    EXPECT_EQ(LinhasDoLog(), antes) << "Gerar XML não grava protocolo";
}

// A supplier whose data cannot make a sound event is refused with its message; the other
// suppliers are generated and the command ends with a failure.
TEST_P(Gerar, FornecedorRecusadoNaoParaOsOutros) {
    // Removes the supplier's registration and leaves its invoices. The event can then no longer be
    // made, although the query below, which does not touch ESTFORNE, still counts the supplier.
    Demo().Sql("DELETE FROM ESTFORNE WHERE F_CO = '000103'");
    const TExecucao r = Rodar(Com(Base(), {"--evento", "R-2010", "--periodo", "11/2026"}));
    EXPECT_EQ(r.rc, 1) << r.erros;
    // Compared whole: there must be one message for the one refused supplier and nothing about the
    // others.
    EXPECT_EQ(r.erros,
              "R-2010 do fornecedor 000103 não gerado: fornecedor não cadastrado em ESTFORNE.\n");
    const int fornecedores = std::stoi(Demo().Sql(
        "SELECT COUNT(DISTINCT D_FOR) FROM ESTENTRA JOIN CTBREINF_NF_COMPL ON NFC_EMP = D_EMP AND "
        "NFC_ALM = D_ALM AND NFC_FOR = D_FOR AND NFC_DOC = D_DOC WHERE D_EMP = '001' AND D_ALM = "
        "'001' AND D_TIP = 0 AND D_EMI BETWEEN '2026-11-01' AND '2026-11-30'"));
    // One fewer than the suppliers with invoices: if the query counts 3, two files are expected.
    // The closing message is still the one of success, so only the exit code and stderr tell that
    // a supplier was left out.
    EXPECT_EQ(static_cast<int>(Gerados(r.saida).size()), fornecedores - 1) << r.saida;
    EXPECT_EQ(Linhas(r.saida).back(), "XML Gerado com Sucesso!");
}

TEST_P(Gerar, ServicosTomadosECPRBEnviados) {
    TSandboxProcesso sandbox(pasta_.string());
    Escrever((pasta_ / "servicos.ini").string(), TabelaServicos(sandbox.Base()));
    // A settings file of the test: the answers kept for the period report go beside it.
    const std::string ini = (pasta_ / "efd-reinf.ini").string();
    ASSERT_EQ(Rodar({"configurar", ini, "--pfx", Pki("ecnpj.pfx"), "--senha-env",
                     "NV_TESTE_SENHA_PFX", "--versao", "v2_01_02", "--ambiente", "restrita"})
                  .rc,
              0);
    // Added to each sending run. It includes --ini so that these runs and the report further down
    // use the same settings file, and with it the answers kept beside it.
    const std::vector<std::string> envio = {"--enviar", "--servicos",
                                            (pasta_ / "servicos.ini").string(), "--ca-servidor",
                                            Pki("cadeia-ca.pem"), "--ini", ini};
    // The contributor first: the service takes no other event without its R-1000.
    TExecucao r = Rodar(Com(Com(Base(), {"--evento", "R-1000"}), envio));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    // Taken after the R-1000 was sent, so its row is not part of the differences checked below.
    const int antes = LinhasDoLog();

    // R-2060: one send, logged under the period as MM/YY, with its receipt once processed.
    r = Rodar(Com(Com(Base(), {"--evento", "R-2060", "--periodo", "11/2026"}), envio));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    EXPECT_EQ(Linhas(r.saida).back(), "Fim da transmissão");
    auto protocolos = ComPrefixo(r.saida, "Protocolo: ");
    ASSERT_EQ(protocolos.size(), 1u) << r.saida;
    EXPECT_NE(r.saida.find("ideTransmissor: "), std::string::npos);
    const auto recibos2060 = ComPrefixo(r.saida, "   Nro Recibo...: ");
    ASSERT_EQ(recibos2060.size(), 1u) << r.saida;
    // The full row is compared: the protocol and the receipt printed on the screen have to be the
    // ones recorded, with situation 1 for a processed event.
    EXPECT_EQ(Demo().Sql("SELECT PR_EMP || '|' || PR_COD || '|' || PR_PROTOCOL || '|' || PR_SIT || "
                         "'|' || PR_RECIBO FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-2060' AND "
                         "PR_COD = '11/26'"),
              "001|11/26|" + protocolos[0].substr(11) + "|1|" + recibos2060[0].substr(18));

    // R-2010: one send and one log row per supplier, keyed by the period and the supplier.
    r = Rodar(Com(Com(Base(), {"--evento", "R-2010", "--periodo", "11/2026"}), envio));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    protocolos = ComPrefixo(r.saida, "Protocolo: ");
    const auto arquivos = Gerados(r.saida);
    ASSERT_GT(arquivos.size(), 1u);
    EXPECT_EQ(protocolos.size(), arquivos.size());
    // One row for the R-2060 sent above plus one per supplier. With 3 suppliers the table grows by
    // 4.
    EXPECT_EQ(LinhasDoLog(), antes + 1 + static_cast<int>(arquivos.size()));
    // Exactly one row per protocol shows that the suppliers went in separate lots and that none of
    // them was logged twice.
    for (const auto& p : protocolos)
        EXPECT_EQ(Demo().Sql("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-2010' AND "
                             "PR_PROTOCOL = '" +
                             p.substr(11) + "'"),
                  "1")
            << p;

    // The next preview shows each supplier's protocol on its invoices.
    const TExecucao previa = Rodar(Com(Base(), {"--evento", "R-2010", "--periodo", "11/2026"}));
    ASSERT_EQ(previa.rc, 0) << previa.erros;
    const auto linha = Linhas(previa.saida).at(2);
    // The first column of the row is the supplier, which completes the log key: for supplier
    // 000103 in 11/2026 the key is 112026000103. The query takes the highest PR_SEQ, so it
    // compares with the latest send of that key.
    const std::string primeiro = linha.substr(0, linha.find('\t'));
    const std::string logado = Demo().Sql(
        "SELECT PR_PROTOCOL || '|' || PR_RECIBO FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-2010' "
        "AND PR_COD = '112026" +
        primeiro + "' ORDER BY PR_SEQ DESC LIMIT 1");
    const std::string protocolo = logado.substr(0, logado.find('|'));
    const std::string recibo = logado.substr(logado.find('|') + 1);
    ASSERT_FALSE(recibo.empty()) << logado;
    EXPECT_NE(linha.find("\t" + protocolo + "\t"), std::string::npos) << linha;
    // The receipt is the last column, so it is whatever follows the last tab; the protocol above
    // is searched with a tab on each side to match a whole column.
    EXPECT_EQ(linha.substr(linha.rfind('\t') + 1), recibo) << linha;

    // The period report, read back by pdftotext, holds every receipt the log holds for the
    // period, and the tax authority's totals beside the ERP's.
    const auto l = Demo().Linha();
    std::vector<std::string> relatorio = {"relatorio", "--formato-data", l[0], "--protocolo",
                                          l[1], "--banco", l[4], "--empresa", l[7], "--ini", ini};
    if (!l[2].empty()) relatorio.insert(relatorio.end(), {"--host", l[2]});
    if (!l[3].empty()) relatorio.insert(relatorio.end(), {"--porta", l[3]});
    if (!l[5].empty()) relatorio.insert(relatorio.end(), {"--usuario", l[5]});
    const std::string pdf = (pasta_ / "relatorio.pdf").string();
    r = Rodar(Com(relatorio, {"--periodo", "11/2026", "--saida", pdf}));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    // The final "-" makes pdftotext write the text to stdout, where Executar picks it up. The test
    // therefore needs that tool installed.
    const TSaida texto = Executar("pdftotext -layout " + Citar(pdf) + " -");
    ASSERT_EQ(texto.rc, 0) << texto.texto;
    // The two kinds write the same period differently in their keys, 112026 plus the supplier for
    // R-2010 and 11/26 for R-2060, so each needs its own condition. The parentheses apply PR_SIT =
    // '1' to both, because AND binds more tightly than OR.
    const std::string recibos = Demo().Sql(
        "SELECT PR_RECIBO FROM CTBREINF_PROTOCOL WHERE PR_SIT = '1' AND (PR_REG = 'R-2010' AND "
        "PR_COD LIKE '112026%' OR PR_REG = 'R-2060' AND PR_COD = '11/26')");
    // Makes sure the loop below has something to look for: one receipt of R-2060 and one per
    // supplier. An empty result would make the loop pass without checking anything.
    ASSERT_EQ(static_cast<int>(Linhas(recibos).size()), 1 + static_cast<int>(arquivos.size()));
    for (const std::string& rec : Linhas(recibos))
        EXPECT_NE(texto.texto.find(rec), std::string::npos) << rec << "\n" << texto.texto;
    for (const char* trecho : {"R-2010", "R-2060", "Base de cálculo da retenção", "CPRB apurada",
                               "Receita Federal"})
        EXPECT_NE(texto.texto.find(trecho), std::string::npos) << trecho << "\n" << texto.texto;

    // A period with nothing sent says so and writes no file.
    const std::string vazio = (pasta_ / "vazio.pdf").string();
    r = Rodar(Com(relatorio, {"--periodo", "01/2027", "--saida", vazio}));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("nenhum evento foi enviado no período 01/2027"), std::string::npos)
        << r.erros;
    EXPECT_FALSE(fs::exists(vazio));
}

// A data file mixing four kinds goes to the sandbox in one lot in container order (not
// the file's), each event logged under its own key with its receipt once processed.
TEST_P(Gerar, GerarDadosEnviaVariosTiposNaOrdemDoConteiner) {
    TSandboxProcesso sandbox(pasta_.string());
    Escrever((pasta_ / "servicos.ini").string(), TabelaServicos(sandbox.Base()));
    const std::vector<std::string> envio = {"--enviar", "--servicos",
                                            (pasta_ / "servicos.ini").string(), "--ca-servidor",
                                            Pki("cadeia-ca.pem")};
    TExecucao r = Rodar(Com(Com(Base(), {"--evento", "R-1000"}), envio));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    // Counted after the R-1000, so the difference of 4 below belongs to the data file alone.
    const int antes = LinhasDoLog();

    std::vector<std::string> dados = Com(Base(), envio);
    dados[0] = "gerar-dados";
    dados.insert(dados.begin() + 1, std::string(NV_TEST_DATA) + "/eventos-varios.json");
    r = Rodar(dados);
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    EXPECT_NE(r.saida.find("Arquivo de dados: 4 evento(s): R-2050 (1) R-3010 (1) R-4040 (1) "
                           "R-4080 (1)"),
              std::string::npos)
        << r.saida;
    const auto arquivos = Gerados(r.saida);
    ASSERT_EQ(arquivos.size(), 4u) << r.saida;
    // The three arrays run in parallel with the generated files: index i gives the piece of the
    // file name, the schema and the root of the same event. Since the files are listed in the
    // order generated, matching by index is what checks the container order.
    const char* ordem[] = {"-R-2050-0", "-R-3010-0", "-R-4040-0", "-R-4080-0"};
    const char* xsd[] = {"evtInfoProdRural", "evtEspDesportivo", "evt4040PagtoBenefNaoIdentificado",
                         "evt4080RetencaoRecebimento"};
    const char* raiz[] = {"evtComProd", "evtEspDesportivo", "evtBenefNId", "evtRetRec"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(arquivos[i].find(ordem[i]), std::string::npos) << arquivos[i];
        EXPECT_TRUE(ArquivoAceito(arquivos[i], std::string(xsd[i]) + "-v2_01_02.xsd", raiz[i]));
    }
    const auto protocolos = ComPrefixo(r.saida, "Protocolo: ");
    // A single protocol for four events shows that they travelled in one lot; the queries below
    // then find the four rows by that one number.
    ASSERT_EQ(protocolos.size(), 1u) << r.saida;
    EXPECT_EQ(Linhas(r.saida).back(), "Fim da transmissão");

    EXPECT_EQ(LinhasDoLog(), antes + 4);
    // Protocol, situation and receipt are required of the same row, so the count reaches 4 only if
    // each event was accepted and has its receipt recorded.
    EXPECT_EQ(Demo().Sql("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_PROTOCOL = '" +
                         protocolos[0].substr(11) + "' AND PR_SIT = '1' AND PR_RECIBO <> ''"),
              "4");
    // R-2050 and R-4040 have the key 112026 followed by 31584062000111, while R-3010 starts with
    // 151126 before the same number, so a search by 112026 does not find it. ORDER BY fixes the
    // order of the lines that are compared as one text.
    EXPECT_EQ(Demo().Sql("SELECT PR_REG || '|' || PR_COD FROM CTBREINF_PROTOCOL WHERE "
                         "PR_PROTOCOL = '" +
                         protocolos[0].substr(11) + "' ORDER BY PR_REG"),
              "R-2050|11202631584062000111\nR-3010|15112631584062000111\n"
              "R-4040|11202631584062000111\nR-4080|11202644555666000172");

    // The same file again: the service refuses a second original for each key.
    r = Rodar(dados);
    // One refused event would be enough for code 1; the message checked next confirms that it was
    // the whole lot of four.
    EXPECT_EQ(r.rc, 1) << r.erros << r.saida;
    EXPECT_NE(r.erros.find("4 evento(s) recusado(s)"), std::string::npos) << r.erros;

}

// Kinds that hang on the contributor's R-1000 (a process table, services taken and
// provided, a payment to an individual), mixed in the file, go to the sandbox in container
// order; each receipt reaches the log under its key.
TEST_P(Gerar, GerarDadosEnviaTabelaServicosEPagamentosNaOrdemDoConteiner) {
    TSandboxProcesso sandbox(pasta_.string());
    Escrever((pasta_ / "servicos.ini").string(), TabelaServicos(sandbox.Base()));
    const std::vector<std::string> envio = {"--enviar", "--servicos",
                                            (pasta_ / "servicos.ini").string(), "--ca-servidor",
                                            Pki("cadeia-ca.pem")};
    std::vector<std::string> dados = Com(Base(), envio);
    dados[0] = "gerar-dados";
    dados.insert(dados.begin() + 1, std::string(NV_TEST_DATA) + "/eventos-servicos.json");
    // Without the R-1000 the service refuses every one of them.
    TExecucao r = Rodar(dados);
    // The lot is delivered and its events are refused in processing with MS0080. The same
    // arguments succeed further down once the R-1000 has been sent, which shows that the data file
    // was not the cause.
    EXPECT_EQ(r.rc, 1) << r.erros << r.saida;
    EXPECT_NE(r.saida.find("MS0080"), std::string::npos) << r.saida;

    r = Rodar(Com(Com(Base(), {"--evento", "R-1000"}), envio));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    // Taken after the refused run, because refused events can leave rows in the log too. From here
    // on only the accepted lot counts.
    const int antes = LinhasDoLog();
    r = Rodar(dados);
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    const auto arquivos = Gerados(r.saida);
    ASSERT_EQ(arquivos.size(), 4u) << r.saida;
    const char* ordem[] = {"-R-1070-0", "-R-2010-0", "-R-2020-0", "-R-4010-0"};
    const char* xsd[] = {"evtTabProcesso", "evtTomadorServicos", "evtPrestadorServicos",
                         "evt4010PagtoBeneficiarioPF"};
    const char* raiz[] = {"evtTabProcesso", "evtServTom", "evtServPrest", "evtRetPF"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(arquivos[i].find(ordem[i]), std::string::npos) << arquivos[i];
        EXPECT_TRUE(ArquivoAceito(arquivos[i], std::string(xsd[i]) + "-v2_01_02.xsd", raiz[i]));
    }
    const auto protocolos = ComPrefixo(r.saida, "Protocolo: ");
    ASSERT_EQ(protocolos.size(), 1u) << r.saida;
    EXPECT_EQ(LinhasDoLog(), antes + 4);
    // Filtering by a non-empty receipt makes a missing one show up as a missing line. The R-1070
    // key does not begin with the period as the other three do, and the R-4010 key ends in eleven
    // digits where R-2010 and R-2020 end in fourteen.
    EXPECT_EQ(Demo().Sql("SELECT PR_REG || '|' || PR_COD || '|' || PR_SIT FROM CTBREINF_PROTOCOL "
                         "WHERE PR_PROTOCOL = '" +
                         protocolos[0].substr(11) + "' AND PR_RECIBO <> '' ORDER BY PR_REG"),
              "R-1070|00012345620264036100|1\nR-2010|11202611222333000181|1\n"
              "R-2020|11202644555666000172|1\nR-4010|11202652998224725|1");
}

// A bad file is refused whole before anything is signed, saved or sent: the message names
// the event by number and kind and the field.
TEST_P(Gerar, GerarDadosRecusaArquivoRuimSemGerarNada) {
    const std::string bom = Ler(std::string(NV_TEST_DATA) + "/eventos-varios.json");
    // Returns a copy of the good file with the first occurrence of `de` replaced, so each case has
    // one mistake and `bom` stays intact. The check reports a fragment that is no longer in the
    // data file; without it the case would fail with just the exception that replace throws for
    // npos.
    auto trocar = [&](const std::string& de, const std::string& para) {
        std::string t = bom;
        const auto p = t.find(de);
        EXPECT_NE(p, std::string::npos) << de;
        return t.replace(p, de.size(), para);
    };
    struct TCaso {
        std::string texto, mensagem;
    };
    // The event number in a message is its position in the file, counted from 1, not its place in
    // the container: R-2050 goes out first in the lot but is event 2 here. The misspelt vlrIRR is
    // reported as an unknown field, so the user is shown the word that was typed.
    const TCaso casos[] = {
        {bom.substr(0, bom.size() / 2), "JSON malformado"},
        {trocar("\"R-2050\"", "\"R-2051\""), "Evento 2 (R-2051): tipo de evento desconhecido"},
        {trocar("\"R-2050\"", "\"R-2070\""), "Evento 2 (R-2070): o R-2070 não tem leiaute"},
        {trocar("\"vlrCPApur\": 300.0, ", ""),
         "Evento 2 (R-2050): campo infoComProd.ideEstab.vlrCPApur: obrigatório e ausente"},
        {trocar("\"qtdePagantes\": 1000", "\"qtdePagantes\": \"1000\""),
         "Evento 3 (R-3010): campo ideContri.ideEstab.boletim[1].qtdePagantes: deve ser um "
         "número inteiro"},
        {trocar("\"vlrIR\": 150.0, \"descr\"", "\"vlrIRR\": 150.0, \"descr\""),
         "Evento 4 (R-4040): campo ideEstab.ideNat[1].infoPgto[1].vlrIRR: desconhecido"},
        {trocar("\"indCom\": 1", "\"indCom\": 2"),
         "Evento 2 (R-2050): campo infoComProd.ideEstab.tipoCom[1].indCom: código \"2\" inválido "
         "(use 1, 7, 8 ou 9)"},
    };
    for (const TCaso& caso : casos) {
        SCOPED_TRACE(caso.mensagem);
        Escrever((pasta_ / "dados.json").string(), caso.texto);
        std::vector<std::string> a = Base();
        a[0] = "gerar-dados";
        a.insert(a.begin() + 1, (pasta_ / "dados.json").string());
        const TExecucao r = Rodar(a);
        // Code 1, since the command line is correct and the content of the file is at fault. All
        // the cases share one output folder, so the folder check would also catch a file left by
        // an earlier case.
        EXPECT_EQ(r.rc, 1) << r.erros;
        EXPECT_NE(r.erros.find(caso.mensagem), std::string::npos) << r.erros;
        EXPECT_TRUE(Gerados(r.saida).empty()) << r.saida;
        EXPECT_FALSE(fs::exists(pasta_ / "saida") && !fs::is_empty(pasta_ / "saida"));
    }
}

// A key with a receipt in the log goes out again, with --retificar, as a rectification of that
// receipt, and the service takes it: R-2060, whose key the log keeps as "MM/YY", sent twice in a
// row (both sends may fall in the same second).
TEST_P(Gerar, RetificacaoDeUmaChaveComRecibo) {
    TSandboxProcesso sandbox(pasta_.string());
    Escrever((pasta_ / "servicos.ini").string(), TabelaServicos(sandbox.Base()));
    const std::vector<std::string> envio = {"--enviar", "--servicos",
                                            (pasta_ / "servicos.ini").string(), "--ca-servidor",
                                            Pki("cadeia-ca.pem")};
    TExecucao r = Rodar(Com(Com(Base(), {"--evento", "R-1000"}), envio));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    // Kept apart so that the three sends below use the same event and period, and therefore the
    // same key; only the last one differs, by --retificar.
    const std::vector<std::string> cprb = {"--evento", "R-2060", "--periodo", "11/2026"};
    r = Rodar(Com(Com(Base(), cprb), envio));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    // The receipt that the rectification has to quote. It is saved now because the sends that
    // follow print their own results.
    const auto original = ComPrefixo(r.saida, "   Nro Recibo...: ");
    ASSERT_EQ(original.size(), 1u) << r.saida;

    // Sent again as an original, the service refuses the second original of the key.
    r = Rodar(Com(Com(Base(), cprb), envio));
    // The refusal also prepares the next step: the rectification has to find the original receipt
    // even after a later attempt at the same key has failed.
    EXPECT_EQ(r.rc, 1) << r.saida;
    EXPECT_NE(r.saida.find("MS0061"), std::string::npos) << r.saida;

    r = Rodar(Com(Com(Com(Base(), cprb), envio), {"--retificar"}));
    ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
    const auto retificacao = ComPrefixo(r.saida, "   Nro Recibo...: ");
    ASSERT_EQ(retificacao.size(), 1u) << r.saida;
    // The service issues a new receipt for the rectification instead of repeating the original's.
    // The query that follows expects the newest accepted row of the key to hold it.
    EXPECT_NE(retificacao[0], original[0]);
    // The rectification's receipt is now the one in force for the key.
    EXPECT_EQ(Demo().Sql("SELECT PR_RECIBO FROM CTBREINF_PROTOCOL WHERE PR_REG = 'R-2060' AND "
                         "PR_COD = '11/26' AND PR_SIT = '1' ORDER BY PR_SEQ DESC LIMIT 1"),
              retificacao[0].substr(18));
    // The event has to be marked as a rectification, indRetif 2, directly followed by the receipt
    // of the first send. The prefix of 18 characters is cut off to leave the bare number.
    const std::string xml = Ler(Gerados(r.saida).at(0));
    EXPECT_NE(xml.find("<indRetif>2</indRetif><nrRecibo>" + original[0].substr(18) + "</nrRecibo>"),
              std::string::npos)
        << xml.substr(0, 600);
}

// TEST_P only defines the tests; this line creates them for the engines. It has to stay after the
// fixture, which it names.
NV_INSTANCIAR_MOTORES(Gerar);

}  // namespace
