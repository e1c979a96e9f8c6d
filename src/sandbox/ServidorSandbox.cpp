#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "sandbox/ProcessadorSandbox.h"
#include "sandbox/Sandbox.h"

namespace nv::sandbox {

namespace {

const char* const kTextoPlano = "text/plain; charset=utf-8";
const char* const kCaminhosRecepcao1[] = {"/WsREINF/RecepcaoLoteReinf.svc",
                                          "/RecepcaoLoteReinf.svc"};
const char* const kCaminhosConsulta1[] = {"/WsREINFConsultas/ConsultasReinf.svc",
                                          "/WsREINF/ConsultasReinf.svc", "/ConsultasReinf.svc"};
const char* const kPrefixoConsulta2 = "/consulta/lotes/";
const char* const kPrefixoRecibos2 = "/consulta/reciboevento/";

// The handshake lets any certificate (or none) through; each request is then answered
// 496 or 495 as the tax authority does, so the client reads an HTTP status rather than
// a bare TLS alert.
int AceitarParaAvaliar(int, X509_STORE_CTX*) {
    return 1;
}

bool Entre(const std::string& caminho, const char* const* lista, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (caminho == lista[i]) return true;
    return false;
}

// First common name of the subject in UTF-8, or empty when there is none or it cannot be
// converted. OpenSSL allocates the converted text, hence the copy and the free.
std::string NomeComum(X509* x) {
    X509_NAME* n = X509_get_subject_name(x);
    int i = X509_NAME_get_index_by_NID(n, NID_commonName, -1);
    if (i < 0) return "";
    unsigned char* u = nullptr;
    int len = ASN1_STRING_to_UTF8(&u, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(n, i)));
    if (len < 0) return "";
    std::string r(reinterpret_cast<char*>(u), static_cast<std::size_t>(len));
    OPENSSL_free(u);
    return r;
}

}  // namespace

// Processador is declared before Http so that it is destroyed after it. The thread must be joined
// before destruction, since destroying a joinable std::thread ends the process; the Parar in the
// server's destructor sees to that.
struct TServidorSandbox::TImpl {
    TConfiguracao Config;
    std::vector<std::string> CasDer;
    std::unique_ptr<TProcessador> Processador;
    std::unique_ptr<httplib::SSLServer> Http;
    std::thread Thread;
    int Porta = 0;
    // Filled by PrepararTls, which can only return false to httplib, and read by Iniciar to throw
    // with the reason.
    std::string ErroTls;
    std::mutex MutexEspera;
    std::condition_variable Espera;
    bool Parando = false;
    std::atomic<std::uint64_t> Requisicoes{0}, Handshakes{0}, NanossegundosAtendendo{0};

