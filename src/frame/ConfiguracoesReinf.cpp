#include "frame/ConfiguracoesReinf.h"

namespace nv {

std::string TArquivosConfReinf::PastaReinf(const std::string& cnpj, TDataHora data) {
    return GetPath(PathReinf, "Reinf", cnpj, "", data, "Reinf");
}

TConfiguracoesReinf::TConfiguracoesReinf(TNvDFe* owner)
    : TConfiguracoes(
          owner, [](TConfiguracoes& c) { return std::make_unique<TGeralConfReinf>(c); },
          [](TConfiguracoes& c) { return std::make_unique<TArquivosConfReinf>(c); }) {
    WebServices().ResourceName = "NvReinfServicos";
}

}  // namespace nv
