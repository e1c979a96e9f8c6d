/*
 * Turns one R-5011 return event into display text, as a vector of lines built strictly from top to
 * bottom. Within each block the labels are padded with dots so that the values line up in a
 * fixed-width font. The event is only read, and nothing is kept between calls.
 */
#include "app/ExibirConsulta.h"

#include "workflow/LogProtocolo.h"

namespace nv::app {

std::vector<std::string> TExibirConsulta::Linhas(const r5011::TEvtTotalContrib& evento) {
    std::vector<std::string> l;
    l.emplace_back("");
    l.emplace_back(" Evento: R5011");
    l.push_back("   Id...........: " + evento.Id);
    l.push_back("   Cód Retorno..: " + evento.ideStatus.cdRetorno);
    l.push_back("   Descrição....: " + evento.ideStatus.descRetorno);
    const auto& ocorrencias = evento.ideStatus.regOcorrs;
    // The heading depends on the count as well, so an event without occurrences goes straight from
    // its description to the processing data.
    if (ocorrencias.Count() > 0) {
        l.emplace_back(" **Ocorrencias");
        for (std::size_t i = 0; i < ocorrencias.Count(); ++i) {
            const auto& o = ocorrencias.Items(i);
            // This field is numeric and needs std::to_string; the others in the block are joined
            // as text.
            l.push_back("   Tipo............: " + std::to_string(o.tpOcorr));
            l.push_back("   Local Erro Aviso: " + o.localErroAviso);
            l.push_back("   Código Resp.... : " + o.codResp);
            l.push_back("   Descricao Resp..: " + o.dscResp);
        }
    }
    const TInfoRecEv& rec = evento.infoRecEv;
    l.emplace_back(" **Informações de processamento dos eventos ");
    l.push_back("   Num. Protocolo de Entrega do Evento.: " + rec.nrProtEntr);
    l.push_back("   Data/Hora do Processamento do Evento: " + TextoDataHora(rec.dhProcess));
    l.push_back("   Tipo do Evento......................: " + rec.tpEv);
    l.push_back("   ID do Evento........................: " + rec.idEv);
    l.push_back("   Hash do arquivo processado..........: " + rec.hash);
    return l;
}

}  // namespace nv::app
