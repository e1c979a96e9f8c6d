// The payment events and records on the command line, on the built `reinf` and the demo
// ERP database (SQLite and PostgreSQL): `reinf gerar` of R-4010 and R-4020 (one signed
// event per beneficiary, judged by the official XSD and xmlsec1; with --enviar, sent to
// the sandbox and logged), and `reinf importar-pagamentos` accepting a good CSV file and
// refusing a file with one bad line without writing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "workflow/test_banco_apoio.h"
#include "workflow/test_requisicao_apoio.h"

namespace fs = std::filesystem;
using namespace nvteste;
using namespace nvreq;

namespace {

// Runs the built command against the demo ERP database and checks both what it prints and what it
// leaves behind in tables and XML files. Banco turns the database's connection data into options,
// Gerar and Importar build complete argument lists on top of it, and Reinf quotes and runs them,
// handing back a TSaidas. Expected numbers come from SQL counts on the tables the command reads,
// so they follow the demo data. The base SetUp must have prepared the database before these
// helpers are called, and the files the helpers write go under pasta_.
struct TSaidas {
    int rc = -1;
    std::string saida, erros;
};

// getline drops the line break and adds no empty element after a final one, so "a\nb\n" gives
// {"a", "b"} and back() is the last line printed. Empty text gives an empty vector.
std::vector<std::string> LinhasDe(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) r.push_back(l);
    return r;
}

// Parameterised over the database engines: TesteMotor supplies demo_ and Demo(), and this class
// adds the command line and a folder for its files.
class Pagamentos : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here; otherwise the setup would go on without a usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        // The random suffix keeps runs for different engines from sharing erros.txt or the
        // generated XML files.
        pasta_ = PastaTemp() / ("pagamentos-cli-" + Aleatorio());
        fs::create_directories(pasta_);
    }

    // `reinf` with the arguments, each quoted; stdout and stderr apart.
    TSaidas Reinf(const std::vector<std::string>& args) {
        // The password travels in an environment variable whose name Gerar passes in
        // --senha-cert-env, so it is not among the arguments. The assignment stands unquoted
        // before the program because a quoted one would be taken as a command name.
        std::string linha = "NV_TESTE_SENHA_PFX=1234 " + Citar(NV_REINF_BIN);
        for (const auto& a : args) linha += " " + Citar(a);
        const std::string erros = (pasta_ / "erros.txt").string();
        // stderr is redirected inside the subshell, which leaves only stdout for s.texto. With
        // stdin at /dev/null, a prompt would meet end of file instead of blocking the test.
        const TSaida s = Executar("(" + linha + " 2>" + Citar(erros) + " </dev/null)", false);
        // The error file has the same name on each run and is truncated by the next one, so it is
        // read here, before another call can replace it.
        return {s.rc, s.texto, Ler(erros)};
    }

    // The ERP database's options for the command.
    std::vector<std::string> Banco(const std::string& comando) const {
        // Positions used: 0 date format, 1 protocol, 2 host, 3 port, 4 database, 5 user, 7
        // company. Position 6 is not passed on.
        const auto l = demo_->Linha();
        std::vector<std::string> a = {comando, "--formato-data", l[0], "--protocolo",
                                      l[1],    "--banco",        l[4], "--empresa",
                                      l[7]};
        // Host, port and user are left out when the engine has none, rather than sent as options
        // with an empty value.
        if (!l[2].empty()) a.insert(a.end(), {"--host", l[2]});
        if (!l[3].empty()) a.insert(a.end(), {"--porta", l[3]});
        if (!l[5].empty()) a.insert(a.end(), {"--usuario", l[5]});
        return a;
    }

    // The period 11/2026 is also written in the SQL filter of GerarUmEventoPorBeneficiario; change
    // both together or the counts no longer describe the same records.
    std::vector<std::string> Gerar(const std::string& evento) const {
        auto a = Banco("gerar");
        a.insert(a.end(), {"--evento", evento, "--periodo", "11/2026", "--pfx", Pki("ecnpj.pfx"),
                           "--senha-cert-env", "NV_TESTE_SENHA_PFX", "--schemas", NV_SCHEMAS_DIR,
                           "--saida", (pasta_ / "saida").string(), "--ambiente", "restrita"});
        return a;
    }

    std::vector<std::string> Importar(const std::string& evento, const std::string& csv) {
        const std::string arquivo = (pasta_ / ("pagamentos-" + Aleatorio() + ".csv")).string();
        Escrever(arquivo, csv);
        auto a = Banco("importar-pagamentos");
        // The event and file are positional and go right after the command name, before the
        // options: importar-pagamentos R-4010 FILE --formato-data ...
        a.insert(a.begin() + 1, {evento, arquivo});
        return a;
    }

    fs::path pasta_;
};

