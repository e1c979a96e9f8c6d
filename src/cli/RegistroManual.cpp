/*
 * Collects the page functions handed in by TRegistroManual objects and builds the help pages from
 * them. ManualComando looks for one page by name, while ManualReinf gathers them all. Both pass
 * pages through ComOpcoesComuns, which extends those whose command LerLinhaDeComando reads.
 */
#include "cli/RegistroManual.h"

#include <algorithm>
#include <vector>

#include "cli/OpcoesReinf.h"

namespace nv::cli {

namespace {

// Filled while the program's static objects are made, read only afterwards.
std::vector<TFuncaoPagina>& Registrados() {
    // A function-local static is built on first use, so registrations from other source files find
    // it ready whatever their initialisation order.
    static std::vector<TFuncaoPagina> lista;
    return lista;
}

constexpr std::string_view kPrefixo = "reinf ";

std::string_view NomeDoComando(const TPaginaManual& p) {
    std::string_view nome = p.Nome;
    // "reinf enviar" becomes "enviar"; a name without the prefix is returned whole.
    if (nome.substr(0, kPrefixo.size()) == kPrefixo) nome.remove_prefix(kPrefixo.size());
    return nome;
}

// The common options, by their terms, at the end of a page of the common parser.
TPaginaManual ComOpcoesComuns(TPaginaManual p) {
    if (!ComandoDasOpcoesComuns(NomeDoComando(p))) return p;
    std::string lista;
    for (const auto& o : OpcoesComuns()) lista += (lista.empty() ? "" : ", ") + o.Termo;
    p.Opcoes.push_back(
        {"Opções comuns",
         "Valem também as opções comuns de reinf, descritas em \"reinf --help\": " + lista + ".",
         {{"-h, --help", "mostra este manual"}}});
    return p;
}

}  // namespace

TRegistroManual::TRegistroManual(TFuncaoPagina pagina) {
    Registrados().push_back(pagina);
}

std::optional<TPaginaManual> ManualComando(std::string_view comando) {
    for (TFuncaoPagina f : Registrados()) {
        TPaginaManual p = f();
        if (NomeDoComando(p) == comando) return ComOpcoesComuns(std::move(p));
    }
    return std::nullopt;
}

TPaginaManual ManualReinf() {
    TPaginaManual r = ManualProgramaReinf();
    for (TFuncaoPagina f : Registrados()) r.Comandos.push_back(ComOpcoesComuns(f()));
    // Registration order across source files is unspecified, so sorting keeps the output stable.
    std::sort(r.Comandos.begin(), r.Comandos.end(),
              [](const TPaginaManual& a, const TPaginaManual& b) { return a.Nome < b.Nome; });
    return r;
}

}  // namespace nv::cli
