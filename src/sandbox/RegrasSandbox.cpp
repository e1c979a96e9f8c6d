/*
 * Judges a received event against the records already kept for its contributor, and applies its
 * effect to them. LerParaRegras first flattens the XML into a TLeituraRegras; Julgar then picks
 * the checks for that kind and returns the occurrences found, an empty list meaning that no rule
 * was broken. Aplicar takes the same reading and changes the validity periods, closings or current
 * versions through FBanco, which later judgements read back. It does not repeat the checks, so it
 * has to run after a Julgar that found nothing, with no other event of the contributor applied in
 * between.
 */
#include "sandbox/RegrasSandbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sandbox/XmlSandbox.h"

namespace nv::sandbox {

namespace {

// Identifying fields of each kind with a key, after its period. ideEvtAdic exists only
// from layout 2.1.2 on; absent, it is empty and the key is the same as in 2.1.1.
struct TCamposChave {
    // Four digits without the "R-" prefix, the same form as TLeituraRegras::Codigo and the stored
    // Tipo; messages add the prefix themselves.
    const char* Codigo;
    // Unused places are null, and the loop in LerParaRegras stops at the first one, so a row may
    // have no gaps.
    const char* Campos[5];
};

// The order of the fields is the order of the parts in the key. Keys are stored and compared as
// whole texts, so reordering or adding a field makes events already in the database stop matching
// new ones.
const TCamposChave kChaves[] = {
    {"2010", {"tpInscEstab", "nrInscEstab", "cnpjPrestador"}},
    {"2020", {"tpInscEstabPrest", "nrInscEstabPrest", "tpInscTomador", "nrInscTomador"}},
    {"2030", {"tpInscEstab", "nrInscEstab"}},
    {"2040", {"tpInscEstab", "nrInscEstab"}},
    {"2050", {"tpInscEstab", "nrInscEstab"}},
    {"2055", {"tpInscAdq", "nrInscAdq", "tpInscProd", "nrInscProd"}},
    {"2060", {"tpInscEstab", "nrInscEstab"}},
    {"3010", {"tpInscEstab", "nrInscEstab"}},
    {"4010", {"tpInscEstab", "nrInscEstab", "cpfBenef", "ideEvtAdic"}},
    {"4020", {"tpInscEstab", "nrInscEstab", "cnpjBenef", "ideEvtAdic"}},
    {"4040", {"tpInscEstab", "nrInscEstab", "ideEvtAdic"}},
    // One paying source per event (ideFont occurs once), so the source is part of the key.
    {"4080", {"tpInscEstab", "nrInscEstab", "cnpjFont"}},
};

// Returns null for a kind without a key. JulgarExclusao relies on that too: a kind missing from
// the table cannot be removed by an R-9000.
const TCamposChave* CamposDoTipo(const std::string& codigo) {
    for (const auto& c : kChaves)
        if (codigo == c.Codigo) return &c;
    return nullptr;
}

// The container and identification group of the table events.
struct TTabela {
    const char* Codigo;
    // Its first child element names the operation: inclusao, alteracao or exclusao.
    const char* Info;
    const char* Ide;  // group holding iniValid/fimValid (and the table key)
};

const TTabela kTabelas[] = {
    {"1000", "infoContri", "idePeriodo"},
    {"1050", "infoLig", "ideEntLig"},
    {"1070", "infoProcesso", "ideProcesso"},
};

// Null for anything but a table event, so Julgar, Aplicar and JulgarExclusao also use it as a yes
// or no test.
const TTabela* TabelaDoTipo(const std::string& codigo) {
    for (const auto& t : kTabelas)
        if (codigo == t.Codigo) return &t;
    return nullptr;
}

// Periods "AAAA-MM" compare as text; an open end is after every period.
const char* const kSemFim = "9999-99";

// Meant for end dates only. An empty start must not pass through here, since it would become the
// latest period instead of the earliest.
std::string Fim(const std::string& fim) {
    return fim.empty() ? kSemFim : fim;
}

// Both ends are inclusive. 2024-01 to 2024-06 overlaps an open period from 2024-06, because
// "2024-06" <= "2024-06"; starting the second at 2024-07 makes that comparison false and the two
// can coexist.
bool Sobrepoe(const std::string& ini1, const std::string& fim1, const std::string& ini2,
              const std::string& fim2) {
    return ini1 <= Fim(fim2) && ini2 <= Fim(fim1);
}

std::string Validade(const std::string& ini, const std::string& fim) {
    return "iniValid " + ini + (fim.empty() ? " sem fimValid" : ", fimValid " + fim);
}

std::string NomeSerie(const std::string& serie) {
    return serie == "2000" ? "R-2000" : "R-4000";
}

std::string Maiusculas(std::string t) {
    // The unsigned char parameter matters: toupper has undefined behaviour for negative values,
    // which accented bytes in UTF-8 give where char is signed.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::toupper(c); });
    return t;
}

TOcorrencia Erro(const char* codigo, std::string texto, std::string local) {
    return {codigo, std::move(texto), 1, std::move(local)};
}

}  // namespace

// Tells which closing governs a kind. The empty answer, as for 3010, means that no closing blocks
// the event, and PeriodoFechado depends on it.
std::string SerieDoTipo(const std::string& codigo) {
    static const char* const k2000[] = {"2010", "2020", "2030", "2040", "2050", "2055", "2060"};
    static const char* const k4000[] = {"4010", "4020", "4040", "4080"};
    for (const char* c : k2000)
        if (codigo == c) return "2000";
    for (const char* c : k4000)
        if (codigo == c) return "4000";
    return "";
}

// Collects what Julgar and Aplicar need, so neither touches the XML again. The period and its path
// come from a different place for each group of kinds, which is why per is reassigned before it is
// read at the end.
TLeituraRegras LerParaRegras(const xmlNode* evt, const std::string& codigo,
                             const std::string& elemento) {
    TLeituraRegras l;
    l.Codigo = codigo;
    l.Elemento = elemento;
    const xmlNode* ide = Filho(evt, "ideEvento");
    const std::string indRetif = Texto(Filho(ide, "indRetif"));
    // 0 stands for absent or any other value; JulgarChave then applies neither the original nor
    // the rectification checks.
    l.IndRetif = indRetif == "1" ? 1 : indRetif == "2" ? 2 : 0;
    l.NrRecibo = Texto(Filho(ide, "nrRecibo"));
    const xmlNode* per = Filho(ide, codigo == "3010" ? "dtApuracao" : "perApur");

    if (const TTabela* t = TabelaDoTipo(codigo)) {
        const xmlNode* op = PrimeiroElemento(Filho(evt, t->Info));
        l.Operacao = NomeLocal(op);
        const xmlNode* grupo = Filho(op, t->Ide);
        if (codigo == "1050") l.ChaveTabela = Texto(Filho(grupo, "cnpjLig"));
        // Both parts identify the process, for example "1|123". An R-1000 leaves ChaveTabela
        // empty, which is the key R1000Vigente searches with.
        if (codigo == "1070")
            l.ChaveTabela = Texto(Filho(grupo, "tpProc")) + "|" + Texto(Filho(grupo, "nrProc"));
        // A table event has its start of validity as its period, so an error about the period
        // points to iniValid and Julgar tests the R-1000 against that month.
        per = Filho(grupo, "iniValid");
        l.IniValid = Texto(per);
        l.FimValid = Texto(Filho(grupo, "fimValid"));
        if (const xmlNode* nova = Filho(op, "novaValidade")) {
            l.NovaValidade = true;
            l.NovoIni = Texto(Filho(nova, "iniValid"));
            l.NovoFim = Texto(Filho(nova, "fimValid"));
        }
        // All four conditions must hold. The flag makes Julgar skip the table rules and Aplicar
        // remove the contributor, so loosening one of them would turn an ordinary R-1000 into a
        // removal.
        l.RemoverContribuinte = codigo == "1000" && Texto(Filho(ide, "tpAmb")) == "2" &&
                                Texto(Filho(ide, "verProc")) == "RemoverContribuinte" &&
                                TextoDe(op, "classTrib") == "00";
    } else if (codigo == "9000") {
        const xmlNode* info = Filho(evt, "infoExclusao");
        l.TpEvento = Texto(Filho(info, "tpEvento"));
        l.NrRecEvt = Texto(Filho(info, "nrRecEvt"));
        // Replaces the period read from ideEvento: an exclusion is judged by the period of the
        // event it removes.
        per = Filho(info, "perApur");
    } else if (codigo == "4099") {
        l.FechRet = TextoDe(evt, "fechRet");
    }
    l.Periodo = Texto(per);
    // Without a period element there is no node to point to, so the path falls back to the group
    // ideEvento.
    l.LocalPeriodo = per ? Caminho(per) : "/Reinf/" + elemento + "/ideEvento";

    // Joins the period and the fields with bars: an R-2010 of 2024-03 with values 1, 123 and 456
    // gives "2024-03|1|123|456". An empty field still adds its bar, which keeps the positions
    // distinct, but is left out of the description shown to the user.
    if (const TCamposChave* c = CamposDoTipo(codigo)) {
        l.Chave = l.Periodo;
        l.DescricaoChave = std::string(codigo == "3010" ? "dtApuracao " : "perApur ") + l.Periodo;
        for (const char* campo : c->Campos) {
            if (!campo) break;
            const std::string valor = TextoDe(evt, campo);
            l.Chave += "|" + valor;
            if (!valor.empty()) l.DescricaoChave += std::string(", ") + campo + " " + valor;
        }
    }
    return l;
}

// Used to quote a closing's receipt in messages; an unknown event gives an empty text rather than
// a failure.
std::string TRegras::ReciboDoEvento(std::int64_t evento) {
    auto e = FBanco.Evento(evento);
    return e ? e->Recibo : std::string();
}

bool TRegras::R1000Vigente(const TContribuinte& raiz, const std::string& periodo) {
    // Validity is kept by month while an R-3010 carries a full date. Uncut, "2024-03-15" would
    // compare greater than an end of "2024-03" and fall outside the last valid month.
    const std::string p = periodo.substr(0, 7);
    for (const auto& v : FBanco.Validades(raiz.TpInsc, raiz.NrInsc, "1000", ""))
        if (v.IniValid <= p && p <= Fim(v.FimValid)) return true;
    return false;
}

std::vector<TOcorrencia> TRegras::Julgar(const TContribuinte& raiz, const TLeituraRegras& l) {
    std::vector<TOcorrencia> oc;
    // Comes before the validity test because the first R-1000 of a contributor is what makes that
    // test pass; checked in the other order, nobody could ever register.
    if (l.Codigo == "1000") {
        if (!l.RemoverContribuinte) JulgarTabela(raiz, l, oc);
        return oc;
    }
    // Stops here on failure, so the sender gets this one cause and not the occurrences that would
    // follow from it.
    if (!R1000Vigente(raiz, l.Periodo)) {
        oc.push_back(Erro("MS0080",
                          "Não há informações do contribuinte (R-1000) vigentes no período " +
                              l.Periodo.substr(0, 7) +
                              ". Envie o R-1000 com iniValid até esse período antes dos demais "
                              "eventos.",
                          "/Reinf/" + l.Elemento + "/ideContri"));
        return oc;
    }
    // The order matters in the last branch: PeriodoFechado adds its own occurrence, and the key is
    // examined only when the period is open.
    if (TabelaDoTipo(l.Codigo))
        JulgarTabela(raiz, l, oc);
    else if (l.Codigo == "9000")
        JulgarExclusao(raiz, l, oc);
    else if (l.Codigo == "2098" || l.Codigo == "2099" || l.Codigo == "4099")
        JulgarFechamento(raiz, l, oc);
    else if (!PeriodoFechado(raiz, l.Codigo, l.Periodo, l.LocalPeriodo, oc) && !l.Chave.empty())
        JulgarChave(raiz, l, oc);
    return oc;
}

void TRegras::JulgarTabela(const TContribuinte& raiz, const TLeituraRegras& l,
                           std::vector<TOcorrencia>& oc) {
    // Drops the last segment, so the error points to the group holding the dates and not to
    // iniValid alone.
    const std::string local = l.LocalPeriodo.substr(0, l.LocalPeriodo.rfind('/'));
    const std::string tipo = "R-" + l.Codigo;
    // Reports and returns true when the end precedes the start. An open end is never inverted, and
    // equal months are a valid period of one month.
    auto invertida = [&](const std::string& ini, const std::string& fim) {
        if (fim.empty() || fim >= ini) return false;
        oc.push_back(Erro("MS0081",
                          "O período de validade do " + tipo + " termina (fimValid " + fim +
                              ") antes de começar (iniValid " + ini + ").",
                          local));
        return true;
    };
    if (invertida(l.IniValid, l.FimValid)) return;
    const auto validades = FBanco.Validades(raiz.TpInsc, raiz.NrInsc, l.Codigo, l.ChaveTabela);
    if (l.Operacao == "inclusao") {
        for (const auto& v : validades)
            if (Sobrepoe(l.IniValid, l.FimValid, v.IniValid, v.FimValid)) {
                oc.push_back(
                    Erro("MS0081",
                         "Já existe " + tipo + " com período de validade (" +
                             Validade(v.IniValid, v.FimValid) + ") que se sobrepõe ao informado (" +
                             Validade(l.IniValid, l.FimValid) + "). Use a alteração para mudá-lo.",
                         local));
                return;
            }
        return;
    }
    // Alteration and exclusion must repeat both dates exactly as stored. A period kept open is not
    // found by a request that gives a fimValid, even with the same iniValid.
    auto existente = std::find_if(validades.begin(), validades.end(), [&](const TValidade& v) {
        return v.IniValid == l.IniValid && v.FimValid == l.FimValid;
    });
    if (existente == validades.end()) {
        oc.push_back(Erro("MS0082",
                          "Não existe " + tipo + " com o período de validade informado (" +
                              Validade(l.IniValid, l.FimValid) + ") para " +
                              (l.Operacao == "exclusao" ? "excluir." : "alterar."),
                          local));
        return;
    }
    if (l.Operacao == "alteracao" && l.NovaValidade) {
        if (invertida(l.NovoIni, l.NovoFim)) return;
        // The period being altered is skipped by its Seq, as it would normally collide with its
        // own new dates: shortening an open period from 2024-01 to end in 2024-12 overlaps the old
        // one.
        for (const auto& v : validades)
            if (v.Seq != existente->Seq && Sobrepoe(l.NovoIni, l.NovoFim, v.IniValid, v.FimValid)) {
                oc.push_back(Erro("MS0081",
                                  "A nova validade (" + Validade(l.NovoIni, l.NovoFim) +
                                      ") se sobrepõe a outro período do " + tipo + " (" +
                                      Validade(v.IniValid, v.FimValid) + ").",
                                  local));
                return;
            }
    }
}

// Checks run from the receipt to the state of the event, each relying on the previous: it exists
// and belongs to the contributor, its kind and period match what was declared, it is the current
// version, and its period is open.
void TRegras::JulgarExclusao(const TContribuinte& raiz, const TLeituraRegras& l,
                             std::vector<TOcorrencia>& oc) {
    const std::string local = "/Reinf/" + l.Elemento + "/infoExclusao/nrRecEvt";
    auto alvo = FBanco.EventoPorRecibo(l.NrRecEvt);
    // A receipt of another contributor gets the same answer as an unknown one, so the message does
    // not reveal that it exists.
    if (!alvo || alvo->TpInsc != raiz.TpInsc || alvo->NrInsc != raiz.NrInsc) {
        oc.push_back(Erro("MS0065",
                          "O recibo " + l.NrRecEvt +
                              " informado em nrRecEvt não corresponde a um evento recebido do "
                              "contribuinte.",
                          local));
        return;
    }
    const std::string tipo = "R-" + alvo->Tipo;
    // Only the declared text is raised to capitals, so "r-2010" matches "R-2010"; the prefix is
    // still required.
    if (Maiusculas(l.TpEvento) != tipo) {
        oc.push_back(Erro("MS0065",
                          "O recibo " + l.NrRecEvt + " é de um evento " + tipo +
                              ", e não do tipo informado em tpEvento (" + l.TpEvento + ").",
                          "/Reinf/" + l.Elemento + "/infoExclusao/tpEvento"));
        return;
    }
    if (!CamposDoTipo(alvo->Tipo)) {
        oc.push_back(Erro("MS0067",
                          "Eventos " + tipo + " não podem ser excluídos pelo R-9000" +
                              (TabelaDoTipo(alvo->Tipo) ? ": use a exclusão do próprio " + tipo
                               : alvo->Tipo == "2099"   ? ": use o R-2098 para reabrir o período"
                               : alvo->Tipo == "4099"   ? ": use o R-4099 com fechRet = 1"
                                                        : std::string()) +
                              ".",
                          "/Reinf/" + l.Elemento + "/infoExclusao/tpEvento"));
        return;
    }
    if (alvo->Periodo != l.Periodo) {
        oc.push_back(
            Erro("MS0065",
                 "O recibo " + l.NrRecEvt + " é de um evento do período " +
                     (alvo->Periodo.empty() ? std::string("(desconhecido)") : alvo->Periodo) +
                     ", e não do informado em perApur (" + l.Periodo + ").",
                 l.LocalPeriodo));
        return;
    }
    // The empty key is tested first because an event without one has no current version to look
    // up.
    if (alvo->Chave.empty() || !FBanco.EhVigente(alvo->Seq)) {
        auto atual = alvo->Chave.empty()
                         ? std::nullopt
                         : FBanco.Vigente(raiz.TpInsc, raiz.NrInsc, alvo->Tipo, alvo->Chave);
        oc.push_back(
            Erro("MS0066",
                 "O recibo " + l.NrRecEvt + " não é o da versão atual do evento: " +
                     (atual ? "ele foi retificado, e o recibo atual é " + atual->Recibo + "."
                            : std::string("o evento já foi excluído.")),
                 local));
        return;
    }
    // The result can be ignored since the occurrence is already in oc. The series comes from the
    // target's kind, as 9000 itself belongs to none.
    PeriodoFechado(raiz, alvo->Tipo, alvo->Periodo, l.LocalPeriodo, oc);
}

void TRegras::JulgarFechamento(const TContribuinte& raiz, const TLeituraRegras& l,
                               std::vector<TOcorrencia>& oc) {
    const bool r4099 = l.Codigo == "4099";
    const std::string serie = r4099 ? "4000" : "2000";
    // An R-4099 both closes and reopens: fechRet "0" closes and any other value counts as
    // reopening. Aplicar makes the same split, and the two must stay in step.
    const bool fechar = l.Codigo == "2099" || (r4099 && l.FechRet == "0");
    const auto fechamento = FBanco.Fechamento(raiz.TpInsc, raiz.NrInsc, serie, l.Periodo);
    const std::string local = r4099 ? "/Reinf/" + l.Elemento + "/infoFech/fechRet" : l.LocalPeriodo;
    // Closing needs an open period and reopening a closed one; the two remaining combinations add
    // nothing.
    if (fechar && fechamento)
        oc.push_back(Erro("MS0084",
                          "O período " + l.Periodo + " já está fechado para os eventos da série " +
                              NomeSerie(serie) + " (recibo do fechamento " +
                              ReciboDoEvento(*fechamento) + ").",
                          local));
    else if (!fechar && !fechamento)
        oc.push_back(Erro("MS0085",
                          "O período " + l.Periodo + " não está fechado para os eventos da série " +
                              NomeSerie(serie) + ": não há o que reabrir.",
                          local));
}

bool TRegras::PeriodoFechado(const TContribuinte& raiz, const std::string& codigo,
                             const std::string& periodo, const std::string& local,
                             std::vector<TOcorrencia>& oc) {
    const std::string serie = SerieDoTipo(codigo);
    // Kinds outside both series are never blocked by a closing.
    if (serie.empty()) return false;
    const auto fechamento = FBanco.Fechamento(raiz.TpInsc, raiz.NrInsc, serie, periodo);
    if (!fechamento) return false;
    oc.push_back(Erro("MS0083",
                      "O período " + periodo + " está fechado para os eventos da série " +
                          NomeSerie(serie) + " (recibo do fechamento " +
                          ReciboDoEvento(*fechamento) + "). " +
                          (serie == "2000" ? "Envie o R-2098 para reabri-lo."
                                           : "Envie o R-4099 com fechRet = 1 para reabri-lo."),
                      local));
    return true;
}

void TRegras::JulgarChave(const TContribuinte& raiz, const TLeituraRegras& l,
                          std::vector<TOcorrencia>& oc) {
    const std::string base = "/Reinf/" + l.Elemento + "/ideEvento/";
    // The current version for this key, if any: an original requires that there is none, a
    // rectification that it is the one being replaced.
    const auto atual = FBanco.Vigente(raiz.TpInsc, raiz.NrInsc, l.Codigo, l.Chave);
    const std::string tipo = "R-" + l.Codigo;
    if (l.IndRetif == 1) {
        if (!l.NrRecibo.empty())
            oc.push_back(Erro("MS0062",
                              "O número do recibo (nrRecibo) não deve ser informado em um evento "
                              "original (indRetif = 1).",
                              base + "nrRecibo"));
        else if (atual)
            oc.push_back(Erro("MS0061",
                              "Já existe evento " + tipo + " ativo com a mesma chave (" +
                                  l.DescricaoChave + "), recibo " + atual->Recibo +
                                  ". Para alterá-lo envie uma retificação (indRetif = 2) com "
                                  "esse recibo em nrRecibo, ou exclua-o pelo R-9000.",
                              base + "indRetif"));
        return;
    }
    if (l.IndRetif != 2) return;
    if (l.NrRecibo.empty()) {
        oc.push_back(Erro("MS0062",
                          "O número do recibo (nrRecibo) é obrigatório na retificação "
                          "(indRetif = 2).",
                          base + "nrRecibo"));
        return;
    }
    auto retificado = FBanco.EventoPorRecibo(l.NrRecibo);
    // Comparing the key as well means a rectification cannot move an event to another period,
    // establishment or party; that takes an exclusion and a new original.
    if (!retificado || retificado->TpInsc != raiz.TpInsc || retificado->NrInsc != raiz.NrInsc ||
        retificado->Tipo != l.Codigo || retificado->Chave != l.Chave) {
        oc.push_back(Erro("MS0063",
                          "O recibo " + l.NrRecibo + " informado em nrRecibo não é de um evento " +
                              tipo + " desta chave (" + l.DescricaoChave + ").",
                          base + "nrRecibo"));
        return;
    }
    // The receipt is genuine but no longer current. With a current version the event was replaced,
    // and the message gives the receipt to use; without one it was excluded, and only an original
    // can follow.
    if (!atual || atual->Seq != retificado->Seq)
        oc.push_back(
            Erro("MS0064",
                 "O recibo " + l.NrRecibo + " não é o da versão atual do evento: " +
                     (atual ? "ele já foi retificado, e o recibo atual é " + atual->Recibo + "."
                            : std::string("o evento foi excluído; envie um evento original "
                                          "(indRetif = 1).")),
                 base + "nrRecibo"));
}

void TRegras::Aplicar(const TContribuinte& raiz, const TLeituraRegras& l, std::int64_t evento) {
    const std::string& tp = raiz.TpInsc;
    const std::string& nr = raiz.NrInsc;
    // Must precede the table branch, which would also take this R-1000 and treat it as an ordinary
    // operation on a validity period.
    if (l.RemoverContribuinte) {
        FBanco.RemoverContribuinte(tp, nr);
        return;
    }
    if (TabelaDoTipo(l.Codigo)) {
        const auto validades = FBanco.Validades(tp, nr, l.Codigo, l.ChaveTabela);
        // The same exact match on both dates as in JulgarTabela. Inclusion ignores the result; the
        // other operations do nothing when no period matches.
        auto existente = std::find_if(validades.begin(), validades.end(), [&](const TValidade& v) {
            return v.IniValid == l.IniValid && v.FimValid == l.FimValid;
        });
        if (l.Operacao == "inclusao")
            FBanco.NovaValidade(tp, nr, l.Codigo, l.ChaveTabela,
                                {0, l.IniValid, l.FimValid, evento});
        else if (existente != validades.end() && l.Operacao == "exclusao")
            FBanco.RemoverValidade(existente->Seq);
        else if (existente != validades.end())
            FBanco.AlterarValidade(existente->Seq, l.NovaValidade ? l.NovoIni : l.IniValid,
                                   l.NovaValidade ? l.NovoFim : l.FimValid, evento);
        return;
    }
    if (l.Codigo == "9000") {
        // Frees the target's key, so that a later original with the same key passes JulgarChave.
        if (auto alvo = FBanco.EventoPorRecibo(l.NrRecEvt))
            FBanco.RemoverVigente(tp, nr, alvo->Tipo, alvo->Chave);
        return;
    }
    if (l.Codigo == "2099" || (l.Codigo == "4099" && l.FechRet == "0")) {
        FBanco.Fechar(tp, nr, l.Codigo == "2099" ? "2000" : "4000", l.Periodo, evento);
        return;
    }
    // An R-4099 reaches this point only when its fechRet is not "0", because the closing branch
    // above has already returned.
    if (l.Codigo == "2098" || l.Codigo == "4099") {
        FBanco.Reabrir(tp, nr, l.Codigo == "2098" ? "2000" : "4000", l.Periodo);
        return;
    }
    // Originals and rectifications end alike: the new event becomes the current one for its key,
    // and a replaced receipt is then refused with MS0064 or MS0066.
    if (!l.Chave.empty()) FBanco.DefinirVigente(tp, nr, l.Codigo, l.Chave, evento);
}

}  // namespace nv::sandbox
