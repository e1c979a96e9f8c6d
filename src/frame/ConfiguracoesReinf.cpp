#include "frame/ConfiguracoesReinf.h"

#include <algorithm>
#include <thread>

namespace nv {

int TGeralConfReinf::TrabalhadoresDoLote(int eventos) const {
    if (Trabalhadores > 0) return Trabalhadores;
    if (eventos < LoteParalelo) return 1;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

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