    // OpenSSL calls this at many points of a connection, and only the end of a handshake counts.
    // Being static, it finds its server through the app data that PrepararTls sets on the context.
    static void AoMudarTls(const SSL* ssl, int onde, int) {
        if (!(onde & SSL_CB_HANDSHAKE_DONE)) return;
        if (auto* s = static_cast<TImpl*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))))
            ++s->Handshakes;
    }

    bool PrepararTls(SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(&ctx, Config.Certificado.c_str()) != 1) {
            ErroTls = "Não foi possível ler o certificado do servidor: " + Config.Certificado;
            return false;
        }
        if (SSL_CTX_use_PrivateKey_file(&ctx, Config.Chave.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(&ctx) != 1) {
            ErroTls =
                "Não foi possível ler a chave do servidor (ou ela não corresponde ao "
                "certificado): " +
                Config.Chave;
            return false;
        }
        X509_STORE* store = SSL_CTX_get_cert_store(&ctx);
        // These names go to the client in the handshake, so it can choose a certificate from one
        // of the issuers. The context takes ownership of the list, which is why it is not freed
        // here; the store keeps its own reference to each certificate, so x is freed.
        STACK_OF(X509_NAME)* nomes = sk_X509_NAME_new_null();
        for (const auto& der : CasDer) {
            const auto* p = reinterpret_cast<const unsigned char*>(der.data());
            X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
            if (!x) continue;
            X509_STORE_add_cert(store, x);
            sk_X509_NAME_push(nomes, X509_NAME_dup(X509_get_subject_name(x)));
            X509_free(x);
        }
        SSL_CTX_set_client_CA_list(&ctx, nomes);
        // SSL_VERIFY_PEER alone asks for a certificate but lets a client without one finish the
        // handshake. The callback continues after an error without clearing it, so
        // SSL_get_verify_result still gives AvaliarCliente the reason.
        SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER, AceitarParaAvaliar);
        SSL_CTX_set_verify_depth(&ctx, 8);
        SSL_CTX_set_app_data(&ctx, this);
        SSL_CTX_set_info_callback(&ctx, AoMudarTls);
        static const unsigned char contexto[] = "nvreinf-sandbox";
        // When client certificates are requested, OpenSSL will not resume a session unless this
        // context is set. The length leaves out the final zero byte.
        SSL_CTX_set_session_id_context(&ctx, contexto, sizeof contexto - 1);
        return true;
    }

    // 0 when the client certificate is accepted (quem filled), else 495/496 with the reason.
    int AvaliarCliente(const httplib::Request& req, TChamador& quem, std::string& motivo) {
        const SSL* ssl = req.ssl;
        X509* cert = ssl ? SSL_get0_peer_certificate(ssl) : nullptr;
        if (!cert) {
            motivo =
                "Certificado digital do cliente não informado: o serviço exige autenticação "
                "mútua.\n";
            return 496;
        }
        // Must come after the test for a missing certificate, because OpenSSL reports X509_V_OK
        // when none was presented.
        long v = SSL_get_verify_result(ssl);
        if (v != X509_V_OK) {
            motivo = "Certificado digital do cliente não aceito: " +
                     std::string(X509_verify_cert_error_string(v)) + ".\n";
            return 495;
        }
        std::string cn = NomeComum(cert);
        // The document is what follows the last colon: EMPRESA:12345678000195 gives type 1, root
        // 12345678 and a Documento of all 14 digits, while 11 digits give type 2 with the number
        // whole. A name without a colon, or with anything else after it, leaves quem unfilled and
        // the result is still 0.
        std::string doc =
            cn.substr(cn.rfind(':') == std::string::npos ? cn.size() : cn.rfind(':') + 1);
        bool digitos = !doc.empty() && doc.find_first_not_of("0123456789") == std::string::npos;
        if (digitos && doc.size() == 14) {
            quem.Contribuinte = {"1", doc.substr(0, 8)};
            quem.Documento = doc;
        } else if (digitos && doc.size() == 11) {
            quem.Contribuinte = {"2", doc};
            quem.Documento = doc;
        }
        return 0;
    }

    // A known path with the wrong method falls out of its branch to the 405 at the end: GET
    // /recepcao/lotes gives 405, an unknown path 404.
    TResposta Rotear(const httplib::Request& req, const TChamador& quem) {
        const std::string& p = req.path;
        const bool post = req.method == "POST";
        const bool get = req.method == "GET";
        const std::string tipo = req.get_header_value("Content-Type");
        if (p == "/recepcao/lotes") {
            if (post) return Processador->ReceberLote2(tipo, req.body, quem);
        } else if (p.rfind(kPrefixoConsulta2, 0) == 0) {
            if (get)
                return Processador->ConsultarLote2(p.substr(std::strlen(kPrefixoConsulta2)), quem);
        } else if (p.rfind(kPrefixoRecibos2, 0) == 0) {
            if (get)
                return Processador->ConsultarRecibos2(p.substr(std::strlen(kPrefixoRecibos2)), quem);
        } else if (Entre(p, kCaminhosRecepcao1, std::size(kCaminhosRecepcao1))) {
            if (post)
                return Processador->Soap(true, req.get_header_value("SOAPAction"), tipo, req.body,
                                         quem);
        } else if (Entre(p, kCaminhosConsulta1, std::size(kCaminhosConsulta1))) {
            if (post)
                return Processador->Soap(false, req.get_header_value("SOAPAction"), tipo, req.body,
                                         quem);
        } else {
            return {404, kTextoPlano, "Recurso não encontrado: " + p + "\n"};
        }
        return {405, kTextoPlano, "Método " + req.method + " não permitido em " + p + "\n"};
    }

    static bool EhSoap(const std::string& p) {
        return Entre(p, kCaminhosRecepcao1, std::size(kCaminhosRecepcao1)) ||
               Entre(p, kCaminhosConsulta1, std::size(kCaminhosConsulta1));
    }

    // Timing starts once httplib has read the request and ends when the answer is ready, so
    // refusals and slow-mode waits count while sending does not.
    void Tratar(const httplib::Request& req, httplib::Response& res) {
        const auto inicio = std::chrono::steady_clock::now();
        TratarMedido(req, res);
        ++Requisicoes;
        NanossegundosAtendendo += static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                                 inicio)
                .count());
    }

    void TratarMedido(const httplib::Request& req, httplib::Response& res) {
        TChamador quem;
        std::string motivo;
        // Comes before the failure modes, so a refused client gets its own 495 or 496 at once even
        // in slow mode, and the processor is not reached.
        if (int recusa = AvaliarCliente(req, quem, motivo)) {
            res.status = recusa;
            res.set_content(motivo, kTextoPlano);
            return;
        }
        TResposta r;
        try {
            switch (Config.Falha) {
                case TFalha::Erro500:
                    r = EhSoap(req.path) ? Processador->ErroInterno1()
                                         : Processador->ErroInterno2(quem);
                    break;
                case TFalha::Recusa495:
                    r = {495, kTextoPlano, "Certificado digital do cliente não aceito.\n"};
                    break;
                // Lento and Truncado also come here: the processor has handled the request before
                // the answer is delayed or cut.
                default:
                    r = Rotear(req, quem);
            }
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "Sandbox: erro ao atender %s %s: %s\n", req.method.c_str(),
                         req.path.c_str(), ex.what());
            r = EhSoap(req.path) ? Processador->ErroInterno1() : Processador->ErroInterno2(quem);
        }
        if (Config.Falha == TFalha::Lento) {
            std::unique_lock<std::mutex> trava(MutexEspera);
            // The predicate ends the wait once Parar sets the flag, and skips it for requests that
            // arrive later; a spurious wakeup goes back to waiting.
            Espera.wait_for(trava, std::chrono::seconds(Config.Lentidao),
                            [this] { return Parando; });
        }
        res.status = r.Status;
        if (Config.Falha == TFalha::Truncado && !r.Corpo.empty()) {
            // The whole length is announced, half is sent, then the connection is closed.
            auto corpo = std::make_shared<std::string>(std::move(r.Corpo));
            // httplib calls the provider after this method has returned, so the lambda shares
            // ownership of the text. A body of 1001 bytes is announced as 1001 and 500 are sent;
            // returning false then makes httplib abandon the answer.
            res.set_content_provider(
                corpo->size(), r.TipoConteudo,
                [corpo](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                    const std::size_t metade = corpo->size() / 2;
                    if (desde < metade) sink.write(corpo->data() + desde, metade - desde);
                    return false;
                });
            return;
        }
        res.set_content(r.Corpo, r.TipoConteudo);
    }
};

