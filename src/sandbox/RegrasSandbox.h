#pragma once
// The service's rules for the events it receives, judged on the state of the SQLite file
// in the order the events arrive (document order within a lot, so an event sees the ones
// before it in the same lot):
// - an R-1000 in force for the event's period must have been accepted first;
// - each periodic event has a key (its period and, by kind, establishment, supplier,
//   beneficiary...); a second original (indRetif 1) for a key with a current version is
//   a duplicate; a rectification (indRetif 2) names in nrRecibo the receipt of the
//   current version of its own key and becomes the current version;
// - R-9000 removes the event of the receipt it names (kind and period must match), after
//   which the key is free;
// - R-2099 closes the 2000 series of its period until an R-2098 reopens it; R-4099 with
//   fechRet 0 closes the 4000 series and with fechRet 1 reopens it;
// - the table events (R-1000, R-1050, R-1070) include, change and exclude validity
//   periods that must not overlap.
// Only events that passed the structure and signature checks are judged.
#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sandbox/BancoSandbox.h"
#include "sandbox/RetornosSandbox.h"

namespace nv::sandbox {

// What the rules read from one event.
struct TLeituraRegras {
    std::string Codigo;    // "2010"
    std::string Elemento;  // "evtServTom"
    // perApur; dtApuracao (R-3010); iniValid of idePeriodo (R-1000, R-1050, R-1070);
    // infoExclusao/perApur (R-9000).
    std::string Periodo;
    std::string LocalPeriodo;  // path of the element the period was read from
    // Kinds with a key: the period and the identifying fields, joined by '|', and the same
    // for messages ("perApur 2026-01, nrInscEstab ..."). Empty for the other kinds.
    std::string Chave, DescricaoChave;
    int IndRetif = 0;  // 1 original, 2 rectification; 0 when the kind has none
    std::string NrRecibo;
    // Table events.
    std::string Operacao;     // "inclusao", "alteracao" or "exclusao"
    std::string ChaveTabela;  // empty (R-1000), cnpjLig (R-1050), "tpProc|nrProc" (R-1070)
    std::string IniValid, FimValid;
    bool NovaValidade = false;
    std::string NovoIni, NovoFim;
    // R-1000 that asks the pre-production environment to remove the contributor's data.
    bool RemoverContribuinte = false;
    // R-9000.
    std::string TpEvento, NrRecEvt;
    // R-4099: "0" closing, "1" reopening.
    std::string FechRet;
};

// Reads the rule fields of the event element (evtServTom, evtRetPF...) of the kind.
TLeituraRegras LerParaRegras(const xmlNode* evento, const std::string& codigo,
                             const std::string& elemento);

// Series of a kind for the closings: "2000" (R-2010 to R-2060), "4000" (R-4010 to
// R-4080) or empty.
std::string SerieDoTipo(const std::string& codigo);

class TRegras {
  public:
    explicit TRegras(TBancoSandbox& banco) : FBanco(banco) {}

    // Occurrences of the rules for an event of the contributor (inscription root).
    std::vector<TOcorrencia> Julgar(const TContribuinte& raiz, const TLeituraRegras& l);
    // Records what an accepted event changes: current versions, closings, validities.
    void Aplicar(const TContribuinte& raiz, const TLeituraRegras& l, std::int64_t evento);

  private:
    bool R1000Vigente(const TContribuinte& raiz, const std::string& periodo);
    void JulgarTabela(const TContribuinte& raiz, const TLeituraRegras& l,
                      std::vector<TOcorrencia>& oc);
    void JulgarExclusao(const TContribuinte& raiz, const TLeituraRegras& l,
                        std::vector<TOcorrencia>& oc);
    void JulgarFechamento(const TContribuinte& raiz, const TLeituraRegras& l,
                          std::vector<TOcorrencia>& oc);
    void JulgarChave(const TContribuinte& raiz, const TLeituraRegras& l,
                     std::vector<TOcorrencia>& oc);
    // MS0083 when the series of the kind is closed in the period.
    bool PeriodoFechado(const TContribuinte& raiz, const std::string& codigo,
                        const std::string& periodo, const std::string& local,
                        std::vector<TOcorrencia>& oc);
    std::string ReciboDoEvento(std::int64_t evento);

    TBancoSandbox& FBanco;
};

}  // namespace nv::sandbox
