/*
 * Finds the shared data folder from the program's folder and falls back to the program's own
 * folder for the schemas.
 */
#include "frame/Instalacao.h"

#include <filesystem>
#include <system_error>

// The build gives the data folder relative to the programs' folder.
#ifndef NV_DADOS_INSTALADOS
#define NV_DADOS_INSTALADOS "../share/efd-reinf"
#endif

namespace nv {

namespace fs = std::filesystem;

namespace {

std::string ComSeparador(std::string pasta) {
    if (pasta.empty() || pasta.back() != '/') pasta += '/';
    return pasta;
}

}  // namespace

std::string PastaDadosInstalacao(const std::string& pastaPrograma) {
    if (pastaPrograma.empty()) return {};
    // lexically_normal resolves the ".." without touching the disk: "/usr/bin" with the default
    // folder becomes "/usr/share/efd-reinf".
    const fs::path dados = (fs::path(pastaPrograma) / NV_DADOS_INSTALADOS).lexically_normal();
    std::error_code ec;
    // The ec overload turns a missing folder into false instead of an exception.
    if (!fs::is_directory(dados, ec)) return {};
    return ComSeparador(dados.string());
}

std::string PathSchemasPrograma(const std::string& pastaPrograma) {
    const std::string dados = PastaDadosInstalacao(pastaPrograma);
    return (dados.empty() ? ComSeparador(pastaPrograma) : dados) + "Schemas/";
}

}  // namespace nv
