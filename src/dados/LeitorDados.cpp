/*
 * Loads events from JSON text into a TReinfEventos and returns an entry for each, in file order.
 * CarregarArquivoDados reads the file and hands its text to CarregarDados, which finds the event
 * objects and has TipoDoEvento choose a TPreenchedor from the "evento" field. That object fills a
 * new event through a TCampos. A failure while parsing or filling leaves the collection empty, so
 * a partly loaded file is never kept.
 */
#include "dados/LeitorDados.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace nv::dados {

using nlohmann::json;

namespace {

// Number 2 with "R-2050" gives "Evento 2 (R-2050)"; an empty kind leaves out the brackets.
std::string NomeDoEvento(int numero, const std::string& tipo) {
    return "Evento " + std::to_string(numero) + (tipo.empty() ? "" : " (" + tipo + ")");
}

// The kind an event object names, with the reason when it has none this file can hold.
const TPreenchedor& TipoDoEvento(const json& objeto, int numero) {
    const auto it = objeto.find("evento");
    if (it == objeto.end() || !it->is_string())
        throw EDadosInvalidos(NomeDoEvento(numero, "") +
                              ": campo evento: obrigatório, com o código do tipo (\"R-2050\")");
    const std::string codigo = it->get<std::string>();
    bool ok = false;
    const TTipoEventoReinf tipo = TipoEventoPorCodigo(codigo, ok);
    // Tested before the search for a filler, so that this known code gets its own reason and not
    // the message for unknown kinds.
    if (ok && tipo == TTipoEventoReinf::teR2070)
        throw EDadosInvalidos(NomeDoEvento(numero, codigo) +
                              ": o R-2070 não tem leiaute nas versões 2.1 e não é gerado por "
                              "este programa");
    // Null covers both an unrecognised code and a kind that has no filler. The accepted codes in
    // the message come from Preenchedores, so they follow that list.
    const TPreenchedor* p = ok ? PreenchedorDe(tipo) : nullptr;
    if (!p) {
        std::string aceitos;
        for (const TPreenchedor* q : Preenchedores())
            aceitos += (aceitos.empty() ? "" : ", ") + TipoEventoCodigo(q->Tipo);
        throw EDadosInvalidos(NomeDoEvento(numero, codigo) + ": tipo de evento desconhecido (use " +
                              aceitos + ")");
    }
    return *p;
}

}  // namespace

std::vector<TEventoDoArquivo> CarregarDados(const std::string& texto, TReinfEventos& eventos) {
    // Earlier contents are gone even if the text then fails to parse.
    eventos.Limpar();
    json raiz;
    try {
        raiz = json::parse(texto);
    } catch (const json::parse_error& e) {
        throw EDadosInvalidos("JSON malformado (byte " + std::to_string(e.byte) +
                              "): " + std::string(e.what()));
    }
    // These pointers lead into `raiz`, which must stay alive and unchanged until the loop ends.
    std::vector<const json*> objetos;
    // An "evento" key at the top marks the whole object as a single event. In the list form, a
    // size of 1 ensures that no other key stands beside "eventos".
    if (raiz.is_object() && raiz.contains("eventos") && !raiz.contains("evento")) {
        const json& lista = raiz["eventos"];
        if (!lista.is_array() || raiz.size() != 1)
            throw EDadosInvalidos(
                "O arquivo deve ter apenas \"eventos\", uma lista [ ... ] de eventos.");
        for (const json& e : lista) objetos.push_back(&e);
    } else if (raiz.is_object()) {
        objetos.push_back(&raiz);
    } else {
        throw EDadosInvalidos(
            "O arquivo deve ser um objeto JSON: {\"eventos\": [ ... ]} ou um evento.");
    }
    if (objetos.empty()) throw EDadosInvalidos("O arquivo não tem nenhum evento.");

    std::vector<TEventoDoArquivo> lidos;
    int numero = 0;
    try {
        for (const json* objeto : objetos) {
            ++numero;
            if (!objeto->is_object())
                throw EDadosInvalidos(NomeDoEvento(numero, "") + ": deve ser um objeto { ... }");
            const TPreenchedor& p = TipoDoEvento(*objeto, numero);
            const std::string codigo = TipoEventoCodigo(p.Tipo);
            TReinfCollectionBase* lista = eventos.Lista(p.Tipo);
            TReinfEvento& evento = lista->NovoEvento();
            try {
                TCampos campos(*objeto, "");
                std::string ignorado;
                // The kind is already known; this read only notes the field as taken, without
                // which Fim would refuse it.
                campos.Ler("evento", ignorado);
                p.Preencher(campos, evento);
                campos.Fim();
            } catch (const EDadosInvalidos& e) {
                // Field errors carry only a path, so the event's number and code are added here.
                // TipoDoEvento adds its own and is called outside this inner try, which keeps the
                // prefix from appearing twice.
                throw EDadosInvalidos(NomeDoEvento(numero, codigo) + ": " + e.what());
            }
            // The entry points to the event held by `eventos`, so it must not be used after that
            // collection is cleared.
            lidos.push_back({numero, p.Tipo, &evento, &p});
        }
    } catch (...) {
        // Catches every exception type, empties the collection, and rethrows the same exception.
        eventos.Limpar();
        throw;
    }
    return lidos;
}

std::vector<TEventoDoArquivo> CarregarArquivoDados(const std::string& caminho,
                                                   TReinfEventos& eventos) {
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) {
        // Copied at once, because building the message could change errno.
        const int e = errno;
        throw EDadosInvalidos("Não foi possível ler o arquivo " + caminho + ": " +
                              std::strerror(e));
    }
    std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    if (arquivo.bad()) throw EDadosInvalidos("Não foi possível ler o arquivo " + caminho);
    // Removes a UTF-8 byte order mark. Searching with rfind from position 0 tests only the start
    // of the text.
    if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
    return CarregarDados(texto, eventos);
}

}  // namespace nv::dados
