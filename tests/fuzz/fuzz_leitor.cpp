// Feeds arbitrary text to the XML field reader: group extraction at several levels and
// items, every field type, attributes. Tag and attribute names come from the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "xml/Leitor.h"

namespace {

// Names that follow '<' or '</' in the text, and attribute names before '='.
void ColherNomes(const std::string& s, std::vector<std::string>& tags,
                 std::vector<std::string>& atributos) {
    auto fimDeNome = [&](std::size_t i) {
        while (i < s.size() && s[i] != '>' && s[i] != ' ' && s[i] != '/' && s[i] != ':' &&
               s[i] != '<' && s[i] != '=')
            ++i;
        return i;
    };
    for (std::size_t i = 0; i < s.size() && tags.size() < 4; ++i) {
        if (s[i] != '<') continue;
        std::size_t a = i + 1;
        if (a < s.size() && s[a] == '/') ++a;
        std::size_t b = fimDeNome(a);
        if (b > a && b - a <= 64) tags.push_back(s.substr(a, b - a));
    }
    for (std::size_t i = 1; i < s.size() && atributos.size() < 3; ++i) {
        if (s[i] != '=') continue;
        std::size_t a = i;
        while (a > 0 && s[a - 1] != ' ' && s[a - 1] != '<' && i - a < 32) --a;
        if (a < i) atributos.push_back(s.substr(a, i - a));
    }
    if (tags.empty()) tags.push_back("a");
    atributos.push_back("id");
    atributos.push_back("id=");
}

// The types that raise whatever the content are read once per input, not per group.
constexpr int kTiposLidos[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21};
constexpr int kTiposRecusados[] = {18, 19, 20, 22, 23, -1};

void Verificar(bool condicao) {
    if (!condicao) std::abort();
}

// Reads every tag of the list from the current group, a few field types per tag (which
// ones turns with `vez`, so that every type is met across the calls of one input).
void LerTudo(const nv::TLeitor& l, const std::vector<std::string>& tags,
             const std::vector<std::string>& atributos, std::size_t vez) {
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const std::string& parada = (t + 1 < tags.size()) ? tags[t + 1] : std::string();
        for (std::size_t k = 0; k < 6; ++k) {
            int codigo = kTiposLidos[(vez * 6 + t + k) % std::size(kTiposLidos)];
            auto tipo = static_cast<nv::TTipoCampoXML>(codigo);
            try {
                nv::TValor v = l.LerCampo(tipo, tags[t], codigo % 2 ? parada : std::string());
                if (tipo == nv::TTipoCampoXML::tcxTexto || tipo == nv::TTipoCampoXML::tcxDigitos)
                    Verificar(std::holds_alternative<std::string>(v));
                if (auto* d = std::get_if<nv::TDataHora>(&v))
                    Verificar(nv::DataValida(d->ano, d->mes, d->dia) &&
                              nv::HoraValida(d->hora, d->minuto, d->segundo));
                if (auto* x = std::get_if<double>(&v)) Verificar(std::isfinite(*x));
                if (tipo == nv::TTipoCampoXML::tcxInteiro) {
                    Verificar(std::holds_alternative<int64_t>(v));
                    Verificar(std::get<int64_t>(v) >= 0 && std::get<int64_t>(v) <= INT32_MAX);
                }
            } catch (const nv::ENvException&) {
                // Malformed dates and unsupported types are expected to raise.
            }
        }
        for (const auto& a : atributos) {
            std::string valor = l.LerAtributo(a, tags[t]);
            Verificar(valor.size() <= l.Grupo.size() * 4);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string texto(reinterpret_cast<const char*>(dados), tamanho);
    std::vector<std::string> tags, atributos;
    ColherNomes(texto, tags, atributos);

    nv::TLeitor l;
    l.Arquivo = texto;
    l.FloatIsIntString = tamanho > 0 && (dados[0] & 1);

    // Read the whole text as a group, then walk down the levels.
    l.Grupo = texto;
    std::size_t vez = 0;
    for (; vez < 4; ++vez) LerTudo(l, tags, atributos, vez);

    const int itens[] = {1, 2, 3, 0, -1, 1000000};
    std::pair<std::string, int> pedidos[4];
    for (std::size_t t = 0; t < tags.size(); ++t) {
        for (int nivel = 1; nivel <= 3; ++nivel) {
            const std::string& inicio =
                tags[(t + static_cast<std::size_t>(nivel) - 1) % tags.size()];
            int item = itens[(t + static_cast<std::size_t>(nivel)) % std::size(itens)];
            std::string g = l.ExtrairGrupo(nivel, inicio, "", item);
            Verificar(g == l.Grupo);
            // The same chain of requests on a fresh reader (nothing to resume) agrees.
            pedidos[static_cast<std::size_t>(nivel)] = {inicio, item};
            nv::TLeitor novo;
            novo.Arquivo = texto;
            std::string h;
            for (int n = 1; n <= nivel; ++n) {
                const auto& [nome, i] = pedidos[static_cast<std::size_t>(n)];
                h = novo.ExtrairGrupo(n, nome, "", i);
            }
            Verificar(g == h);
            if (!g.empty()) {
                if (g.size() < 4096) Verificar(texto.find(g) != std::string::npos);
                Verificar(g.front() == '<');
            }
            LerTudo(l, tags, atributos, vez++);
        }
    }
    // Items of one parent in an order taken from the input, so that resuming a walk over
    // repeated groups is exercised; a fresh reader must agree every time.
    pedidos[1] = {tags[0], 1};
    pedidos[2] = {tags[1 % tags.size()], 1};
    l.ExtrairGrupo(1, pedidos[1].first, "", 1);
    l.ExtrairGrupo(2, pedidos[2].first, "", 1);
    // The order comes from the last bytes, which matter least to the document's shape.
    for (std::size_t k = 0; k < 12 && k < tamanho; ++k) {
        const std::uint8_t b = dados[tamanho - 1 - k];
        if (b & 0x80) {
            // Another parent under the same chain.
            pedidos[2].second = 1 + (b >> 5) % 3;
            l.ExtrairGrupo(2, pedidos[2].first, "", pedidos[2].second);
        }
        const std::string& nome = tags[(b >> 3) % tags.size()];
        int item = 1 + b % 5;
        std::string g = l.ExtrairGrupo(3, nome, "", item);
        pedidos[3] = {nome, item};
        nv::TLeitor novo;
        novo.Arquivo = texto;
        std::string h;
        for (int n = 1; n <= 3; ++n)
            h = novo.ExtrairGrupo(n, pedidos[n].first, "", pedidos[n].second);
        Verificar(g == h);
    }

    // Out of range, and level 10 whose parent (level 9) was never filled.
    for (int nivel : {0, -1, 11, 10}) Verificar(l.ExtrairGrupo(nivel, tags[0]).empty());
    Verificar(l.ExtrairGrupo(1, tags[0], tags.back(), 2) == l.Grupo);
    for (int codigo : kTiposRecusados) {
        try {
            l.LerCampo(static_cast<nv::TTipoCampoXML>(codigo), tags[0]);
            Verificar(false);
        } catch (const nv::EConvertError&) {
            Verificar(false);
        } catch (const nv::ENvException&) {
        }
    }
    (void)nv::TLeitor::UltimaPosicao(tags[0], texto);
    return 0;
}
