// The network commands of the `reinf` program, end to end: `reinf sandbox` serves, signed
// events made by the component go out with `reinf enviar` in both lot forms, and
// `reinf consultar` brings the receipts and the R-5011; then bad options and a server
// that is down, with their exit codes.
#include <cstdlib>

#include "test_lote_apoio.h"

using namespace nv;
using namespace lote;

namespace {

// Path of the program under test, in the build directory that NV_BINARY_DIR gives at compile time.
// The 2.x test also starts its sandbox from this path.
std::string ProgramaReinf() {
    return std::string(NV_BINARY_DIR) + "/reinf";
}

// Single quotes make the shell take everything between them literally, so a path with spaces stays
// one argument. The text itself must hold no single quote, since that would end the quoting.
std::string Aspas(const std::string& s) {
    return "'" + s + "'";
}

// Outcome of one run: exit code, standard output and standard error. rc stays at -1 unless a
// normal exit is read.
struct TResultado {
    int rc = -1;
    std::string saida, erros;
};

// GoogleTest builds a new fixture for each test, so tests share no files through `pasta`. Within a
// test the usual path is: Eventos and Tabela write the input files, Comuns turns the table path
// into options, and Reinf runs the program and returns what it printed.
class Cli : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so a program that was not built gives
    // one clear message. The password goes into the environment, which the child processes
    // inherit; the command line carries only the variable's name.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(ProgramaReinf()))
            << "construa o alvo reinf: " << ProgramaReinf();
        ::setenv("NV_TESTE_SENHA", "1234", 1);
    }

    // Signed events written by the component into one file.
    std::string Eventos(const std::function<void(TNvReinf&)>& preencher) {
        // The component works in a folder of its own, so nothing it might write there mixes with
        // the files that the tests look for in `pasta`.
        PastaTemp temp;
        TNvReinf reinf;
        Configurar(reinf, temp.Texto());
        reinf.Configuracoes().Geral().Salvar = false;
        preencher(reinf);
        reinf.ProcessarEventos();
        std::string texto;
        // The texts follow the order of Listas() and then the position in each list, not the order
        // in which `preencher` created the events. They are simply joined, one after another, with
        // no enclosing root element.
        for (TReinfCollectionBase* lista : reinf.Eventos().ReinfEventos().Listas())
            for (int i = 0; i < lista->Count(); ++i) texto += lista->Evento(i).TextoXML + "\n";
        // The name is fixed, so a second call in the same test uses the same path. The 1.x test
        // therefore sends its R-1000 before it builds the next file.
        const std::string arquivo = pasta.Arquivo("eventos.xml");
        Escrever(arquivo, texto);
        return arquivo;
    }

    // One table serves both lot forms: the 1.40 keys lead to the SOAP services and the 2.10 keys
    // to the REST paths, all under `base`. Only the [Reinf_H] section is written, so the commands
    // have to run against that environment.
    std::string Tabela(const std::string& base) {
        const std::string arquivo = pasta.Arquivo("servicos.ini");
        Escrever(arquivo,
                 "[Reinf_H]\nEnviarLoteEventos_1.40=" + base +
                     "/WsREINF/RecepcaoLoteReinf.svc\nConsultarLoteEventos_1.40=" + base +
                     "/WsREINFConsultas/ConsultasReinf.svc\nEnviarLoteEventos_2.10=" + base +
                     "/recepcao/lotes\nConsultarLoteEventos_2.10=" + base + "/consulta\n");
        return arquivo;
    }

    // `args` reaches the shell as it stands, so the caller quotes whatever needs it. The call
    // returns after the program has ended, which is why both output files can be read at once.
    // Each run reuses them, so earlier output survives only in the returned TResultado.
    TResultado Reinf(const std::string& args) {
        const std::string out = pasta.Arquivo("stdout.txt"), err = pasta.Arquivo("stderr.txt");
        const std::string cmd =
            Aspas(ProgramaReinf()) + " " + args + " >" + Aspas(out) + " 2>" + Aspas(err);
        const int st = std::system(cmd.c_str());
        TResultado r;
        // std::system returns a wait status, not the exit code: on Linux an exit with 2 comes back
        // as 512, from which WEXITSTATUS takes the 2. If the shell could not be started or was
        // killed, the result is -1, which matches none of the expected codes.
        r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.saida = Ler(out);
        r.erros = Ler(err);
        return r;
    }

    // Options that `enviar` and `consultar` share, so that both use the same certificate, service
    // table and output folder. Tests append to this string or put it after their own arguments.
    std::string Comuns(const std::string& tabela) {
        return "--pfx " + Aspas(Pki("ecnpj.pfx")) + " --senha-env NV_TESTE_SENHA --schemas " +
               Aspas(NV_SCHEMAS_DIR) + " --servicos " + Aspas(tabela) + " --ca-servidor " +
               Aspas(Pki("cadeia-ca.pem")) + " --saida " + Aspas(pasta.Arquivo("saida"));
    }

    // Returns what follows the first occurrence of `rotulo` up to the end of that line:
    // "Protocolo: 2.202405.1" with the label "Protocolo: " gives "2.202405.1". A missing label
    // gives an empty string, as does a label with nothing after it. If no newline follows, substr
    // stops at the end of the text.
    static std::string Linha(const std::string& texto, const std::string& rotulo) {
        const auto p = texto.find(rotulo);
        if (p == std::string::npos) return {};
        const auto ini = p + rotulo.size();
        return texto.substr(ini, texto.find('\n', ini) - ini);
    }

    PastaTemp pasta;
};

