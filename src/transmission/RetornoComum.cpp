/*
 * Shared building blocks for the return readers: typed field reads, a strict integer conversion,
 * the id of a group, and the common header groups. The field helpers read from the reader's
 * current group, so callers extract the group first. The header readers build on them and open
 * deeper levels themselves, which leaves the reader on another group when they return.
 */
#include "transmission/RetornoComum.h"

#include <charconv>
#include <limits>
#include <variant>

namespace nv::retorno {

namespace {

// The cast matters where char is signed: bytes of accented UTF-8 letters would be negative there
// and count as blanks.
bool Branco(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Folds ASCII letters only, which is enough for attribute names such as id. The length test keeps
// b[i] in range.
bool IgualSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The value of the attribute `id` (any case) of the start tag at the beginning of the
// text; nothing when the start tag has none.
bool IdDaTagInicial(std::string_view texto, std::string& id) {
    // The scan works on the start tag alone, so an id on a nested element is not picked up here.
    if (texto.empty() || texto.front() != '<') return false;
    std::size_t i = 1;
    while (i < texto.size() && !Branco(texto[i]) && texto[i] != '>' && texto[i] != '/') ++i;
    // One attribute per pass. In <evento xmlns='a>b' Id="R1"> the first pass skips xmlns with its
    // quoted value, so the > inside does not end the tag, and the second returns R1.
    while (i < texto.size()) {
        while (i < texto.size() && Branco(texto[i])) ++i;
        if (i >= texto.size() || texto[i] == '>' || texto[i] == '/') return false;
        const std::size_t inicioNome = i;
        while (i < texto.size() && !Branco(texto[i]) && texto[i] != '=' && texto[i] != '>') ++i;
        const std::string_view nome = texto.substr(inicioNome, i - inicioNome);
        while (i < texto.size() && Branco(texto[i])) ++i;
        // A name without = or a value without quotes ends the search with false.
        if (i >= texto.size() || texto[i] != '=') return false;
        ++i;
        while (i < texto.size() && Branco(texto[i])) ++i;
        if (i >= texto.size() || (texto[i] != '"' && texto[i] != '\'')) return false;
        // The closing quote must be the same character as the opening one, so the other kind may
        // appear inside the value.
        const char aspa = texto[i++];
        const std::size_t fim = texto.find(aspa, i);
        if (fim == std::string_view::npos) return false;
        if (IgualSemCaixa(nome, "id")) {
            // An empty value is still a match: the function returns true with an empty id.
            id.assign(texto.substr(i, fim - i));
            return true;
        }
        i = fim + 1;
    }
    return false;
}

}  // namespace

// The requested field type must match the type given to std::get, which otherwise throws
// std::bad_variant_access. The same holds for the three helpers below.
std::string Texto(const TLeitor& l, const std::string& tag) {
    return std::get<std::string>(l.LerCampo(TTipoCampoXML::tcxTexto, tag));
}

// The reader delivers 64 bits and the cast narrows them to 32 without a range check.
std::int32_t Inteiro(const TLeitor& l, const std::string& tag) {
    return static_cast<std::int32_t>(
        std::get<std::int64_t>(l.LerCampo(TTipoCampoXML::tcxInteiro, tag)));
}

double Valor(const TLeitor& l, const std::string& tag) {
    return std::get<double>(l.LerCampo(TTipoCampoXML::tcxDec2, tag));
}

TDataHora DataHora(const TLeitor& l, const std::string& tag) {
    return std::get<TDataHora>(l.LerCampo(TTipoCampoXML::tcxDataHora, tag));
}

// Blank text gives 0, " +12 " gives 12, and "12a", a lone "+" or a number beyond 32 bits raises
// EConvertError.
std::int32_t TextoParaInteiro(std::string_view texto) {
    std::string_view t = texto;
    while (!t.empty() && Branco(t.front())) t.remove_prefix(1);
    while (!t.empty() && Branco(t.back())) t.remove_suffix(1);
    if (t.empty()) return 0;
    std::string_view numero = t;
    // std::from_chars does not accept a leading plus sign, so one is dropped first.
    if (numero.front() == '+') numero.remove_prefix(1);
    std::int32_t v = 0;
    auto [fim, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), v);
    // Comparing fim with the end rejects trailing characters, since from_chars stops at the first
    // one it cannot use and reports no error.
    if (numero.empty() || erro != std::errc() || fim != numero.data() + numero.size() ||
        numero.front() == '+')
        throw EConvertError("'" + std::string(t) + "' não é um valor inteiro válido");
    return v;
}

// The start tag is scanned first, in any letter case. If that finds nothing, the reader's own
// attribute lookup decides, on a temporary reader so the caller's position does not change.
std::string IdDoGrupo(std::string_view grupo) {
    std::string id;
    if (IdDaTagInicial(grupo, id)) return id;
    TLeitor l;
    l.Grupo.assign(grupo);
    return l.LerAtributo("id");
}

void LerIdeContri(const TLeitor& l, TideContrib& ide) {
    ide.tpInsc = Codigo<TTipoInscricao>(l, "tpInsc");
    ide.nrInsc = Texto(l, "nrInsc");
}

// ideStatus must be the current group. Its code and text are read before the loop, which then
// makes each regOcorrs the current group.
void LerIdeStatus(TLeitor& l, int nivelOcorrs, TideStatus& status) {
    status.cdRetorno = Texto(l, "cdRetorno");
    status.descRetorno = Texto(l, "descRetorno");
    // Counts from 1 and stops at the first missing occurrence; items are appended to those already
    // in the status.
    for (int i = 1; !l.ExtrairGrupo(nivelOcorrs, "regOcorrs", "", i).empty(); ++i) {
        auto& o = status.regOcorrs.New();
        o.tpOcorr = Inteiro(l, "tpOcorr");
        o.localErroAviso = Texto(l, "localErroAviso");
        o.codResp = Texto(l, "codResp");
        o.dscResp = Texto(l, "dscResp");
    }
}

// For documents whose event group is at level 1 and current on entry, as in LerEvtRet. The id is
// read first for that reason.
void LerCabecalhoConsolidado(TLeitor& l, std::string& id, TIdeEvento1& ideEvento,
                             TideContrib& ideContri, TideStatus& ideStatus) {
    id = IdDoGrupo(l.Grupo);
    if (!l.ExtrairGrupo(2, "ideEvento").empty()) ideEvento.perApur = Texto(l, "perApur");
    if (!l.ExtrairGrupo(2, "ideContri").empty()) LerIdeContri(l, ideContri);
    if (!l.ExtrairGrupo(2, "ideRecRetorno").empty() && !l.ExtrairGrupo(3, "ideStatus").empty())
        LerIdeStatus(l, 4, ideStatus);
}

}  // namespace nv::retorno
