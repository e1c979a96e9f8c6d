#pragma once
// The Reinf configuration: the frame's groups plus the layout version, the contributor
// and the Reinf files folder.
#include <string>

#include "frame/Configuracoes.h"
#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv {

class TGeralConfReinf : public TGeralConf {
  public:
    using TGeralConf::TGeralConf;

    TVersaoReinf VersaoDF = TVersaoReinf::v1_03_00;
    // CNPJ (14 digits) or CPF of the contributor: lot header, consultations and the
    // fallback folder of saved event files.
    std::string IdContribuinte;
    std::string IdTransmissor;  // kept; not written by any Reinf document
    TContribuinte TipoContribuinte = TContribuinte::tcPessoaJuridica;
    // Threads that generate, sign and validate a batch of events: 0 (the default) one
    // per processor core for a batch of at least LoteParalelo events, one for a smaller
    // batch; a positive number fixes it. A key held by a token always signs alone.
    int Trabalhadores = 0;
    static constexpr int LoteParalelo = 32;
    // The threads for a batch of `eventos` events.
    int TrabalhadoresDoLote(int eventos) const;
};

class TArquivosConfReinf : public TArquivosConf {
  public:
    using TArquivosConf::TArquivosConf;

    bool EmissaoPathReinf = false;  // kept; without effect
    std::string PathReinf;          // base folder of the Reinf files

    // GetPath with base PathReinf, literal "Reinf", the CNPJ, no state registration,
    // the date (zero: now) and model "Reinf".
    std::string PastaReinf(const std::string& cnpj = "", TDataHora data = TDataHora::Zero());
};

class TConfiguracoesReinf : public TConfiguracoes {
  public:
    explicit TConfiguracoesReinf(TNvDFe* owner);

    TGeralConfReinf& Geral() { return static_cast<TGeralConfReinf&>(TConfiguracoes::Geral()); }
    TArquivosConfReinf& Arquivos() {
        return static_cast<TArquivosConfReinf&>(TConfiguracoes::Arquivos());
    }

    static std::string NomeModelo() { return "Reinf"; }
};

}  // namespace nv
