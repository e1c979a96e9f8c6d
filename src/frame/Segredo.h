#pragma once
// A text that holds a password or PIN for a moment and wipes it when it goes away.
#include <openssl/crypto.h>

#include <string>

namespace nv {

class TSegredo {
  public:
    TSegredo() = default;
    // Takes the text over and wipes what a short text leaves behind in the source.
    explicit TSegredo(std::string&& texto) : FTexto(std::move(texto)) {
        if (texto.capacity() > 0) OPENSSL_cleanse(texto.data(), texto.capacity());
        texto.clear();
    }
    ~TSegredo() { Limpar(); }
    TSegredo(const TSegredo&) = delete;
    TSegredo& operator=(const TSegredo&) = delete;

    const std::string& Texto() const { return FTexto; }
    const char* c_str() const { return FTexto.c_str(); }
    bool empty() const { return FTexto.empty(); }
    void Limpar() {
        if (!FTexto.empty()) OPENSSL_cleanse(FTexto.data(), FTexto.size());
        FTexto.clear();
    }

  private:
    std::string FTexto;
};

}  // namespace nv
