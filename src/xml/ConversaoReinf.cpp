/*
 * Maps layout versions, event kinds, schemas and services to their names, codes and numbers, and
 * back. Writing indexes a table by the enum's value; reading searches a table and casts the
 * position found to the enum. Both directions depend on each table following the member order of
 * its enum. Failed reads return the first member with ok = false, so ok must be tested before the
 * result is used.
 */
#include "xml/ConversaoReinf.h"

namespace nv {

namespace {

// The cast makes a negative value a huge index, so one comparison rejects bad casts at both ends.
// The pointer refers to an entry of the table passed in, and nullptr means there is none.
template <class T, std::size_t N, class E>
constexpr const T* Item(const std::array<T, N>& tabela, E e) {
    const auto i = static_cast<std::size_t>(e);
    return i < N ? &tabela[i] : nullptr;
}

constexpr std::array<std::string_view, 7> kNomesVersao{
    "v1_03_00", "v1_03_02", "v1_04_00", "v1_05_00", "v1_05_01", "v2_01_01", "v2_01_02",
};
constexpr std::array<double, 7> kNumerosVersao{1.30, 1.32, 1.40, 1.50, 1.51, 2.21, 2.22};
constexpr std::array<std::string_view, 7> kChavesVersao{
    "1.30", "1.32", "1.40", "1.50", "1.51", "2.21", "2.22",
};
// Stops the build when a version is added without its name. kNumerosVersao and kChavesVersao are
// not checked here and must be extended by hand in the same position.
static_assert(kNomesVersao.size() == CodigosReinf<TVersaoReinf>::codigos.size());

struct TipoEventoInfo {
    std::string_view elemento;
    TReinfSchema schema;
};

using S = TReinfSchema;
// Position is the event kind, so entries cannot be reordered. Some element names appear twice:
// evtTotal stands for both teR5001 and teR9001, and a search by name returns the earlier, teR5001.
constexpr std::array<TipoEventoInfo, 26> kTiposEvento{{
    {"evtInfoContri", S::schevtInfoContribuinte},
    {"evtFechaEvPer", S::schevtFechamento},
    {"evtTabProcesso", S::schevtTabProcesso},
    {"evtServTom", S::schevtTomadorServicos},
    {"evtServPrest", S::schevtPrestadorServicos},
    {"evtAssocDespRec", S::schevtRecursoRecebidoAssociacao},
    {"evtAssocDespRep", S::schevtRecursoRepassadoAssociacao},
    {"evtComProd", S::schevtInfoProdRural},
    {"evtAqProd", S::schevtAquisicaoProdRural},
    {"evtCPRB", S::schevtInfoCPRB},
    {"evtPgtosDivs", S::schevtPgtosDivs},
    {"evtReabreEvPer", S::schevtReabreEvPer},
    {"evtEspDesportivo", S::schevtEspDesportivo},
    {"evtTotal", S::schevtTotal},
    {"evtTotalContrib", S::schevtTotalConsolid},
    {"evtExclusao", S::schevtExclusao},
    {"evtTabLig", S::schevt1050TabLig},
    {"evtRetPF", S::schevt4010PagtoBeneficiarioPF},
    {"evtRetPJ", S::schevt4020PagtoBeneficiarioPJ},
    {"evtBenefNId", S::schevt4040PagtoBenefNaoIdentificado},
    {"evtRetRec", S::schevt4080RetencaoRecebimento},
    {"evtFech", S::schevt4099FechamentoDirf},
    {"evtTotal", S::schevtTotal},
    {"evtRet", S::schevtRet},
    {"evtTotalContrib", S::schevtTotalConsolid},
    {"evtRetConsolid", S::schevtRetConsolid},
}};
static_assert(kTiposEvento.size() == CodigosReinf<TTipoEventoReinf>::codigos.size());

// Member names; the schema name is what follows "sch".
constexpr std::array<std::string_view, 29> kNomesSchema{
    "schevtInfoContribuinte",
    "schevtFechamento",
    "schevtTabProcesso",
    "schevtTomadorServicos",
    "schevtPrestadorServicos",
    "schevtRecursoRecebidoAssociacao",
    "schevtRecursoRepassadoAssociacao",
    "schevtInfoProdRural",
    "schevtAquisicaoProdRural",
    "schevtInfoCPRB",
    "schevtPgtosDivs",
    "schevtReabreEvPer",
    "schevtEspDesportivo",
    "schevtTotalv1",
    "schevtTotalConsolidv1",
    "schevtExclusao",
    "schErro",
    "schConsultaLoteEventos",
    "schEnvioLoteEventos",
    "schevt1050TabLig",
    "schevt4010PagtoBeneficiarioPF",
    "schevt4020PagtoBeneficiarioPJ",
    "schevt4040PagtoBenefNaoIdentificado",
    "schevt4080RetencaoRecebimento",
    "schevt4099FechamentoDirf",
    "schevtTotal",
    "schevtRet",
    "schevtTotalConsolid",
    "schevtRetConsolid",
};
// TReinfSchema has no code table to compare with, so the last member's value plus one serves as
// the count. A member added after schevtRetConsolid escapes this check unless the line is changed
// too.
static_assert(static_cast<std::size_t>(S::schevtRetConsolid) + 1 == kNomesSchema.size());

// Does `abre` + nome (+ `fecha`, when not 0) occur in the text? Searches for the name
// and looks at its neighbours, so nothing is built per call.
bool Ocorre(std::string_view texto, char abre, std::string_view nome, char fecha) {
    // Starting at 1 guarantees a character before the match for texto[p - 1]. A name at position 0
    // has no opening character and could not count anyway.
    for (auto p = texto.find(nome, 1); p != std::string_view::npos; p = texto.find(nome, p + 1)) {
        if (texto[p - 1] != abre) continue;
        if (fecha == 0) return true;
        // The closing character must follow at once, and the bound check covers a name that ends
        // the text. On a mismatch the search goes on, as a later occurrence may still fit.
        const auto fim = p + nome.size();
        if (fim < texto.size() && texto[fim] == fecha) return true;
    }
    return false;
}

TTipoEventoReinf Reconhecer(std::string_view texto, char abre, char fecha, bool& ok) {
    // The order of the table decides, not the position in the text: when two elements occur, the
    // kind with the lower enum value wins.
    for (std::size_t i = 0; i < kTiposEvento.size(); ++i) {
        if (Ocorre(texto, abre, kTiposEvento[i].elemento, fecha)) {
            ok = true;
            return static_cast<TTipoEventoReinf>(i);
        }
    }
    ok = false;
    return TTipoEventoReinf::teR1000;
}

}  // namespace

std::string VersaoReinfTexto(TVersaoReinf v) {
    return CodigoReinf(v);
}

std::string VersaoReinfNome(TVersaoReinf v) {
    const auto* n = Item(kNomesVersao, v);
    return n ? std::string(*n) : std::string();
}

double VersaoReinfNumero(TVersaoReinf v) {
    const auto* n = Item(kNumerosVersao, v);
    // 0.0 marks a value outside the enum, as no version has that number.
    return n ? *n : 0.0;
}

std::string VersaoReinfChave(TVersaoReinf v) {
    const auto* n = Item(kChavesVersao, v);
    return n ? std::string(*n) : std::string();
}

TVersaoReinf LerVersaoReinf(std::string_view nome, bool& ok) {
    for (std::size_t i = 0; i < kNomesVersao.size(); ++i) {
        if (detail::IguaisSemCaixa(nome, kNomesVersao[i])) {
            ok = true;
            return static_cast<TVersaoReinf>(i);
        }
    }
    ok = false;
    return TVersaoReinf::v1_03_00;
}

std::string TipoEventoCodigo(TTipoEventoReinf t) {
    return CodigoReinf(t);
}

std::string TipoEventoElemento(TTipoEventoReinf t) {
    const auto* info = Item(kTiposEvento, t);
    return info ? std::string(info->elemento) : std::string();
}

TReinfSchema TipoEventoSchema(TTipoEventoReinf t) {
    const auto* info = Item(kTiposEvento, t);
    return info ? info->schema : TReinfSchema::schErro;
}

// An unknown code also returns teR1000, the same value as a genuine "R-1000"; only ok tells them
// apart.
TTipoEventoReinf TipoEventoPorCodigo(std::string_view codigo, bool& ok) {
    return LerCodigoReinf<TTipoEventoReinf>(codigo, ok);
}

TTipoEventoReinf TipoEventoPorXML(std::string_view texto, bool& ok) {
    // No closing character is asked for, because attributes may follow the element name. A
    // prefixed tag such as "<x:evtCPRB" does not count, since ':' and not '<' comes before the
    // name.
    return Reconhecer(texto, '<', 0, ok);
}

TTipoEventoReinf TipoEventoPorIni(std::string_view texto, bool& ok) {
    // The closing bracket makes the match exact: "[evtRetPF]" is not taken for evtRet.
    return Reconhecer(texto, '[', ']', ok);
}

std::string SchemaNome(TReinfSchema s) {
    const auto* n = Item(kNomesSchema, s);
    // Dropping three characters relies on every entry starting with "sch"; schErro becomes "Erro".
    return n ? std::string(n->substr(3)) : std::string();
}

std::string SchemaArquivo(TReinfSchema s) {
    // Without this case the result would be "evtAquisicaoProdRural", which lacks the event code
    // that the file's name carries.
    if (s == TReinfSchema::schevtAquisicaoProdRural) return "evt2055AquisicaoProdRural";
    return SchemaNome(s);
}

std::string ServicoReinfTexto(TServicoReinf s) {
    return CodigoReinf(s);
}

TServicoReinf LerServicoReinf(std::string_view texto, bool& ok) {
    return LerCodigoReinf<TServicoReinf>(texto, ok);
}

TReinfSchema ServicoReinfSchema(TServicoReinf s) {
    switch (s) {
        case TServicoReinf::svEnviarLoteEventos:
            return TReinfSchema::schEnvioLoteEventos;
        case TServicoReinf::svConsultarLoteEventos:
            return TReinfSchema::schConsultaLoteEventos;
    }
    // Reached only by a value outside the enum. With no default in the switch, compilers can warn
    // when a new service is left out.
    return TReinfSchema::schErro;
}

}  // namespace nv
