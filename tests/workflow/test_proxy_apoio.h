/*
 * Relays bytes between local clients and a local server, using one thread that polls the sockets.
 * The constructor opens the listening socket and starts the loop; the loop accepts a client,
 * connects to the destination and copies data both ways until either side ends. While it runs,
 * only the loop touches the pairs of sockets. Other threads set atomic flags, and write to a pipe
 * when the loop must notice at once. The destructor stops and joins the loop before it closes what
 * is left.
 */
#pragma once
// A small TCP relay on loopback that stands between the program and the database server,
// so that a test can cut the connection at the moment it chooses (the server itself
// keeps running for the other tests): every open connection closed at once, and new
// ones refused until the test lets them through again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace nvteste {

class TProxyTcp {
  public:
    explicit TProxyTcp(int portaDestino) : FDestino(portaDestino) {
        FEscuta = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int um = 1;
        ::setsockopt(FEscuta, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // sin_port stays 0, so the system picks a free port; getsockname below reads it back for
        // Porta.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FEscuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(FEscuta, 16) != 0)
            throw std::runtime_error("proxy: bind/listen falhou");
        socklen_t n = sizeof a;
        ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&a), &n);
        FPorta = ntohs(a.sin_port);
        // Non-blocking because the loop reads until the pipe is empty, and a blocking read would
        // then hang there.
        if (::pipe2(FAcordar, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("proxy: pipe falhou");
        FLaco = std::thread([this] { Laco(); });
    }
    ~TProxyTcp() {
        // The flag comes before the wake-up, so the loop sees it when poll returns. Joining before
        // the closes keeps the loop from using closed descriptors.
        FFim = true;
        Acordar();
        FLaco.join();
        for (auto& [a, b] : FPares) {
            ::close(a);
            ::close(b);
        }
        ::close(FEscuta);
        ::close(FAcordar[0]);
        ::close(FAcordar[1]);
    }
    TProxyTcp(const TProxyTcp&) = delete;
    TProxyTcp& operator=(const TProxyTcp&) = delete;

    int Porta() const { return FPorta; }
    // Every open connection is closed, on both sides; returns once they are.
    void Cortar() {
        // The loop clears the flag only after closing the pairs, which is what the wait below
        // relies on.
        FCortar = true;
        Acordar();
        while (FCortar) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // New connections are closed as soon as they arrive (true) or relayed (false).
    void Recusar(bool recusar) { FRecusar = recusar; }
    // Connections accepted so far.
    int Conexoes() const { return FConexoes; }

  private:
    void Acordar() {
        const char c = 1;
        // A write that fails because the pipe is full can be ignored: a wake-up is already waiting
        // in it.
        [[maybe_unused]] const auto n = ::write(FAcordar[1], &c, 1);
    }

    int ConectarDestino() const {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(FDestino));
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }

    void FecharTodos() {
        for (auto& [a, b] : FPares) {
            ::shutdown(a, SHUT_RDWR);
            ::shutdown(b, SHUT_RDWR);
            ::close(a);
            ::close(b);
        }
        FPares.clear();
    }

    void Laco() {
        char buf[65536];
        while (!FFim) {
            // The cut comes before the list for poll is built, so the descriptors it closes don't
            // get into it.
            if (FCortar) {
                FecharTodos();
                FCortar = false;
            }
            // Two fixed entries come first, so pair i sits at 2 + 2i and 3 + 2i: pair 1 is at 4
            // and 5.
            std::vector<pollfd> fds{{FEscuta, POLLIN, 0}, {FAcordar[0], POLLIN, 0}};
            for (auto& [a, b] : FPares) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
            // Bytes left unread would make the following polls return at once.
            if (fds[1].revents) {
                while (::read(FAcordar[0], buf, sizeof buf) > 0) {
                }
            }
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(FEscuta, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    // Counted before the refusal, so refused connections and those whose
                    // destination can't be reached are in the total too.
                    ++FConexoes;
                    const int d = FRecusar ? -1 : ConectarDestino();
                    if (d < 0) {
                        ::close(c);
                    } else {
                        FPares.emplace_back(c, d);
                    }
                }
                continue;  // the pair list changed
            }
            std::vector<std::size_t> mortos;
            for (std::size_t i = 0; i < FPares.size(); ++i) {
                const pollfd& pa = fds[2 + 2 * i];
                const pollfd& pb = fds[3 + 2 * i];
                bool morto = false;
                for (auto [de, para, ev] : {std::tuple{FPares[i].first, FPares[i].second, pa.revents},
                                            std::tuple{FPares[i].second, FPares[i].first, pb.revents}}) {
                    // A hang-up or error event also goes to read, whose 0 or -1 marks the pair as
                    // dead. Once one direction has failed, the other isn't tried.
                    if (morto || !ev) continue;
                    const ssize_t n = ::read(de, buf, sizeof buf);
                    if (n <= 0) {
                        morto = true;
                        continue;
                    }
                    // write may take fewer bytes than asked, so it is repeated with the rest: if
                    // 600 of 1000 went, the next call sends 400 from buf + 600.
                    for (ssize_t feito = 0; feito < n;) {
                        const ssize_t w = ::write(para, buf + feito, static_cast<std::size_t>(n - feito));
                        if (w <= 0) {
                            morto = true;
                            break;
                        }
                        feito += w;
                    }
                }
                if (morto) mortos.push_back(i);
            }
            // Erased from the highest index down: with 1 and 3 dead, erasing 1 first would move
            // pair 3 to index 2.
            for (auto it = mortos.rbegin(); it != mortos.rend(); ++it) {
                ::close(FPares[*it].first);
                ::close(FPares[*it].second);
                FPares.erase(FPares.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
    }

    int FDestino;
    int FEscuta = -1;
    int FPorta = 0;
    int FAcordar[2] = {-1, -1};
    std::vector<std::pair<int, int>> FPares;  // (client, server), owned by the loop
    std::atomic<bool> FFim{false}, FCortar{false}, FRecusar{false};
    std::atomic<int> FConexoes{0};
    std::thread FLaco;
};

}  // namespace nvteste
