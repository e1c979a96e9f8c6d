#pragma once
// A Reinf component for the targets that drive a whole call: no certificate (nothing is
// signed on the way), the built-in service table, the HTTP exchange replaced by one that
// answers with the input, and the answers' files saved in the process's scratch folder.
#include <string>

#include "apoio_fuzz.h"
#include "transmission/NvReinf.h"

namespace nvfuzz {

class TReinfFuzz {
  public:
    TReinfFuzz(nv::TVersaoReinf versao, const TPastaFuzz& pasta) {
        auto& cfg = reinf.Configuracoes();
        cfg.Geral().SetSSLLib(nv::TSSLLib::libOpenSSL);
        cfg.Geral().VersaoDF = versao;
        cfg.Geral().IdContribuinte = "11222333000181";
        cfg.Geral().Salvar = true;
        cfg.WebServices().Salvar = true;
        cfg.Arquivos().Salvar = true;
        cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
        cfg.Arquivos().SetPathSalvar(pasta.Texto());
        cfg.Arquivos().SetIniServicos(pasta.Texto() + "sem-tabela.ini");
        cfg.WebServices().Ambiente = nv::TnvTipoAmbiente::taHomologacao;
        reinf.OnTransmit = [this](const std::string&, const std::string&, const std::string&,
                                  const std::string&, std::string& resposta, int& http,
                                  int& interno) {
            resposta = Resposta;
            http = 200;
            interno = 0;
        };
    }

    nv::TNvReinf reinf;
    std::string Resposta;  // what the next call receives
};

}  // namespace nvfuzz
