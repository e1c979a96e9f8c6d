/*
 * Gives tests a local HTTP or HTTPS server and an HTTP proxy that run inside the test process and
 * record what clients send. Each has an acceptor thread that polls the listening socket and starts
 * one thread per connection, which handles at most one request and then closes. The server takes
 * its answers from the handler given to the constructor, while the proxy answers by itself or
 * tunnels CONNECT to this machine. FTrava guards the recorded lists and the thread lists, and
 * FParar is the stop flag that the read, sleep and poll loops check. Parar joins the threads
 * before the listening socket is closed.
 */
#include "support_servidor_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "frame/Base64.h"
#include "support_pki.h"

namespace nv::teste_http {

namespace {

std::string Minusculas(std::string s) {
    // tolower is undefined for negative values, so a char above 127 has to pass through unsigned
    // char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Aparar(const std::string& s) {
    // The range [i, f) shrinks from both ends and i never passes f, so a text of only blanks gives
    // an empty string.
    std::size_t i = 0, f = s.size();
    while (i < f && (s[i] == ' ' || s[i] == '\t')) ++i;
    while (f > i && (s[f - 1] == ' ' || s[f - 1] == '\t')) --f;
    return s.substr(i, f - i);
}

// Returns a listening socket that the caller must close, and writes its port to porta. Ignoring
// SIGPIPE affects the whole process, not just this socket.
int Escutar(int& porta) {
    // A client that went away must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    int um = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Binding to loopback keeps the port out of reach of other machines.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so parallel test programs don't collide;
    // getsockname reads the choice back below.
    a.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    porta = ntohs(a.sin_port);
    return fd;
}

// Reads wait at most this long, so that a stop is seen.
void TempoLimiteLeitura(int fd) {
    // 100 ms, given as zero seconds plus 100,000 microseconds.
    timeval t{0, 100 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
}

// A connection, plain or TLS, whose reads give up when the server stops.
struct TConexao {
    // The struct owns neither the socket nor the SSL object and has no destructor; whoever fills
    // it in must release both.
    int fd = -1;
    SSL* ssl = nullptr;
    const std::atomic<bool>* parar = nullptr;

    // >0 bytes read, 0 closed, <0 error or stop.
    int Ler(char* buf, int n) {
        for (;;) {
            // Checked before each attempt. Together with the receive timeout, this lets a blocked
            // reader notice a stop after about 100 ms.
            if (parar->load()) return -1;
            if (ssl) {
                const int r = SSL_read(ssl, buf, n);
                if (r > 0) return r;
                const int e = SSL_get_error(ssl, r);
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) continue;
                // A receive timeout may also surface as a system call error. It means no data yet,
                // not a broken connection, so the read is tried again.
                if (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                ERR_clear_error();
                return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
            }
            const ssize_t r = ::recv(fd, buf, static_cast<size_t>(n), 0);
            // Zero is passed on as it is: recv uses it for an orderly close by the peer.
            if (r >= 0) return static_cast<int>(r);
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return -1;
        }
    }

    bool Escrever(const std::string& s) {
        std::size_t feito = 0;
        // One call may take only part of the data, so feito counts the bytes accepted and the loop
        // sends the rest.
        while (feito < s.size()) {
            if (ssl) {
                const int r = SSL_write(ssl, s.data() + feito, static_cast<int>(s.size() - feito));
                if (r <= 0) {
                    const int e = SSL_get_error(ssl, r);
                    // OpenSSL wants an interrupted write repeated with the same data. feito has
                    // not moved, so the next call passes the same pointer and length.
                    if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) continue;
                    ERR_clear_error();
                    return false;
                }
                feito += static_cast<std::size_t>(r);
            } else {
                const ssize_t r = ::send(fd, s.data() + feito, s.size() - feito, MSG_NOSIGNAL);
                if (r < 0) {
                    if (errno == EINTR || errno == EAGAIN) continue;
                    return false;
                }
                feito += static_cast<std::size_t>(r);
            }
        }
        return true;
    }

    // Waits until the peer goes away or the server stops.
    void EsperarFim() {
        char b[512];
        // Whatever the peer still sends is read and thrown away; only a close, an error or a stop
        // ends the loop.
        while (Ler(b, sizeof b) > 0) {
        }
    }
};

// Reads a request head (and body by Content-Length); false on error.
bool LerRequisicao(TConexao& c, TRequisicao& r, std::string& resto) {
    // On entry, resto holds bytes already read from the connection; on success it leaves with
    // those found after this request. The proxy needs them for the start of a tunnel.
    std::string dados = std::move(resto);
    resto.clear();
    std::size_t fim;
    char buf[16384];
    // The whole buffer is searched after each read, because the blank line that ends the head may
    // be split between two reads.
    while ((fim = dados.find("\r\n\r\n")) == std::string::npos) {
        // Bounds a head that never ends. The test comes before each read, so the buffer can pass 1
        // MiB by up to one read.
        if (dados.size() > 1024 * 1024) return false;
        const int n = c.Ler(buf, sizeof buf);
        if (n <= 0) return false;
        dados.append(buf, static_cast<std::size_t>(n));
    }
    const std::string cabeca = dados.substr(0, fim);
    std::string corpo = dados.substr(fim + 4);
    std::size_t p = cabeca.find("\r\n");
    const std::string primeira = cabeca.substr(0, p);
    // The target is what lies between the first and last space. In "GET /a HTTP/1.1" these are at
    // 3 and 6, giving "GET", "/a" and "HTTP/1.1". A single space makes both equal and the line is
    // refused.
    const auto e1 = primeira.find(' '), e2 = primeira.rfind(' ');
    if (e1 == std::string::npos || e2 == e1) return false;
    r.Metodo = primeira.substr(0, e1);
    r.Alvo = primeira.substr(e1 + 1, e2 - e1 - 1);
    r.Versao = primeira.substr(e2 + 1);
    // p stands on the line break before the next header and q on the one after it. The last header
    // has no break behind it, so q is npos, substr takes the rest and the loop ends. A head with
    // only a request line never enters.
    while (p != std::string::npos) {
        const std::size_t q = cabeca.find("\r\n", p + 2);
        const std::string linha = cabeca.substr(p + 2, q == std::string::npos ? q : q - p - 2);
        const auto dp = linha.find(':');
        // A line without a colon is dropped without failing the request.
        if (dp != std::string::npos)
            r.Cabecalhos.emplace_back(linha.substr(0, dp), Aparar(linha.substr(dp + 1)));
        p = q;
    }
    // The body is read by Content-Length alone. Without that header it is empty, and bytes already
    // received go to resto.
    std::size_t tamanho = 0;
    if (r.Tem("Content-Length")) tamanho = std::stoul(r.Cabecalho("Content-Length"));
    // Refuses bodies above 128 MiB before any more of them is read.
    if (tamanho > 128u * 1024 * 1024) return false;
    while (corpo.size() < tamanho) {
        const int n = c.Ler(buf, sizeof buf);
        if (n <= 0) return false;
        corpo.append(buf, static_cast<std::size_t>(n));
    }
    // The surplus has to be copied out before resize cuts it off.
    resto = corpo.substr(tamanho);
    corpo.resize(tamanho);
    r.Corpo = std::move(corpo);
    return true;
}

std::string Motivo(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 400:
            return "Bad Request";
        case 407:
            return "Proxy Authentication Required";
        case 500:
            return "Internal Server Error";
        // Other codes, such as the 403 and 502 sent by the proxy, share this phrase; the number
        // carries the meaning.
        default:
            return "Status";
    }
}

std::string MontarResposta(const TResposta& r) {
    std::string s = "HTTP/1.1 " + std::to_string(r.Status) + " " + Motivo(r.Status) + "\r\n";
    for (const auto& [n, v] : r.Cabecalhos) s += n + ": " + v + "\r\n";
    // The length is computed from the body here, so handlers need not set it. "Connection: close"
    // tells the client that the next request needs a new connection.
    s += "Content-Length: " + std::to_string(r.Corpo.size()) + "\r\nConnection: close\r\n\r\n";
    return s + r.Corpo;
}

std::string ErrosOpenSSL() {
    std::string r;
    // ERR_get_error removes each entry it returns, so this empties the calling thread's queue. Two
    // errors come out as "first; second", and an empty queue gives an empty string.
    while (unsigned long e = ERR_get_error()) {
        char b[256];
        ERR_error_string_n(e, b, sizeof b);
        r += (r.empty() ? "" : "; ") + std::string(b);
    }
    return r;
}

void Dormir(int ms, const std::atomic<bool>& parar) {
    // Sleeps in 10 ms slices instead of once, so a long delay doesn't hold up Parar. The steady
    // clock is immune to changes of the system time.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!parar.load() && std::chrono::steady_clock::now() < fim)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

// Names are compared without regard to case and the first match wins. A missing header and an
// empty one both give an empty string; Tem tells them apart.
std::string TRequisicao::Cabecalho(const std::string& nome) const {
    const std::string m = Minusculas(nome);
    for (const auto& [n, v] : Cabecalhos)
        if (Minusculas(n) == m) return v;
    return {};
}

bool TRequisicao::Tem(const std::string& nome) const {
    const std::string m = Minusculas(nome);
    for (const auto& c : Cabecalhos)
        if (Minusculas(c.first) == m) return true;
    return false;
}

std::vector<std::string> TRequisicao::Nomes() const {
    // Names keep the spelling, order and repeats in which the client sent them.
    std::vector<std::string> r;
    for (const auto& c : Cabecalhos) r.push_back(c.first);
    return r;
}

// ------------------------------------------------------------------------------------

TServidorHttp::TServidorHttp(TManipulador manipulador, TOpcoesServidor opcoes)
    : FManipulador(std::move(manipulador)), FOpcoes(std::move(opcoes)) {
    using teste_pki::Pki;
    // Options left empty fall back to the files of the test PKI.
    if (FOpcoes.Certificado.empty()) FOpcoes.Certificado = Pki("servidor.pem");
    if (FOpcoes.Chave.empty()) FOpcoes.Chave = Pki("servidor-chave.pem");
    if (FOpcoes.CAsClientes.empty()) FOpcoes.CAsClientes = Pki("cadeia-ca.pem");
    if (FOpcoes.Tls) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        // The checks stop at the first failure, and the exception carries the text OpenSSL queued
        // for it.
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, FOpcoes.Certificado.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, FOpcoes.Chave.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_load_verify_locations(ctx, FOpcoes.CAsClientes.c_str(), nullptr) != 1)
            throw std::runtime_error("contexto TLS do servidor de testes: " + ErrosOpenSSL());
        // The client is asked for a certificate in both cases. Without the extra flag it may send
        // none, but one that it does send must still verify against CAsClientes.
        SSL_CTX_set_verify(ctx,
                           FOpcoes.ExigirCertificadoCliente
                               ? SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT
                               : SSL_VERIFY_PEER,
                           nullptr);
        // Zero means no limit was asked for and keeps the default of the library.
        if (FOpcoes.VersaoMinima) SSL_CTX_set_min_proto_version(ctx, FOpcoes.VersaoMinima);
        if (FOpcoes.VersaoMaxima) SSL_CTX_set_max_proto_version(ctx, FOpcoes.VersaoMaxima);
        // One request per connection: no tickets to keep.
        SSL_CTX_set_num_tickets(ctx, 0);
        FContexto = ctx;
    }
    // The socket listens before the constructor returns, so Url works at once and early
    // connections wait in the queue. The thread starts last because it uses the socket and the
    // context.
    FSocket = Escutar(FPorta);
    FAceitador = std::thread([this] { Aceitar(); });
}

