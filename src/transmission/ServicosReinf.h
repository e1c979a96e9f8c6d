#pragma once
// The table of service addresses: an INI text with one section per environment
// ("Reinf_H" pre-production, "Reinf_P" production) and keys made of the service name,
// "_" and the layout number ("EnviarLoteEventos_2.10"). The program carries its own
// table; a file beside it (IniServicos) replaces it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/ConversaoReinf.h"

namespace nv {

// The table the program carries, with the tax authority's real hosts.
std::string_view TextoServicosReinf();

// The lines of the table to use: those of the file `arquivo` when it exists and holds
// anything but blanks, else those of the built-in table. A file that exists but cannot
// be read raises ENvDFeException rather than falling back to the real addresses.
std::vector<std::string> LerLinhasServicos(const std::string& arquivo);

// Splits a text into lines ("\n", "\r\n" or "\r").
std::vector<std::string> DividirLinhas(std::string_view texto);

// Section of the environment: "Reinf_H" for taHomologacao, else "Reinf_P".
std::string SecaoServicos(TnvTipoAmbiente ambiente);
// Layout number of the service keys: 1.30, 1.32, 1.40, 1.50, 1.51, 2.21, 2.22.
double NumeroLeiauteServicos(TVersaoReinf versao);
// The number with two decimals and "." ("2.22").
std::string FormatarNumeroLeiaute(double numero);

class TServicosReinf {
  public:
    // Parses an INI text: "[section]" lines, "key=value" lines (key and value trimmed
    // around the first "="), ";" comments, blank lines ignored.
    void Carregar(const std::vector<std::string>& linhas);
    bool Carregado() const { return FCarregado; }
    void Limpar();

    // The address of `servico` in `secao` for layout number `versao`: the exact key;
    // else the key of the same service with the greatest number not above `versao`;
    // else the key without number; empty when none (or no such section).
    std::string LerURL(const std::string& secao, const std::string& servico, double versao) const;

    // Value of a key of a section (case-insensitive); empty when absent.
    std::string Valor(const std::string& secao, const std::string& chave) const;

  private:
    struct TSecao {
        std::string Nome;
        std::vector<std::pair<std::string, std::string>> Chaves;
    };
    const TSecao* Secao(const std::string& nome) const;

    std::vector<TSecao> FSecoes;
    bool FCarregado = false;
};

}  // namespace nv
