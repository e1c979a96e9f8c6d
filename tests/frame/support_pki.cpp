/*
 * Gives tests certificate values by running the openssl command line through the shell and
 * trimming its text. The field readers quote the path with Aspas, run the command with Executar
 * and throw when the exit code is not zero. Folders handed out by PastaTemporaria are noted in one
 * global list, whose destructor deletes them at normal process exit. PrepararToken changes the
 * process environment, so it has to run before SoftHSM2 is initialized and reads its
 * configuration.
 */
#include "support_pki.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace nv::teste_pki {

std::string Pki(const std::string& nome) {
    return std::string(NV_PKI_DIR) + "/" + nome;
}

std::string LerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    if (!f) throw std::runtime_error("arquivo de teste ausente: " + caminho);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void GravarArquivo(const std::string& caminho, const std::string& dados) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(dados.data(), static_cast<std::streamsize>(dados.size()));
    if (!f) throw std::runtime_error("não gravou: " + caminho);
}

namespace {
// Folders of this process, removed when it ends.
struct PastasDoProcesso {
    std::vector<std::filesystem::path> pastas;
    ~PastasDoProcesso() {
        // The error_code overload keeps remove_all from throwing, since an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        for (auto& p : pastas) std::filesystem::remove_all(p, ec);
    }
};
PastasDoProcesso gPastas;
}  // namespace

std::string PastaTemporaria(const std::string& nome) {
    // The process id keeps test programs that run at the same time apart. The same name used twice
    // in one process gives the same path, emptied again.
    auto p = std::filesystem::path(NV_BINARY_DIR) / "tmp-testes" /
             (nome + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    gPastas.pastas.push_back(p);
    return p.string();
}

TSaida Executar(const std::string& comando) {
    TSaida r;
    FILE* p = ::popen(comando.c_str(), "r");
    // A failed popen leaves rc at its default of -1, so callers see it as a failed command.
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.texto.append(buf.data(), n);
    int st = ::pclose(p);
    // A shell ended by a signal has no exit code and is reported as -1.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    while (!r.texto.empty() && (r.texto.back() == '\n' || r.texto.back() == '\r'))
        r.texto.pop_back();
    return r;
}

std::string Aspas(const std::string& s) {
    std::string r = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

std::string CampoX509(const std::string& pem, const std::string& opcao) {
    auto s = Executar("openssl x509 -in " + Aspas(pem) + " -noout " + opcao);
    if (s.rc != 0) throw std::runtime_error("openssl x509 falhou: " + opcao);
    // Only the first "=" is a separator: "subject=CN=Ana" gives "CN=Ana".
    auto p = s.texto.find('=');
    return p == std::string::npos ? s.texto : s.texto.substr(p + 1);
}

std::string SerieOpenSSL(const std::string& pem) {
    return CampoX509(pem, "-serial");
}

std::string SHA1OpenSSL(const std::string& pem) {
    std::string f = CampoX509(pem, "-fingerprint -sha1"), r;
    // Drops the separators, so "AB:CD" becomes "ABCD".
    for (char c : f)
        if (c != ':') r += c;
    return r;
}

namespace {
const std::string kNameopt =
    " -nameopt esc_2253,esc_ctrl,utf8,dump_unknown,dump_der,sep_comma_plus_space,sname";
}

std::string TitularOpenSSL(const std::string& pem) {
    return CampoX509(pem, "-subject" + kNameopt);
}
std::string EmissorOpenSSL(const std::string& pem) {
    return CampoX509(pem, "-issuer" + kNameopt);
}

std::string DerBase64OpenSSL(const std::string& pem) {
    // The -A option keeps the Base64 on one line, so the result has no inner line breaks.
    auto s = Executar("openssl x509 -in " + Aspas(pem) + " -outform DER | openssl base64 -A");
    if (s.rc != 0) throw std::runtime_error("openssl base64 falhou");
    return s.texto;
}

std::string VencimentoLocalOpenSSL(const std::string& pem) {
    std::string fim = CampoX509(pem, "-enddate");  // e.g. "Dec 14 02:07:07 2029 GMT"
    // The input names GMT, but date prints in the time zone of this process, so the result depends
    // on TZ.
    auto s = Executar("date -d " + Aspas(fim) + " +%Y-%m-%dT%H:%M:%S");
    if (s.rc != 0) throw std::runtime_error("date falhou: " + fim);
    return s.texto;
}

std::map<std::string, std::string> TokenEnv() {
    std::map<std::string, std::string> r;
    std::ifstream f(Pki("token.env"));
    std::string linha;
    while (std::getline(f, linha)) {
        auto p = linha.find('=');
        // Lines without "=" are skipped, a value may itself contain "=", and the last of repeated
        // keys wins.
        if (p != std::string::npos) r[linha.substr(0, p)] = linha.substr(p + 1);
    }
    return r;
}

std::string PrepararToken() {
    auto env = TokenEnv();
    ::setenv("SOFTHSM2_CONF", env["SOFTHSM2_CONF"].c_str(), 1);
    return env["NV_PKCS11_MODULE"];
}

}  // namespace nv::teste_pki