TServidorHttp::~TServidorHttp() {
    // The connection threads use the context, so they must have ended before it is freed.
    Parar();
    if (FContexto) SSL_CTX_free(static_cast<SSL_CTX*>(FContexto));
}

void TServidorHttp::Parar() {
    // Only the first call does the work; the destructor's call after an explicit Parar returns
    // here.
    if (FParar.exchange(true)) return;
    // The acceptor goes first: once it has ended, no new entry can appear in FThreads.
    if (FAceitador.joinable()) FAceitador.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard t(FTrava);
        // The list is taken out under the lock but joined without it. Connection threads lock
        // FTrava to record requests, so joining while holding it could deadlock.
        threads.swap(FThreads);
    }
    for (auto& t : threads) t.join();
    // Closed only now because the acceptor was polling this descriptor, whose number could
    // otherwise be reused by another file.
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
}

std::string TServidorHttp::Url(const std::string& caminho) const {
    return std::string(FOpcoes.Tls ? "https" : "http") + "://localhost:" + std::to_string(FPorta) +
           caminho;
}

std::vector<TRequisicao> TServidorHttp::Requisicoes() const {
    // A copy is returned under the lock, since connection threads may be appending while the test
    // looks at the list.
    std::lock_guard t(FTrava);
    return FRequisicoes;
}

