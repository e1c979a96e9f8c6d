/*
 * Turns the answer to a lot into fields and a list of events. LerRetorno picks the synchronous or
 * asynchronous reader from the names found in the text, and both walk the shared Leitor downwards
 * by level, then hand the event list to LerEventos. Field reads apply to the group extracted last,
 * so the fields of a group are read before one of its sub-groups is opened. Exceptions from either
 * reader end in LerRetorno, which turns them into false.
 */
#include "transmission/RetEnvioLote.h"

namespace nv {

using namespace retorno;

// The choice is a plain substring search over the whole text, made before any group is extracted.
// Text with neither name goes to the synchronous reader.
bool TRetEnvioLote::LerRetorno() {
    try {
        const std::string& a = Leitor.Arquivo;
        // The asynchronous name is tested in full because it begins with the synchronous one: a
        // search for retornoLoteEventos would match both answers.
        if (a.find("retornoLoteEventosAssincrono") != std::string::npos ||
            a.find("retornoRecibosChaveEvento") != std::string::npos)
            return LerRetornoAssincrono();
        return LerRetornoSincrono();
    } catch (...) {
        return false;
    }
}

bool TRetEnvioLote::LerRetornoSincrono() {
    TLeitor& l = Leitor;
    // A missing root is not an error: the result is true and the fields keep what they held.
    if (l.ExtrairGrupo(1, "retornoLoteEventos").empty()) return true;
    // Taken while the root is still the current group, before the level 2 extractions below
    // replace it.
    Id = IdDoGrupo(l.Grupo);

    if (!l.ExtrairGrupo(2, "ideTransmissor").empty())
        IdeTransmissor.IdTransmissor = Texto(l, "IdTransmissor");

    if (!l.ExtrairGrupo(2, "status").empty()) {
        // Both status fields are read before the occurrences are opened, since those have fields
        // of their own.
        Status.cdStatus = Inteiro(l, "cdStatus");
        Status.descRetorno = Texto(l, "descRetorno");
        if (!l.ExtrairGrupo(3, "dadosRegistroOcorrenciaLote").empty()) {
            LerRepetidos(l, 4, "ocorrencias", Status.Ocorrencias,
                         [&](TOcorrenciasCollectionItem& o) {
                             o.tipo = static_cast<std::uint8_t>(Inteiro(l, "tipo"));
                             o.localizacao = Texto(l, "localizacaoErroAviso");
                             // The code is kept both as text and as a number, so its original
                             // spelling stays available beside the numeric form.
                             o.codigoTexto = Texto(l, "codigo");
                             o.codigo = Inteiro(l, "codigo");
                             o.descricao = Texto(l, "descricao");
                         });
        }
    }

    LerEventos(2);
    return true;
}

bool TRetEnvioLote::LerRetornoAssincrono() {
    TLeitor& l = Leitor;
    if (l.ExtrairGrupo(1, "retornoLoteEventosAssincrono").empty()) {
        // The receipt queries answer with a bare Reinf holding an ideStatus.
        if (l.ExtrairGrupo(1, "Reinf").empty()) return true;
        if (!l.ExtrairGrupo(2, "ideStatus").empty()) {
            // TextoParaInteiro raises on text that is not a number, which ends the whole read with
            // false; blank text gives 0.
            Status.cdStatus = TextoParaInteiro(Texto(l, "cdRetorno"));
            Status.descRetorno = Texto(l, "descRetorno");
        }
        // The event returns inside may be Reinf documents of their own, and the Reinf
        // group cut above ends at the first of their end tags: look for them in the whole
        // document, whose root that Reinf is.
        LerEventos(1);
        return true;
    }

    if (!l.ExtrairGrupo(2, "ideContribuinte").empty()) LerIdeContri(l, IdeContribuinte);

    if (!l.ExtrairGrupo(2, "status").empty()) {
        // The same strict conversion as in the receipt branch: a bad cdResposta stops the read
        // before the occurrences, the lot data and the events.
        Status.cdStatus = TextoParaInteiro(Texto(l, "cdResposta"));
        Status.descRetorno = Texto(l, "descResposta");
        if (!l.ExtrairGrupo(3, "ocorrencias").empty()) {
            LerRepetidos(l, 4, "ocorrencia", Status.Ocorrencias,
                         [&](TOcorrenciasCollectionItem& o) {
                             o.codigoTexto = Texto(l, "codigo");
                             o.codigo = Inteiro(l, "codigo");
                             o.descricao = Texto(l, "descricao");
                             o.tipo = static_cast<std::uint8_t>(Inteiro(l, "tipo"));
                             o.localizacao = Texto(l, "localizacao");
                         });
        }
    }

    if (!l.ExtrairGrupo(2, "dadosRecepcaoLote").empty()) {
        dadosRecepcaoLote.dhRecepcao = DataHora(l, "dhRecepcao");
        dadosRecepcaoLote.versaoAplicativoRecepcao = Texto(l, "versaoAplicativoRecepcao");
        dadosRecepcaoLote.protocoloEnvio = Texto(l, "protocoloEnvio");
    }
    if (!l.ExtrairGrupo(2, "dadosProcessamentoLote").empty())
        dadosProcessamentoLote.versaoAplicativoProcessamentoLote =
            Texto(l, "versaoAplicativoProcessamentoLote");

    // With 2 here, evento is at level 3 and evtRet or evtTotal at level 4; LerEvtTotal then goes
    // down to level 7.
    LerEventos(2);
    return true;
}

void TRetEnvioLote::LerEventos(int nivel) {
    TLeitor& l = Leitor;
    if (l.ExtrairGrupo(nivel, "retornoEventos").empty()) return;
    // Groups are numbered from 1 and the first missing one ends the list, so an answer without
    // events adds nothing.
    for (int n = 1;; ++n) {
        const std::string evento = l.ExtrairGrupo(nivel + 1, "evento", "", n);
        if (evento.empty()) break;
        TeventoCollectionItem& item = eventos.New();
        item.Id = IdDoGrupo(evento);
        // Cuts the content out between the tags. In <evento id="1">abc</evento>, ini is 14 and fim
        // is 18, so 3 characters from position 15 give abc. Without an end tag, the rest of the
        // text is taken.
        if (std::size_t ini = evento.find('>'); ini != std::string::npos) {
            std::size_t fim = evento.find("</evento", ini + 1);
            item.XML = evento.substr(ini + 1, fim == std::string::npos ? fim : fim - ini - 1);
        }

        // evtRet is tried first and parses item.XML with its own reader, its levels starting again
        // at 1. Its result is not checked, so a malformed date there leaves that item partly
        // filled and the loop goes on. An error in evtTotal, read with the shared reader, ends the
        // whole lot.
        if (!l.ExtrairGrupo(nivel + 2, "evtRet").empty()) {
            item.evtRet.Leitor.Arquivo = item.XML;
            item.evtRet.LerEvtRet();
        } else if (!l.ExtrairGrupo(nivel + 2, "evtTotal").empty()) {
            LerEvtTotal(l, nivel + 2, item.evtTotal);
        }
    }
}

}  // namespace nv
