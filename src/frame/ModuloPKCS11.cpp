/*
 * Loads PKCS#11 modules through libp11 and shares one TModuloPKCS11 among callers that give the
 * same path. Obter looks the path up in a process-wide table of weak references, so the table
 * itself does not keep a module loaded. The FUsos count, kept by ReterUso and SoltarUso, decides
 * whether SlotsComToken refreshes the slot list.
 */
#include "frame/ModuloPKCS11.h"

#include <openssl/err.h>

#include <filesystem>
#include <map>

#include "frame/DFeSSL.h"

namespace nv {

namespace {

std::mutex gTravaModulos;
std::map<std::string, std::weak_ptr<TModuloPKCS11>>& Modulos() {
    // Allocated and not deleted, so the table stays usable by objects torn down late in static
    // destruction.
    static auto* m = new std::map<std::string, std::weak_ptr<TModuloPKCS11>>();
    return *m;
}

}  // namespace

std::shared_ptr<TModuloPKCS11> TModuloPKCS11::Obter(const std::string& caminho) {
    if (caminho.empty()) throw ENvDFeException("Módulo PKCS#11 não informado");
    std::error_code ec;
    // A bare library name is left to the dynamic loader's search.
    if (caminho.find('/') != std::string::npos && !std::filesystem::is_regular_file(caminho, ec))
        throw ENvDFeException("Módulo PKCS#11 não encontrado: " + caminho);

    std::lock_guard trava(gTravaModulos);
    auto& modulos = Modulos();
    if (auto it = modulos.find(caminho); it != modulos.end())
        if (auto existente = it->second.lock()) return existente;
    // The constructor is private, which rules out make_shared. gTravaModulos is still held, so two
    // concurrent calls cannot both create an entry for the path.
    std::shared_ptr<TModuloPKCS11> novo(new TModuloPKCS11(caminho));
    modulos[caminho] = novo;
    return novo;
}

TModuloPKCS11::TModuloPKCS11(std::string caminho) : FCaminho(std::move(caminho)) {
    FCtx = PKCS11_CTX_new();
    if (!FCtx) throw ENvDFeException("Erro ao carregar o módulo PKCS#11: " + FCaminho);
    if (PKCS11_CTX_load(FCtx, FCaminho.c_str()) != 0) {
        // An exception from the constructor means the destructor will not run, so the context is
        // freed here.
        ERR_clear_error();
        PKCS11_CTX_free(FCtx);
        FCtx = nullptr;
        throw ENvDFeException("Erro ao carregar o módulo PKCS#11: " + FCaminho);
    }
}

TModuloPKCS11::~TModuloPKCS11() {
    if (!FCtx) return;
    // Slots belong to the context and must go before it is unloaded and freed.
    if (FSlots) PKCS11_release_all_slots(FCtx, FSlots, FNumSlots);
    PKCS11_CTX_unload(FCtx);
    PKCS11_CTX_free(FCtx);
    ERR_clear_error();
}

std::string TModuloPKCS11::Descricao() const {
    std::string r;
    if (FCtx && FCtx->manufacturer) r = FCtx->manufacturer;
    if (FCtx && FCtx->description) r += (r.empty() ? "" : " ") + std::string(FCtx->description);
    return r;
}

std::vector<PKCS11_SLOT*> TModuloPKCS11::SlotsComToken() {
    std::lock_guard trava(FTrava);
    if (FUsos == 0 || !FSlots) {
        if (PKCS11_update_slots(FCtx, &FSlots, &FNumSlots) != 0) {
            ERR_clear_error();
            throw ENvDFeException("Erro ao listar os leitores do módulo PKCS#11: " + FCaminho);
        }
    }
    std::vector<PKCS11_SLOT*> r;
    for (unsigned int i = 0; i < FNumSlots; ++i) {
        // The pointers lead into FSlots and are good until the next refresh; ReterUso holds that
        // off.
        PKCS11_SLOT* s = &FSlots[i];
        if (s->token && s->token->initialized) r.push_back(s);
    }
    if (r.empty())
        throw ENvDFeException("Nenhum Token ou Smart Card encontrado. Módulo PKCS#11: " + FCaminho);
    return r;
}

void TModuloPKCS11::ReterUso() {
    std::lock_guard trava(FTrava);
    ++FUsos;
}

void TModuloPKCS11::SoltarUso() {
    std::lock_guard trava(FTrava);
    if (FUsos > 0) --FUsos;
}

}  // namespace nv
