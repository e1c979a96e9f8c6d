/*
 * Turns the database options of a command line into the argument list the window takes from the
 * ERP, and opens the connection with it. OpcaoBanco finds the member for an option name and
 * GuardarValorOpcao fills it; once the options are stored, LinhaERP checks the required ones and
 * fetches the password from the environment. A usage error is raised as EUsoIncorreto, while a
 * failed connection is written to the error stream and returned as false.
 */
#include "cli/BancoERP.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <ostream>

#include "cli/OpcoesReinf.h"

namespace nv::cli {

namespace {

std::string Exigir(const std::optional<std::string>& v, const char* nome) {
    if (!v) throw EUsoIncorreto(std::string("Informe ") + nome + ".");
    return *v;
}

}  // namespace

void GuardarValorOpcao(const std::vector<std::string>& args, std::size_t& i,
                       const std::string& arg, std::optional<std::string>& destino) {
    // Only the first '=' separates name from value, so "--banco=a=b" gives the name "--banco" and
    // the value "a=b". Without one, npos makes substr return the whole argument as the name.
    const std::size_t igual = arg.find('=');
    const std::string nome = arg.substr(0, igual);
    std::string valor;
    if (igual != std::string::npos)
        valor = arg.substr(igual + 1);
    else if (i + 1 < args.size())
        valor = args[++i];
    else
        throw EUsoIncorreto("Falta o valor da opção " + nome);
    // Both checks come before the assignment, so an error leaves `destino` as it was.
    if (valor.empty()) throw EUsoIncorreto("Valor vazio na opção " + nome);
    if (destino) throw EUsoIncorreto("Opção repetida: " + nome);
    destino = std::move(valor);
}

// The match is exact, so a "=valor" part must be cut off first. The pointer refers into this
// object and is valid only while it lives.
std::optional<std::string>* TOpcoesBancoERP::OpcaoBanco(std::string_view nome) {
    if (nome == "--protocolo") return &Protocolo;
    if (nome == "--host") return &Host;
    if (nome == "--porta") return &Porta;
    if (nome == "--banco") return &Banco;
    if (nome == "--usuario") return &Usuario;
    if (nome == "--senha-env") return &SenhaEnv;
    if (nome == "--empresa") return &Empresa;
    if (nome == "--formato-data") return &FormatoData;
    return nullptr;
}

std::vector<std::string> TOpcoesBancoERP::LinhaERP() const {
    std::vector<std::string> linha = {Exigir(FormatoData, "--formato-data"),
                                      Exigir(Protocolo, "--protocolo"),
                                      Host.value_or(""),
                                      Porta.value_or(""),
                                      Exigir(Banco, "--banco"),
                                      Usuario.value_or(""),
                                      "",
                                      Exigir(Empresa, "--empresa")};
    if (SenhaEnv) {
        const char* senha = std::getenv(SenhaEnv->c_str());
        if (!senha)
            throw EUsoIncorreto("A variável de ambiente " + *SenhaEnv +
                                " (--senha-env) não está definida.");
        // Index 6 is the empty slot left between user and company above. A variable that is
        // defined but empty passes and leaves it empty.
        linha[6] = senha;
    }
    return linha;
}

TSecaoManual ManualOpcoesBancoERP() {
    return {"Banco de dados do ERP (os argumentos da janela)",
            "",
            {
                {"--protocolo NOME", "sqlite, postgresql, odbc ou oracle-*"},
                {"--host HOST", "servidor do banco"},
                {"--porta PORTA", "porta do servidor"},
                {"--banco BANCO", "arquivo SQLite, banco PostgreSQL ou fonte ODBC"},
                {"--usuario USUARIO", "usuário do banco"},
                {"--senha-env VARIAVEL",
                 "variável de ambiente com a senha do banco (nunca na linha de comando; sem ela "
                 "vale NV_REINF_DB_SENHA)"},
                {"--empresa CODIGO", "código da empresa (3 caracteres)"},
                {"--formato-data FORMATO", "formato das datas no banco (ex.: yyyy-mm-dd)"},
            }};
}

// `s` is a reference, so the string must outlive this object: declare the guard after it.
TSenhaLimpa::~TSenhaLimpa() {
    OPENSSL_cleanse(s.data(), s.size());
}

bool ConectarBancoERP(TBancoDados& banco, const TArgumentosERP& argumentos, std::ostream& erros) {
    if (banco.Conectar(argumentos)) return true;
    erros << kMensagemFalhaConexao << "\n";
    if (!banco.UltimoErro().empty()) erros << "reinf: " << banco.UltimoErro() << "\n";
    return false;
}

}  // namespace nv::cli