std::vector<std::string> TServidorHttp::FalhasTls() const {
    std::lock_guard t(FTrava);
    return FFalhasTls;
}

void TServidorHttp::Aceitar() {
    while (!FParar.load()) {
        pollfd p{FSocket, POLLIN, 0};
        // The 50 ms limit brings the loop back to the stop flag when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Counted before any TLS or HTTP exchange, so connections that fail later are included.
        ++FConexoes;
        std::lock_guard t(FTrava);
        // Finished threads stay in the list until Parar joins them.
        FThreads.emplace_back([this, fd] { Atender(fd); });
    }
}

void TServidorHttp::Atender(int fd) {
    TempoLimiteLeitura(fd);
    TConexao c;
    c.fd = fd;
    c.parar = &FParar;
    // Shared ending for each way out of this method. The TLS close message needs the socket, so
    // the descriptor is closed last.
    auto fim = [&] {
        if (c.ssl) {
            SSL_shutdown(c.ssl);
            SSL_free(c.ssl);
        }
        ERR_clear_error();
        ::close(fd);
    };

    // The TCP connection is accepted but nothing is ever sent, so a client waiting for a TLS
    // handshake meets silence until it gives up or the server stops.
    if (FOpcoes.SemHandshake) {
        c.EsperarFim();
        fim();
        return;
    }
    if (FContexto) {
        c.ssl = SSL_new(static_cast<SSL_CTX*>(FContexto));
        SSL_set_fd(c.ssl, fd);
        // SSL_accept continues where it left off, so a read timeout in mid-handshake just leads to
        // another call.
        for (;;) {
            const int r = SSL_accept(c.ssl);
            if (r == 1) break;
            const int e = SSL_get_error(c.ssl, r);
            const bool repetir =
                e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ||
                (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
            if (repetir && !FParar.load()) continue;
            std::string erro = ErrosOpenSSL();
            {
                std::lock_guard t(FTrava);
                // With no queued text the numeric code is kept instead, such as "handshake 5" for
                // SSL_ERROR_SYSCALL.
                FFalhasTls.push_back(erro.empty() ? "handshake " + std::to_string(e) : erro);
            }
            fim();
            return;
        }
    }

    TRequisicao req;
    std::string resto;
    if (!LerRequisicao(c, req, resto)) {
        // A TLS 1.3 client certificate is checked after the handshake: record that too.
        std::string erro = ErrosOpenSSL();
        if (!erro.empty()) {
            std::lock_guard t(FTrava);
            FFalhasTls.push_back(erro);
        }
        fim();
        return;
    }
    if (c.ssl) {
        req.VersaoTLS = SSL_get_version(c.ssl);
        // The certificate is borrowed from the connection and must not be freed, unlike the number
        // and the hex text made from it below.
        if (X509* x = SSL_get0_peer_certificate(c.ssl)) {
            // Zero-filled so that a subject without a common name gives an empty string; longer
            // names are cut to fit.
            char cn[512] = {};
            X509_NAME_get_text_by_NID(X509_get_subject_name(x), NID_commonName, cn, sizeof cn);
            req.TitularCliente = cn;
            if (BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(x), nullptr)) {
                // The text is upper-case hex with two digits per byte: serial 10 becomes "0A".
                char* hex = BN_bn2hex(bn);
                req.SerieCliente = hex ? hex : "";
                OPENSSL_free(hex);
                BN_free(bn);
            }
        }
    }
    {
        std::lock_guard t(FTrava);
        // Recorded before the handler runs, so a test can see the request even when the answer is
        // late or never comes.
        FRequisicoes.push_back(req);
    }
    // Requests being handled at once: from the request read to the answer about to go.
    const int ativos = ++FAtivos;
    // Raises the maximum without a lock. With m at 2 and ativos at 3, the exchange tries to store
    // 3; if another thread stored 4 first, m is reloaded as 4 and the loop ends with nothing to
    // do.
    for (int m = FMaximo.load(); ativos > m && !FMaximo.compare_exchange_weak(m, ativos);) {
    }
    // The handler runs on the connection's thread without FTrava, so several calls may overlap and
    // state it shares needs its own protection. An exception leaving it would end the program.
    TResposta resp = FManipulador(req);
    // The delay lies inside the counted span, so delayed requests that overlap raise FMaximo.
    if (resp.AtrasoMs > 0) Dormir(resp.AtrasoMs, FParar);
    --FAtivos;
    // This wins over GotejarMs when both are set.
    if (resp.NuncaResponder) {
        c.EsperarFim();
    } else if (resp.GotejarMs > 0) {
        const std::string texto = MontarResposta(resp);
        // The body ends the text, so the difference in sizes is the length of the head. The head
        // goes out at once and the body one byte at a time: 5 bytes at 100 ms each take about half
        // a second.
        const std::size_t cabeca = texto.size() - resp.Corpo.size();
        bool ok = c.Escrever(texto.substr(0, cabeca));
        for (std::size_t i = cabeca; ok && i < texto.size() && !FParar.load(); ++i) {
            Dormir(resp.GotejarMs, FParar);
            ok = c.Escrever(texto.substr(i, 1));
        }
    } else if (!FParar.load()) {
        c.Escrever(MontarResposta(resp));
    }
    fim();
}