// Compares the output with two counts from the same table. With three records for two different
// CPFs, the preview must show 3 lines and the generated files must name 2 beneficiaries.
TEST_P(Pagamentos, GerarUmEventoPorBeneficiario) {
    struct Caso {
        const char* evento;
        const char* tabela;
        const char* documento;
        const char* xsd;
        const char* raiz;
    } casos[] = {
        {"R-4010", "CTBREINF_4010", "RI_CPF", "evt4010PagtoBeneficiarioPF-v2_01_02.xsd",
         "evtRetPF"},
        {"R-4020", "CTBREINF_4020", "RI_CNPJ", "evt4020PagtoBeneficiarioPJ-v2_01_02.xsd",
         "evtRetPJ"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.evento);
        const std::string onde =
            std::string(" FROM ") + c.tabela + " WHERE RI_EMP = '001' AND RI_COM = '11/2026'";
        const int registros = std::stoi(Demo().Sql("SELECT COUNT(*)" + onde));
        const int beneficiarios =
            std::stoi(Demo().Sql(std::string("SELECT COUNT(DISTINCT ") + c.documento + ")" + onde));
        const TSaidas r = Reinf(Gerar(c.evento));
        ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
        EXPECT_EQ(r.erros, "");
        const auto linhas = LinhasDe(r.saida);
        ASSERT_GE(linhas.size(), 3u);
        EXPECT_EQ(linhas[0].substr(0, 6), c.evento);
        EXPECT_EQ(linhas[1], "REGISTRO\tPERÍODO\tULTIMO PROTOCOLO\tDATA\tRECIBO");
        EXPECT_EQ(linhas.back(), "XML Gerado com Sucesso!");
        int previa = 0;
        // A set, so that its size compares with COUNT(DISTINCT ...) and not with the number of
        // records.
        std::set<std::string> documentos;
        for (const auto& l : linhas) {
            // Preview rows start with the period and a tab, which the heading row does not.
            // "Gerado: " has 8 characters, so substr(8) below is the file's path.
            if (l.rfind("11/2026\t", 0) == 0) ++previa;
            if (l.rfind("Gerado: ", 0) != 0) continue;
            const std::string arquivo = l.substr(8);
            EXPECT_TRUE(ArquivoAceito(arquivo, c.xsd, c.raiz));
            const std::string xml = Ler(arquivo);
            // raiz is a char pointer; wrapping the literal in std::string makes this compare text
            // instead of addresses.
            documentos.insert(
                Valor(xml, c.raiz == std::string("evtRetPF") ? "cpfBenef" : "cnpjBenef"));
        }
        EXPECT_EQ(previa, registros) << "uma linha da prévia por registro";
        EXPECT_EQ(static_cast<int>(documentos.size()), beneficiarios)
            << "um evento por beneficiário";
    }
}

