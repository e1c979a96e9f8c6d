#pragma once
// The command line of `reinf`: a command, its file arguments and the options that set up
// the Reinf component (they override the settings file given with --ini).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manual/PaginaManual.h"

namespace nv::cli {

// Exit statuses.
inline constexpr int kSucesso = 0;
inline constexpr int kFalha = 1;  // the document, the certificate or a file failed
inline constexpr int kUsoIncorreto = 2;

struct TOpcoesReinf {
    std::string Comando;
    std::vector<std::string> Argumentos;
    bool Ajuda = false;          // with Comando, that command's manual
    bool MostrarVersao = false;  // --version

    std::optional<std::string> Ini;
    std::optional<std::string> Pfx;
    std::optional<std::string> SenhaEnv;  // name of the variable, never the password
    std::optional<std::string> Pkcs11;
    std::optional<std::string> Serie;
    std::optional<std::string> Schemas;
    std::optional<std::string> Versao;
    std::optional<std::string> Ambiente;
    std::optional<std::string> Saida;
    std::optional<std::string> Servicos;      // service table file
    std::optional<std::string> CAServidor;    // CAs trusted for the server
    std::optional<std::string> Contribuinte;  // CNPJ or CPF of the lots and consultations
    // `consultar --recibos EVENTO`: the receipts of an event kind's key (period, provider
    // or beneficiary, establishment) instead of a lot.
    std::optional<std::string> Recibos;
    std::optional<std::string> Periodo;        // MM/AAAA
    std::optional<std::string> Estabelecimento;
    std::optional<std::string> Prestador;
    std::optional<std::string> Beneficiario;
    std::optional<std::string> Data;   // DD/MM/AAAA, the day of the sports event (R-3010)
    std::optional<std::string> Fonte;  // paying source (R-4080)
};

// Bad usage: the message says what is wrong; the caller adds the usage text.
class EUsoIncorreto : public std::exception {
  public:
    explicit EUsoIncorreto(std::string msg) : FMensagem(std::move(msg)) {}
    const char* what() const noexcept override { return FMensagem.c_str(); }

  private:
    std::string FMensagem;
};

// Options may come before or after the command, as "--opcao VALOR" or "--opcao=VALOR";
// "--" ends the options. With --help (or --version) nothing else is checked. Raises
// EUsoIncorreto for an unknown command or option, a missing value, a value given twice,
// or the wrong number of arguments.
TOpcoesReinf LerLinhaDeComando(int argc, const char* const argv[]);

// What bad usage prints after its message.
std::string TextoDeUso();

// Whether the command is one of those read by LerLinhaDeComando, which take the
// common options.
bool ComandoDasOpcoesComuns(std::string_view comando);
// The common options, as the manual describes them.
std::vector<TItemManual> OpcoesComuns();
// The program's own page, without its commands (RegistroManual adds them).
TPaginaManual ManualProgramaReinf();

}  // namespace nv::cli
