#pragma once
// The sandbox's state in one SQLite file: lots, their events with the answers given,
// the receipts, each with the time it was received, and what the service's rules look
// at: the current version of each event key, the closed periods and the validity periods
// of the table events (R-1000, R-1050, R-1070). A consultation after a restart finds
// everything again.
//
// The file carries its layout version (PRAGMA user_version). A file of an older sandbox
// is brought up to date in place, in one transaction; its events keep their answers and
// receipts but hold no key, so they take no part in the rules. A file of a newer sandbox
// is refused.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nv::sandbox {

struct TLoteGravado {
    std::int64_t Seq = 0;
    std::string Protocolo;
    std::string Familia;  // "2" (asynchronous service) or "1" (SOAP services)
    std::string TpInsc, NrInsc;
    std::int64_t RecebidoEmMs = 0;  // Unix time in milliseconds
    std::string DhRecepcao;
};

struct TEventoGravado {
    std::int64_t Seq = 0;
    std::int64_t Lote = 0;
    int Ordem = 0;
    std::string IdLote, IdEvento, Tipo, PerApur, TpInsc, NrInsc;
    bool Aceito = false;
    std::string Recibo, NrProtEntr, Hash, Xml, Retorno;
    std::int64_t RecebidoEmMs = 0;
    // The event's own period (perApur; dtApuracao of R-3010; iniValid of the table
    // events) and, for the kinds that have one, its key (the period and the identifying
    // fields); empty when the event could not be read or was recorded by an older sandbox.
    std::string Periodo, Chave;
};

// One validity period of a table event (R-1000, R-1050 by cnpjLig, R-1070 by process).
struct TValidade {
    std::int64_t Seq = 0;
    std::string IniValid, FimValid;  // "AAAA-MM"; FimValid empty: open-ended
    std::int64_t Evento = 0;
};

class TBancoSandbox {
  public:
    // Opens (creating when needed) the file and its tables. Throws std::runtime_error.
    explicit TBancoSandbox(const std::string& arquivo);
    ~TBancoSandbox();
    TBancoSandbox(const TBancoSandbox&) = delete;
    TBancoSandbox& operator=(const TBancoSandbox&) = delete;

    // One transaction per lot: everything of a lot is recorded, or nothing.
    void Iniciar();
    void Confirmar();
    void Desfazer();

    std::int64_t NovoLote(const TLoteGravado& lote, const std::string& xml);
    void DefinirProtocolo(std::int64_t seq, const std::string& protocolo);
    std::optional<TLoteGravado> LotePorProtocolo(const std::string& protocolo);

    std::int64_t NovoEvento(const TEventoGravado& ev);
    void ConcluirEvento(const TEventoGravado& ev);  // by Seq: outcome, receipt, answer
    std::vector<TEventoGravado> EventosDoLote(std::int64_t lote);
    std::optional<TEventoGravado> Evento(std::int64_t seq);
    std::optional<TEventoGravado> EventoAceito(const std::string& idEvento);
    std::optional<TEventoGravado> EventoPorProtocoloEntrega(const std::string& nrProtEntr);
    // The accepted event that received the receipt.
    std::optional<TEventoGravado> EventoPorRecibo(const std::string& recibo);
    // The contributor's accepted events of one kind ("2010"), oldest first, each with the
    // protocol of the lot that brought it and its reception time.
    struct TEventoRecebido {
        TEventoGravado Evento;
        std::string Protocolo, DhRecepcao;
    };
    std::vector<TEventoRecebido> AceitosDoTipo(const std::string& tpInsc, const std::string& nrInsc,
                                               const std::string& tipo);

    // Current versions of the event keys of one contributor (inscription root).
    std::optional<TEventoGravado> Vigente(const std::string& tpInsc, const std::string& nrInsc,
                                          const std::string& tipo, const std::string& chave);
    bool EhVigente(std::int64_t evento);
    void DefinirVigente(const std::string& tpInsc, const std::string& nrInsc,
                        const std::string& tipo, const std::string& chave, std::int64_t evento);
    void RemoverVigente(const std::string& tpInsc, const std::string& nrInsc,
                        const std::string& tipo, const std::string& chave);
    // Current versions of the period's events, in the order received.
    std::vector<TEventoGravado> VigentesDoPeriodo(const std::string& tpInsc,
                                                  const std::string& nrInsc,
                                                  const std::string& periodo);

    // Closed periods per series ("2000", "4000"): the closing event, or nothing.
    std::optional<std::int64_t> Fechamento(const std::string& tpInsc, const std::string& nrInsc,
                                           const std::string& serie, const std::string& perApur);
    void Fechar(const std::string& tpInsc, const std::string& nrInsc, const std::string& serie,
                const std::string& perApur, std::int64_t evento);
    void Reabrir(const std::string& tpInsc, const std::string& nrInsc, const std::string& serie,
                 const std::string& perApur);

    // Validity periods of one table key (tipo "1000" with an empty key, "1050", "1070").
    std::vector<TValidade> Validades(const std::string& tpInsc, const std::string& nrInsc,
                                     const std::string& tipo, const std::string& chave);
    void NovaValidade(const std::string& tpInsc, const std::string& nrInsc, const std::string& tipo,
                      const std::string& chave, const TValidade& v);
    void AlterarValidade(std::int64_t seq, const std::string& iniValid, const std::string& fimValid,
                         std::int64_t evento);
    void RemoverValidade(std::int64_t seq);

    // Forgets the contributor's keys, closings and validities (the service's removal of a
    // contributor's test data). Lots, events and receipts stay, for their consultations.
    void RemoverContribuinte(const std::string& tpInsc, const std::string& nrInsc);

  private:
    void Executar(const char* sql);
    void Migrar();
    sqlite3* FDb = nullptr;
    std::recursive_mutex FMutex;
};

}  // namespace nv::sandbox