TEST_P(Pagamentos, GerarEEnviarGravaOProtocoloEOSandboxAceitaCadaEvento) {
    // The sandbox comes first because its base address goes into the services table written next.
    TSandboxProcesso sandbox(pasta_.string());
    Escrever((pasta_ / "servicos.ini").string(), TabelaServicos(sandbox.Base()));
    const std::vector<std::string> servico = {"--servicos", (pasta_ / "servicos.ini").string(),
                                              "--ca-servidor", Pki("cadeia-ca.pem")};
    // Takes the arguments by value, so the options appended here do not reach the caller's list.
    auto enviar = [&](std::vector<std::string> args) {
        args.push_back("--enviar");
        args.insert(args.end(), servico.begin(), servico.end());
        return Reinf(args);
    };
    // The service takes the events of a contributor only after its R-1000.
    auto r1000 = Banco("gerar");
    // Spelled out instead of using Gerar, because this event is requested without --periodo.
    r1000.insert(r1000.end(), {"--evento", "R-1000", "--pfx", Pki("ecnpj.pfx"), "--senha-cert-env",
                               "NV_TESTE_SENHA_PFX", "--schemas", NV_SCHEMAS_DIR, "--saida",
                               (pasta_ / "saida").string(), "--ambiente", "restrita"});
    ASSERT_EQ(enviar(r1000).rc, 0);

    for (const char* evento : {"R-4010", "R-4020"}) {
        SCOPED_TRACE(evento);
        const std::string contar =
            std::string("SELECT COUNT(*) FROM CTBREINF_PROTOCOL WHERE PR_REG = '") + evento + "'";
        // The log table may already hold rows for this event, so the test looks for growth and not
        // for a fixed count.
        const int antes = std::stoi(Demo().Sql(contar));
        const TSaidas r = enviar(Gerar(evento));
        ASSERT_EQ(r.rc, 0) << r.erros << r.saida;
        EXPECT_EQ(LinhasDe(r.saida).back(), "Fim da transmissão");
        std::string protocolo;
        int eventos = 0;
        for (const auto& l : LinhasDe(r.saida)) {
            // "Protocolo: " has 11 characters; the rest of the line is the number that the query
            // below needs.
            if (l.rfind("Protocolo: ", 0) == 0) protocolo = l.substr(11);
            if (l.rfind("Gerado: ", 0) == 0) ++eventos;
        }
        ASSERT_FALSE(protocolo.empty()) << r.saida;
        EXPECT_GT(std::stoi(Demo().Sql(contar)), antes);

        // The service keys these events by period, establishment and beneficiary: every
        // event of the lot is accepted, none refused as a second one for its key.
        auto consulta =
            std::vector<std::string>{"consultar",      protocolo,      "--pfx",
                                     Pki("ecnpj.pfx"), "--senha-env",  "NV_TESTE_SENHA_PFX",
                                     "--schemas",      NV_SCHEMAS_DIR, "--ambiente",
                                     "restrita",       "--saida",      (pasta_ / "saida").string()};
        consulta.insert(consulta.end(), servico.begin(), servico.end());
        const TSaidas c = Reinf(consulta);
        ASSERT_EQ(c.rc, 0) << c.erros << c.saida;
        // respondidos counts answers with any return code and aceitos only those with exactly 0.
        // Comparing both with the files generated tells a missing answer from a refused event.
        int aceitos = 0, respondidos = 0;
        for (const auto& l : LinhasDe(c.saida)) {
            if (l.rfind("   Cód Retorno..: ", 0) == 0) ++respondidos;
            if (l == "   Cód Retorno..: 0") ++aceitos;
        }
        EXPECT_EQ(respondidos, eventos) << c.saida;
        EXPECT_EQ(aceitos, eventos) << c.saida;
    }
}

const std::string kCsv =
    "RI_COM;RI_13;RI_CPF;RI_NOM;RI_REN_COD;RI_REN_DAT;RI_VLR_BRU;RI_VLR_TRI;RI_VLR_IR\n"
    "03/2027;N;12345678909;JOSÉ DA SILVA;10001;05/03/2027;3.500,00;3.500,00;87,40\n"
    "03/2027;S;12345678909;JOSÉ DA SILVA;10001;20/03/2027;1.750,00;1.750,00;0\n";

