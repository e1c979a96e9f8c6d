#pragma once
// One JSON object of a data file being read into an event: each field is taken by its
// layout element name into the event's member, with its type checked; what the object
// has and nobody asked for is refused at the end, so that a misspelt name never drops a
// value without a word. Every error names the path of the field inside the event.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv::dados {

// Raised by the reader. The message names the field ("infoComProd.ideEstab.tipoCom[1]
// .indCom: ..."); the loader puts the event's number and kind in front of it.
class EDadosInvalidos : public ENvException {
  public:
    using ENvException::ENvException;
};

enum TPresenca { Opcional = false, Obrigatorio = true };

class TCampos {
  public:
    // `objeto` must be a JSON object; `caminho` is its path for the messages ("" at the
    // event's top).
    TCampos(const nlohmann::json& objeto, std::string caminho);

    // Text: a JSON string.
    void Ler(const char* nome, std::string& destino, TPresenca p = Opcional);
    // Amount: a JSON number.
    void Ler(const char* nome, double& destino, TPresenca p = Opcional);
    // Quantity: a JSON integer.
    void Ler(const char* nome, int& destino, TPresenca p = Opcional);
    // Date: a string "AAAA-MM-DD".
    void Ler(const char* nome, TDataHora& destino, TPresenca p = Opcional);
    // A code of a closed list: a string or an integer written as the layout writes it.
    template <class E>
    requires std::is_enum_v<E>
    void Ler(const char* nome, E& destino, TPresenca p = Opcional) {
        std::string codigo;
        if (!LerCodigo(nome, codigo, p)) return;
        bool ok = false;
        destino = LerCodigoReinf<E>(codigo, ok);
        if (!ok) Recusar(nome, "código \"" + codigo + "\" inválido (use " + Lista<E>() + ")");
    }

    // A group: `ler` gets the group's own fields. False when it is absent (optional).
    bool Grupo(const char* nome, TPresenca p, const std::function<void(TCampos&)>& ler);
    // A repeated group: a JSON array of objects, `ler` once per item, in order.
    // Obrigatorio asks for one item at least; `maximo` (0: no limit) is the most the
    // layout takes, refused here rather than by the schema after signing.
    void Lista(const char* nome, TPresenca p, const std::function<void(TCampos&)>& ler,
               std::size_t maximo = 0);

    // A choice of the layout between groups: the index in `nomes` of the one the object
    // has; none, or more than one, is refused.
    std::size_t Escolha(std::initializer_list<const char*> nomes) const;

    // Whether the object has the field (for choices between groups).
    bool Tem(const char* nome) const;

    // Refuses the fields that no call took.
    void Fim() const;

    // The path of a field of this object, for messages.
    std::string Caminho(const char* nome) const;
    [[noreturn]] void Recusar(const char* nome, const std::string& motivo) const;

  private:
    // The field's value, or null when absent (a missing required field raises).
    const nlohmann::json* Campo(const char* nome, TPresenca p);
    bool LerCodigo(const char* nome, std::string& codigo, TPresenca p);
    template <class E>
    static std::string Lista() {
        std::string r;
        const auto& codigos = CodigosReinf<E>::codigos;
        for (std::size_t i = 0; i < codigos.size(); ++i) {
            if (codigos[i].empty()) continue;
            if (!r.empty()) r += i + 1 == codigos.size() ? " ou " : ", ";
            r += codigos[i];
        }
        return r;
    }

    const nlohmann::json& FObjeto;
    std::string FCaminho;
    std::vector<std::string> FLidos;
};

}  // namespace nv::dados
