#pragma once
// The lot of events: the signed documents of the event container, in the container's
// order of kinds, wrapped in the lot document of the configured layout (the asynchronous
// lot of the 2.x layouts, the loteEventos of the 1.x layouts).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/ConversaoReinf.h"

namespace nv {

class TNvReinf;

// One complete signed Reinf document, from its start (declaration included) to its
// "</Reinf>".
class TItemLoteEventos {
  public:
    // The text of an item added by AdicionarEvento. An item gathered from the event
    // container leaves it empty and reads the container's own text (see Texto): a send
    // of thousands of events in lots of 50 never copies them.
    std::string XML;

    // The item's document: XML, or the container's text it was gathered from (valid
    // while the container keeps its events).
    std::string_view Texto() const { return FEmprestado.data() ? FEmprestado : std::string_view(XML); }

    // "ID" followed by the digits of the 38 characters after the first "id=" of the
    // text's quote (the event's own Id for a standard one); empty without "id=".
    std::string IdLote() const;
    // The text without its first declaration ("<?" up to the next "?>") and without the
    // blanks that followed it, so that it starts at the Reinf element.
    std::string XMLSemDeclaracao() const;

  private:
    friend class TLoteEventos;
    std::string_view FEmprestado;
};

class TLoteEventos {
  public:
    explicit TLoteEventos(TNvReinf& componente);
    TLoteEventos(const TLoteEventos&) = delete;
    TLoteEventos& operator=(const TLoteEventos&) = delete;

    // The services refuse a larger lot whole: 50 events in the 2.x layouts, 100 in the
    // 1.x layouts.
    static constexpr int kMaximoEventos2x = 50;
    static constexpr int kMaximoEventos1x = 100;
    static int MaximoEventos(TVersaoReinf versao);
    static bool Leiaute2x(TVersaoReinf versao) { return versao > TVersaoReinf::v1_05_01; }

    int Count() const { return static_cast<int>(FItens.size()); }
    TItemLoteEventos& Items(int i) { return *FItens.at(static_cast<std::size_t>(i)); }
    const TItemLoteEventos& Items(int i) const { return *FItens.at(static_cast<std::size_t>(i)); }
    TItemLoteEventos& operator[](int i) { return Items(i); }
    TItemLoteEventos& New();
    void Clear() { FItens.clear(); }

    // One item per complete Reinf document of the text (text after the last "</Reinf>"
    // is dropped). True when the lot holds any item afterwards.
    bool AdicionarEvento(const std::string& xmlEvento);

    // Gathers the signed events of the container (in container order, without copying
    // their texts) and writes the lot document of every item into XML.
    void GerarLote();
    // The same, but the document holds only the items [primeiro, primeiro + quantidade)
    // of the gathered ones; Count() still tells how many were gathered.
    void GerarLote(int primeiro, int quantidade);
    // Writes the document of items [primeiro, primeiro + quantidade) of the list as it
    // stands (quantidade < 0: to the end).
    void EscreverLote(int primeiro = 0, int quantidade = -1);

    // The lot document last written (UTF-8, no declaration of its own).
    std::string XML;

    // Gathers the signed events of the container (in container order) as the items of
    // the list, without writing a document.
    void ReunirEventos();

  private:
    // One item per complete Reinf document of the text; `emprestado`: the items read
    // the text where it is instead of keeping a copy.
    void Dividir(std::string_view texto, bool emprestado);

    TNvReinf& FComponente;
    std::vector<std::unique_ptr<TItemLoteEventos>> FItens;
};

}  // namespace nv