// A sports event of 20/05/2024 at the contributor's establishment.
void R3010(TNvReinf& reinf, int sequencia) {
    using namespace nv::r3010;
    TevtEspDesportivo& e = reinf.Eventos().ReinfEventos().R3010().New().Evento();
    e.Sequencia = sequencia;
    // This day is the key for finding the event's receipt later: `--data 20/05/2024` must find it
    // and 21/05/2024 must not.
    e.ideEvento.dtApuracao = TDataHora::Data(2024, 5, 20);
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.nrInsc = "11222333000181";
    auto& estab = e.ideContri.ideEstab;
    estab.nrInscEstab = "11222333000181";
    TboletimCollectionItem& b = estab.boletim.New();
    b.nrBoletim = "1";
    b.modDesportiva = "Futebol";
    b.nomeCompeticao = "Campeonato Estadual";
    b.cnpjMandante = "11222333000181";
    b.pracaDesportiva = "Estádio Municipal";
    b.uf = "SP";
    b.qtdePagantes = 100;
    TreceitaIngressosCollectionItem& i = b.receitaIngressos.New();
    i.descIngr = "Arquibancada";
    // The amounts agree with each other: of 200 tickets offered 100 are sold, and 100 x 20 = 2000,
    // which is both the ticket total and the event's total revenue. The 100 in vlrCP is 5% of
    // that.
    i.qtdeIngrVenda = 200;
    i.qtdeIngrVendidos = 100;
    i.precoIndiv = 20;
    i.vlrTotal = 2000;
    estab.receitaTotal.vlrReceitaTotal = 2000;
    estab.receitaTotal.vlrCP = 100;
    estab.receitaTotal.vlrRetParc = 100;
}

// A withholding on receipts from the paying source `cnpjFont` in 05/2024.
void R4080(TNvReinf& reinf, int sequencia, const std::string& cnpjFont) {
    using namespace nv::r4080;
    TevtRetRec& e = reinf.Eventos().ReinfEventos().R4080().New().Evento();
    e.Sequencia = sequencia;
    // The event carries the period as year-month, while the command takes the same period as
    // 05/2024. Together with cnpjFont it forms the key by which the receipt is queried.
    e.ideEvento.perApur = "2024-05";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.nrInscEstab = "11222333000181";
    e.ideEstab.ideFont.cnpjFont = cnpjFont;
    TideRendCollectionItem& rend = e.ideEstab.ideFont.ideRend.New();
    rend.natRend = "20001";
    TinfoRecCollectionItem& rec = rend.infoRec.New();
    // The payment date lies inside the period 2024-05. The tax of 15 is 1.5% of the base of 1000.
    rec.dtFG = TDataHora::Data(2024, 5, 10);
    rec.vlrBruto = 1000;
    rec.vlrBaseIR = 1000;
    rec.vlrIR = 15;
}

}  // namespace

