#pragma once
// Lots sent whose outcome is not in the ERP's protocol log yet. The asynchronous
// service answers a send with the lot's protocol only; the events' results come later,
// by consultation, and may come after the program was closed or killed. What is needed
// to put each result on the log row of its event (the event Ids, which the log table
// has no column for) is kept in a small local file beside the settings file, written
// atomically, so that a pending lot is found again at the next start.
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
    // The rows of the events could not be inserted (database down, constraint): they
    // are inserted when the lot is resolved.
    bool RegistroPendente = false;
    std::vector<TEventoEnviado> Eventos;
};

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
    // An unreadable file raises ENvException: it is never taken for an empty one.
    std::vector<TLotePendente> Ler() const;
    // The lots logged in the database `banco`.
    std::vector<TLotePendente> DoBanco(const std::string& banco) const;

    // Adds the lot, or replaces the lot of the same protocol. A file that cannot be read
    // is kept aside (renamed with the suffix ".ilegivel-<time>") instead of being
    // overwritten, and a new one started; the returned text says so (empty otherwise).
    // Raises ENvException when the file cannot be written.
    std::string Gravar(const TLotePendente& lote);
    // Removes the lot of `protocolo`; the file goes when it holds nothing more.
    void Remover(const std::string& protocolo);

  private:
    void Escrever(const std::vector<TLotePendente>& lotes) const;

    std::string FArquivo;
};

}  // namespace nv