// ------------------------------------------------------------------------------------

TProxyHttp::TProxyHttp(std::string usuario, std::string senha)
    : FUsuario(std::move(usuario)), FSenha(std::move(senha)) {
    // The port is known and listening before the acceptor starts and the constructor returns.
    FSocket = Escutar(FPorta);
    FAceitador = std::thread([this] { Aceitar(); });
}

TProxyHttp::~TProxyHttp() {
    Parar();
}

void TProxyHttp::Parar() {
    // Stops in the same order as the server: acceptor, then connection threads with the lock
    // released, then the socket.
    if (FParar.exchange(true)) return;
    if (FAceitador.joinable()) FAceitador.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard t(FTrava);
        threads.swap(FThreads);
    }
    for (auto& t : threads) t.join();
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
}

std::vector<std::string> TProxyHttp::Linhas() const {
    std::lock_guard t(FTrava);
    return FLinhas;
}

std::vector<TRequisicao> TProxyHttp::Requisicoes() const {
    std::lock_guard t(FTrava);
    return FRequisicoes;
}

std::vector<std::string> TProxyHttp::Autorizacoes() const {
    std::lock_guard t(FTrava);
    return FAutorizacoes;
}

void TProxyHttp::Aceitar() {
    while (!FParar.load()) {
        pollfd p{FSocket, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard t(FTrava);
        // The thread is added under the lock that Parar takes to empty the list.
        FThreads.emplace_back([this, fd] { Atender(fd); });
    }
}

void TProxyHttp::Atender(int fd) {
    TempoLimiteLeitura(fd);
    TConexao c;
    c.fd = fd;
    c.parar = &FParar;
    TRequisicao req;
    std::string resto;
    if (!LerRequisicao(c, req, resto)) {
        ::close(fd);
        return;
    }
    // A request without this header gives an empty string, which is recorded like any other value.
    const std::string autorizacao = req.Cabecalho("Proxy-Authorization");
    {
        std::lock_guard t(FTrava);
        // The three lists grow together under one lock, so the same index describes the same
        // request in each. This comes before the password check, so refused requests are listed
        // too.
        FLinhas.push_back(req.Metodo + " " + req.Alvo + " " + req.Versao);
        FAutorizacoes.push_back(autorizacao);
        FRequisicoes.push_back(req);
    }
    // An empty user turns the check off. Otherwise the header must match exactly: user "u" with
    // password "p" needs "Basic dTpw".
    if (!FUsuario.empty() && autorizacao != "Basic " + CodificarBase64(FUsuario + ":" + FSenha)) {
        TResposta r;
        r.Status = 407;
        r.Cabecalhos.emplace_back("Proxy-Authenticate", "Basic realm=\"teste\"");
        c.Escrever(MontarResposta(r));
        ::close(fd);
        return;
    }
    // Plain requests are not forwarded. The body made here repeats method and target, which lets a
    // test tell that the request came through the proxy.
    if (req.Metodo != "CONNECT") {
        TResposta r;
        r.Corpo = "pelo proxy: " + req.Metodo + " " + req.Alvo;
        c.Escrever(MontarResposta(r));
        ::close(fd);
        return;
    }
    // Tunnels only ever lead to this machine.
    const auto dp = req.Alvo.rfind(':');
    // For "localhost:8443" the colon is at 9, leaving "localhost" as the host. Without a colon
    // this copies the whole target, and the test on dp below refuses it.
    const std::string host = req.Alvo.substr(0, dp);
    if (dp == std::string::npos || (host != "localhost" && host != "127.0.0.1")) {
        TResposta r;
        r.Status = 403;
        c.Escrever(MontarResposta(r));
        ::close(fd);
        return;
    }
    const int destino = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The address is always loopback; only the port comes from the target.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(req.Alvo.substr(dp + 1))));
    if (destino < 0 || ::connect(destino, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (destino >= 0) ::close(destino);
        TResposta r;
        r.Status = 502;
        c.Escrever(MontarResposta(r));
        ::close(fd);
        return;
    }
    // Ends the HTTP part of the connection. It must go out before any tunnel data, because the
    // client reads what follows as bytes from the destination.
    c.Escrever("HTTP/1.1 200 Connection established\r\n\r\n");
    // Bytes the client sent right behind the CONNECT head were already read into resto; without
    // this the destination would miss the start of the stream.
    if (!resto.empty()) ::send(destino, resto.data(), resto.size(), MSG_NOSIGNAL);
    char buf[16384];
    while (!FParar.load()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {destino, POLLIN, 0}};
        // The 100 ms limit lets an idle tunnel notice FParar.
        if (::poll(p, 2, 100) <= 0) continue;
        bool fim = false;
        for (int i = 0; i < 2 && !fim; ++i) {
            // Hang-ups and errors also go on to recv, which reports them as zero or a negative
            // value once no data is left.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // A close on either side ends both directions; the tunnel is never kept half open.
                fim = true;
                break;
            }
            // Index 1 - i is the opposite end: 0 is the client and 1 the destination.
            if (::send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) fim = true;
        }
        if (fim) break;
    }
    ::close(destino);
    ::close(fd);
}

// ------------------------------------------------------------------------------------

bool EsperarAte(const std::function<bool()>& condicao, int ms) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so it runs at least once even when ms is 0. It is
    // called about every 10 ms on the calling thread and must lock any state it shares.
    while (!condicao()) {
        if (std::chrono::steady_clock::now() >= fim) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void LimparProxyAmbiente() {
    // HTTP clients such as libcurl take proxies from these variables, in lower or upper case.
    // Clearing them keeps the machine's settings out of the tests; do it before other threads read
    // the environment.
    for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                          "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        ::unsetenv(v);
}

}  // namespace nv::teste_http
