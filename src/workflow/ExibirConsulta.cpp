/*
 * Turns the parsed returns of the service's consultations into text lines for display. Every
 * public function builds its own vector and returns it. The event functions first write a header
 * with the status, then the processing data, then the totals where the layout carries them. The
 * lot function starts from the lot's own lines, detects what each event's XML holds, parses it and
 * appends the lines of the matching event function. The helpers only append to the vector they
 * receive, so the order of the calls is the order on screen.
 */
#include "workflow/ExibirConsulta.h"

#include <cstdio>

#include "workflow/LogProtocolo.h"

namespace nv {

namespace {

// Formats with two decimals and then swaps the point for a comma, without a thousands separator:
// 1234.5 becomes "1234.50" and then "1234,50". Under a C locale that already prints a comma the
// loop finds nothing to change. snprintf never writes past the buffer; a number of more than 63
// characters would be cut.
std::string Valor2(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.2f", v);
    std::string s = b;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Appends to `l` and never clears it. The leading empty line separates this event from whatever
// precedes it when several blocks are joined in one list, as LinhasConsultaLote does. The
// occurrence title appears only when there is at least one occurrence, so an event without any
// shows just the id and the status.
void Cabecalho(std::vector<std::string>& l, const char* evento, const std::string& id,
               const TideStatus& st) {
    l.emplace_back("");
    l.emplace_back(std::string(" Evento: ") + evento);
    l.push_back("   Id...........: " + id);
    l.push_back("   Cód Retorno..: " + st.cdRetorno);
    l.push_back("   Descrição....: " + st.descRetorno);
    if (st.regOcorrs.Count() > 0) {
        l.emplace_back(" **Ocorrencias");
        for (std::size_t i = 0; i < st.regOcorrs.Count(); ++i) {
            const auto& o = st.regOcorrs.Items(i);
            l.push_back("   Tipo............: " + std::to_string(o.tpOcorr));
            l.push_back("   Local Erro Aviso: " + o.localErroAviso);
            l.push_back("   Código Resp.... : " + o.codResp);
            l.push_back("   Descricao Resp..: " + o.dscResp);
        }
    }
}

// The two protocol numbers live in different fields of the same record, and the flag chooses which
// one is shown: R-9015 passes true for the lot's protocol, R-5011 and R-9011 pass false for the
// event's delivery protocol. The other number is not printed, even if it is filled.
void Processamento(std::vector<std::string>& l, const TInfoRecEv& rec, bool protocoloDoLote) {
    l.emplace_back(" **Informações de processamento dos eventos ");
    if (protocoloDoLote)
        l.push_back("   Num. Protocolo do Lote..............: " + rec.nrProtLote);
    else
        l.push_back("   Num. Protocolo de Entrega do Evento.: " + rec.nrProtEntr);
    l.push_back("   Data/Hora do Processamento do Evento: " + TextoDataHora(rec.dhProcess));
    l.push_back("   Tipo do Evento......................: " + rec.tpEv);
    l.push_back("   ID do Evento........................: " + rec.idEv);
    l.push_back("   Hash do arquivo processado..........: " + rec.hash);
}

// Walks any list that offers Count() and Items(i), in index order; an empty list calls nothing, so
// its section leaves no line. Being a template, it serves the differently typed collections below
// with one lambda each.
template <class TLista, class TFn>
void ParaCada(const TLista& lista, TFn fn) {
    for (std::size_t i = 0; i < lista.Count(); ++i) fn(lista.Items(i));
}

}  // namespace

// Shows no totals: the result ends with the processing data, even if the event carries amounts.
std::vector<std::string> LinhasConsultaR5011(const r5011::TEvtTotalContrib& e) {
    std::vector<std::string> l;
    Cabecalho(l, "R5011", e.Id, e.ideStatus);
    Processamento(l, e.infoRecEv, false);
    return l;
}

std::vector<std::string> LinhasConsultaR9011(const r9011::TEvtTotalContrib& e) {
    std::vector<std::string> l;
    Cabecalho(l, "R9011", e.Id, e.ideStatus);
    Processamento(l, e.infoRecEv, false);
    // A reference into `e`, not a copy; the lambdas below run at once, inside this call, so what
    // they capture by reference is still alive.
    const r9011::TInfoTotalContrib& t = e.infoTotalContrib;
    l.emplace_back(" **Totais do período");
    l.push_back("   Nro Recibo...: " + t.nrRecArqBase);
    ParaCada(t.RTom, [&](const r9011::TRTomCollectionItem& r) {
        l.push_back("   Serviços tomados, prestador " + r.cnpjPrestador + ": base " +
                    Valor2(r.vlrTotalBaseRet) + ", retenção " + Valor2(r.vlrTotalRetPrinc) +
                    ", adicional " + Valor2(r.vlrTotalRetAdic) + ", não retida " +
                    Valor2(r.vlrTotalNRetPrinc) + ", adicional não retida " +
                    Valor2(r.vlrTotalNRetAdic));
        // Each provider line is followed by its own revenue code lines, indented three spaces
        // more, before the next provider starts. A new line for a provider must be added above
        // this loop, or it would land after the codes.
        ParaCada(r.infoCRTom, [&](const TinfoCRTomCollectionItem& c) {
            l.push_back("      CR " + c.CRTom + ": " + Valor2(c.VlrCRTom) + " (suspenso " +
                        Valor2(c.VlrCRTomSusp) + ")");
        });
    });
    // The item type comes from r5011 although the list belongs to the R-9011 totals; the explicit
    // lambda parameter has to match that shared type.
    ParaCada(t.RPrest, [&](const r5011::TRPrestCollectionItem& r) {
        l.push_back("   Serviços prestados, tomador " + r.nrInscTomador + ": base " +
                    Valor2(r.vlrTotalBaseRet) + ", retenção " + Valor2(r.vlrTotalRetPrinc) +
                    ", adicional " + Valor2(r.vlrTotalRetAdic));
    });
    // codRec is a number here and needs to_string, while CRCPRB is text and is joined as it is.
    ParaCada(t.RCPRB, [&](const TRCPRBCollectionItem& r) {
        l.push_back("   CPRB, código " + std::to_string(r.codRec) + ": apurada " +
                    Valor2(r.vlrCPApurTotal) + ", suspensa " + Valor2(r.vlrCPRBSusp) + ", CR " +
                    r.CRCPRB + " " + Valor2(r.vlrCRCPRB));
    });
    ParaCada(t.RRecRepAD, [&](const TRRecRepADCollectionItem& r) {
        l.push_back("   Recursos de associação desportiva " + r.cnpjAssocDesp + ": repasse " +
                    Valor2(r.vlrTotalRep) + ", CR " + r.CRRecRepAD + " " +
                    Valor2(r.vlrCRRecRepAD));
    });
    ParaCada(t.RComl, [&](const TRComlCollectionItem& r) {
        l.push_back("   Comercialização rural, CR " + r.CRComl + ": " + Valor2(r.vlrCRComl));
    });
    ParaCada(t.RAquis, [&](const TRAquisCollectionItem& r) {
        l.push_back("   Aquisição rural, CR " + r.CRAquis + ": " + Valor2(r.vlrCRAquis));
    });
    return l;
}

std::vector<std::string> LinhasConsultaR9015(const r9015::TevtRetCons& e) {
    std::vector<std::string> l;
    Cabecalho(l, "R9015", e.Id, e.ideStatus);
    Processamento(l, e.infoRecEv, true);
    const r9015::TinfoCR_CNR& t = e.infoCR_CNR;
    l.emplace_back(" **Totais do período");
    l.push_back("   Nro Recibo...: " + t.nrRecArqBase);
    // One line format for the five kinds of period; an empty period or nature drops out together
    // with its punctuation. With period "2", code "1234", nature "15001" and amounts 10 and 9.5 it
    // gives "   CR 1234 (2), natureza 15001: informado 10,00, apurado 9,50"; with both texts
    // empty, "   CR 1234: informado 10,00, apurado 9,50".
    auto item = [&](const std::string& periodo, const std::string& cr, const std::string& natRend,
                    double inf, double calc) {
        l.push_back("   CR " + cr + (periodo.empty() ? "" : " (" + periodo + ")") +
                    (natRend.empty() ? "" : ", natureza " + natRend) + ": informado " +
                    Valor2(inf) + ", apurado " + Valor2(calc));
    };
    // The monthly totals pass an empty period and so print no parentheses; the other four lists
    // pass the period field of their item. The calls run from month to fortnight, ten days, week
    // and day, which fixes the order of the lines.
    ParaCada(t.totApurMen, [&](const r9015::TtotApurMenCollectionItem& r) {
        item("", r.CRMen, r.natRend, r.vlrCRMenInf, r.vlrCRMenCalc);
    });
    ParaCada(t.totApurQui, [&](const r9015::TtotApurQuiCollectionItem& r) {
        item(r.perApurQui, r.CRQui, r.natRend, r.vlrCRQuiInf, r.vlrCRQuiCalc);
    });
    ParaCada(t.totApurDec, [&](const r9015::TtotApurDecCollectionItem& r) {
        item(r.perApurDec, r.CRDec, r.natRend, r.vlrCRDecInf, r.vlrCRDecCalc);
    });
    ParaCada(t.totApurSem, [&](const r9015::TtotApurSemCollectionItem& r) {
        item(r.perApurSem, r.CRSem, r.natRend, r.vlrCRSemInf, r.vlrCRSemCalc);
    });
    ParaCada(t.totApurDia, [&](const r9015::TtotApurDiaCollectionItem& r) {
        item(r.perApurDia, r.CRDia, r.natRend, r.vlrCRDiaInf, r.vlrCRDiaCalc);
    });
    return l;
}

std::vector<std::string> LinhasConsultaLote(const TRetEnvioLote& retorno) {
    std::vector<std::string> l = ExibirRetornoLote(retorno);
    for (std::size_t i = 0; i < retorno.eventos.Count(); ++i) {
        const std::string& xml = retorno.eventos[i].XML;
        // Declared outside the branches because the reader `r` dies at the end of its block, while
        // the lines built from it are appended afterwards. It starts empty for each event, so an
        // XML that matches neither test adds nothing beyond what the lot's own lines already show.
        std::vector<std::string> t;
        // The kind of return is recognised by its closing tag in the raw text, before any parsing.
        // The tag must appear exactly like this: with a namespace prefix it would not match and
        // the totals would be left out. R-9015 is tested first, so an XML holding both tags would
        // be shown as R-9015 alone.
        if (xml.find("</evtRetCons>") != std::string::npos) {
            TRetConsulta_R9015 r;
            r.Leitor.Arquivo = xml;
            r.LerR9015();
            t = LinhasConsultaR9015(r.evtRetCons);
        } else if (xml.find("</evtTotalContrib>") != std::string::npos) {
            TRetConsulta_R9011 r;
            r.Leitor.Arquivo = xml;
            r.LerR9011();
            t = LinhasConsultaR9011(r.evtTotalContrib);
        }
        l.insert(l.end(), t.begin(), t.end());
    }
    return l;
}

// Has its own header without the leading empty line or the event title, because the status here
// belongs to the query as a whole and not to one event. With no receipt found, the result is the
// status lines and any occurrences.
std::vector<std::string> LinhasConsultaRecibos(const r9011::TEvtTotalContrib& r) {
    std::vector<std::string> l;
    l.push_back("cdRetorno     : " + r.ideStatus.cdRetorno);
    l.push_back("descRetorno   : " + r.ideStatus.descRetorno);
    if (r.ideStatus.regOcorrs.Count() > 0) {
        l.emplace_back(" **Ocorrencias");
        ParaCada(r.ideStatus.regOcorrs, [&](const TregOcorrsCollectionItem& o) {
            l.push_back("   Tipo............: " + std::to_string(o.tpOcorr));
            l.push_back("   Local Erro Aviso: " + o.localErroAviso);
            l.push_back("   Código Resp.... : " + o.codResp);
            l.push_back("   Descricao Resp..: " + o.dscResp);
        });
    }
    ParaCada(r.retornoEventos, [&](const r9011::TRetornoEventosCollectionItem& e) {
        l.push_back("Evento Id: " + e.Id);
        l.push_back("   Nro Recibo...: " + e.nrRecibo);
        l.push_back("   Situação.....: " + e.situacaoEvento);
        l.push_back("   Recebido em..: " + e.dtHoraRecebimento);
        l.push_back("   Protocolo....: " + e.nrProtocolo);
        // One filled end is enough to show the validity: a start of "2024-01" with no end gives
        // "2024-01 a " with nothing after it. The line is left out only when both are empty.
        if (!e.iniValid.empty() || !e.fimValid.empty())
            l.push_back("   Validade.....: " + e.iniValid + " a " + e.fimValid);
    });
    return l;
}

}  // namespace nv
