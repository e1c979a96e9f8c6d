#pragma once
// The ERP database on the command line: the options that stand for the eight arguments
// the ERP gives the window, for the commands that work on the database (gerar,
// importar-pagamentos).
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manual/PaginaManual.h"
#include "workflow/BancoDados.h"

namespace nv::cli {

struct TOpcoesBancoERP {
    std::optional<std::string> Protocolo, Host, Porta, Banco, Usuario, SenhaEnv, Empresa,
        FormatoData;

    // The member of a database option ("--protocolo", "--banco"...); null for another name.
    std::optional<std::string>* OpcaoBanco(std::string_view nome);
    // The eight arguments, in the window's order, with the password read from the variable
    // that --senha-env names (never from the command line). Raises EUsoIncorreto for a
    // missing --formato-data, --protocolo, --banco or --empresa, or an undefined variable.
    std::vector<std::string> LinhaERP() const;
};

// Takes the value of the option in `arg` ("--nome=valor", or "--nome valor", then `i`
// moves past the value) into `destino`. Raises EUsoIncorreto for a missing or empty value
// and for an option given twice.
void GuardarValorOpcao(const std::vector<std::string>& args, std::size_t& i,
                       const std::string& arg, std::optional<std::string>& destino);

// The database options as the manual pages of those commands describe them.
TSecaoManual ManualOpcoesBancoERP();

// Overwrites the password held in `s` when the scope ends.
struct TSenhaLimpa {
    std::string& s;
    ~TSenhaLimpa();
};

// Opens the connection; when it fails, the window's message and the reason (never the
// password) go to `erros` and the answer is false.
bool ConectarBancoERP(TBancoDados& banco, const TArgumentosERP& argumentos, std::ostream& erros);

}  // namespace nv::cli
