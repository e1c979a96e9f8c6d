/*
 * Moves the fields of one JSON object into typed variables and reports errors with the field's
 * full path. The reading methods go through Campo, which notes each name in FLidos; Fim then
 * compares the object's keys with those notes. Grupo and Lista build a nested TCampos per object
 * and call Fim on it themselves. Whoever creates the outermost one must call Fim after the last
 * read.
 */
#include "dados/CamposDados.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nv::dados {

using nlohmann::json;

// FObjeto is a reference, so the JSON value must outlive this object.
TCampos::TCampos(const json& objeto, std::string caminho)
    : FObjeto(objeto), FCaminho(std::move(caminho)) {}

std::string TCampos::Caminho(const char* nome) const {
    return FCaminho.empty() ? std::string(nome) : FCaminho + "." + nome;
}

void TCampos::Recusar(const char* nome, const std::string& motivo) const {
    throw EDadosInvalidos("campo " + Caminho(nome) + ": " + motivo);
}

// Treats null as absent, as Campo does. It does not note the name as read, so a group found this
// way must still be read or Fim refuses it.
bool TCampos::Tem(const char* nome) const {
    return FObjeto.contains(nome) && !FObjeto.at(nome).is_null();
}

const json* TCampos::Campo(const char* nome, TPresenca p) {
    // Noted before the lookup, so that a field present with null still counts as known in Fim.
    FLidos.emplace_back(nome);
    const auto it = FObjeto.find(nome);
    // null stands for a field left out, as ERPs often write it.
    if (it == FObjeto.end() || it->is_null()) {
        if (p == Obrigatorio) Recusar(nome, "obrigatório e ausente");
        return nullptr;
    }
    return &*it;
}

void TCampos::Ler(const char* nome, std::string& destino, TPresenca p) {
    const json* v = Campo(nome, p);
    // An absent optional field leaves `destino` untouched, so its earlier value serves as the
    // default.
    if (!v) return;
    if (!v->is_string()) Recusar(nome, "deve ser texto (entre aspas)");
    destino = v->get<std::string>();
    if (p == Obrigatorio && destino.empty()) Recusar(nome, "obrigatório e vazio");
}

void TCampos::Ler(const char* nome, double& destino, TPresenca p) {
    const json* v = Campo(nome, p);
    if (!v) return;
    if (!v->is_number()) Recusar(nome, "deve ser um número (valor com ponto decimal, sem aspas)");
    destino = v->get<double>();
    if (!std::isfinite(destino)) Recusar(nome, "número fora do intervalo");
}

void TCampos::Ler(const char* nome, int& destino, TPresenca p) {
    const json* v = Campo(nome, p);
    if (!v) return;
    if (!v->is_number_integer()) Recusar(nome, "deve ser um número inteiro");
    const long long n = v->get<long long>();
    // Checked as long long, before narrowing to int. An unsigned value too large for long long
    // turns negative in the conversion and is refused too.
    if (n < 0 || n > 2147483647LL) Recusar(nome, "número inteiro fora do intervalo");
    destino = static_cast<int>(n);
}

void TCampos::Ler(const char* nome, TDataHora& destino, TPresenca p) {
    const json* v = Campo(nome, p);
    if (!v) return;
    int a = 0, m = 0, d = 0;
    char resto = 0;
    const std::string t = v->is_string() ? v->get<std::string>() : std::string();
    // The trailing %c detects leftovers: "2024-3-15x" has ten characters but yields four
    // conversions instead of three. A value that is not a string becomes empty text and fails the
    // length test, which also protects t[4] and t[7].
    if (t.size() != 10 || std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &a, &m, &d, &resto) != 3 ||
        t[4] != '-' || t[7] != '-' || !DataValida(a, m, d))
        Recusar(nome, "deve ser uma data no formato \"AAAA-MM-DD\"");
    destino = TDataHora::Data(a, m, d);
}

// The integer 1 becomes "1". A code with a leading zero, such as "01", has to come as a string.
bool TCampos::LerCodigo(const char* nome, std::string& codigo, TPresenca p) {
    const json* v = Campo(nome, p);
    if (!v) return false;
    if (v->is_string())
        codigo = v->get<std::string>();
    else if (v->is_number_integer())
        codigo = std::to_string(v->get<long long>());
    else
        Recusar(nome, "deve ser um código (texto ou número inteiro)");
    return true;
}

bool TCampos::Grupo(const char* nome, TPresenca p, const std::function<void(TCampos&)>& ler) {
    const json* v = Campo(nome, p);
    if (!v) return false;
    if (!v->is_object()) Recusar(nome, "deve ser um objeto { ... }");
    TCampos grupo(*v, Caminho(nome));
    ler(grupo);
    // Must follow `ler`, since only then are the names the group knows noted.
    grupo.Fim();
    return true;
}

void TCampos::Lista(const char* nome, TPresenca p, const std::function<void(TCampos&)>& ler,
                    std::size_t maximo) {
    const json* v = Campo(nome, p);
    if (!v) return;
    if (!v->is_array()) Recusar(nome, "deve ser uma lista [ ... ]");
    // An optional list may be empty; `ler` is then never called.
    if (p == Obrigatorio && v->empty()) Recusar(nome, "a lista deve ter ao menos um item");
    if (maximo > 0 && v->size() > maximo)
        Recusar(nome, "a lista tem " + std::to_string(v->size()) +
                          " itens; o leiaute aceita no máximo " + std::to_string(maximo));
    for (std::size_t i = 0; i < v->size(); ++i) {
        // Items are numbered from 1 in messages: the second item of "b" inside "a" is "a.b[2]".
        const std::string item = Caminho(nome) + "[" + std::to_string(i + 1) + "]";
        if (!(*v)[i].is_object())
            throw EDadosInvalidos("campo " + item + ": deve ser um objeto { ... }");
        TCampos grupo((*v)[i], item);
        ler(grupo);
        grupo.Fim();
    }
}

// For the names a, b and c, an object holding only b returns 1. `achado` means something only when
// `quantos` is 1, and any other count raises with the list "a, b ou c".
std::size_t TCampos::Escolha(std::initializer_list<const char*> nomes) const {
    std::size_t achado = 0, quantos = 0, i = 0;
    std::string lista;
    for (const char* nome : nomes) {
        if (Tem(nome)) {
            achado = i;
            ++quantos;
        }
        if (i > 0) lista += i + 1 == nomes.size() ? " ou " : ", ";
        lista += nome;
        ++i;
    }
    if (quantos != 1)
        throw EDadosInvalidos((FCaminho.empty() ? std::string("o evento") : "campo " + FCaminho) +
                              ": deve ter um, e só um, dos grupos " + lista);
    return achado;
}

// Looks at this object's own keys only and stops at the first one that no read asked for.
void TCampos::Fim() const {
    for (const auto& [nome, valor] : FObjeto.items())
        if (std::find(FLidos.begin(), FLidos.end(), nome) == FLidos.end())
            throw EDadosInvalidos("campo " + Caminho(nome.c_str()) +
                                  ": desconhecido neste grupo do leiaute");
}

}  // namespace nv::dados
