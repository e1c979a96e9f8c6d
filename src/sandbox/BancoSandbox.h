#pragma once
// The sandbox's state in one SQLite file: lots, their events with the answers given,
// and the receipts, each with the time it was received. A consultation after a restart
// finds everything again.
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
    std::optional<TEventoGravado> EventoAceito(const std::string& idEvento);
    std::optional<TEventoGravado> EventoPorProtocoloEntrega(const std::string& nrProtEntr);
    // Accepted events of one contributor (inscription root) and period.
    std::vector<TEventoGravado> EventosAceitosDoPeriodo(const std::string& tpInsc,
                                                        const std::string& nrInsc,
                                                        const std::string& perApur);

  private:
    void Executar(const char* sql);
    sqlite3* FDb = nullptr;
    std::recursive_mutex FMutex;
};

}  // namespace nv::sandbox
