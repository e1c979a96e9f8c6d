/*
 * Cuts signed event texts into single Reinf documents and joins a range of them into one lot
 * document. ReunirEventos refills the list from the component's container, and EscreverLote then
 * writes the chosen items into XML; GerarLote does both in that order. Gathered items only point
 * at the container's text, so the container must stay unchanged until the lot is written. Items
 * added through AdicionarEvento hold their own copy and are written by calling EscreverLote
 * directly, because gathering clears the list.
 */
#include "transmission/LoteEventos.h"

#include <algorithm>

#include "events/ReinfEvento.h"
#include "transmission/NvReinf.h"

namespace nv {

namespace {

// Matched literally: a closing tag with a prefix or an inner blank does not end a document.
constexpr std::string_view kFimReinf = "</Reinf>";
constexpr std::string_view kBrancos = " \t\r\n";

// Returns a view into the same memory, so nothing is copied; a text of blanks alone gives an empty
// view.
std::string_view AparaBrancos(std::string_view s) {
    const std::size_t i = s.find_first_not_of(kBrancos);
    if (i == std::string_view::npos) return {};
    const std::size_t f = s.find_last_not_of(kBrancos);
    return s.substr(i, f - i + 1);
}

// The few characters that would end a text or an attribute value.
std::string EscaparXML(std::string_view s) {
    // The apostrophe passes unchanged, which is valid in element text and in double-quoted
    // attributes.
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&':
                r += "&amp;";
                break;
            case '<':
                r += "&lt;";
                break;
            case '>':
                r += "&gt;";
                break;
            case '"':
                r += "&quot;";
                break;
            default:
                r += c;
        }
    }
    return r;
}

}  // namespace

std::string TItemLoteEventos::IdLote() const {
    const std::string_view xml = Texto();
    const std::size_t p = xml.find("id=");
    if (p == std::string_view::npos) return {};
    // The 4 skips "id=" and the opening quote. The clamp matters when the text ends right there:
    // substr throws if its start lies beyond the end, while a start equal to the size gives an
    // empty piece and the result "ID".
    const std::string_view trecho = xml.substr(std::min(p + 4, xml.size()), 38);
    std::string id = "ID";
    for (char c : trecho)
        if (c >= '0' && c <= '9') id += c;
    return id;
}

std::string TItemLoteEventos::XMLSemDeclaracao() const {
    std::string_view texto = Texto();
    // Declared outside the block because texto becomes a view of it and is still read after the
    // block ends.
    std::string resto;
    const std::size_t ini = texto.find("<?");
    if (ini != std::string_view::npos) {
        // A "<?" that is never closed leaves the text as it is.
        const std::size_t fim = texto.find("?>", ini + 2);
        if (fim != std::string_view::npos) {
            resto.reserve(texto.size());
            resto.append(texto.substr(0, ini));
            resto.append(texto.substr(fim + 2));
            texto = resto;
        }
    }
    // The lot puts exactly one blank between the evento tag and the document.
    const std::size_t p = texto.find_first_not_of(kBrancos);
    return p == std::string_view::npos ? std::string() : std::string(texto.substr(p));
}

TLoteEventos::TLoteEventos(TNvReinf& componente) : FComponente(componente) {}

int TLoteEventos::MaximoEventos(TVersaoReinf versao) {
    // EscreverLote does not apply this limit, so the caller splits the items through primeiro and
    // quantidade.
    return Leiaute2x(versao) ? kMaximoEventos2x : kMaximoEventos1x;
}

TItemLoteEventos& TLoteEventos::New() {
    // Items are held by pointer, so a returned reference stays valid while the list grows, until
    // Clear.
    return *FItens.emplace_back(std::make_unique<TItemLoteEventos>());
}

bool TLoteEventos::AdicionarEvento(const std::string& xmlEvento) {
    // Copies are kept because the caller's string may be gone before the lot is written.
    Dividir(xmlEvento, false);
    return Count() > 0;
}