TEST_F(Cli, EnviarEConsultar2x) {
    // The second argument makes the sandbox run as the program's own `sandbox` subcommand, so this
    // test covers both sides of the exchange in the same executable.
    TSandbox sandbox({}, {ProgramaReinf(), "sandbox"});
    const std::string eventos = Eventos([](TNvReinf& r) {
        R1000(r, 1);
        R2010(r, 2, "44555666000172");
        R3010(r, 3);
        R4080(r, 4, "44555666000172");
    });
    const std::string comuns = Comuns(Tabela(sandbox.Base()));

    const TResultado e = Reinf("enviar " + Aspas(eventos) + " " + comuns);
    ASSERT_EQ(e.rc, 0) << e.saida << e.erros;
    EXPECT_NE(e.saida.find("Lote 1: eventos 1 a 4\n"), std::string::npos) << e.saida;
    // Status 1 means that the lot was received and is still to be processed. The receipts come
    // only with the consultation, so the protocol has to be taken from this output.
    EXPECT_NE(e.saida.find("cdStatus      : 1\n"), std::string::npos) << e.saida;
    const std::string protocolo = Linha(e.saida, "Protocolo: ");
    ASSERT_TRUE(protocolo.starts_with("2.")) << e.saida;
    EXPECT_FALSE(std::filesystem::is_empty(pasta.Arquivo("saida")));

    // A single consultation, with no repetition: the sandbox was started without `--atraso`, and
    // status 2 is expected at the first request.
    const TResultado c = Reinf("consultar " + protocolo + " " + comuns);
    ASSERT_EQ(c.rc, 0) << c.saida << c.erros;
    EXPECT_NE(c.saida.find("cdStatus      : 2\n"), std::string::npos) << c.saida;
    // The prefix is "ID", the registration type 1 and the start of the contributor's number,
    // 112223330. It appears once for each of the four events.
    EXPECT_EQ(Contar(c.saida, "Evento Id: ID1112223330"), 4u) << c.saida;
    EXPECT_EQ(Contar(c.saida, "   Cód Retorno..: 0\n"), 4u) << c.saida;
    EXPECT_FALSE(Linha(c.saida, "   Nro Recibo...: ").empty()) << c.saida;
    EXPECT_TRUE(std::filesystem::exists(pasta.Arquivo("saida/" + protocolo + "-sit.xml")));

    // A protocol that the service does not know: answered, with exit 1.
    const TResultado d = Reinf("consultar 2.202401.999 " + comuns);
    EXPECT_EQ(d.rc, 1) << d.saida << d.erros;
    EXPECT_NE(d.saida.find("cdStatus      : 9\n"), std::string::npos) << d.saida;

    // The receipts of a key, as the tax authority holds them: the R-2010 of the provider in
    // May 2024 and the contributor's R-1000 (the certificate's contributor).
    const std::string recibo2010 = Linha(c.saida.substr(c.saida.find("R-2010")), "   Nro Recibo...: ");
    // The provider's number is given with punctuation although the event holds bare digits, so
    // this also checks that the command accepts the formatted form.
    const TResultado r = Reinf("consultar --recibos R-2010 --periodo 05/2024 --prestador "
                               "44.555.666/0001-72 " + comuns);
    ASSERT_EQ(r.rc, 0) << r.saida << r.erros;
    EXPECT_NE(r.saida.find("cdRetorno     : 0\n"), std::string::npos) << r.saida;
    EXPECT_EQ(Contar(r.saida, "Evento Id: "), 1u) << r.saida;
    EXPECT_NE(r.saida.find("   Situação.....: 1\n"), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("   Protocolo....: " + protocolo + "\n"), std::string::npos) << r.saida;
    EXPECT_FALSE(Linha(r.saida, "   Nro Recibo...: ").empty()) << r.saida;
    const TResultado r1000 = Reinf("consultar --recibos R-1000 " + comuns);
    ASSERT_EQ(r1000.rc, 0) << r1000.saida << r1000.erros;
    EXPECT_EQ(Contar(r1000.saida, "Evento Id: "), 1u) << r1000.saida;
    // Another provider, or another month: none.
    const TResultado outro = Reinf("consultar --recibos R-2010 --periodo 06/2024 --prestador "
                                   "44555666000172 " + comuns);
    // Finding no receipt is a valid answer, so the exit code is 0 and the notice goes to standard
    // error.
    EXPECT_EQ(outro.rc, 0) << outro.erros;
    EXPECT_EQ(Contar(outro.saida, "Evento Id: "), 0u) << outro.saida;
    EXPECT_NE(outro.erros.find("Nenhum recibo encontrado."), std::string::npos) << outro.erros;
    // The sports event by its day and the withholding on receipts by its paying source, each
    // with the receipt the lot's result gave it; another day or source has none.
    // The lot's result lists its events in lot order: R-1000, R-2010, R-3010, R-4080.
    std::vector<std::string> recibosDoLote;
    // Linha finds only the first match, so the text is cut at each label before the call.
    // Searching again from p + 1 moves past the current label.
    for (std::size_t p = c.saida.find("   Nro Recibo...: "); p != std::string::npos;
         p = c.saida.find("   Nro Recibo...: ", p + 1))
        recibosDoLote.push_back(Linha(c.saida.substr(p), "   Nro Recibo...: "));
    // Must stop the test when the count differs, because reciboDe indexes this vector without
    // checking its size.
    ASSERT_EQ(recibosDoLote.size(), 4u) << c.saida;
    // Positions follow the lot order: R-3010 is at index 2, and any other code yields index 3, so
    // it is meant only for R-3010 and R-4080.
    auto reciboDe = [&](const std::string& codigo) {
        return recibosDoLote[codigo == "R-3010" ? 2 : 3];
    };
    struct TChave {
        std::string opcoes, recibo;  // empty recibo: none for that key
    };
    // Each key without a receipt differs from a matching one in a single part, the day, the source
    // or the month, so a query that ignored that part would wrongly find an event.
    const TChave chaves[] = {
        {"--recibos R-3010 --data 20/05/2024", reciboDe("R-3010")},
        {"--recibos R-3010 --data 21/05/2024", ""},
        {"--recibos R-4080 --periodo 05/2024 --fonte 44.555.666/0001-72", reciboDe("R-4080")},
        {"--recibos R-4080 --periodo 05/2024 --fonte 11444777000161", ""},
        {"--recibos R-4080 --periodo 06/2024 --fonte 44555666000172", ""},
    };
    for (const TChave& k : chaves) {
        const TResultado x = Reinf("consultar " + k.opcoes + " " + comuns);
        ASSERT_EQ(x.rc, 0) << k.opcoes << "\n" << x.saida << x.erros;
        EXPECT_EQ(Contar(x.saida, "Evento Id: "), k.recibo.empty() ? 0u : 1u) << x.saida;
        if (!k.recibo.empty()) {
            EXPECT_EQ(Linha(x.saida, "   Nro Recibo...: "), k.recibo) << x.saida;
            EXPECT_NE(x.saida.find("   Situação.....: 1\n"), std::string::npos) << x.saida;
        }
    }
    // What the command refuses before asking.
    for (const std::string& ruim : {std::string("--recibos R-2010 --periodo 13/2024 --prestador 44555666000172"),
                                    std::string("--recibos R-2010 --periodo 05/2024"),
                                    std::string("--recibos R-2010 --periodo 05/2024 --prestador 12"),
                                    std::string("--recibos R-5001 --periodo 05/2024"),
                                    std::string("2.202401.1 --recibos R-1000"),
                                    std::string("--recibos R-3010 --periodo 05/2024"),
                                    std::string("--recibos R-3010"),
                                    std::string("--recibos R-3010 --data 31/04/2024"),
                                    std::string("--recibos R-4080 --periodo 05/2024"),
                                    std::string("--recibos R-2010 --periodo 05/2024 --prestador "
                                                "44555666000172 --data 20/05/2024"),
                                    std::string("--recibos R-2010 --periodo 05/2024 --prestador "
                                                "44555666000172 --fonte 44555666000172")}) {
        // `comuns` is the same valid set used above, so the refusal comes from the query itself:
        // month 13, 31 April, a missing or too short key, a key that belongs to another event, or
        // a protocol together with --recibos.
        const TResultado x = Reinf("consultar " + ruim + " " + comuns);
        // Exit 2 marks a refused command line, unlike the 1 of a request that was made and
        // answered with an error.
        EXPECT_EQ(x.rc, 2) << ruim << "\n" << x.erros;
    }
}

