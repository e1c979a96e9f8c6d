#pragma once
// A PKCS#11 module (token or smart-card driver) loaded through libp11, shared by every
// back end of the process that names the same file: a module is initialised once and
// finalised when its last user lets it go, so one user never pulls the token away from
// another.
#include <libp11.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nv {

class TModuloPKCS11 {
  public:
    // Raises ENvDFeException when the module cannot be found or loaded.
    static std::shared_ptr<TModuloPKCS11> Obter(const std::string& caminho);
    ~TModuloPKCS11();
    TModuloPKCS11(const TModuloPKCS11&) = delete;
    TModuloPKCS11& operator=(const TModuloPKCS11&) = delete;

    const std::string& Caminho() const { return FCaminho; }
    std::string Descricao() const;
    // Slots holding an initialised token; "Nenhum Token..." when there is none. The slot
    // list is refreshed only while no certificate of this module is in use, because a
    // refresh may free the objects of a token that went away.
    std::vector<PKCS11_SLOT*> SlotsComToken();
    void ReterUso();
    void SoltarUso();
    // libp11 objects of this module are used under this lock.
    std::recursive_mutex& Trava() { return FTrava; }

  private:
    explicit TModuloPKCS11(std::string caminho);

    std::string FCaminho;
    PKCS11_CTX* FCtx = nullptr;
    PKCS11_SLOT* FSlots = nullptr;
    unsigned int FNumSlots = 0;
    int FUsos = 0;
    std::recursive_mutex FTrava;
};

}  // namespace nv
