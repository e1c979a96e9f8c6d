// The ERP connection: the eight arguments, the engine chosen by the protocol, every way
// a connection fails (and that the password never shows), read-committed isolation,
// nested transactions with their rollback, and values that stay data.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QSqlQuery>
#include <cctype>
#include <chrono>
#include <future>

#include "test_banco_apoio.h"
#include "workflow/BancoDados.h"

using namespace nv;
using namespace nvteste;

namespace {

// Distinctive enough that finding it in an error text can only mean the password leaked into the
// message.
const std::string kSenha = "S3gr3do-Unico#7";

// Sets the password variable for one scope, or removes it when given nullptr, and puts the earlier
// state back on destruction. Tests that expect an empty password need the nullptr form, or the
// result would depend on the environment of whoever runs them.
class VariavelSenha {
  public:
    explicit VariavelSenha(const char* valor) {
        const char* antes = std::getenv(kVariavelSenhaBanco);
        // The text is copied before setenv runs, because the pointer returned by getenv may not
        // survive a change to the variable.
        if (antes) antes_ = antes;
        teveAntes_ = antes != nullptr;
        if (valor)
            setenv(kVariavelSenhaBanco, valor, 1);
        else
            unsetenv(kVariavelSenhaBanco);
    }
    ~VariavelSenha() {
        if (teveAntes_)
            setenv(kVariavelSenhaBanco, antes_.c_str(), 1);
        else
            unsetenv(kVariavelSenhaBanco);
    }

