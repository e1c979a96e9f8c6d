#pragma once
// What the database tests share: a fresh copy of the demo ERP database per test, on
// SQLite and on the private PostgreSQL server (made once per process by
// tools/criar-demo.sh and copied), reached through the engines' own Qt drivers or
// through ODBC data sources (Debian's PostgreSQL and SQLite ODBC drivers, data sources
// named by NV_ODBC_DSN_PG and NV_ODBC_DSN_SQLITE, written by tools/services.sh), the
// engines' own clients (sqlite3, psql) as the outside judges of what the program wrote,
// and the skip rule: a PostgreSQL or ODBC case is skipped only when its service is not
// there and NV_REQUIRE_PG is not 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "workflow/BancoDados.h"

namespace nvteste {

struct TSaida {
    int rc = -1;
    std::string texto;
};

inline TSaida Executar(const std::string& comando, bool comErro = true) {
    TSaida s;
    FILE* p = popen((comando + (comErro ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return s;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) s.texto.append(buf.data(), n);
    const int st = pclose(p);
    s.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

// A shell word.
inline std::string Aspas(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'')
            r += "'\\''";
        else
            r += c;
    }
    return r + "'";
}

inline std::string SemFimDeLinha(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

inline std::string Ambiente(const char* nome) {
    const char* v = std::getenv(nome);
    return v ? v : "";
}

// How a test reaches its database: the engine's own Qt driver, or ODBC in front of the
// same engine (the road of the Oracle sites).
enum class Motor { SQLite, PostgreSQL, OdbcPostgreSQL, OdbcSQLite };

inline const char* TextoMotor(Motor m) {
    switch (m) {
        case Motor::SQLite:
            return "SQLite";
        case Motor::PostgreSQL:
            return "PostgreSQL";
        case Motor::OdbcPostgreSQL:
            return "OdbcPostgreSQL";
        case Motor::OdbcSQLite:
            return "OdbcSQLite";
    }
    return "?";
}

inline std::string NomeMotor(const ::testing::TestParamInfo<Motor>& i) {
    return TextoMotor(i.param);
}

inline void PrintTo(Motor m, std::ostream* os) {
    *os << TextoMotor(m);
}

// The engine that keeps the data (what DDL and the outside client must speak).
inline bool GuardaEmPostgreSQL(Motor m) {
    return m == Motor::PostgreSQL || m == Motor::OdbcPostgreSQL;
}
inline bool PorOdbc(Motor m) {
    return m == Motor::OdbcPostgreSQL || m == Motor::OdbcSQLite;
}

inline bool PgDisponivel() {
    return Ambiente("NV_PG_AVAILABLE") == "1";
}
inline bool PgObrigatorio() {
    return Ambiente("NV_REQUIRE_PG") == "1";
}

// The ODBC data source of the engine; empty when none was set up.
inline std::string FonteOdbc(Motor m) {
    if (m == Motor::OdbcPostgreSQL) return Ambiente("NV_ODBC_DSN_PG");
    if (m == Motor::OdbcSQLite) return Ambiente("NV_ODBC_DSN_SQLITE");
    return {};
}

// Why a case of this road cannot run here; empty when it can.
inline std::string MotorAusente(Motor m) {
    if (GuardaEmPostgreSQL(m) && !PgDisponivel())
        return "PostgreSQL não disponível (NV_PG_AVAILABLE não definido)";
    if (PorOdbc(m) && FonteOdbc(m).empty())
        return std::string("fonte de dados ODBC não configurada para ") + TextoMotor(m) +
               " (tools/services.sh define NV_ODBC_DSN_PG e NV_ODBC_DSN_SQLITE)";
    return {};
}

inline std::string Aleatorio() {
    std::random_device rd;
    return std::to_string(rd() % 1000000000u);
}

// Folder of this process, removed at exit.
inline const std::filesystem::path& PastaTemp() {
    struct TPasta {
        std::filesystem::path p;
        TPasta() {
            p = std::filesystem::temp_directory_path() /
                ("nv-wf-banco-" + std::to_string(getpid()) + "-" + Aleatorio());
            std::filesystem::create_directories(p);
        }
        ~TPasta() {
            std::error_code ec;
            std::filesystem::remove_all(p, ec);
        }
    };
    static TPasta pasta;
    return pasta.p;
}

inline std::string CriarDemo(const std::string& opcao, const std::string& destino) {
    std::string ambiente;
    const std::string gerador = std::string(NV_BINARY_DIR) + "/demo/gerar_demo";
    if (std::filesystem::exists(gerador)) ambiente = "NV_GERAR_DEMO=" + Aspas(gerador) + " ";
    TSaida s =
        Executar(ambiente + "bash " + Aspas(std::string(NV_SOURCE_DIR) + "/tools/criar-demo.sh") +
                 " " + opcao + " " + Aspas(destino));
    if (s.rc != 0) throw std::runtime_error("criar-demo.sh falhou: " + s.texto);
    return destino;
}

inline std::string Psql(const std::string& banco, const std::string& sql) {
    TSaida s =
        Executar("psql -X -q -A -t -v ON_ERROR_STOP=1 -d " + Aspas(banco) + " -c " + Aspas(sql));
    if (s.rc != 0) throw std::runtime_error("psql: " + s.texto);
    return SemFimDeLinha(s.texto);
}

// The demo database of this process, made once.
inline const std::string& ModeloSQLite() {
    static const std::string caminho =
        CriarDemo("--sqlite", (PastaTemp() / "modelo.sqlite").string());
    return caminho;
}

inline const std::string& ModeloPostgreSQL() {
    struct TModelo {
        std::string nome;
        TModelo() : nome("nv_wf_modelo_" + std::to_string(getpid()) + "_" + Aleatorio()) {
            CriarDemo("--postgresql", nome);
        }
        ~TModelo() {
            Executar("psql -X -q -d postgres -c " +
                     Aspas("DROP DATABASE IF EXISTS \"" + nome + "\" WITH (FORCE)"));
        }
    };
    static TModelo modelo;
    return modelo.nome;
}

// A fresh demo database for one test.
class TBancoDemo {
  public:
    explicit TBancoDemo(Motor m) : motor_(m) {
        static int contador = 0;
        const std::string sufixo = std::to_string(++contador) + "_" + Aleatorio();
        if (!GuardaEmPostgreSQL(m)) {
            nome_ = (PastaTemp() / ("demo_" + sufixo + ".sqlite")).string();
            std::filesystem::copy_file(ModeloSQLite(), nome_);
        } else {
            const std::string& modelo = ModeloPostgreSQL();
            nome_ = "nv_wf_" + std::to_string(getpid()) + "_" + sufixo;
            Psql("postgres", "CREATE DATABASE \"" + nome_ + "\" TEMPLATE \"" + modelo + "\"");
        }
    }
    ~TBancoDemo() {
        if (!GuardaEmPostgreSQL(motor_)) {
            std::error_code ec;
            std::filesystem::remove(nome_, ec);
        } else {
            Executar("psql -X -q -d postgres -c " +
                     Aspas("DROP DATABASE IF EXISTS \"" + nome_ + "\" WITH (FORCE)"));
        }
    }
    TBancoDemo(const TBancoDemo&) = delete;
    TBancoDemo& operator=(const TBancoDemo&) = delete;

    Motor Tipo() const { return motor_; }
    bool Postgres() const { return GuardaEmPostgreSQL(motor_); }
    const std::string& Nome() const { return nome_; }

    // The eight arguments the ERP would pass for this database. Through ODBC the fifth
    // names the data source and, after it, the database of this test, which the data
    // source's own one gives way to (an ODBC connection string).
    std::vector<std::string> Linha(const std::string& empresa = "001") const {
        if (motor_ == Motor::SQLite)
            return {"yyyy-mm-dd", "sqlite", "", "", nome_, "", "", empresa};
        if (PorOdbc(motor_)) {
            return {"yyyy-mm-dd", "odbc", "", "", FonteOdbc(motor_) + ";Database=" + nome_,
                    Postgres() ? Ambiente("PGUSER") : "", "", empresa};
        }
        return {"yyyy-mm-dd",
                "postgresql",
                Ambiente("PGHOST"),
                Ambiente("PGPORT"),
                nome_,
                Ambiente("PGUSER"),
                "",
                empresa};
    }
    nv::TArgumentosERP Argumentos(const std::string& empresa = "001") const {
        return nv::TArgumentosERP::Ler(Linha(empresa));
    }

    // SQL through the engine's own client; rows one per line, columns split by '|'.
    std::string Sql(const std::string& sql) const {
        if (Postgres()) return Psql(nome_, sql);
        TSaida s = Executar("sqlite3 -bail " + Aspas(nome_) + " " + Aspas(sql));
        if (s.rc != 0) throw std::runtime_error("sqlite3: " + s.texto);
        return SemFimDeLinha(s.texto);
    }

  private:
    Motor motor_;
    std::string nome_;
};

// `reinf COMANDO` options naming the demo database and the company, as the command line
// takes the ERP's arguments.
inline std::vector<std::string> OpcoesBanco(const TBancoDemo& demo, const std::string& comando,
                                            const std::string& empresa = "001") {
    const auto l = demo.Linha(empresa);
    std::vector<std::string> a = {comando, "--formato-data", l[0], "--protocolo", l[1],
                                  "--banco", l[4], "--empresa", empresa};
    if (!l[2].empty()) a.insert(a.end(), {"--host", l[2]});
    if (!l[3].empty()) a.insert(a.end(), {"--porta", l[3]});
    if (!l[5].empty()) a.insert(a.end(), {"--usuario", l[5]});
    return a;
}

// Fixture of the tests that run on both engines: a fresh demo database, connected.
class TesteMotor : public ::testing::TestWithParam<Motor> {
  protected:
    void SetUp() override {
        if (const std::string falta = MotorAusente(GetParam()); !falta.empty()) {
            if (PgObrigatorio()) FAIL() << "NV_REQUIRE_PG=1, mas: " << falta;
            GTEST_SKIP() << falta;
        }
        demo_ = std::make_unique<TBancoDemo>(GetParam());
        ASSERT_TRUE(banco_.Conectar(demo_->Argumentos())) << banco_.UltimoErro();
    }
    void TearDown() override { banco_.Desconectar(); }

    TBancoDemo& Demo() { return *demo_; }

    nv::TBancoDados banco_;
    std::unique_ptr<TBancoDemo> demo_;
};

#define NV_INSTANCIAR_MOTORES(Suite)                                                     \
    INSTANTIATE_TEST_SUITE_P(Motores, Suite,                                             \
                             ::testing::Values(Motor::SQLite, Motor::PostgreSQL,         \
                                               Motor::OdbcPostgreSQL, Motor::OdbcSQLite), \
                             NomeMotor)

}  // namespace nvteste
