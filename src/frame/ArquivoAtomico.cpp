#include "frame/ArquivoAtomico.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "frame/DFeSSL.h"

namespace nv {

namespace {

std::string Erro(int e) {
    return std::error_code(e, std::generic_category()).message();
}

// Permissions a plain create would give a new file: 0666 less the process umask, read
// from /proc so that the umask is not changed, even briefly, under other threads.
mode_t ModoNovoArquivo() {
    mode_t mascara = 022;
    std::ifstream st("/proc/self/status");
    std::string linha;
    while (std::getline(st, linha)) {
        if (linha.rfind("Umask:", 0) == 0) {
            try {
                mascara = static_cast<mode_t>(std::stoul(linha.substr(6), nullptr, 8));
            } catch (...) {
            }
            break;
        }
    }
    return 0666 & ~mascara;
}

}  // namespace

namespace {
constexpr const char* kPrefixoTemporario = ".nvgravar-";
}

std::string ModeloTemporario(const std::string& pasta) {
    return pasta + kPrefixoTemporario + std::to_string(::getpid()) + "-XXXXXX";
}

void LimparTemporariosOrfaos(const std::string& pasta) {
    static std::mutex trava;
    static std::set<std::string> limpas;
    const std::string chave = pasta.empty() ? "." : pasta;
    {
        std::lock_guard<std::mutex> g(trava);
        if (!limpas.insert(chave).second) return;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(chave, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (nome.rfind(kPrefixoTemporario, 0) != 0) continue;
        const std::string resto = nome.substr(std::char_traits<char>::length(kPrefixoTemporario));
        const std::size_t traco = resto.find('-');
        if (traco == std::string::npos || traco == 0) continue;
        pid_t pid = 0;
        try {
            pid = static_cast<pid_t>(std::stol(resto.substr(0, traco)));
        } catch (...) {
            continue;
        }
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno == EPERM) continue;  // still running
        std::error_code e2;
        std::filesystem::remove(it->path(), e2);
    }
}

void SincronizarPasta(const std::string& pasta) {
    const int dfd = ::open(pasta.empty() ? "." : pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void GravarArquivoAtomico(const std::string& destino, const std::string& texto,
                          bool sincronizarPasta) {
    const std::filesystem::path alvo(destino);
    std::string pasta = alvo.parent_path().string();
    if (!pasta.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);
        if (ec)
            throw ENvDFeException("Não foi possível criar a pasta " + pasta + ": " + ec.message());
        pasta += '/';
    }

    mode_t modo = ModoNovoArquivo();
    struct stat atual {};
    if (::stat(destino.c_str(), &atual) == 0 && S_ISREG(atual.st_mode))
        modo = atual.st_mode & 07777;

    LimparTemporariosOrfaos(pasta);
    std::string temporario = ModeloTemporario(pasta);
    const int fd = ::mkostemp(temporario.data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        throw ENvDFeException("Não foi possível gravar o arquivo " + destino + ": " + Erro(e));
    }

    auto falhar = [&](int e, bool aberto) {
        if (aberto) ::close(fd);
        ::unlink(temporario.c_str());
        throw ENvDFeException("Não foi possível gravar o arquivo " + destino + ": " + Erro(e));
    };

    const char* p = texto.data();
    std::size_t resta = texto.size();
    while (resta > 0) {
        const ssize_t n = ::write(fd, p, resta);
        if (n < 0) {
            if (errno == EINTR) continue;
            falhar(errno, true);
        }
        p += n;
        resta -= static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, modo) != 0) falhar(errno, true);
    if (::fsync(fd) != 0) falhar(errno, true);
    if (::close(fd) != 0) falhar(errno, false);
    if (::rename(temporario.c_str(), destino.c_str()) != 0) falhar(errno, false);

    if (sincronizarPasta) SincronizarPasta(pasta);
}

}  // namespace nv
