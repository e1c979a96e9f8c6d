/*
 * Consults a sent lot by its protocol and sorts the answer into a situation the caller can act on.
 * ConsultarLoteUmaVez does one round: check the protocol's form, make the request, check that the
 * raw answer is whole XML, check that it concerns this lot, then map its code. AcompanharLote
 * repeats that round while the lot is in processing, leaving the waiting to the caller's function.
 * Failures derived from std::exception during the request become a result with a message instead
 * of leaving the function.
 */
#include "transmission/AcompanhamentoLote.h"

#include <libxml/parser.h>

#include <algorithm>
#include <regex>

#include "transmission/NvReinf.h"

namespace nv {

namespace {

// The raw answer parses as XML (no network, no external entities, no DTD): a body cut
// short or mangled on the way is not read as a result.
bool BemFormado(const std::string& texto) {
    // The parser takes its length as an int, so a larger text is refused before the cast.
    if (texto.empty() || texto.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool ok = doc != nullptr;
    // xmlFreeDoc accepts null, so the failed parse needs no branch of its own.
    xmlFreeDoc(doc);
    return ok;
}

// Builds the status line, then one line per occurrence, for example "8 - text" followed by "12:
// description". The numeric code stands in only when the textual one is empty.
std::string Descricao(const TRetEnvioLote& r) {
    std::string d = std::to_string(r.Status.cdStatus);
    if (!r.Status.descRetorno.empty()) d += " - " + r.Status.descRetorno;
    for (std::size_t i = 0; i < r.Status.Ocorrencias.Count(); ++i) {
        const auto& o = r.Status.Ocorrencias[i];
        d += "\n" + (o.codigoTexto.empty() ? std::to_string(o.codigo) : o.codigoTexto) + ": " +
             o.descricao;
    }
    return d;
}

}  // namespace

std::string VerificarProtocoloLote(std::string_view protocolo) {
    // The whole text must match: "1.202611.123" passes, while "1.202613.123" fails on the month
    // and a trailing blank fails too. Being static, the expression is compiled once.
    static const std::regex forma(R"([1-4]\.[0-9]{4}(0[1-9]|1[0-2])\.[0-9]{1,19})");
    if (std::regex_match(protocolo.begin(), protocolo.end(), forma)) return {};
    return "Protocolo \"" + std::string(protocolo) +
           "\" inválido: o protocolo de um lote tem a forma X.AAAAMM.NNN (ambiente, ano e mês "
           "da recepção e o número sequencial, sem espaços).";
}

TConsultaLote ConsultarLoteUmaVez(TNvReinf& reinf, const std::string& protocolo) {
    // Situacao starts as scFalha, so the early returns below only need to set the message.
    TConsultaLote c;
    c.Consultas = 1;
    if (std::string erro = VerificarProtocoloLote(protocolo); !erro.empty()) {
        c.Mensagem = erro;
        return c;
    }
    // The request's return value is not used; the outcome is judged from what this object holds
    // after the call.
    TConsultar& consultar = reinf.WebServices().Consultar();
    try {
        reinf.ConsultarProtocolo(protocolo);
    } catch (const std::exception& e) {
        c.Mensagem = "Falha na consulta do lote " + protocolo + ": " + e.what();
        return c;
    }
    if (!BemFormado(consultar.Resposta)) {
        c.Mensagem = "A resposta da consulta do lote " + protocolo +
                     " está incompleta ou não é um XML válido; o lote continua pendente.";
        return c;
    }
    c.Retorno = consultar.RetEnvioLotePartilhado();
    c.XmlRetorno = consultar.Retorno;
    const TRetEnvioLote& r = *c.Retorno;
    const int codigo = r.Status.cdStatus;
    // Only these three codes speak about a lot's state, so only they must carry the protocol asked
    // for. A refusal or a "not found" without one still reaches the switch.
    const bool sobreLote = codigo == kLoteEmProcessamento || codigo == kLoteProcessado ||
                           codigo == kLoteProcessadoComOcorrencias;
    if (sobreLote && r.dadosRecepcaoLote.protocoloEnvio != protocolo) {
        c.Mensagem = "A resposta da consulta do lote " + protocolo + " é de outro lote (" +
                     (r.dadosRecepcaoLote.protocoloEnvio.empty()
                          ? std::string("sem protocolo")
                          : r.dadosRecepcaoLote.protocoloEnvio) +
                     "); o lote continua pendente.";
        // Dropped so that another lot's events cannot be taken for this one's.
        c.Retorno.reset();
        return c;
    }
    switch (codigo) {
        case kLoteProcessado:
        // Occurrences do not make the consultation fail: the lot has its outcome, and the details
        // are read from Retorno.
        case kLoteProcessadoComOcorrencias:
            c.Situacao = TSituacaoConsultaLote::scProcessado;
            break;
        case kLoteEmProcessamento:
            c.Situacao = TSituacaoConsultaLote::scEmProcessamento;
            c.Mensagem = "O lote " + protocolo + " ainda está em processamento.";
            break;
        case kLoteNaoEncontrado:
            c.Situacao = TSituacaoConsultaLote::scNaoEncontrado;
            c.Mensagem = "Lote " + protocolo + " não encontrado: " + Descricao(r);
            break;
        // Takes kLoteConsultaComOcorrencias and every code not listed above. Pendente() stays true
        // for this situation, so the lot is not given up.
        default:
            c.Situacao = TSituacaoConsultaLote::scRecusado;
            c.Mensagem = "Consulta do lote " + protocolo + " recusada: " + Descricao(r);
            break;
    }
    return c;
}

TConsultaLote AcompanharLote(TNvReinf& reinf, const std::string& protocolo,
                             const TOpcoesConsultaLote& opcoes, const TAguardarConsulta& aguardar) {
    // An interval of 1 becomes 3 and one of 10 stays; 0 tries become 1 and 500 become 200.
    const int intervalo = std::max(opcoes.IntervaloSegundos, kIntervaloMinimoConsultaLote);
    const int tentativas = std::clamp(opcoes.Tentativas, 1, kTentativasMaximasConsultaLote);
    TConsultaLote c;
    // The loop ends only through the returns inside it. With three tries there are two waits,
    // announced as consultations 2 and 3, and a lot still in processing after the third is
    // returned as scEmProcessamento.
    for (int n = 1;; ++n) {
        c = ConsultarLoteUmaVez(reinf, protocolo);
        c.Consultas = n;
        // Without a way to wait, one consultation: never a burst of requests.
        if (c.Situacao != TSituacaoConsultaLote::scEmProcessamento || n >= tentativas || !aguardar)
            return c;
        if (!aguardar(intervalo, n + 1)) {
            // Only the situation and the message change; the last answer read stays in c.
            c.Situacao = TSituacaoConsultaLote::scCancelado;
            c.Mensagem = "Consulta do lote " + protocolo +
                         " interrompida; o lote continua pendente e será consultado novamente.";
            return c;
        }
    }
}

}  // namespace nv
