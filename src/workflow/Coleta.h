#pragma once
// Gathering of the events filled from the request and the company record alone:
// R-1000 (with the clean-up of the restricted environment and its confirmation),
// R-2098, R-2099, R-9000 and R-4099. Each routine replaces its list of the component's
// event container with one new event.
#include <functional>
#include <string>

#include "transmission/NvReinf.h"
#include "workflow/BancoDados.h"
#include "workflow/ConfiguracoesPrograma.h"

namespace nv {

// What the window's request controls hold for these kinds; the window and the CLI fill
// it. Items of radio groups are indexes as on the window, -1 when nothing is chosen.
struct TEntradasEventos {
    // R-1000
    int rdgOperacao = 0;         // 0 "Inclusão", 1 "Alteração", 2 "Exclusão"
    bool chk1000Limpar = false;  // "Limpar base de dados para o contribuinte - Restrita Reais"
    // Tab "Software House"; they start with the settings' software house (the program's
    // maker by default).
    std::string edSoftRazao = TConfiguracoesPrograma::TSoftwareHouse{}.RazaoSocial;
    std::string edSoftCNPJ = TConfiguracoesPrograma::TSoftwareHouse{}.CNPJ;
    std::string edSoftEmail = TConfiguracoesPrograma::TSoftwareHouse{}.Email;
    std::string edSoftFone = TConfiguracoesPrograma::TSoftwareHouse{}.Fone;
    std::string edSoftContato = TConfiguracoesPrograma::TSoftwareHouse{}.Contato;
    void UsarSoftwareHouse(const TConfiguracoesPrograma::TSoftwareHouse& sh) {
        edSoftRazao = sh.RazaoSocial;
        edSoftCNPJ = sh.CNPJ;
        edSoftEmail = sh.Email;
        edSoftFone = sh.Fone;
        edSoftContato = sh.Contato;
    }

    // Periods as typed, MM/YYYY.
    std::string reabre00;   // R-2098
    std::string fecha00;    // R-2099
    int inf_a2 = -1;        // R-2099 "Informou R-2010": 0 "Sim", 1 "Não"
    int inf_b2 = -1;        // R-2099 "Informou R-2060": 0 "Sim", 1 "Não"
    std::string exc00;      // R-9000
    std::string edRecibo;   // R-9000 "Nr. Recibo"
    std::string cbEvento;   // R-9000 "Evento": "R-2010", "R-2020", "R-2060", "R-2070"
    std::string comp_4099;  // R-4099
    int acao_4099 = 0;      // R-4099: 0 "Fechamento", 1 "Reabertura"
};

// The three sentences of the clean-up confirmation, an empty line between them.
extern const char* const kConfirmacaoLimpeza;

// perApur of a period typed as MM/YYYY: characters 4-7, "-", characters 1-2.
std::string PerApur(const std::string& periodo);

// The responsible person of R-2099 and R-4099, from the company record.
struct TResponsavel {
    std::string nmResp;   // E_NOC trimmed
    std::string cpfResp;  // digits of E_CIC
    std::string email;    // E_CONT_EMAIL trimmed
};
// Empty for an unknown company. Raises EBancoDados.
TResponsavel LerResponsavel(TBancoDados& banco, const std::string& codEmpresa);

class TColeta {
  public:
    TColeta(TNvReinf& reinf, TBancoDados& banco, const TEmpresaAtual& empresa,
            const TEntradasEventos& entradas);

    // Asked before the clean-up R-1000 goes into the lot, with kConfirmacaoLimpeza;
    // true means Yes. Unset: the clean-up is never sent.
    std::function<bool(const std::string& texto)> OnConfirmarLimpeza;

    // R-1000 with "Alteração" and the clean-up ticked, in the restricted environment
    // that the component is configured for. In production the tick is ignored: the
    // clean-up exists only there and would overwrite the real registration.
    bool Limpeza() const;

    // The dispatch's R-1000: in the clean-up case asks OnConfirmarLimpeza first; No
    // fills nothing. True when the event was filled.
    bool PreencherR1000Confirmado();

    void PreencherR1000();
    void PreencherR2098();
    // R-2099 and R-4099 read the responsible person (raise EBancoDados).
    void PreencherR2099();
    void PreencherR9000();
    void PreencherR4099();

  private:
    TNvReinf& FReinf;
    TBancoDados& FBanco;
    const TEmpresaAtual& FEmpresa;
    const TEntradasEventos& FEntradas;
};

}  // namespace nv
