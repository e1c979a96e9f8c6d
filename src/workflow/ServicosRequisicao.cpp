/*
 * Carries out a request against the ERP database and the Reinf component, from the preview queries
 * to the recording of results. A send fills events through PreencherEventos, may have them marked
 * by PrepararRetificacao, goes out through TransmitirLote and is logged by GravarProtocolo. A
 * rectification has to be set before the transmission to reach the lot. Under the 1.x layout the
 * results are recorded with the protocol; under 2.x the lots wait in FLotesEnviados until
 * AcompanharLotes consults them. ChaveDoEvento gives both the rectification and the log their
 * keys, so a change to it affects which earlier receipts are found.
 */
#include "workflow/ServicosRequisicao.h"

#include <algorithm>

#include "events/ReinfEventos.h"
#include "workflow/ExibirConsulta.h"
#include "workflow/LogProtocolo.h"
#include "workflow/RegistroEnvios.h"

namespace nv {

namespace {

// Turns the remaining rows of the query into pairs, one per row and in query order. Repeated keys
// are kept: two rows with the same chave give two pairs. With no rows the columns are never looked
// up and the result is empty.
std::vector<std::pair<std::string, std::string>> Pares(QSqlQuery& q, const char* chave,
                                                       const char* descricao) {
    std::vector<std::pair<std::string, std::string>> r;
    // The positions once: a period may have thousands of rows.
    int c = -1, d = -1;
    while (q.next()) {
        // A negative c means the positions are still unknown. Both are set in the same step, so
        // testing c covers d as well.
        if (c < 0) {
            c = TBancoDados::Coluna(q, chave);
            d = TBancoDados::Coluna(q, descricao);
        }
        r.emplace_back(TBancoDados::Campo(q, c), TBancoDados::Campo(q, d));
    }
    return r;
}

// The event identification of the kinds that can be rectified, where the rectification
// names the receipt it replaces; null for the others.
TIdeEvento2* IdeEventoRetificavel(TTipoEventoReinf tipo, TReinfEvento& evento) {
    // The casts are unchecked, so tipo has to be the real kind of evento; a wrong pair is
    // undefined behaviour. The pointer leads into the event itself and is valid only while that
    // event exists.
    switch (tipo) {
        case TTipoEventoReinf::teR2010:
            return &static_cast<TevtServTom&>(evento).ideEvento;
        case TTipoEventoReinf::teR2060:
            return &static_cast<TevtCPRB&>(evento).ideEvento;
        case TTipoEventoReinf::teR4010:
            return &static_cast<r4010::TevtRetPF&>(evento).ideEvento;
        case TTipoEventoReinf::teR4020:
            return &static_cast<r4020::TevtRetPJ&>(evento).ideEvento;
        default:
            return nullptr;
    }
}

}  // namespace

// The gatherings work on the same component, database and window state as this object. The
// routines set below capture this, so in a copy of the object they would still run the gatherings
// of the original.
TServicosRequisicao::TServicosRequisicao(TNvReinf& reinf, TBancoDados& banco, TEstadoJanela& estado,
                                         const TEntradasRequisicao& entradas, ITelaRequisicao& tela)
    : FReinf(reinf),
      FBanco(banco),
      FEstado(estado),
      FEntradas(entradas),
      FColeta(reinf, banco, estado.Empresa, entradas),
      FColetaR2010(reinf, banco, estado, entradas),
      FTelaCPRB(reinf, banco, estado, entradas),
      FColetaPagamentos(reinf, banco, estado.Empresa, entradas) {
    FColeta.OnConfirmarLimpeza = [&tela](const std::string& texto) {
        return tela.Confirmar(texto);
    };
    Rotinas[TTipoEventoReinf::teR1000] = [this] { FColeta.PreencherR1000Confirmado(); };
    Rotinas[TTipoEventoReinf::teR2098] = [this] { FColeta.PreencherR2098(); };
    Rotinas[TTipoEventoReinf::teR2099] = [this] { FColeta.PreencherR2099(); };
    Rotinas[TTipoEventoReinf::teR9000] = [this] { FColeta.PreencherR9000(); };
    Rotinas[TTipoEventoReinf::teR4010] = [this] { FColetaPagamentos.PreencherR4010(); };
    Rotinas[TTipoEventoReinf::teR4020] = [this] { FColetaPagamentos.PreencherR4020(); };
    Rotinas[TTipoEventoReinf::teR4099] = [this] { FColeta.PreencherR4099(); };
    Rotinas[TTipoEventoReinf::teR2010] = [this] { FColetaR2010.PreencherR2010(); };
    Rotinas[TTipoEventoReinf::teR2060] = [this] { FTelaCPRB.PreencherR2060(); };
    // The company comes from the state given at the call, not from FEstado, so a preview can be
    // made for another state.
    RotinaPreviaR2010 = [this](const TEstadoJanela& e, const std::string& periodo) {
        return FColetaR2010.Previa(e.CodEmpresa(), periodo);
    };
}

void TServicosRequisicao::LerConfiguracoes() {
    if (OnLerConfiguracoes) OnLerConfiguracoes();
}

std::vector<std::pair<std::string, std::string>> TServicosRequisicao::Empresa(
    const std::string& codEmpresa) {
    QSqlQuery q = FBanco.Abrir(QStringLiteral("SELECT E_CO, E_NO FROM CTBEMPR2 WHERE E_CO = ?"),
                               Valores({codEmpresa}));
    return Pares(q, "E_CO", "E_NO");
}

std::vector<std::pair<std::string, std::string>> TServicosRequisicao::Pagamentos4010(
    const std::string& codEmpresa, const std::string& periodo) {
    // The whole row is selected, but Pares reads only the two columns it is given by name.
    QSqlQuery q =
        FBanco.Abrir(QStringLiteral("SELECT * FROM CTBREINF_4010 WHERE RI_EMP = ? AND RI_COM = ?"),
                     Valores({codEmpresa, periodo}));
    return Pares(q, "RI_CPF", "RI_NOM");
}

std::vector<std::pair<std::string, std::string>> TServicosRequisicao::Pagamentos4020(
    const std::string& codEmpresa, const std::string& periodo) {
    QSqlQuery q =
        FBanco.Abrir(QStringLiteral("SELECT * FROM CTBREINF_4020 WHERE RI_EMP = ? AND RI_COM = ?"),
                     Valores({codEmpresa, periodo}));
    return Pares(q, "RI_CNPJ", "RI_NOM");
}

TPreviaR2010 TServicosRequisicao::PreviaR2010(const TEstadoJanela& estado,
                                              const std::string& periodo) {
    // With no routine set the caller gets a default-constructed preview instead of an error.
    return RotinaPreviaR2010 ? RotinaPreviaR2010(estado, periodo) : TPreviaR2010{};
}

std::optional<TProtocoloRegistrado> TServicosRequisicao::UltimoProtocolo(
    const std::string& codEmpresa, const std::string& registro, const std::string& chave) {
    // The nv:: is needed: inside the class the plain name finds this method, which hides the free
    // function. Finding nothing gives nullopt, so a logged protocol whose receipt is still empty
    // can be told apart from no log at all.
    const TColunasProtocolo c = nv::UltimoProtocolo(FBanco, codEmpresa, registro, chave);
    if (!c.Encontrado) return std::nullopt;
    return TProtocoloRegistrado{c.Protocolo, c.Data, c.Recibo};
}

std::map<std::string, TProtocoloRegistrado> TServicosRequisicao::UltimosProtocolos(
    const std::string& codEmpresa, const std::string& registro,
    const std::vector<std::string>& chaves) {
    std::map<std::string, TProtocoloRegistrado> r;
    // The strings are moved out because the result of the read is used only by this loop. The key
    // is copied, and emplace would keep the first entry if a key came twice.
    for (auto& [chave, c] : nv::UltimosProtocolos(FBanco, codEmpresa, registro, chaves))
        r.emplace(chave, TProtocoloRegistrado{std::move(c.Protocolo), std::move(c.Data),
                                              std::move(c.Recibo)});
    return r;
}

void TServicosRequisicao::PreencherEventos(TTipoEventoReinf tipo) {
    const auto r = Rotinas.find(tipo);
    // The lookup uses find because operator[] would add an empty entry for an unknown kind. An
    // entry holding an empty function raises the same error as a missing one.
    if (r == Rotinas.end() || !r->second)
        throw ENvException("O evento " + TipoEventoCodigo(tipo) +
                           " não tem rotina de preenchimento.");
    r->second();
}

bool TServicosRequisicao::TransmitirLote() {
    return FReinf.TransmitirLote();
}

void TServicosRequisicao::AoEnviarLote(std::function<bool(int, int)> gancho) {
    // The hook stays in the component until another replaces it, so whatever it captures must live
    // that long. An empty function removes it.
    FReinf.WebServices().OnLoteEnviado = std::move(gancho);
}

bool TServicosRequisicao::EnvioInterrompido() {
    return FReinf.WebServices().Interrompido();
}

bool TServicosRequisicao::LoteRecebido() {
    // A 1.x call raises on an HTTP error; its answer always lists the events.
    if (!TLoteEventos::Leiaute2x(FReinf.Configuracoes().Geral().VersaoDF)) return true;
    // Every lot of the send must have been taken; those that were are logged all the same.
    const auto& lotes = FReinf.WebServices().Lotes();
    // The empty check matters because all_of is true for an empty range, which would report a send
    // without lots as received. With three lots of which two have a protocol, the result is false.
    return !lotes.empty() && std::all_of(lotes.begin(), lotes.end(), [](const TResultadoLote& l) {
        return !l.Protocolo().empty();
    });
}

std::string TServicosRequisicao::XmlRetornoLote() {
    const auto& lotes = FReinf.WebServices().Lotes();
    // Without a list of lots, the text comes from the single send answer, the same fallback as in
    // ExibirRetornoLote.
    if (lotes.empty()) return FReinf.WebServices().EnvioLote().Retorno;
    std::string xml;
    for (const TResultadoLote& l : lotes) {
        if (!xml.empty()) xml += "\n\n";
        xml += l.Retorno;
    }
    return xml;
}

std::vector<std::string> TServicosRequisicao::ExibirRetornoLote() {
    const auto& lotes = FReinf.WebServices().Lotes();
    if (lotes.empty())
        return nv::ExibirRetornoLote(FReinf.WebServices().EnvioLote().RetEnvioLote());
    std::vector<std::string> linhas;
    for (const TResultadoLote& l : lotes) {
        // A lot without a parsed answer has no lines to show; its raw text still appears in
        // XmlRetornoLote.
        if (!l.RetEnvioLote) continue;
        std::vector<std::string> d = nv::ExibirRetornoLote(*l.RetEnvioLote);
        linhas.insert(linhas.end(), d.begin(), d.end());
    }
    return linhas;
}

// Builds the key from the preview row and, for the payment kinds, from the event itself, so that
// events sent from one row get a key per beneficiary. With chave "A" and a cpfBenef "B",
// ChaveProtocolo receives "AB". R-2010 instead puts comp00 before chave. The order of the parts is
// what ties a new event to lines already logged.
std::string TServicosRequisicao::ChaveDoEvento(const std::string& titulo, const std::string& chave,
                                               TTipoEventoReinf tipo, TReinfEvento& evento) const {
    const std::string codigo = TipoEventoCodigo(tipo);
    switch (tipo) {
        case TTipoEventoReinf::teR2010:
            return ChaveProtocolo(codigo, FEntradas.comp00 + chave);
        case TTipoEventoReinf::teR4010:
            return ChaveProtocolo(
                codigo, chave + static_cast<r4010::TevtRetPF&>(evento).ideEstab.ideBenef.cpfBenef);
        case TTipoEventoReinf::teR4020:
            return ChaveProtocolo(
                codigo, chave + static_cast<r4020::TevtRetPJ&>(evento).ideEstab.ideBenef.cnpjBenef);
        default:
            // Here the code is taken from the title rather than from tipo, so for these kinds
            // titulo decides the key.
            return ChaveProtocolo(CodigoEventoDoTitulo(titulo), chave);
    }
}

std::vector<std::string> TServicosRequisicao::GravarProtocolo(int, const std::string& titulo,
                                                              const std::string& chave) {
    return GravarProtocolo([&](TTipoEventoReinf tipo, int, TReinfEvento& evento) {
        return ChaveDoEvento(titulo, chave, tipo, evento);
    });
}

// Splits the send into lots, registers each one and returns the warnings gathered on the way. In
// 1.x the results must be put on the lot before Registrar, so that the rows are written with them.
// In 2.x there are no results yet, and the lot is queued for AcompanharLotes.
std::vector<std::string> TServicosRequisicao::GravarProtocolo(const TChaveDoEvento& chave) {
    TRegistroEnvios registro(FBanco, Pendentes);
    const bool leiaute2x = TLoteEventos::Leiaute2x(FReinf.Configuracoes().Geral().VersaoDF);
    std::vector<TLotePendente> lotes = registro.LotesDoEnvio(FReinf, FEstado.CodEmpresa(), chave);
    std::vector<std::string> avisos;
    for (TLotePendente& lote : lotes) {
        if (!leiaute2x) {
            // 1.x: the answer already holds the results; they go to the rows at once.
            for (const TResultadoLote& l : FReinf.WebServices().Lotes()) {
                if (!l.RetEnvioLote) continue;
                const TeventoCollection& ev = l.RetEnvioLote->eventos;
                bool contem = false;
                // An answer belongs to this lot when it lists the Id of the lot's first event; one
                // match is enough and ends the search. The lot must therefore hold at least one
                // event.
                for (std::size_t i = 0; i < ev.Count() && !contem; ++i)
                    contem = ev[i].Id == lote.Eventos.front().Id;
                if (!contem) continue;
                TResultadoLoteRegistrado r = AnotarRetorno(lote, *l.RetEnvioLote);
                avisos.insert(avisos.end(), r.Avisos.begin(), r.Avisos.end());
            }
        }
        std::vector<std::string> a = registro.Registrar(lote, leiaute2x);
        avisos.insert(avisos.end(), a.begin(), a.end());
        // A copy is queued, and lots of successive sends add up here until AcompanharLotes takes
        // them.
        if (leiaute2x) FLotesEnviados.push_back(lote);
    }
    return avisos;
}

// Works in two passes: it first collects the events that have a receipt, then asks once and
// changes them all or none. The collected pointers lead into the component's events, so none may
// be added or removed before the last loop ends.
void TServicosRequisicao::PrepararRetificacao(const std::string& titulo, int,
                                              const std::string& chave, ITelaRequisicao& tela) {
    struct TRetificavel {
        TIdeEvento2* Ide;
        std::string Chave, Recibo;
    };
    std::vector<TRetificavel> comRecibo;
    std::string codigo;
    for (auto [tipo, evento] : EventosNaOrdemDoLote(FReinf)) {
        TIdeEvento2* ide = IdeEventoRetificavel(tipo, *evento);
        // An event already marked as a rectification keeps the receipt it came with and is not
        // part of the question.
        if (!ide || ide->indRetif == TIndicadorRetificacao::irRetificacao) continue;
        codigo = TipoEventoCodigo(tipo);
        const std::string c = ChaveDoEvento(titulo, chave, tipo, *evento);
        std::string recibo = ReciboAtual(FBanco, FEstado.CodEmpresa(), codigo, c);
        // Only events with a receipt are collected. If two of five have one, the question speaks
        // of 2 events and the other three go as first sendings whatever the answer.
        if (!recibo.empty()) comRecibo.push_back({ide, c, std::move(recibo)});
    }
    if (comRecibo.empty()) return;
    std::string pergunta;
    if (comRecibo.size() == 1) {
        pergunta = "O evento " + codigo + " de chave " + comRecibo[0].Chave +
                   " já foi aceito pela Receita Federal com o recibo " + comRecibo[0].Recibo +
                   ".\n\nDeseja enviá-lo como retificação desse recibo?";
    } else {
        pergunta = std::to_string(comRecibo.size()) + " eventos " + codigo +
                   " deste envio já foram aceitos pela Receita Federal (o primeiro de chave " +
                   comRecibo[0].Chave + ", recibo " + comRecibo[0].Recibo +
                   ").\n\nDeseja enviá-los como retificação dos recibos registrados?";
    }
    // No: they go as first sendings, which the tax authority refuses for a key it has.
    if (!tela.Confirmar(pergunta)) return;
    for (TRetificavel& r : comRecibo) {
        r.Ide->indRetif = TIndicadorRetificacao::irRetificacao;
        r.Ide->nrRecibo = r.Recibo;
    }
}

std::vector<TLotePendente> TServicosRequisicao::Acompanhar(std::vector<TLotePendente> lotes,
                                                           ITelaRequisicao& tela, bool aguardar) {
    TRegistroEnvios registro(FBanco, Pendentes);
    std::vector<TLotePendente> restantes;
    bool cancelado = false;
    for (TLotePendente& lote : lotes) {
        // After a cancellation the remaining lots are not consulted, but they are still returned
        // as pending.
        if (cancelado) {
            restantes.push_back(std::move(lote));
            continue;
        }
        // When waiting, the callback hands each pause to the screen and passes its answer back to
        // AcompanharLote; otherwise there is a single consultation and no pause.
        const TConsultaLote c = aguardar
                                    ? AcompanharLote(FReinf, lote.Protocolo, OpcoesConsulta,
                                                     [&](int segundos, int proxima) {
                                                         return tela.AguardarConsulta(
                                                             segundos, proxima, lote.Protocolo);
                                                     })
                                    : ConsultarLoteUmaVez(FReinf, lote.Protocolo);
        if (!c.Processado()) {
            // Only a cancellation stops the following lots; after other unprocessed outcomes the
            // loop goes on to the next one.
            cancelado = c.Situacao == TSituacaoConsultaLote::scCancelado;
            tela.AcrescentarDados({c.Mensagem});
            // A lot the service does not know stays listed too: its protocol is the only
            // proof that it was sent.
            restantes.push_back(std::move(lote));
            continue;
        }
        tela.XmlRetorno(c.XmlRetorno);
        tela.AcrescentarDados(LinhasConsultaLote(*c.Retorno));
        // Retorno is dereferenced only past the Processado check. The situations counted below
        // come from this result, so it has to be applied first.
        const TResultadoLoteRegistrado r = registro.AplicarRetorno(lote, *c.Retorno);
        for (const std::string& aviso : r.Avisos) tela.Aviso(aviso);
        int aceitos = 0, recusados = 0;
        for (const TResultadoEvento& e : r.Eventos) {
            // Each comparison adds 0 or 1. An event in some other situation counts in neither:
            // three accepted, one refused and one other give 3 and 1.
            aceitos += e.Situacao == kSituacaoAceito;
            recusados += e.Situacao == kSituacaoRecusado;
        }
        tela.EventosProcessados(aceitos, recusados);
        // A processed lot can still be unresolved and then stays pending. The move comes last
        // because lote is used up to here.
        if (!r.Resolvido) restantes.push_back(std::move(lote));
    }
    return restantes;
}

void TServicosRequisicao::AcompanharLotes(ITelaRequisicao& tela) {
    std::vector<TLotePendente> lotes = std::move(FLotesEnviados);
    // A moved-from vector has unspecified contents, so it is cleared to start the next send with
    // an empty list. Lots left unresolved are not put back here; ConsultarPendentes takes its lots
    // from the journal instead.
    FLotesEnviados.clear();
    if (!lotes.empty()) Acompanhar(std::move(lotes), tela, true);
}

int TServicosRequisicao::ConsultarPendentes(ITelaRequisicao& tela, bool aguardar) {
    TRegistroEnvios registro(FBanco, Pendentes);
    // What the table did not take before goes first: it needs no consultation.
    const TRegistroEnvios::TGravacaoGuardados g = registro.GravarGuardados();
    if (!g.Linhas.empty()) tela.AcrescentarDados(g.Linhas);
    for (const std::string& aviso : g.Avisos) tela.Aviso(aviso);
    std::vector<TLotePendente> lotes = registro.Pendentes();
    if (!lotes.empty()) Acompanhar(std::move(lotes), tela, aguardar);
    // Counted after the consultations, so lots resolved by this call are no longer included.
    return static_cast<int>(registro.NoDiario());
}

void TServicosRequisicao::CarregarEmpresa() {
    // Fills the same company object that the constructor gave to FColeta and FColetaPagamentos, so
    // they work with the newly loaded data.
    FEstado.Empresa.CarregarEmpresa(FBanco);
}

}  // namespace nv
