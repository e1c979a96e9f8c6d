#pragma once
// Lots sent whose outcome is not in the ERP's protocol log yet: the local journal of what
// was sent. The asynchronous service answers a send with the lot's protocol only; the
// events' results come later, by consultation, and may come after the program was closed
// or killed. And the ERP's database may refuse a protocol or a receipt (connection lost,
// constraint, a column missing): the protocol and the receipts are the company's only
// proof of delivery, so whatever the table did not take waits here, with the reason, to
// be written again. What is needed to put each result on the log row of its event (the
// event Ids, which the log table has no column for) is kept in a small local file beside
// the settings file, written atomically, so that a lot is found again at the next start.
#include <map>
#include <string>
#include <vector>

namespace nv {

// One event of a lot, as its log row knows it.
struct TEventoEnviado {
    std::string Id;        // the event's Id
    std::string Registro;  // PR_REG: "R-4010"
    std::string Chave;     // PR_COD of its row
    std::string Seq;       // PR_SEQ of its row ("yyyymmdd hh:nn:ss"), unique in the lot
    // R-9000: the receipt it excludes; once accepted, the row of that receipt is marked.
    std::string ReciboExcluido;
    // The tax authority's result once known (PR_SIT; empty: not known yet) and, when
    // accepted, the receipt: kept here until they are on the row.
    std::string Situacao;
    std::string Recibo;
    // The amounts the event carried (element name to decimal text), for the period
    // report to set beside the totals the tax authority computed.
    std::map<std::string, std::string> TotaisERP;
    // The tax authority's answer for the event (its evento element), once known.
    std::string Retorno;
};

struct TLotePendente {
    std::string Protocolo;  // the lot's protocol
    std::string Banco;      // TBancoDados::Identidade of the ERP database it was logged in
    std::string Empresa;    // PR_EMP of its rows
    std::string Data;       // PR_DAT as written (the command line's date format)
    std::string Hora;       // PR_HOR as written
    // The rows of the events, or the results known, may not be in the table yet
    // (database down, constraint, the program stopped before writing them): they are
    // written again at the next consultation or start.
    bool RegistroPendente = false;
    // Why the table did not take them, the last time it was tried (for the user).
    std::string Motivo;
    // The lot's results come from consulting it (asynchronous service). False for a
    // send answered with its results, kept only until its rows are written.
    bool AguardaResultado = true;
    std::vector<TEventoEnviado> Eventos;
};

// The same lot: its protocol, database and first event.
bool MesmoLote(const TLotePendente& a, const TLotePendente& b);

// "efd-reinf.ini" gives "efd-reinf-lotes.json", in the same folder.
std::string ArquivoLotesPendentes(const std::string& arquivoConfiguracoes);
// The lots whose answers came, kept with each event's answer for the period report:
// "efd-reinf-lotes.json" gives "efd-reinf-retornos.json". The same file form and class.
std::string ArquivoRetornosGuardados(const std::string& arquivoLotesPendentes);

class TLotesPendentes {
  public:
    explicit TLotesPendentes(std::string arquivo) : FArquivo(std::move(arquivo)) {}

    const std::string& Arquivo() const { return FArquivo; }

    // Every lot of the file, in the order they were sent; none when there is no file.
    // An unreadable file raises ENvException: it is never taken for an empty one. A lot
    // whose results come from a consultation and has no protocol is left out (it cannot
    // be consulted).
    std::vector<TLotePendente> Ler() const;
    // The lots logged in the database `banco`.
    std::vector<TLotePendente> DoBanco(const std::string& banco) const;

    // Adds the lot, or replaces the same lot (MesmoLote). A file that cannot be read
    // is kept aside (renamed with the suffix ".ilegivel-<time>") instead of being
    // overwritten, and a new one started; the returned text says so (empty otherwise).
    // Raises ENvException when the file cannot be written.
    std::string Gravar(const TLotePendente& lote);
    // Removes the lot (MesmoLote); the file goes when it holds nothing more.
    void Remover(const TLotePendente& lote);

  private:
    void Escrever(const std::vector<TLotePendente>& lotes) const;

    std::string FArquivo;
};

}  // namespace nv
