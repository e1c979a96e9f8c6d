/*
 * Builds a period's report, setting amounts the ERP declared beside those the tax authority's
 * answers give back. Tables say, for each event kind, which XML elements feed each side of a
 * total. TotaisDoEvento takes the ERP amounts out of an event's XML, keyed by the same element
 * names MontarRelatorio later looks up in TotaisERP. MontarRelatorio joins the database rows to
 * the kept answers and fills the totals. It adds up the 2000 series in the same pass that reports
 * its closing, so R-2010 and R-2060 must come before R-2099 in kTipos.
 */
#include "workflow/RelatorioPeriodo.h"

#include <QSqlQuery>

#include <algorithm>
#include <regex>
#include <set>
#include <tuple>

#include "workflow/LogProtocolo.h"
#include "workflow/Periodo.h"

namespace nv {

namespace {

// Where the ERP's side of a total comes from: the amounts the event carried, or the
// amounts informed as the tax authority read them back (R-9005 and R-9015 give both the
// informed and the computed tax).
enum class TLadoERP { Evento, Retorno, Periodo };

// Several tags on one side are added together before the comparison. Lado says where TagsERP are
// looked up; TagsReceita are searched in the answer's XML. Nome is also the key of the period's
// sums, so it must stay distinct between R-2010 and R-2060.
struct TTotalDoTipo {
    const char* Nome;
    TLadoERP Lado;
    std::vector<std::string> TagsERP;
    std::vector<std::string> TagsReceita;
};

// The retention appears both split and joined: a principal of 100 and an additional of 20 make 120
// on the ERP side of the revenue-code total, set against the sum of the vlrCRTom elements.
const std::vector<TTotalDoTipo>& TotaisServicosTomados() {
    static const std::vector<TTotalDoTipo> t = {
        {"Base de cálculo da retenção", TLadoERP::Evento, {"vlrTotalBaseRet"}, {"vlrTotalBaseRet"}},
        {"Retenção principal", TLadoERP::Evento, {"vlrTotalRetPrinc"}, {"vlrTotalRetPrinc"}},
        {"Retenção adicional", TLadoERP::Evento, {"vlrTotalRetAdic"}, {"vlrTotalRetAdic"}},
        // The 2.x totals give the retention per revenue code instead.
        {"Retenção por código de receita", TLadoERP::Evento,
         {"vlrTotalRetPrinc", "vlrTotalRetAdic"}, {"vlrCRTom"}},
        {"Retenção principal não efetuada", TLadoERP::Evento, {"vlrTotalNRetPrinc"},
         {"vlrTotalNRetPrinc"}},
        {"Retenção adicional não efetuada", TLadoERP::Evento, {"vlrTotalNRetAdic"},
         {"vlrTotalNRetAdic"}},
    };
    return t;
}

// The suspended amount has one element name in the event and another in the answer, so the two tag
// lists differ on purpose.
const std::vector<TTotalDoTipo>& TotaisCPRB() {
    static const std::vector<TTotalDoTipo> t = {
        {"CPRB apurada", TLadoERP::Evento, {"vlrCPApurTotal"}, {"vlrCPApurTotal"}},
        {"CPRB suspensa", TLadoERP::Evento, {"vlrCPRBSuspTotal"}, {"vlrCPRBSusp"}},
    };
    return t;
}

// Both sides come from the answer here, so TotaisDoEvento keeps nothing for these kinds. The five
// tags of a side are alternatives that may occur together; those present are summed.
const std::vector<TTotalDoTipo>& TotaisRetencoes() {
    static const std::vector<TTotalDoTipo> t = {
        {"Tributo retido (informado × apurado)",
         TLadoERP::Retorno,
         {"vlrCRMenInf", "vlrCRQuiInf", "vlrCRDecInf", "vlrCRSemInf", "vlrCRDiaInf"},
         {"vlrCRMenCalc", "vlrCRQuiCalc", "vlrCRDecCalc", "vlrCRSemCalc", "vlrCRDiaCalc"}},
        {"Tributo suspenso (informado × apurado)",
         TLadoERP::Retorno,
         {"vlrCRMenSuspInf", "vlrCRQuiSuspInf", "vlrCRDecSuspInf", "vlrCRSemSuspInf",
          "vlrCRDiaSuspInf"},
         {"vlrCRMenSuspCalc", "vlrCRQuiSuspCalc", "vlrCRDecSuspCalc", "vlrCRSemSuspCalc",
          "vlrCRDiaSuspCalc"}},
    };
    return t;
}

// The closing of the 2000 series: the period's totals (R-9011) against the sum of what
// the period's accepted R-2010 and R-2060 carried.
const std::vector<TTotalDoTipo>& TotaisFechamento2000() {
    static const std::vector<TTotalDoTipo> t = [] {
        std::vector<TTotalDoTipo> r;
        // Nome is carried over unchanged because MontarRelatorio finds the period's sum by it; a
        // different label here would leave the closing's ERP side empty.
        for (auto x : TotaisServicosTomados()) r.push_back({x.Nome, TLadoERP::Periodo, x.TagsERP, x.TagsReceita});
        for (auto x : TotaisCPRB()) r.push_back({x.Nome, TLadoERP::Periodo, x.TagsERP, x.TagsReceita});
        return r;
    }();
    return t;
}

// Kinds without totals, such as R-2098 and R-9000, get the empty list, and their rows are reported
// without comparison. The reference is to a static, so callers may hold it.
const std::vector<TTotalDoTipo>& TotaisDoTipo(const std::string& registro) {
    static const std::vector<TTotalDoTipo> nenhum;
    if (registro == "R-2010") return TotaisServicosTomados();
    if (registro == "R-2060") return TotaisCPRB();
    if (registro == "R-4010" || registro == "R-4020" || registro == "R-4099")
        return TotaisRetencoes();
    if (registro == "R-2099") return TotaisFechamento2000();
    return nenhum;
}

// Registro must be spelled exactly as in TotaisDoTipo and in the kept events, since it selects the
// totals, queries the rows and is part of the lookup key.
struct TTipoRelatorio {
    const char* Registro;
    const char* Nome;
};
// The kinds of a period, in the order of the report.
constexpr TTipoRelatorio kTipos[] = {
    {"R-2010", "Retenção de contribuição previdenciária - serviços tomados"},
    {"R-2060", "Contribuição previdenciária sobre a receita bruta (CPRB)"},
    {"R-2098", "Reabertura dos eventos periódicos da série 2000"},
    {"R-2099", "Fechamento dos eventos periódicos da série 2000"},
    {"R-4010", "Pagamentos a beneficiário pessoa física"},
    {"R-4020", "Pagamentos a beneficiário pessoa jurídica"},
    {"R-4099", "Fechamento dos eventos periódicos da série 4000"},
    {"R-9000", "Exclusão de eventos"},
};

// An amount as the events and the answers write it: a decimal comma ("88333,00"), or a
// point; a text with both (thousands grouped) or anything else is no amount.
std::optional<TMoeda> LerValorReinf(std::string texto) {
    if (texto.find(',') != std::string::npos) {
        if (texto.find('.') != std::string::npos) return std::nullopt;
        for (char& c : texto)
            if (c == ',') c = '.';
    }
    return TMoeda::LerTexto(texto);
}

// The sum of the elements named `tags` in `xml` (with or without a namespace prefix);
// nullopt when none is there or one is no decimal amount.
std::optional<TMoeda> Somar(const std::string& xml, const std::vector<std::string>& tags) {
    std::optional<TMoeda> soma;
    for (const std::string& tag : tags) {
        // The ">" right after the name makes the match exact: vlrCPRBSusp does not pick up
        // vlrCPRBSuspTotal. The tag enters the pattern unescaped, so it must be a plain element
        // name.
        const std::regex re("<(?:[A-Za-z0-9_]+:)?" + tag + ">\\s*([^<]*?)\\s*</");
        for (auto i = std::sregex_iterator(xml.begin(), xml.end(), re); i != std::sregex_iterator();
             ++i) {
            const auto v = LerValorReinf((*i)[1].str());
            // One unreadable amount discards the whole sum, so a partial figure is not shown as
            // the total.
            if (!v) return std::nullopt;
            // The optional becomes filled at the first amount found, which keeps a real zero apart
            // from an element that is absent.
            soma = soma.value_or(TMoeda()) + *v;
        }
    }
    return soma;
}

// The counterpart of Somar for amounts already extracted. They were stored with TMoeda's own
// Texto, so LerTexto reads them without the comma handling. Missing tags are skipped, and nullopt
// means none was found or one could not be read.
std::optional<TMoeda> ValorGuardado(const std::map<std::string, std::string>& totais,
                                    const std::vector<std::string>& tags) {
    std::optional<TMoeda> soma;
    for (const std::string& tag : tags) {
        const auto i = totais.find(tag);
        if (i == totais.end()) continue;
        const auto v = TMoeda::LerTexto(i->second);
        if (!v) return std::nullopt;
        soma = soma.value_or(TMoeda()) + *v;
    }
    return soma;
}

// What the key names, for the report's description column.
std::string DescricaoDaChave(const std::string& registro, const std::string& chave) {
    // The first six characters of the key are left out; a 20-character key leaves the last 14. The
    // size check matters because substr(6) throws on a shorter text.
    const std::string parte = chave.size() > 6 ? chave.substr(6) : std::string();
    if (registro == "R-2010") return "Prestador de serviço " + parte;
    if (registro == "R-4010") return "Beneficiário CPF " + parte;
    if (registro == "R-4020") return "Beneficiário CNPJ " + parte;
    if (registro == "R-9000") return "Exclusão do período " + chave;
    return "Período " + chave;
}

}  // namespace

// Stores one entry per tag, not per total, so a tag shared by two totals is simply written again
// with the same value. Tags that are absent or unreadable get no entry.
std::map<std::string, std::string> TotaisDoEvento(const std::string& registro,
                                                  const std::string& xml) {
    std::map<std::string, std::string> r;
    for (const TTotalDoTipo& t : TotaisDoTipo(registro)) {
        if (t.Lado != TLadoERP::Evento) continue;
        for (const std::string& tag : t.TagsERP)
            if (const auto v = Somar(xml, {tag})) r[tag] = v->Texto();
    }
    return r;
}

// Counts differing totals, not rows: a row with two of them adds 2.
int TRelatorioPeriodo::Diferencas() const {
    int n = 0;
    for (const auto& g : Grupos)
        for (const auto& l : g.Linhas)
            for (const auto& t : l.Totais) n += t.Diferente() ? 1 : 0;
    return n;
}

std::string TextoValorRelatorio(const TMoeda& valor) {
    std::string s = valor.Formatar(true);
    // Both separators are exchanged in a single pass, "1,234.50" becoming "1.234,50"; two
    // successive replacements would merge them into one character.
    for (char& c : s) c = c == ',' ? '.' : c == '.' ? ',' : c;
    return s;
}

// Raises ENvException for a bad period before touching the database. The lookup map points into
// `retornos`, which must stay unchanged during the call.
TRelatorioPeriodo MontarRelatorio(TBancoDados& banco, const std::string& codEmpresa,
                                  const std::string& periodo,
                                  const std::vector<TLotePendente>& retornos) {
    if (!PeriodoAceito(periodo))
        throw ENvException("Período inválido: \"" + periodo + "\" (use MM/AAAA).");
    TRelatorioPeriodo rel;
    rel.Empresa = codEmpresa;
    rel.Periodo = periodo;
    const TDadosEmpresa dados = LerDadosEmpresa(banco, codEmpresa);
    rel.CNPJ = dados.EmitCNPJ;
    for (const TItemEmpresa& e : ListarEmpresas(banco))
        if (e.Codigo == codEmpresa) rel.NomeEmpresa = e.Nome;

    // The kept answers of this database's lots, by the row they belong to.
    std::map<std::tuple<std::string, std::string, std::string, std::string>, const TEventoEnviado*>
        guardados;
    for (const TLotePendente& lote : retornos) {
        if (lote.Banco != banco.Identidade() || lote.Empresa != codEmpresa) continue;
        // The period is not checked here: an event of another period is merely never looked up. If
        // two events share the four-part key, the later one in `retornos` wins.
        for (const TEventoEnviado& e : lote.Eventos)
            guardados[{lote.Protocolo, e.Registro, e.Chave, e.Seq}] = &e;
    }

    // What the accepted events of the 2000 series carried, for the closing's totals.
    std::map<std::string, TMoeda> somaDoPeriodo;
    for (const TTipoRelatorio& tipo : kTipos) {
        TGrupoRelatorio grupo{tipo.Registro, tipo.Nome, {}};
        const auto& totais = TotaisDoTipo(tipo.Registro);
        // Only the newest accepted row of a key counts in the period's sums.
        std::set<std::string> somadas;
        const auto linhas = LinhasDoPeriodo(banco, codEmpresa, tipo.Registro, periodo);
        // Walks the rows from last to first so that the newest accepted one claims its key: with
        // 100 accepted and then 120 for the same key, both with kept events, only 120 is summed.
        for (auto it = linhas.rbegin(); it != linhas.rend(); ++it) {
            const TLinhaRegistrada& l = *it;
            TLinhaRelatorio linha{l.Chave,  DescricaoDaChave(tipo.Registro, l.Chave),
                                  l.Protocolo, l.Data, AparaTexto(l.Recibo),
                                  TextoSituacao(l.Situacao), {}};
            const auto g = guardados.find({l.Protocolo, tipo.Registro, l.Chave, l.Seq});
            // A row with no kept event is still listed, just without totals.
            const TEventoEnviado* ev = g == guardados.end() ? nullptr : g->second;
            if (ev && !totais.empty()) {
                for (const TTotalDoTipo& t : totais) {
                    TTotalComparado c{t.Nome, {}, {}};
                    if (!ev->Retorno.empty()) c.Receita = Somar(ev->Retorno, t.TagsReceita);
                    switch (t.Lado) {
                        case TLadoERP::Evento:
                            c.ERP = ValorGuardado(ev->TotaisERP, t.TagsERP);
                            break;
                        case TLadoERP::Retorno:
                            if (!ev->Retorno.empty()) c.ERP = Somar(ev->Retorno, t.TagsERP);
                            break;
                        case TLadoERP::Periodo: {
                            const auto s = somaDoPeriodo.find(t.Nome);
                            // With nothing accumulated under this name the ERP side stays empty
                            // instead of showing zero.
                            if (s != somaDoPeriodo.end()) c.ERP = s->second;
                            break;
                        }
                    }
                    // A total known on one side only is kept, so the gap shows in the report; with
                    // neither side it is dropped.
                    if (c.ERP || c.Receita) linha.Totais.push_back(std::move(c));
                }
                // The situation is tested before the insert, so a row that was not accepted does
                // not use up its key and hide an older accepted one.
                if (l.Situacao == kSituacaoAceito && somadas.insert(l.Chave).second) {
                    for (const TTotalDoTipo& t : totais)
                        if (t.Lado == TLadoERP::Evento)
                            if (const auto v = ValorGuardado(ev->TotaisERP, t.TagsERP))
                                somaDoPeriodo[t.Nome] += *v;
                }
            }
            grupo.Linhas.push_back(std::move(linha));
        }
        // Undoes the backward walk, giving the rows back in the order LinhasDoPeriodo returned
        // them.
        std::reverse(grupo.Linhas.begin(), grupo.Linhas.end());
        // A kind without rows in the period gets no group at all.
        if (!grupo.Linhas.empty()) rel.Grupos.push_back(std::move(grupo));
    }
    return rel;
}

}  // namespace nv
