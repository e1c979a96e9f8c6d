#include "frame/ArquivoAtomico.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <system_error>

#include "frame/DFeSSL.h"

namespace nv {

namespace {

std::string Erro(int e) {
    return std::error_code(e, std::generic_category()).message();
}

[[noreturn]] void FalhaGravar(const std::string& destino, int e) {
    throw ENvDFeException("Não foi possível gravar o arquivo " + destino + ": " + Erro(e));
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

constexpr const char* kPrefixoTemporario = ".nvgravar-";

// A fresh hidden name in `pasta` (which ends with '/' or is empty), carrying this
// process's id like the names of ModeloTemporario.
std::string NomeTemporario(const std::string& pasta) {
    thread_local std::mt19937 gerador{std::random_device{}()};
    static constexpr char letras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string nome = pasta + kPrefixoTemporario + std::to_string(::getpid()) + "-";
    for (int i = 0; i < 8; ++i) nome += letras[gerador() % (sizeof letras - 1)];
    return nome;
}

// Open descriptors a batch may hold: half of the process's limit, so that the
// program's own files and sockets always have room.
std::size_t LimiteAbertos() {
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY) return 1024;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limite.rlim_cur) / 2, 1, 16384);
}

}  // namespace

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

// ---------------------------------------------------------------------------------

struct TGravacaoEmLote::TPendente {
    std::string Destino;
    std::string Pasta;        // with the final '/', or empty for the current folder
    std::string Temporario;   // named temporary file, where the system has no nameless ones
    int Fd = -1;

    ~TPendente() {
        if (Fd >= 0) ::close(Fd);
        if (!Temporario.empty()) ::unlink(Temporario.c_str());
    }

    // The permissions of the file about to be replaced, if there is one.
    void ManterModo() {
        struct stat atual {};
        if (::stat(Destino.c_str(), &atual) == 0 && S_ISREG(atual.st_mode))
            if (::fchmod(Fd, atual.st_mode & 07777) != 0) FalhaGravar(Destino, errno);
    }

    // Gives the written file its name, replacing the old one in one step.
    void Nomear() {
        if (!Temporario.empty()) {
            ManterModo();
            if (::rename(Temporario.c_str(), Destino.c_str()) != 0) FalhaGravar(Destino, errno);
            Temporario.clear();
            return;
        }
        const std::string proprio = "/proc/self/fd/" + std::to_string(Fd);
        if (::linkat(AT_FDCWD, proprio.c_str(), AT_FDCWD, Destino.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno != EEXIST) FalhaGravar(Destino, errno);
        ManterModo();
        // A name cannot be linked over: link under a hidden name, then rename over.
        for (;;) {
            std::string temporario = NomeTemporario(Pasta);
            if (::linkat(AT_FDCWD, proprio.c_str(), AT_FDCWD, temporario.c_str(),
                         AT_SYMLINK_FOLLOW) == 0) {
                if (::rename(temporario.c_str(), Destino.c_str()) != 0) {
                    const int e = errno;
                    ::unlink(temporario.c_str());
                    FalhaGravar(Destino, e);
                }
                return;
            }
            if (errno != EEXIST) FalhaGravar(Destino, errno);
        }
    }
};

TGravacaoEmLote::TGravacaoEmLote(bool sincronizarPastas)
    : FLimiteAbertos(LimiteAbertos()), FSincronizarPastas(sincronizarPastas) {}

TGravacaoEmLote::~TGravacaoEmLote() = default;

std::size_t TGravacaoEmLote::Pendentes() const {
    return FPendentes.size();
}

void TGravacaoEmLote::Adicionar(const std::string& destino, const std::string& texto) {
    auto p = std::make_unique<TPendente>();
    p->Destino = destino;
    p->Pasta = std::filesystem::path(destino).parent_path().string();
    if (!p->Pasta.empty()) {
        p->Pasta += '/';
        // A batch usually writes into one folder: created (or found) once.
        if (p->Pasta != FUltimaPasta) {
            std::error_code ec;
            std::filesystem::create_directories(p->Pasta, ec);
            if (ec)
                throw ENvDFeException("Não foi possível criar a pasta " +
                                      p->Pasta.substr(0, p->Pasta.size() - 1) + ": " +
                                      ec.message());
            FUltimaPasta = p->Pasta;
        }
    }

    // A new file's permissions; a file that replaces another takes the old one's when
    // it gets its name.
    if (!FModoNovo) FModoNovo = static_cast<unsigned>(ModoNovoArquivo());
    const auto modo = static_cast<mode_t>(*FModoNovo);

    LimparTemporariosOrfaos(p->Pasta);
    p->Fd = ::open(p->Pasta.empty() ? "." : p->Pasta.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                   modo);
    if (p->Fd < 0) {
        // File systems without nameless files: a hidden temporary name instead.
        std::string temporario = ModeloTemporario(p->Pasta);
        p->Fd = ::mkostemp(temporario.data(), O_CLOEXEC);
        if (p->Fd < 0) FalhaGravar(destino, errno);
        p->Temporario = std::move(temporario);
    }

    const char* dados = texto.data();
    std::size_t resta = texto.size();
    while (resta > 0) {
        const ssize_t n = ::write(p->Fd, dados, resta);
        if (n < 0) {
            if (errno == EINTR) continue;
            FalhaGravar(destino, errno);
        }
        dados += n;
        resta -= static_cast<std::size_t>(n);
    }
    // A nameless file was created with these permissions already.
    if (!p->Temporario.empty() && ::fchmod(p->Fd, modo) != 0) FalhaGravar(destino, errno);

    FPendentes.push_back(std::move(p));
    if (FPendentes.size() >= FLimiteAbertos) ConcluirPendentes();
}

void TGravacaoEmLote::ConcluirPendentes() {
    if (FPendentes.empty()) return;
    // Contents first: a name never points at data that is not on disk yet.
    const auto cadaUm = [this] {
        for (const auto& p : FPendentes)
            if (::fsync(p->Fd) != 0) FalhaGravar(p->Destino, errno);
    };
    if (FPendentes.size() == 1 || FAdiantarFalhou) {
        // One file, or an early flush that failed: each file on its own (fsync reports
        // the file at fault).
        cadaUm();
        FAdiantarFalhou = false;
    } else {
        std::set<dev_t> sincronizados;
        for (const auto& p : FPendentes) {
            struct stat st {};
            if (::fstat(p->Fd, &st) != 0) FalhaGravar(p->Destino, errno);
            if (!sincronizados.insert(st.st_dev).second) continue;
            if (::syncfs(p->Fd) != 0) {
                // Without a whole-file-system flush, each file on its own.
                cadaUm();
                break;
            }
        }
    }

    std::set<std::string> pastas;
    auto pendentes = std::move(FPendentes);
    FPendentes.clear();
    for (auto& p : pendentes) {
        p->Nomear();
        pastas.insert(p->Pasta);
        p.reset();
    }
    if (FSincronizarPastas)
        for (const std::string& pasta : pastas) SincronizarPasta(pasta);
}

void TGravacaoEmLote::Adiantar() {
    // One flush of the file system holding the newest file covers every pending file
    // on it; files on other file systems wait for Concluir.
    if (!FPendentes.empty() && ::syncfs(FPendentes.back()->Fd) != 0) FAdiantarFalhou = true;
}

void TGravacaoEmLote::Concluir() {
    ConcluirPendentes();
}

void GravarArquivoAtomico(const std::string& destino, const std::string& texto,
                          bool sincronizarPasta) {
    TGravacaoEmLote lote(sincronizarPasta);
    lote.Adicionar(destino, texto);
    lote.Concluir();
}

}  // namespace nv
