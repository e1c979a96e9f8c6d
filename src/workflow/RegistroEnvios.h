#pragma once
// What was sent, in the ERP's protocol log: one row per event with the protocol of the
// lot that carried it; the tax authority's result (receipt or refusal) put on that row
// once known; and, for the asynchronous service, the lot kept in the local list of
// pending lots until its result is on every row. Used by the window, `reinf gerar` and
// the consultation of pending lots.
#include <functional>
#include <string>
#include <vector>

#include "transmission/RetEnvioLote.h"
#include "workflow/BancoDados.h"
#include "workflow/LogProtocolo.h"
#include "workflow/LotesPendentes.h"
#include "xml/ConversaoReinf.h"

namespace nv {

class TNvReinf;
class TReinfEvento;

// The outcome of one event of a processed lot.
struct TResultadoEvento {
    std::string Id;
    std::string Registro;  // "R-2010"
    std::string Chave;     // PR_COD
    std::string Situacao;  // kSituacaoAceito, kSituacaoRecusado, or kSituacaoEnviado when
                           // the answer has no result for it yet
    std::string Recibo;    // when accepted
};

struct TResultadoLoteRegistrado {
    std::vector<TResultadoEvento> Eventos;
    // Every event has its result on its row: the lot is no longer pending.
    bool Resolvido = false;
    // What could not be written (database down, a row missing), for the user: the lot
    // then stays pending, so nothing is lost.
    std::vector<std::string> Avisos;
};

// The PR_COD of one event of a send, from its kind, its index among the gathered
// events (lot order) and the event.
using TChaveDoEvento =
    std::function<std::string(TTipoEventoReinf tipo, int indice, TReinfEvento& evento)>;

// The events gathered in the container, in the order the lots carry them.
std::vector<std::pair<TTipoEventoReinf, TReinfEvento*>> EventosNaOrdemDoLote(TNvReinf& reinf);

// What the answer says of one event, whichever return it is (R-5001/R-9001 evtTotal,
// R-9005 evtRet, R-9011 evtTotalContrib for a closing of the 2000 series, R-9015
// evtRetCons for one of the 4000 series).
struct TResultadoRetorno {
    // kSituacaoAceito (cdRetorno 0 with a receipt), kSituacaoRecusado (cdRetorno 1, or 0
    // without a receipt) or kSituacaoEnviado (2, or no status: no result yet).
    std::string Situacao;
    std::string Recibo;  // the infoRecEv one (2.x), else the totals' one
    std::string IdEv;    // the event's Id as the answer names it
};
TResultadoRetorno ResultadoDoRetorno(const TeventoCollectionItem& evento);
std::string ReciboDoRetorno(const TeventoCollectionItem& evento);
std::string SituacaoDoRetorno(const TeventoCollectionItem& evento);

// The answer's results put on the lot's events, nothing written: a result known before is
// kept when the answer has none for it; a receipt out of the expected form is refused
// (said in the warnings).
TResultadoLoteRegistrado AnotarRetorno(TLotePendente& lote, const TRetEnvioLote& retorno);

class TRegistroEnvios {
  public:
    // `pendentes` may be null (no settings file: the lots are followed only while the
    // program runs).
    TRegistroEnvios(TBancoDados& banco, TLotesPendentes* pendentes)
        : FBanco(banco), FPendentes(pendentes) {}

    // The lots of the last send that the service took (those with a protocol, in 2.x),
    // each with its events in lot order and their keys. In 1.x every event carries its
    // own delivery protocol (one "lot" per event is returned).
    std::vector<TLotePendente> LotesDoEnvio(TNvReinf& reinf, const std::string& empresa,
                                            const TChaveDoEvento& chave,
                                            const TDataHora& agora = Agora()) const;

    // Writes a row per event of the lot (situation "sent", or the result the lot already
    // knows: a 1.x answer carries it). The lot goes to the local journal first, so that a
    // crash after the send never loses its protocol; it stays there while it waits for
    // its results (`aguardaResultado`, 2.x) or while the table does not take its rows.
    // Never raises: what could not be written is said in the returned warnings, with the
    // reason, which the caller shows (the protocol is the company's proof of delivery).
    std::vector<std::string> Registrar(TLotePendente& lote, bool aguardaResultado);

    // Puts the result of a processed lot on the rows of its events (inserting a row the
    // database did not take before), marks the receipts excluded by accepted R-9000s,
    // and takes the lot out of the journal once every event has its result on its row.
    // A result the table does not take is kept in the journal with the lot. An answer
    // event whose Id is not one of the lot's is never written anywhere.
    TResultadoLoteRegistrado AplicarRetorno(TLotePendente& lote, const TRetEnvioLote& retorno);

    // Writes again what the journal keeps for this database and the table did not take
    // (rows, results); what was written leaves the journal. Never raises: the returned
    // lines say what was kept, what was written and, for what is still kept, why.
    struct TGravacaoGuardados {
        int Guardados = 0;  // lots with something to write, before
        int Gravados = 0;   // of those, written now
        std::vector<std::string> Linhas;
        std::vector<std::string> Avisos;  // what still could not be written
    };
    TGravacaoGuardados GravarGuardados();

    // Lots of this database to consult (sent to the asynchronous service, results not
    // all known yet).
    std::vector<TLotePendente> Pendentes() const;
    // Lots of this database whose rows or results are not all in the table yet.
    std::vector<TLotePendente> Guardados() const;
    // Every lot the journal holds for this database. Raises when it cannot be read.
    std::size_t NoDiario() const;

  private:
    TLinhaProtocolo Linha(const TLotePendente& lote, const TEventoEnviado& evento) const;
    // Every row of the lot with what it knows, in one transaction. Raises.
    void Escrever(const TLotePendente& lote);
    // Escrever, then the journal brought up to date: the lot leaves it once its rows
    // hold everything it will ever know. What the user must be told goes to `avisos`.
    void Assentar(TLotePendente& lote, std::vector<std::string>& avisos);

    TBancoDados& FBanco;
    TLotesPendentes* FPendentes;
};

}  // namespace nv