  private:
    std::string antes_;
    // Tells a variable that was unset from one that was set but empty, so the destructor restores
    // the right one of the two.
    bool teveAntes_ = false;
};

// A TCP port on loopback that nothing listens on.
int PortaFechada() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed structure leaves the port at 0, which asks the system to pick a free one.
    // getsockname then reveals the number, and closing the socket without ever listening leaves a
    // port that refuses connections.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Arguments

TEST(ArgumentosERP, PosicoesCortesEPorta) {
    // The rows with missing arguments expect an empty password, which holds only while the
    // variable is unset.
    VariavelSenha semVariavel(nullptr);
    struct Caso {
        std::vector<std::string> args;
        // Expected results in the order of the rows below: format, protocol, database, password,
        // company, then the port and its flag. Host and user are passed in but not compared.
        std::string formato, protocolo, banco, senha, empresa;
        int porta;
        // Needed because Porta is 0 both for an empty argument, which is acceptable, and for one
        // that is not a port. 70000 is refused for exceeding 65535, and "0x10" because hexadecimal
        // is not accepted here.
        bool portaValida;
    };
    const std::vector<Caso> casos = {
        {{"yyyy-mm-dd", "oracle-9i", "srv", "1521", "ERP", "usr", "pw", "001"},
         "yyyy-mm-dd",
         "oracle-9i",
         "ERP",
         "pw",
         "001",
         1521,
         true},
        // The eighth is cut to three characters (characters, not bytes).
        {{"f", "p", "h", "1", "d", "u", "s", "00123"}, "f", "p", "d", "s", "001", 1, true},
        {{"f", "p", "h", "1", "d", "u", "s", "ÉÇ1X"}, "f", "p", "d", "s", "ÉÇ1", 1, true},
        // The first to twelve.
        {{"dd/mm/yyyy hh:nn:ss", "p", "h", "", "d", "u", "s", "1"},
         "dd/mm/yyyy h",
         "p",
         "d",
         "s",
         "1",
         0,
         true},
        // Port: empty is 0; blanks around are trimmed; anything else is no port.
        {{"f", "p", "h", "  5432 ", "d", "u", "s", "001"}, "f", "p", "d", "s", "001", 5432, true},
        {{"f", "p", "h", "abc", "d", "u", "s", "001"}, "f", "p", "d", "s", "001", 0, false},
        {{"f", "p", "h", "-5", "d", "u", "s", "001"}, "f", "p", "d", "s", "001", 0, false},
        {{"f", "p", "h", "54 32", "d", "u", "s", "001"}, "f", "p", "d", "s", "001", 0, false},
        {{"f", "p", "h", "99999999999", "d", "u", "s", "001"}, "f", "p", "d", "s", "001", 0, false},
        {{"f", "p", "h", "70000", "d", "u", "s", "001"}, "f", "p", "d", "s", "001", 0, false},
        {{"f", "p", "h", "0x10", "d", "u", "s", "001"}, "f", "p", "d", "s", "001", 0, false},
        // Missing arguments read as empty.
        {{"f", "p"}, "f", "p", "", "", "", 0, true},
        {{}, "", "", "", "", "", 0, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const TArgumentosERP a = TArgumentosERP::Ler(c.args);
        EXPECT_EQ(a.FormatoDataSQL, c.formato);
        EXPECT_EQ(a.Protocolo, c.protocolo);
        EXPECT_EQ(a.Banco, c.banco);
        EXPECT_EQ(a.Senha, c.senha);
        EXPECT_EQ(a.CodEmpresa, c.empresa);
        EXPECT_EQ(a.Porta, c.porta);
        EXPECT_EQ(a.PortaValida, c.portaValida);
    }
}

TEST(ArgumentosERP, SenhaVaziaOuTracoVemDaVariavelDeAmbiente) {
    {
        // Lives in its own block so that the variable is restored before semVariavel removes it
        // for the last check.
        VariavelSenha v("da-variavel");
        EXPECT_EQ(TArgumentosERP::Ler({"f", "p", "h", "", "d", "u", "", "001"}).Senha,
                  "da-variavel");
        EXPECT_EQ(TArgumentosERP::Ler({"f", "p", "h", "", "d", "u", "-", "001"}).Senha,
                  "da-variavel");
        // With six arguments the password is missing, which reads as empty and therefore also goes
        // to the variable.
        EXPECT_EQ(TArgumentosERP::Ler({"f", "p", "h", "", "d", "u"}).Senha, "da-variavel");
        // A password on the command line wins.
        EXPECT_EQ(TArgumentosERP::Ler({"f", "p", "h", "", "d", "u", "linha", "001"}).Senha,
                  "linha");
    }
    VariavelSenha semVariavel(nullptr);
    // Without the variable, the dash gives an empty password and is not itself used as one.
    EXPECT_EQ(TArgumentosERP::Ler({"f", "p", "h", "", "d", "u", "-", "001"}).Senha, "");
}

TEST(ArgumentosERP, ArgvSemONomeDoPrograma) {
    // Nine entries: the program name, which is skipped, and the eight arguments. The path is thus
    // the fifth argument, and the company "0027" is cut to "002".
    const char* argv[] = {"efd-reinf", "yyyy-mm-dd", "sqlite", "", "", "/x.db", "", "pw", "0027"};
    const TArgumentosERP a = TArgumentosERP::Ler(9, argv);
    EXPECT_EQ(a.FormatoDataSQL, "yyyy-mm-dd");
    EXPECT_EQ(a.Banco, "/x.db");
    EXPECT_EQ(a.CodEmpresa, "002");
}

TEST(MotorDoProtocolo, NomesConhecidosEDesconhecidos) {
    // Names match without regard to case or surrounding blanks. Oracle is reached through ODBC,
    // with or without one of the listed version suffixes. A partial name such as "ora", or a
    // suffix on postgresql, is unknown.
    const std::vector<std::pair<std::string, TMotorBanco>> casos = {
        {"sqlite", TMotorBanco::mbSQLite},
        {"SQLite3", TMotorBanco::mbSQLite},
        {" postgres ", TMotorBanco::mbPostgreSQL},
        {"postgresql", TMotorBanco::mbPostgreSQL},
        {"ODBC", TMotorBanco::mbODBC},
        {"oracle", TMotorBanco::mbODBC},
        {"oracle-9i", TMotorBanco::mbODBC},
        {"Oracle-10g", TMotorBanco::mbODBC},
        {"oracle-11g", TMotorBanco::mbODBC},
        {"ora", TMotorBanco::mbDesconhecido},
        {"mysql", TMotorBanco::mbDesconhecido},
        {"postgresql-9", TMotorBanco::mbDesconhecido},
        {"", TMotorBanco::mbDesconhecido},
    };
    for (const auto& [p, m] : casos) EXPECT_EQ(MotorDoProtocolo(p), m) << p;
}

// ---------------------------------------------------------------------------------
// Connection failures that need no server

TEST(Conexao, MensagemAoUsuario) {
    // Pins the exact wording shown to the user, so a change to the constant has to be made here as
    // well.
    EXPECT_STREQ(kMensagemFalhaConexao, "Falha em estabelecer conexão com o Servidor de Dados.");
}

TEST(Conexao, FalhasSemServidor) {
    const std::string pasta = (PastaTemp() / "falhas").string();
    std::filesystem::create_directories(pasta);
    const std::string naoBanco = pasta + "/texto.sqlite";
    std::ofstream(naoBanco) << "isto não é um banco SQLite, apenas texto qualquer.\n";
    // SQLite by itself creates a missing database when it opens one, so this path is looked at
    // again after the loop.
    const std::string ausente = pasta + "/ausente.sqlite";
    // A valid database, used in the rows whose fault is the protocol or the port, so that the file
    // cannot be what makes them fail.
    const std::string& bom = ModeloSQLite();

    struct Caso {
        const char* nome;
        std::vector<std::string> args;
        const char* trecho;  // expected in UltimoErro
    };
    const std::vector<Caso> casos = {
        {"protocolo desconhecido", {"f", "mysql", "", "", bom, "", kSenha, "001"}, "mysql"},
        {"protocolo vazio", {"f", "", "", "", bom, "", kSenha, "001"}, "desconhecido"},
        {"porta não numérica", {"f", "sqlite", "", "12a", bom, "", kSenha, "001"}, "porta"},
        {"arquivo SQLite ausente", {"f", "sqlite", "", "", ausente, "", kSenha, "001"}, "ausente"},
        {"nome de arquivo vazio", {"f", "sqlite", "", "", "", "", kSenha, "001"}, "SQLite"},
        {"pasta no lugar do arquivo", {"f", "sqlite", "", "", pasta, "", kSenha, "001"}, "arquivo"},
        {"arquivo que não é banco",
         {"f", "sqlite3", "", "", naoBanco, "", kSenha, "001"},
         "SQLite"},
        {"fonte ODBC inexistente",
         {"f", "odbc", "", "", "NV_DSN_INEXISTENTE", "u", kSenha, "001"},
         "NV_DSN_INEXISTENTE"},
        {"Oracle sem fonte ODBC",
         {"f", "oracle-9i", "srv", "1521", "NV_ORACLE_INEXISTENTE", "u", kSenha, "001"},
         "Oracle"},
        {"Oracle sem nome de fonte",
         {"f", "oracle-10g", "srv", "1521", "", "u", kSenha, "001"},
         "ODBC"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TBancoDados banco;
        EXPECT_FALSE(banco.Conectar(TArgumentosERP::Ler(c.args)));
        EXPECT_FALSE(banco.Conectado());
        // The message must point at the cause of that row, not merely be present.
        EXPECT_NE(banco.UltimoErro().find(c.trecho), std::string::npos) << banco.UltimoErro();
        EXPECT_EQ(banco.UltimoErro().find(kSenha), std::string::npos) << banco.UltimoErro();
        // Without a connection, queries and transactions throw instead of returning something
        // empty.
        EXPECT_THROW(banco.Abrir("SELECT 1"), EBancoDados);
        EXPECT_THROW(banco.IniciarTransacao(), EBancoDados);
    }
    // A missing SQLite file is never created by the attempt.
    EXPECT_FALSE(std::filesystem::exists(ausente));
}

TEST(Conexao, SQLiteAbreODemoEReconecta) {
    TBancoDados banco;
    const auto args =
        TArgumentosERP::Ler({"yyyy-mm-dd", "sqlite", "", "", ModeloSQLite(), "", "", "001"});
    ASSERT_TRUE(banco.Conectar(args)) << banco.UltimoErro();
    EXPECT_EQ(banco.Motor(), TMotorBanco::mbSQLite);
    EXPECT_EQ(banco.FormatoDataSQL(), "yyyy-mm-dd");
    // A second Conectar replaces the first connection; a failed one leaves none.
    ASSERT_TRUE(banco.Conectar(args)) << banco.UltimoErro();
    QSqlQuery q = banco.Abrir("SELECT count(*) FROM CTBEMPR2");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(TBancoDados::Campo(q, 0), "2");
    // The query object is still in scope, so its statement is ended before the next Conectar drops
    // the connection under it.
    q.finish();
    // The connection in use was good, and the failed attempt must still leave the object
    // disconnected rather than fall back to it.
    EXPECT_FALSE(banco.Conectar(TArgumentosERP::Ler({"f", "sqlite", "", "", "/nao/existe.db"})));
    EXPECT_FALSE(banco.Conectado());
}

// ---------------------------------------------------------------------------------
// PostgreSQL failures and isolation

class ConexaoPostgreSQL : public ::testing::Test {
  protected:
    // Without a server the tests are skipped, unless the environment requires PostgreSQL, in which
    // case they fail, so a required run cannot pass by skipping. Either way the test body does not
    // run, since gtest stops after a skip or a fatal failure in SetUp.
    void SetUp() override {
        if (!PgDisponivel()) {
            if (PgObrigatorio()) FAIL() << "NV_REQUIRE_PG=1, mas o PostgreSQL não está disponível";
            GTEST_SKIP() << "PostgreSQL não disponível";
        }
    }
};

TEST_F(ConexaoPostgreSQL, ServidorBancoOuUsuarioQueNaoRespondem) {
    const std::string host = Ambiente("PGHOST"), porta = Ambiente("PGPORT");
    const std::string& banco = ModeloPostgreSQL();
    struct Caso {
        const char* nome;
        std::vector<std::string> args;
    };
    // Each row spoils one thing and keeps the rest usable: the port, the database name, the role,
    // or the format of the port. Only a non-empty message without the password is asked for, not a
    // particular wording.
    const std::vector<Caso> casos = {
        {"porta fechada",
         {"f", "postgresql", "127.0.0.1", std::to_string(PortaFechada()), banco, "postgres", kSenha,
          "001"}},
        {"banco inexistente",
         {"f", "postgres", host, porta, "nv_banco_que_nao_existe", "postgres", kSenha, "001"}},
        {"usuário inexistente",
         {"f", "postgresql", host, porta, banco, "nv_papel_que_nao_existe", kSenha, "001"}},
        {"porta não numérica", {"f", "postgresql", host, "55x", banco, "postgres", kSenha, "001"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TBancoDados b;
        EXPECT_FALSE(b.Conectar(TArgumentosERP::Ler(c.args)));
        EXPECT_FALSE(b.Conectado());
        EXPECT_FALSE(b.UltimoErro().empty());
        EXPECT_EQ(b.UltimoErro().find(kSenha), std::string::npos) << b.UltimoErro();
    }
}

// A server that takes the TCP connection and never answers: the 3 s connect timeout
// ends the attempt instead of hanging the program.
TEST_F(ConexaoPostgreSQL, ServidorMudoTerminaPeloTempoLimite) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The socket listens but accept is never called. The system completes the TCP handshake from
    // the backlog, so the client believes it is connected and then waits for a reply that does not
    // come.
    ASSERT_EQ(listen(s, 4), 0);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    const auto args =
        TArgumentosERP::Ler({"f", "postgresql", "127.0.0.1", std::to_string(ntohs(a.sin_port)), "x",
                             "postgres", kSenha, "001"});
    // The attempt runs in its own thread so that the wait can be limited. The connection object is
    // created and used inside that thread, because a Qt database connection may be used only from
    // the thread that created it.
    auto tentativa = std::async(std::launch::async, [&] {
        TBancoDados b;
        return b.Conectar(args);
    });
    // Sixty seconds is far above the 3 s limit, so a slow machine does not fail the test while a
    // real hang still does.
    const bool terminou = tentativa.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    close(s);  // releases a hung attempt either way
    EXPECT_TRUE(terminou) << "a conexão a um servidor mudo não terminou em 60 s";
    // get blocks until the attempt ends, so it must come after the socket is closed.
    EXPECT_FALSE(tentativa.get());
}

TEST_F(ConexaoPostgreSQL, LeituraConfirmadaVeOQueOutraSessaoGravou) {
    TBancoDemo demo(Motor::PostgreSQL);
    TBancoDados b;
    ASSERT_TRUE(b.Conectar(demo.Argumentos())) << b.UltimoErro();
    EXPECT_EQ(b.Motor(), TMotorBanco::mbPostgreSQL);
    {
        QSqlQuery q = b.Abrir("SELECT current_setting('transaction_isolation')");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(TBancoDados::Campo(q, 0), "read committed");
    }
    // Runs the query anew at each call, so the two counts show what the transaction sees at that
    // moment rather than a stored result.
    auto contar = [&] {
        QSqlQuery q = b.Abrir("SELECT count(*) FROM CTBFILIAL");
        EXPECT_TRUE(q.next());
        return TBancoDados::Campo(q, 0);
    };
    // Opened before the first count, which puts both counts in the same transaction. Under
    // repeatable read the second would still be 2.
    TTransacao t(b);
    EXPECT_EQ(contar(), "2");
    demo.Sql("INSERT INTO CTBFILIAL (F_EMP, F_COD, F_NO) VALUES ('001', '009', 'OUTRA')");
    // Read committed: the same transaction sees the other session's commit.
    EXPECT_EQ(contar(), "3");
    t.Confirmar();
}

// ---------------------------------------------------------------------------------
// Nested transactions, on both engines

class Transacoes : public TesteMotor {
  protected:
    // A protocol log row; an empty key is refused by the table.
    void Inserir(const std::string& chave) {
        // The row goes through banco_ and so belongs to whatever transaction is open there. An
        // empty key makes the insert fail, which is how the tests provoke a database error in the
        // middle of a transaction.
        banco_.Executar("INSERT INTO CTBREINF_PROTOCOL (PR_EMP, PR_REG, PR_COD) VALUES (?, ?, ?)",
                        Valores({"001", "R-9999", chave}));
    }
    // Counts through the demo's own session, outside banco_'s transaction, so a row appears only
    // once it has really been committed. The key is joined into the SQL text, so pass only plain
    // keys such as the letters used here.
    int Linhas(const std::string& chave) {
        return std::stoi(
            Demo().Sql("SELECT count(*) FROM CTBREINF_PROTOCOL WHERE PR_COD = '" + chave + "'"));
    }
};

TEST_P(Transacoes, SoOCommitMaisExternoGrava) {
    banco_.IniciarTransacao();
    banco_.IniciarTransacao();
    // Beginning again only raises the level. Each commit lowers it by one, 2 to 1 to 0, and the
    // step to 0 is the one that writes.
    EXPECT_EQ(banco_.NivelTransacao(), 2);
    Inserir("A");
    banco_.ConfirmarTransacao();
    EXPECT_EQ(banco_.NivelTransacao(), 1);
    EXPECT_EQ(Linhas("A"), 0) << "o commit interno não pode gravar";
    banco_.ConfirmarTransacao();
    EXPECT_EQ(banco_.NivelTransacao(), 0);
    EXPECT_EQ(Linhas("A"), 1);
    // A commit with no open transaction is an error, not a silent no-op.
    EXPECT_THROW(banco_.ConfirmarTransacao(), EBancoDados);
}

TEST_P(Transacoes, FalhaInternaDesfazTudoEZeraOAninhamento) {
    {
        TTransacao externa(banco_);
        Inserir("B");
        {
            TTransacao interna(banco_);
            // The failed command rolls back the whole transaction at once, so the level is already
            // 0 while both guards still exist.
            EXPECT_THROW(Inserir(""), EBancoDados);
            EXPECT_EQ(banco_.NivelTransacao(), 0);
        }
        // The outer level cannot write what the failure rolled back.
        EXPECT_THROW(externa.Confirmar(), EBancoDados);
    }
    // The guards were destroyed after the level had reached 0, and their cleanup must not push it
    // below that or raise an error.
    EXPECT_EQ(banco_.NivelTransacao(), 0);
    EXPECT_EQ(Linhas("B"), 0);
    // The connection goes on working.
    TTransacao t(banco_);
    Inserir("C");
    t.Confirmar();
    EXPECT_EQ(Linhas("C"), 1);
}

TEST_P(Transacoes, SemConfirmarNadaFicaGravado) {
    {
        // Leaving the block without Confirmar makes the guard roll back.
        TTransacao t(banco_);
        Inserir("D");
    }
    EXPECT_EQ(banco_.NivelTransacao(), 0);
    EXPECT_EQ(Linhas("D"), 0);
    banco_.IniciarTransacao();
    banco_.IniciarTransacao();
    Inserir("E");
    // One rollback undoes both levels, unlike a commit, which closes one level at a time.
    banco_.DesfazerTransacao();
    EXPECT_EQ(banco_.NivelTransacao(), 0);
    EXPECT_EQ(Linhas("E"), 0);
}

TEST_P(Transacoes, ComandoInvalidoLevantaComOTextoDoBanco) {
    EXPECT_THROW(banco_.Abrir("SELECT * FROM TABELA_QUE_NAO_EXISTE"), EBancoDados);
    // The database's own words name the table; PostgreSQL through ODBC names it as it
    // folded it, without the statement's text.
    std::string erro = banco_.UltimoErro();
    // Upper case on both sides makes the check independent of how the engine folds names. The cast
    // to unsigned char is required because toupper is undefined for negative values, which bytes
    // of accented text can be.
    for (char& c : erro) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(erro.find("TABELA_QUE_NAO_EXISTE"), std::string::npos) << banco_.UltimoErro();
    // Asking for a column the result does not have throws, so a misspelt name cannot pass for an
    // empty field.
    EXPECT_THROW(TBancoDados::Campo(banco_.Abrir("SELECT E_CO FROM CTBEMPR2"), "E_NAO"),
                 EBancoDados);
}

// Values are bound: quotes and SQL in them stay data, on reads and on writes.
TEST_P(Transacoes, ValoresComAspasESqlFicamDados) {
    // Each code has three characters, the length to which the company argument is cut, and
    // contains a quote or a LIKE wildcard.
    const std::vector<std::string> codigos = {"O'R", "';-", "%_'"};
    for (const auto& c : codigos) {
        banco_.Executar("INSERT INTO CTBEMPR2 (E_CO, E_NO, E_CGC) VALUES (?, ?, ?)",
                        Valores({c, "EMPRESA " + c, "12.345.678/0001-95"}));
    }
    // The two companies of the demo plus the three inserted here.
    EXPECT_EQ(Demo().Sql("SELECT count(*) FROM CTBEMPR2"), "5");
    for (const auto& c : codigos) {
        const TDadosEmpresa d = LerDadosEmpresa(banco_, c);
        EXPECT_TRUE(d.Encontrada) << c;
        // The CNPJ is stored with punctuation and returned as its 14 digits.
        EXPECT_EQ(d.EmitCNPJ, "12345678000195");
    }
    // Joined into the SQL text, the first value would make the condition true for every row, and
    // "%" would match anything under LIKE. As bound values they are just codes that no company
    // has.
    for (const std::string ataque :
         {"' OR '1'='1", "%", "001' --", "x'; DROP TABLE CTBFILIAL; --"}) {
        EXPECT_FALSE(LerDadosEmpresa(banco_, ataque).Encontrada) << ataque;
        EXPECT_EQ(LerCodFilial(banco_, ataque), "") << ataque;
    }
    // The table still exists with its two rows, so the DROP in the last value was never executed.
    EXPECT_EQ(Demo().Sql("SELECT count(*) FROM CTBFILIAL"), "2");
    const auto lista = ListarEmpresas(banco_);
    ASSERT_EQ(lista.size(), 5u);
    int achados = 0;
    for (const auto& e : lista) {
        // The comparison adds 1 when code and text both match. The text is the code, two blanks
        // and the name, as in "O'R  EMPRESA O'R". The codes are distinct, so a total of 3 means
        // each one was listed intact.
        for (const auto& c : codigos) achados += e.Codigo == c && e.Texto == c + "  EMPRESA " + c;
    }
    EXPECT_EQ(achados, 3);
}

// Creates the runs of the Transacoes tests for the engines; without it gtest would have no
// parameter values to run them with.
NV_INSTANCIAR_MOTORES(Transacoes);