TEST_F(Cli, EnviarEConsultar1x) {
    TSandbox sandbox;
    // The version option selects the 1.x lot form; certificate, table and folders stay as in the
    // 2.x test.
    const std::string comuns = Comuns(Tabela(sandbox.Base())) + " --versao v1_05_01";
    // The service takes events of a contributor only while its R-1000 is in force (an Id
    // of its own: the Ids of one second differ by their sequence).
    const TResultado r1000 =
        Reinf("enviar " + Aspas(Eventos([](TNvReinf& r) { R1000(r, 3); })) + " " + comuns);
    ASSERT_EQ(r1000.rc, 0) << r1000.saida << r1000.erros;
    const std::string eventos = Eventos([](TNvReinf& r) {
        R2010(r, 1, "44555666000172", 1000, 110);
        R2010(r, 2, "22333444000181", 500, 55);
    });
    const TResultado e = Reinf("enviar " + Aspas(eventos) + " " + comuns);
    ASSERT_EQ(e.rc, 0) << e.saida << e.erros;
    EXPECT_EQ(e.saida.find("Protocolo: "), std::string::npos) << "1.x lots have none";
    // In this form the reply to the lot already holds each event's result, so `enviar` prints the
    // return codes without a consultation.
    EXPECT_EQ(Contar(e.saida, "   Cód Retorno..: 0\n"), 2u) << e.saida;
    // Linha takes the first match, so this is the delivery protocol of the first event reported.
    // It belongs to an event, not to the lot, and is what the 1.x consultation asks for.
    const std::string protEntr = Linha(e.saida, "   Num. Protocolo de Entrega do Evento.: ");
    ASSERT_FALSE(protEntr.empty()) << e.saida;

    const TResultado c = Reinf("consultar " + protEntr + " " + comuns);
    ASSERT_EQ(c.rc, 0) << c.saida << c.erros;
    EXPECT_TRUE(c.saida.starts_with("\n Evento: R5011\n   Id...........: ID")) << c.saida;
    EXPECT_EQ(Linha(c.saida, "   Num. Protocolo de Entrega do Evento.: "), protEntr);
}

