#pragma once
// What the fuzz targets share: the input as text, a check that aborts (libFuzzer keeps
// the input that made it fail), and one scratch folder per process for the files a
// target's code writes, emptied after every input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace nvfuzz {

inline std::string Texto(const std::uint8_t* dados, std::size_t tamanho) {
    return std::string(reinterpret_cast<const char*>(dados), tamanho);
}

inline void Verificar(bool condicao) {
    if (!condicao) std::abort();
}

// A folder of this process under /dev/shm when there is one (the targets write files on
// every input), removed when the process ends normally.
class TPastaFuzz {
  public:
    TPastaFuzz() {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        std::string modelo = (base / "nv-fuzz-XXXXXX").string();
        if (!::mkdtemp(modelo.data())) std::abort();
        FCaminho = modelo;
    }
    ~TPastaFuzz() {
        std::error_code ec;
        std::filesystem::remove_all(FCaminho, ec);
    }
    const std::filesystem::path& Caminho() const { return FCaminho; }
    // With the trailing separator, as the components take folders.
    std::string Texto() const { return FCaminho.string() + "/"; }
    std::string Arquivo(const std::string& nome) const { return (FCaminho / nome).string(); }

    // What the input left must be plain files right in the folder (names taken from an
    // answer never reach another folder); then the folder is emptied for the next input.
    void VerificarEEsvaziar() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(FCaminho, ec)) {
            Verificar(e.is_regular_file());
            std::filesystem::remove(e.path(), ec);
        }
    }

  private:
    std::filesystem::path FCaminho;
};

// The scratch folder of this process, made at first use.
inline TPastaFuzz& PastaDoProcesso() {
    static TPastaFuzz pasta;
    return pasta;
}

}  // namespace nvfuzz
