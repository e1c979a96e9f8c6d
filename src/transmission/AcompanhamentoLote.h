#pragma once
// Follow-up of a lot sent to the asynchronous (2.x) service. The service answers a send
// with the lot's protocol only; whether each event was accepted, its receipt and its
// occurrences come from consulting that protocol until the lot has been processed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "transmission/RetEnvioLote.h"

namespace nv {

class TNvReinf;

// Seconds between two consultations of a lot still in processing: the service asks
// clients to wait between them. The settings may raise the interval, never lower it
// below the minimum.
inline constexpr int kIntervaloMinimoConsultaLote = 3;
inline constexpr int kIntervaloPadraoConsultaLote = 5;
// Consultations of one lot before the program stops waiting (the lot stays pending).
inline constexpr int kTentativasPadraoConsultaLote = 20;
inline constexpr int kTentativasMaximasConsultaLote = 200;

// Answer codes (cdResposta) of the lot consultation.
inline constexpr int kLoteEmProcessamento = 1;
inline constexpr int kLoteProcessado = 2;
inline constexpr int kLoteProcessadoComOcorrencias = 3;
inline constexpr int kLoteConsultaComOcorrencias = 8;
inline constexpr int kLoteNaoEncontrado = 9;

// Empty when `protocolo` has the form of a lot protocol ("1.202611.123": environment
// 1 to 4, year and month of reception, a sequence of 1 to 19 digits); otherwise the
// message to show, before any request is made.
std::string VerificarProtocoloLote(std::string_view protocolo);

enum class TSituacaoConsultaLote {
    scProcessado,        // every event of the lot has its outcome (cdResposta 2 or 3)
    scEmProcessamento,   // still in processing after the last consultation allowed
    scCancelado,         // the user stopped waiting
    scNaoEncontrado,     // the service does not know the protocol (cdResposta 9)
    scRecusado,          // the consultation itself was refused (cdResposta 8, 99 ...)
    scFalha              // no usable answer: transport error, malformed or truncated
                         // answer, an answer about another lot
};

struct TOpcoesConsultaLote {
    int IntervaloSegundos = kIntervaloPadraoConsultaLote;  // raised to the minimum
    int Tentativas = kTentativasPadraoConsultaLote;        // kept within 1 .. maximum
};

struct TConsultaLote {
    TSituacaoConsultaLote Situacao = TSituacaoConsultaLote::scFalha;
    int Consultas = 0;  // requests made
    // The last answer read (the processed lot's events when scProcessado); null when
    // no answer could be read.
    std::shared_ptr<TRetEnvioLote> Retorno;
    std::string XmlRetorno;  // the unwrapped text of that answer
    std::string Mensagem;    // for the user, when the lot was not processed

    bool Processado() const { return Situacao == TSituacaoConsultaLote::scProcessado; }
    // Lots that may still be processed later: they stay pending.
    bool Pendente() const { return !Processado() && Situacao != TSituacaoConsultaLote::scNaoEncontrado; }
};

// Called before each wait with the seconds to wait and the number of the consultation
// that follows; it does the waiting (the window keeps painting and offers a cancel
// button, the command line sleeps) and returns false when the user cancels.
using TAguardarConsulta = std::function<bool(int segundos, int proxima)>;

// Consults the lot at once and, while it is in processing, again after each wait, up to
// the number of tries. Never raises for what the service or the network does: the
// result tells (a transport error after a lot was sent must not lose its protocol).
TConsultaLote AcompanharLote(TNvReinf& reinf, const std::string& protocolo,
                             const TOpcoesConsultaLote& opcoes, const TAguardarConsulta& aguardar);

// One consultation of the lot, judged as AcompanharLote judges each answer.
TConsultaLote ConsultarLoteUmaVez(TNvReinf& reinf, const std::string& protocolo);

}  // namespace nv