void TLoteEventos::Dividir(std::string_view resto, bool emprestado) {
    // Each pass removes at least the 8 characters of the closing tag, so the loop ends. Two
    // documents separated by a line break give two items, and the trimming makes the second start
    // at its own first character.
    for (std::size_t fim = resto.find(kFimReinf); fim != std::string_view::npos;
         fim = resto.find(kFimReinf)) {
        const std::string_view documento = resto.substr(0, fim + kFimReinf.size());
        if (emprestado)
            New().FEmprestado = documento;
        else
            New().XML = std::string(documento);
        resto = AparaBrancos(resto.substr(fim + kFimReinf.size()));
    }
}

void TLoteEventos::ReunirEventos() {
    Clear();
    for (TReinfCollectionBase* lista : FComponente.Eventos().ReinfEventos().Listas())
        for (int i = 0; i < lista->Count(); ++i) Dividir(lista->Evento(i).TextoXML, true);
}

void TLoteEventos::GerarLote() {
    GerarLote(0, -1);
}

void TLoteEventos::GerarLote(int primeiro, int quantidade) {
    ReunirEventos();
    EscreverLote(primeiro, quantidade);
}

void TLoteEventos::EscreverLote(int primeiro, int quantidade) {
    // With 120 items, a start of 100 and a quantity of 50 cover items 100 to 119. A start past the
    // end writes a lot with no events.
    const int inicio = std::clamp(primeiro, 0, Count());
    const int fim = quantidade < 0 ? Count() : std::min(Count(), inicio + quantidade);
    const TGeralConfReinf& geral = FComponente.Configuracoes().Geral();
    const TVersaoReinf versao = geral.VersaoDF;

    std::string lote;
    if (Leiaute2x(versao)) {
        // A CNPJ goes as its root; a CPF whole, as the consultations and the events
        // carry it (its first 8 digits would name nobody).
        const std::string& id = geral.IdContribuinte;
        // The length alone decides: 14 characters send tpInsc 1 with the first 8, and any other
        // length sends tpInsc 2 with the whole value.
        const bool cnpj = id.size() == 14;
        lote += "<Reinf xmlns=\"";
        lote += BaseNamespaceReinf;
        lote += "envioLoteEventosAssincrono/v1_00_00\"><envioLoteEventos><ideContribuinte><tpInsc>";
        lote += cnpj ? "1" : "2";
        lote += "</tpInsc><nrInsc>";
        lote += EscaparXML(cnpj ? id.substr(0, 8) : id);
        lote += "</nrInsc></ideContribuinte><eventos>";
        for (int i = inicio; i < fim; ++i) {
            lote += "<evento Id=\"";
            lote += Items(i).IdLote();
            lote += "\"> ";
            // The document goes in unescaped because it is markup, and unchanged because altering
            // signed content would invalidate its signature.
            lote += Items(i).XMLSemDeclaracao();
            lote += "</evento>";
        }
        lote += "</eventos></envioLoteEventos></Reinf>";
    } else {
        lote += "<Reinf xmlns=\"";
        lote += BaseNamespaceReinf;
        // Here the namespace carries the configured layout version, unlike the fixed one of the
        // asynchronous lot, and there is no contributor block. The attribute is also a lower-case
        // id, and XML names are case-sensitive.
        lote += "envioLoteEventos/v";
        lote += VersaoReinfTexto(versao);
        lote += "\"><loteEventos>";
        for (int i = inicio; i < fim; ++i) {
            lote += "<evento id=\"";
            lote += Items(i).IdLote();
            lote += "\"> ";
            lote += Items(i).XMLSemDeclaracao();
            lote += "</evento>";
        }
        lote += "</loteEventos></Reinf>";
    }
    // Everything here is UTF-8 already: no recoding of the events.
    XML = std::move(lote);
}

}  // namespace nv