TEST_F(Cli, OpcoesRuinsEServidorForaDoAr) {
    const std::string eventos = Eventos([](TNvReinf& r) { R1000(r, 1); });
    const std::string fora = Tabela("https://localhost:" + std::to_string(PortaFechada()));
    const std::string vazia = pasta.Arquivo("vazia.ini");
    // A file that exists but holds only blanks, to tell an empty table from an absent one.
    Escrever(vazia, " \n");
    struct Caso {
        const char* nome;
        std::string args;
        // Expected exit code: 1 when the command was understood but could not be carried out, 2
        // when its arguments were refused.
        int rc;
        std::string erro;
    } casos[] = {
        {"tabela ausente", "enviar " + Aspas(eventos) + " --servicos nao-existe.ini", 1,
         "Arquivo de serviços não encontrado: nao-existe.ini"},
        {"tabela vazia", "enviar " + Aspas(eventos) + " --servicos " + Aspas(vazia), 1,
         "está vazio"},
        {"CAs ausentes", "enviar " + Aspas(eventos) + " --ca-servidor nao-existe.pem", 1,
         "Arquivo de CAs do servidor não encontrado"},
        {"contribuinte inválido", "consultar 1 --contribuinte 123", 2, "Contribuinte inválido"},
        {"consultar sem protocolo", "consultar", 2, "Faltam argumentos"},
        {"enviar sem arquivo", "enviar", 2, "Faltam argumentos"},
        {"servidor fora do ar", "enviar " + Aspas(eventos) + " " + Comuns(fora), 1,
         "Inativo ou Inoperante tente novamente."},
        {"consulta com servidor fora do ar", "consultar 2.202401.1 " + Comuns(fora), 1,
         "reinf: Falha na consulta do lote 2.202401.1: \nErro Interno: "},
        {"protocolo em outra forma", "consultar ' 2.202401.1' " + Comuns(fora), 2,
         "Protocolo \" 2.202401.1\" inválido"},
    };
    // The cases on the table and the CA file pass no --pfx, so their message has to appear even
    // though no certificate was given. The protocol with a leading space carries its own quotes,
    // because otherwise the shell would drop the space.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const TResultado r = Reinf(c.args);
        EXPECT_EQ(r.rc, c.rc) << r.saida << r.erros;
        EXPECT_NE(r.erros.find(c.erro), std::string::npos) << r.erros;
    }
    // The sandbox's own usage comes from the sandbox.
    const TResultado s = Reinf("sandbox --porta");
    EXPECT_EQ(s.rc, 2);
    EXPECT_NE(s.erros.find("Uso: reinf sandbox"), std::string::npos) << s.erros;
}