TServidorSandbox::TServidorSandbox(TConfiguracao config) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Config = std::move(config);
}

TServidorSandbox::~TServidorSandbox() {
    Parar();
}

const TConfiguracao& TServidorSandbox::Configuracao() const {
    return FImpl->Config;
}

int TServidorSandbox::Porta() const {
    return FImpl->Porta;
}

TContadoresSandbox TServidorSandbox::Contadores() const {
    TContadoresSandbox c;
    c.Requisicoes = FImpl->Requisicoes.load();
    c.Handshakes = FImpl->Handshakes.load();
    c.SegundosAtendendo = static_cast<double>(FImpl->NanossegundosAtendendo.load()) / 1e9;
    return c;
}

int TServidorSandbox::Iniciar() {
    TImpl& s = *FImpl;
    if (s.Http) throw std::runtime_error("O sandbox já foi iniciado.");
    const TConfiguracao& c = s.Config;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(
            std::filesystem::path(c.Schemas) / "envioLoteEventosAssincrono-v1_00_00.xsd", ec))
        throw std::runtime_error("Pasta de schemas sem os XSD oficiais do EFD-Reinf: " + c.Schemas);
    if (c.CAs.empty()) throw std::runtime_error("Nenhuma AC confiável informada (--ca).");
    s.CasDer = LerCertificadosDer(c.CAs);
    std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the process
    s.Processador = std::make_unique<TProcessador>(c);
    s.Http =
        std::make_unique<httplib::SSLServer>([&s](SSL_CTX& ctx) { return s.PrepararTls(ctx); });
    if (!s.Http->is_valid()) {
        std::string erro = s.ErroTls.empty() ? "Falha ao preparar o TLS do sandbox." : s.ErroTls;
        s.Http.reset();
        throw std::runtime_error(erro);
    }
    // An idle connection holds one of httplib's worker threads, so it is let go after 1 second.
    s.Http->set_keep_alive_timeout(1);
    // A client keeps its connection for lot after lot, as the real services let it.
    s.Http->set_keep_alive_max_count(100000);
    s.Http->set_tcp_nodelay(true);
    s.Http->set_read_timeout(10, 0);
    // 32 MiB; httplib answers 413 to a larger body before Tratar runs.
    s.Http->set_payload_max_length(32u * 1024u * 1024u);
    auto tratar = [&s](const httplib::Request& req, httplib::Response& res) { s.Tratar(req, res); };
    s.Http->Get(".*", tratar);
    s.Http->Post(".*", tratar);
    int porta = c.Porta;
    if (porta == 0) {
        porta = s.Http->bind_to_any_port("127.0.0.1");
    } else if (!s.Http->bind_to_port("127.0.0.1", porta)) {
        porta = -1;
    }
    if (porta <= 0) {
        s.Http.reset();
        throw std::runtime_error("Não foi possível abrir a porta " + std::to_string(c.Porta) +
                                 " em 127.0.0.1.");
    }
    s.Porta = porta;
    // The port is already bound, so this thread only accepts and serves. The loop below waits at
    // most about 5 seconds (1000 turns of 5 ms), and the port is returned even if that runs out.
    s.Thread = std::thread([&s] { s.Http->listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    for (int i = 0; i < 1000 && !s.Http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return porta;
}

void TServidorSandbox::Parar() {
    TImpl& s = *FImpl;
    {
        // Set under the mutex so that a handler cannot test the flag, miss the notification and
        // then sleep out its whole delay.
        std::lock_guard<std::mutex> trava(s.MutexEspera);
        s.Parando = true;
    }
    s.Espera.notify_all();
    if (s.Http) s.Http->stop();
    // Waits for the requests in progress. On a second call, or when no start succeeded, the thread
    // is not joinable and nothing is waited for.
    if (s.Thread.joinable()) s.Thread.join();
}

}  // namespace nv::sandbox
