/*
 * Follows the events of a send until the result of each is on its log row. LotesDoEnvio turns a
 * send into TLotePendente records, Registrar puts a record in the journal and then in the table,
 * and AplicarRetorno adds the results of an answer and writes again. Both meet in Assentar, which
 * decides whether the lot leaves the journal or stays, and GravarGuardados repeats that step for
 * lots whose rows were not written. The database and the optional journal FPendentes are the
 * shared state; without a journal, a failed write is only reported.
 */
#include "workflow/RegistroEnvios.h"

#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "events/ReinfEventos.h"
#include "transmission/LoteEventos.h"
#include "transmission/NvReinf.h"
#include "transmission/RetConsulta_R9011.h"
#include "transmission/RetConsulta_R9015.h"
#include "workflow/RelatorioPeriodo.h"

namespace nv {

namespace {

TDataHora SomarSegundos(const TDataHora& m, int segundos) {
    // QDateTime carries over into every unit: 31/12/2025 23:59:59 plus 1 second is 01/01/2026
    // 00:00:00.
    const QDateTime d =
        QDateTime(QDate(m.ano, m.mes, m.dia), QTime(m.hora, m.minuto, m.segundo)).addSecs(segundos);
    return TDataHora::Criar(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                            d.time().minute(), d.time().second());
}

// The newest stamp the company's log holds, if any. A database that cannot answer
// gives none: the lot must still reach the journal, which never depends on the table.
std::optional<TDataHora> UltimoCarimbo(TBancoDados& banco, const std::string& empresa) {
    QSqlQuery q;
    try {
        // PR_SEQ has a fixed width with the year first, so the greatest text is also the latest
        // time.
        q = banco.Abrir(
            QStringLiteral("SELECT MAX(PR_SEQ) FROM CTBREINF_PROTOCOL WHERE PR_EMP = ?"),
            {QString::fromStdString(empresa)});
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    const QDateTime d = QDateTime::fromString(q.value(0).toString(), QStringLiteral("yyyyMMdd HH:mm:ss"));
    if (!d.isValid()) return std::nullopt;
    return TDataHora::Criar(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                            d.time().minute(), d.time().second());
}

// A receipt as the services write it: digits and hyphens, within the log's column.
bool ReciboAceitavel(const std::string& r) {
    // Dots pass too. On false, AnotarRetorno does not take the acceptance and adds a warning.
    if (r.empty() || r.size() > 60) return false;
    for (char c : r)
        if (!(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    return true;
}

}  // namespace

// Flattens the lists in the order of Listas(); LotesDoEnvio uses PrimeiroEvento as a position in
// this result. The pointers lead into the lists held by reinf, so they are good only while those
// stay unchanged.
std::vector<std::pair<TTipoEventoReinf, TReinfEvento*>> EventosNaOrdemDoLote(TNvReinf& reinf) {
    std::vector<std::pair<TTipoEventoReinf, TReinfEvento*>> r;
    for (TReinfCollectionBase* lista : reinf.Eventos().ReinfEventos().Listas())
        for (int i = 0; i < lista->Count(); ++i) r.emplace_back(lista->TipoEvento(), &lista->Evento(i));
    return r;
}

// Takes the event's result from the parsed evtTotal if it has an Id, else from evtRet, else from
// the raw XML, whose kind is told by its closing tag. When none fits, status stays null and the
// situation is kSituacaoEnviado, which the rest of the code treats as no final result yet.
TResultadoRetorno ResultadoDoRetorno(const TeventoCollectionItem& e) {
    const TideStatus* status = nullptr;
    std::string reciboRec, reciboTotal;
    TResultadoRetorno r;
    // Kept alive for the pointers below.
    TRetConsulta_R9011 r9011;
    TRetConsulta_R9015 r9015;
    if (!e.evtRet.Id.empty() && e.evtTotal.Id.empty()) {
        status = &e.evtRet.ideStatus;
        reciboRec = e.evtRet.infoRecEv.nrRecArqBase;
        reciboTotal = e.evtRet.infoTotal.nrRecArqBase;
        r.IdEv = e.evtRet.infoRecEv.idEv;
    } else if (!e.evtTotal.Id.empty()) {
        status = &e.evtTotal.ideStatus;
        reciboRec = e.evtTotal.infoRecEv.nrRecArqBase;
        reciboTotal = e.evtTotal.infoTotal.nrRecArqBase;
        r.IdEv = e.evtTotal.infoRecEv.idEv;
    } else if (e.XML.find("</evtRetCons>") != std::string::npos) {
        r9015.Leitor.Arquivo = e.XML;
        r9015.LerR9015();
        status = &r9015.evtRetCons.ideStatus;
        reciboRec = r9015.evtRetCons.infoRecEv.nrRecArqBase;
        reciboTotal = r9015.evtRetCons.infoCR_CNR.nrRecArqBase;
        r.IdEv = r9015.evtRetCons.infoRecEv.idEv;
    } else if (e.XML.find("</evtTotalContrib>") != std::string::npos) {
        r9011.Leitor.Arquivo = e.XML;
        r9011.LerR9011();
        status = &r9011.evtTotalContrib.ideStatus;
        reciboRec = r9011.evtTotalContrib.infoRecEv.nrRecArqBase;
        reciboTotal = r9011.evtTotalContrib.infoTotalContrib.nrRecArqBase;
        r.IdEv = r9011.evtTotalContrib.infoRecEv.idEv;
    }
    // The event's own receipt goes first; the one beside the totals is the fallback.
    r.Recibo = !reciboRec.empty() ? reciboRec : reciboTotal;
    const std::string codigo = status ? AparaTexto(status->cdRetorno) : std::string();
    // Code "0" with a receipt is accepted, "0" without one is refused, and "1" is refused; another
    // code, or none, leaves the event open.
    if (codigo == "0")
        r.Situacao = r.Recibo.empty() ? kSituacaoRecusado : kSituacaoAceito;
    else if (codigo == "1")
        r.Situacao = kSituacaoRecusado;
    else
        r.Situacao = kSituacaoEnviado;
    return r;
}

std::string ReciboDoRetorno(const TeventoCollectionItem& e) {
    return ResultadoDoRetorno(e).Recibo;
}

std::string SituacaoDoRetorno(const TeventoCollectionItem& e) {
    return ResultadoDoRetorno(e).Situacao;
}

// Builds the records of a send already made but stores nothing; the table is only asked for its
// newest stamp. With a 2.x layout each lot that has a protocol gives one record. With 1.x each
// event gives a record of its own, since there the protocol belongs to the event.
std::vector<TLotePendente> TRegistroEnvios::LotesDoEnvio(TNvReinf& reinf, const std::string& empresa,
                                                         const TChaveDoEvento& chave,
                                                         const TDataHora& agora) const {
    const auto eventos = EventosNaOrdemDoLote(reinf);
    // A send always stamps later than what the log holds: two sends within one second (a
    // rectification right after its original) must not tie when the newest row is sought.
    TDataHora momento = agora;
    // A newest row at 10:00:05 with the clock at 10:00:05, or even 10:00:03, gives 10:00:06.
    if (const auto ultimo = UltimoCarimbo(FBanco, empresa);
        ultimo && ultimo->FormatarDataHora() >= momento.FormatarDataHora())
        momento = SomarSegundos(*ultimo, 1);
    TLinhaProtocolo base;
    MomentoDaLinha(base, momento, FBanco.FormatoDataSQL());

    // The index i is not checked here: the loops below keep it within eventos. The map usadas
    // counts the events already met with the same Registro and Chave.
    auto evento = [&](int i, std::map<std::pair<std::string, std::string>, int>& usadas) {
        auto [tipo, ev] = eventos[static_cast<std::size_t>(i)];
        TEventoEnviado e;
        e.Id = ev->Id;
        e.Registro = TipoEventoCodigo(tipo);
        e.Chave = chave(tipo, i, *ev);
        // Two events of one lot with the same key (two exclusions of one period) still get
        // rows of their own: their stamps differ by a second.
        TLinhaProtocolo l;
        // The increment returns the old count: the first event with a key gets the stamp itself,
        // the second one second more, the third two.
        MomentoDaLinha(l, SomarSegundos(momento, usadas[{e.Registro, e.Chave}]++),
                       FBanco.FormatoDataSQL());
        e.Seq = l.Seq;
        if (tipo == TTipoEventoReinf::teR9000)
            e.ReciboExcluido = static_cast<TevtExclusao&>(*ev).infoExclusao.nrRecEvt;
        e.TotaisERP = TotaisDoEvento(e.Registro, ev->TextoXML);
        return e;
    };

    std::vector<TLotePendente> lotes;
    const bool leiaute2x = TLoteEventos::Leiaute2x(reinf.Configuracoes().Geral().VersaoDF);
    if (leiaute2x) {
        for (const TResultadoLote& r : reinf.WebServices().Lotes()) {
            if (r.Protocolo().empty()) continue;  // refused whole: nothing to follow
            TLotePendente lote;
            lote.Protocolo = r.Protocolo();
            lote.Banco = FBanco.Identidade();
            lote.Empresa = empresa;
            lote.Data = base.Data;
            lote.Hora = base.Hora;
            std::map<std::pair<std::string, std::string>, int> usadas;
            for (int i = r.PrimeiroEvento;
                 i < r.PrimeiroEvento + r.QuantidadeEventos && i < static_cast<int>(eventos.size()); ++i)
                lote.Eventos.push_back(evento(i, usadas));
            lotes.push_back(std::move(lote));
        }
        return lotes;
    }

    // 1.x: the answer came with the events' results and each event's delivery protocol.
    for (const TResultadoLote& r : reinf.WebServices().Lotes()) {
        if (!r.RetEnvioLote) continue;
        // Declared outside the event loop, so equal keys still get different stamps although each
        // event becomes a record of its own.
        std::map<std::pair<std::string, std::string>, int> usadas;
        for (int i = r.PrimeiroEvento;
             i < r.PrimeiroEvento + r.QuantidadeEventos && i < static_cast<int>(eventos.size()); ++i) {
            TLotePendente lote;
            lote.Banco = FBanco.Identidade();
            lote.Empresa = empresa;
            lote.Data = base.Data;
            lote.Hora = base.Hora;
            lote.Eventos.push_back(evento(i, usadas));
            const TeventoCollection& ret = r.RetEnvioLote->eventos;
            // Matched by Id and not by position; without a match the protocol stays empty and
            // messages name the event instead.
            for (std::size_t j = 0; j < ret.Count(); ++j)
                if (ret[j].Id == lote.Eventos.back().Id)
                    lote.Protocolo = ret[j].evtTotal.infoRecEv.nrProtEntr;
            lotes.push_back(std::move(lote));
        }
    }
    return lotes;
}

TLinhaProtocolo TRegistroEnvios::Linha(const TLotePendente& lote, const TEventoEnviado& e) const {
    TLinhaProtocolo l;
    l.Empresa = lote.Empresa;
    l.Registro = e.Registro;
    l.Chave = e.Chave;
    l.Data = lote.Data;
    l.Hora = lote.Hora;
    l.Seq = e.Seq;
    l.Protocolo = lote.Protocolo;
    return l;
}

namespace {

// Every event has its final result (accepted or refused).
bool TodosComResultado(const TLotePendente& lote) {
    // A lot without events passes too, as all_of is true for an empty range.
    return std::all_of(lote.Eventos.begin(), lote.Eventos.end(), [](const TEventoEnviado& e) {
        return !e.Situacao.empty() && e.Situacao != kSituacaoEnviado;
    });
}

std::string NomeDoLote(const TLotePendente& lote) {
    if (!lote.Protocolo.empty()) return "O protocolo " + lote.Protocolo;
    return "O resultado do evento " + (lote.Eventos.empty() ? std::string() : lote.Eventos[0].Id);
}

}  // namespace

// Can be repeated for the same lot, since a row is inserted only when there was none to update. An
// exception on one row skips Confirmar, so the lot's rows are confirmed together or not at all.
void TRegistroEnvios::Escrever(const TLotePendente& lote) {
    TTransacao t(FBanco);
    for (const TEventoEnviado& ev : lote.Eventos) {
        TLinhaProtocolo linha = Linha(lote, ev);
        linha.Situacao = ev.Situacao.empty() ? kSituacaoEnviado : ev.Situacao;
        linha.Recibo = ev.Recibo;
        if (GravarResultadoProtocolo(FBanco, linha) == 0) InserirLinhaProtocolo(FBanco, linha);
        // The mark belongs to the same transaction as the exclusion's own row, so that both are
        // confirmed together.
        if (linha.Situacao == kSituacaoAceito && ev.Registro == "R-9000")
            MarcarReciboExcluido(FBanco, lote.Empresa, ev.ReciboExcluido);
    }
    t.Confirmar();
}

// Tries the table first, then brings the journal into line with what happened. The order matters
// because the second step stores the RegistroPendente and Motivo that the first one sets. Failures
// end up in the lot and in avisos, not as exceptions to the caller.
void TRegistroEnvios::Assentar(TLotePendente& lote, std::vector<std::string>& avisos) {
    try {
        Escrever(lote);
        lote.RegistroPendente = false;
        lote.Motivo.clear();
    } catch (const std::exception& e) {
        lote.RegistroPendente = true;
        lote.Motivo = e.what();
    }
    // A lot just sent to the asynchronous service has its rows but no results, so it stays in the
    // journal. One that awaits no consultation leaves as soon as its rows are written. While
    // RegistroPendente is true, no lot leaves.
    const bool concluido =
        !lote.RegistroPendente && (!lote.AguardaResultado || TodosComResultado(lote));
    bool guardado = false;
    if (FPendentes) {
        try {
            if (concluido)
                FPendentes->Remover(lote);
            else if (std::string aviso = FPendentes->Gravar(lote); !aviso.empty())
                avisos.push_back(aviso);
            // Set only after Gravar has returned, because the final message tells the user either
            // that the lot is in the file or that the protocol must be noted by hand.
            guardado = !concluido;
        } catch (const std::exception& e) {
            avisos.push_back(e.what());
        }
    }
    if (!lote.RegistroPendente) return;
    avisos.push_back(
        NomeDoLote(lote) + " não pôde ser gravado em CTBREINF_PROTOCOL: " + lote.Motivo +
        (guardado ? " Ele foi guardado em " + FPendentes->Arquivo() +
                        " e será gravado na próxima consulta dos lotes pendentes ou abertura "
                        "do programa."
                  : std::string(" Anote o protocolo.")));
}

// Failures of journal and table come back as texts, since the lot has already been sent by then. A
// failed journal write does not stop the table from being tried, and Assentar then tries the
// journal once more.
std::vector<std::string> TRegistroEnvios::Registrar(TLotePendente& lote, bool aguardaResultado) {
    std::vector<std::string> avisos;
    lote.AguardaResultado = aguardaResultado;
    // The journal first: it is what finds the lot again after a crash. Writing the rows
    // later updates them or inserts the missing ones, so a crash between the two writes
    // loses nothing and writes nothing twice.
    lote.RegistroPendente = true;
    if (FPendentes) {
        try {
            if (std::string aviso = FPendentes->Gravar(lote); !aviso.empty()) avisos.push_back(aviso);
        } catch (const std::exception& e) {
            avisos.push_back(NomeDoLote(lote) +
                             " não pôde ser guardado na lista de lotes pendentes: " + e.what());
        }
    }
    Assentar(lote, avisos);
    return avisos;
}

// Copies the answer's results into the lot and lists them for the caller; it writes to neither
// table nor journal, which AplicarRetorno does afterwards.
TResultadoLoteRegistrado AnotarRetorno(TLotePendente& lote, const TRetEnvioLote& retorno) {
    TResultadoLoteRegistrado r;
    std::map<std::string, TResultadoRetorno> porId;
    std::map<std::string, const std::string*> xmlPorId;
    for (std::size_t i = 0; i < retorno.eventos.Count(); ++i) {
        const TeventoCollectionItem& e = retorno.eventos[i];
        TResultadoRetorno resultado = ResultadoDoRetorno(e);
        // An answer can be found by its own Id or by the IdEv it carries. emplace keeps an
        // existing entry while the assignments below overwrite, so an answer filed under its own
        // Id wins in whatever order they come.
        if (!resultado.IdEv.empty()) {
            porId.emplace(resultado.IdEv, resultado);
            xmlPorId.emplace(resultado.IdEv, &e.XML);
        }
        porId[e.Id] = std::move(resultado);
        xmlPorId[e.Id] = &e.XML;
    }

    for (TEventoEnviado& ev : lote.Eventos) {
        TResultadoEvento res{ev.Id, ev.Registro, ev.Chave, kSituacaoEnviado, {}};
        const auto achado = porId.find(ev.Id);
        // An event absent from this answer keeps the Retorno it had.
        if (const auto x = xmlPorId.find(ev.Id); x != xmlPorId.end()) ev.Retorno = *x->second;
        if (achado != porId.end()) {
            res.Situacao = achado->second.Situacao;
            if (res.Situacao == kSituacaoAceito) {
                res.Recibo = AparaTexto(achado->second.Recibo);
                if (!ReciboAceitavel(res.Recibo)) {
                    r.Avisos.push_back("Recibo \"" + res.Recibo + "\" do evento " + ev.Id +
                                       " fora da forma esperada: não foi gravado.");
                    res.Situacao = kSituacaoEnviado;
                    res.Recibo.clear();
                }
            }
        }
        // A result known before is never taken back by an answer without it.
        if (res.Situacao != kSituacaoEnviado || ev.Situacao.empty()) {
            ev.Situacao = res.Situacao;
            ev.Recibo = res.Recibo;
        } else {
            // An event accepted earlier and missing from this answer is still reported as
            // accepted, with its receipt.
            res.Situacao = ev.Situacao;
            res.Recibo = ev.Recibo;
        }
        r.Eventos.push_back(std::move(res));
    }
    return r;
}

TResultadoLoteRegistrado TRegistroEnvios::AplicarRetorno(TLotePendente& lote,
                                                        const TRetEnvioLote& retorno) {
    TResultadoLoteRegistrado r = AnotarRetorno(lote, retorno);
    Assentar(lote, r.Avisos);
    // This can be false for a lot that has left the journal: one awaiting no consultation goes
    // once its rows are written, even with an event still open.
    r.Resolvido = !lote.RegistroPendente && TodosComResultado(lote);
    if (FPendentes && !lote.Protocolo.empty()) {
        // The answers stay with the log for the period report; losing them loses no
        // result (those are on the log rows), so a failure is only a warning.
        try {
            TLotesPendentes(ArquivoRetornosGuardados(FPendentes->Arquivo())).Gravar(lote);
        } catch (const std::exception& e) {
            r.Avisos.push_back(std::string("As respostas do lote não puderam ser guardadas para o "
                                           "relatório do período: ") +
                               e.what());
        }
    }
    return r;
}

TRegistroEnvios::TGravacaoGuardados TRegistroEnvios::GravarGuardados() {
    TGravacaoGuardados g;
    std::vector<TLotePendente> lotes;
    try {
        lotes = Guardados();
    } catch (const std::exception& e) {
        g.Avisos.push_back(e.what());
        return g;
    }
    g.Guardados = static_cast<int>(lotes.size());
    // Past this point FPendentes is not null, as Guardados gives no lots without a journal.
    if (lotes.empty()) return g;
    // Composed before the loop, because Assentar clears or replaces each Motivo.
    g.Linhas.push_back("Protocolos ou recibos guardados em " + FPendentes->Arquivo() +
                       " por não terem sido gravados em CTBREINF_PROTOCOL: " +
                       std::to_string(lotes.size()) + " lote(s); último motivo: " +
                       (lotes.back().Motivo.empty() ? std::string("o programa parou antes")
                                                    : lotes.back().Motivo));
    // Each lot has its own transaction, so one the table refuses does not hold back the rest.
    for (TLotePendente& lote : lotes) {
        Assentar(lote, g.Avisos);
        if (!lote.RegistroPendente) ++g.Gravados;
    }
    g.Linhas.push_back("Gravados agora em CTBREINF_PROTOCOL: " + std::to_string(g.Gravados) +
                       " de " + std::to_string(g.Guardados) + " lote(s).");
    return g;
}

// The lots that can be consulted. One that awaits its result and has unwritten rows is listed both
// here and by Guardados.
std::vector<TLotePendente> TRegistroEnvios::Pendentes() const {
    std::vector<TLotePendente> r;
    if (!FPendentes) return r;
    for (TLotePendente& l : FPendentes->DoBanco(FBanco.Identidade()))
        if (l.AguardaResultado && !l.Protocolo.empty()) r.push_back(std::move(l));
    return r;
}

std::size_t TRegistroEnvios::NoDiario() const {
    // Counts each lot of this database once, even one that Pendentes and Guardados both list.
    return FPendentes ? FPendentes->DoBanco(FBanco.Identidade()).size() : 0;
}

std::vector<TLotePendente> TRegistroEnvios::Guardados() const {
    std::vector<TLotePendente> r;
    if (!FPendentes) return r;
    for (TLotePendente& l : FPendentes->DoBanco(FBanco.Identidade()))
        // A send answered with its results stays only while its rows are not written.
        if (l.RegistroPendente || !l.AguardaResultado) r.push_back(std::move(l));
    return r;
}

}  // namespace nv