TEST_P(Pagamentos, ImportarAceitaOBomERecusaOArquivoComUmaLinhaRuim) {
    const std::string contar = "SELECT COUNT(*) FROM CTBREINF_4010 WHERE RI_COM = '03/2027'";

    // one bad line (a non-numeric amount on line 3): nothing written, line and column named
    const std::string ruim = kCsv + "03/2027;N;73401628526;MARIA;10002;10/03/2027;12,3x;0;0\n";
    // The refused file goes first, while the period has no records: a count of 0 afterwards shows
    // that its two good lines were not written either.
    TSaidas r = Reinf(Importar("R-4010", ruim));
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(LinhasDe(r.erros),
              (std::vector<std::string>{"linha 4, coluna RI_VLR_BRU: valor não numérico: 12,3x",
                                        "reinf: nenhum registro foi gravado em CTBREINF_4010."}));
    EXPECT_EQ(r.saida, "");
    EXPECT_EQ(Demo().Sql(contar), "0");

    // the good file
    r = Reinf(Importar("R-4010", kCsv));
    ASSERT_EQ(r.rc, 0) << r.erros;
    EXPECT_EQ(r.saida, "2 registros gravados em CTBREINF_4010.\n");
    // Amounts are compared as whole cents, 3.500,00 becoming 350000, so the engines' different
    // ways of printing decimals do not matter. The dates must have been turned from 05/03/2027
    // into 2027-03-05.
    EXPECT_EQ(Demo().Sql("SELECT RI_EMP, RI_13, RI_CPF, RI_NOM, RI_REN_DAT, "
                         "CAST(ROUND(RI_VLR_BRU * 100) AS INTEGER) FROM CTBREINF_4010 WHERE "
                         "RI_COM = '03/2027' ORDER BY RI_13"),
              "001|N|12345678909|JOSÉ DA SILVA|2027-03-05|350000\n"
              "001|S|12345678909|JOSÉ DA SILVA|2027-03-20|175000");

    // the same file again: both keys already there
    r = Reinf(Importar("R-4010", kCsv));
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("linha 2, coluna RI_CPF: O CPF 12345678909 já tem registro em "
                           "03/2027 (sem 13ª Salário)."),
              std::string::npos)
        << r.erros;
    EXPECT_EQ(Demo().Sql(contar), "2");
}

TEST_P(Pagamentos, ImportarUsoIncorretoEArquivoIlegivel) {
    // These are usage errors with code 2. The test never creates x.csv, so they also show that
    // arguments are judged before the file is looked for, which would end with code 1 as in the
    // last import below.
    struct Caso {
        std::vector<std::string> args;
        std::string mensagem;
    } casos[] = {
        {{"importar-pagamentos"}, "Informe o evento (R-4010 ou R-4020) e o arquivo CSV."},
        {{"importar-pagamentos", "R-2010", "x.csv"}, "Evento inválido: R-2010"},
        {{"importar-pagamentos", "R-4010", "x.csv", "--nada", "1"},
         "Opção desconhecida para importar-pagamentos: --nada"},
        {{"importar-pagamentos", "R-4010", "x.csv", "--protocolo", "sqlite", "--banco", "b",
          "--empresa", "001"},
         "Informe --formato-data."},
        {{"importar-pagamentos", "R-4010", "x.csv", "--empresa", "001", "--empresa", "002"},
         "Opção repetida: --empresa"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        const TSaidas r = Reinf(c.args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_NE(r.erros.find(c.mensagem), std::string::npos) << r.erros;
        EXPECT_NE(r.erros.find("Uso: reinf importar-pagamentos"), std::string::npos);
    }
    // Complete database options, so the missing file is the only thing left to refuse.
    auto a = Banco("importar-pagamentos");
    a.insert(a.begin() + 1, {"R-4020", (pasta_ / "nao-existe.csv").string()});
    const TSaidas r = Reinf(a);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.erros.find("o arquivo não existe"), std::string::npos) << r.erros;

    const TSaidas ajuda = Reinf({"importar-pagamentos", "--help"});
    EXPECT_EQ(ajuda.rc, 0);
    EXPECT_EQ(ajuda.saida.rfind("NOME\n       reinf importar-pagamentos - ", 0), 0u)
        << ajuda.saida;
}

// TEST_P bodies run only through an instantiation; this one supplies the engines.
NV_INSTANCIAR_MOTORES(Pagamentos);

}  // namespace
