#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "sandbox/Sandbox.h"

namespace nv::sandbox {

namespace {

constexpr int kMaxAtraso = 86400;
constexpr int kMaxLentidao = 300;

bool Inteiro(const std::string& t, int min, int max, int& valor) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int v = std::stoi(t);
    if (v < min || v > max) return false;
    valor = v;
    return true;
}

}  // namespace

std::string ArquivoDadosPadrao() {
    std::error_code ec;
    std::filesystem::path pasta = std::filesystem::temp_directory_path(ec);
    if (ec) pasta = "/tmp";
    pasta /= "nvreinf-sandbox-" + std::to_string(::getuid());
    return (pasta / "sandbox.sqlite").string();
}

std::string TextoUso() {
    return "Uso: reinf sandbox --porta N --certificado ARQ --chave ARQ --ca ARQ --schemas PASTA\n"
           "                   [--atraso SEGUNDOS] [--falha MODO] [--lentidao SEGUNDOS]\n"
           "                   [--dados ARQUIVO.sqlite]\n"
           "\n"
           "Servidor local dos serviços do EFD-Reinf (HTTPS em 127.0.0.1, certificado de\n"
           "cliente obrigatório), para demonstração e testes.\n"
           "\n"
           "  --porta N           porta em 127.0.0.1; 0 escolhe uma porta livre\n"
           "  --certificado ARQ   certificado do servidor (PEM, pode trazer a cadeia)\n"
           "  --chave ARQ         chave privada do servidor (PEM, sem senha)\n"
           "  --ca ARQ            AC confiável para os certificados de cliente e dos\n"
           "                      signatários (PEM; repita a opção para mais arquivos)\n"
           "  --schemas PASTA     pasta com os XSD oficiais do EFD-Reinf\n"
           "  --atraso SEGUNDOS   tempo em que um lote 2.x fica \"em processamento\" (0)\n"
           "  --falha MODO        500 | lento | truncado | 495\n"
           "  --lentidao SEGUNDOS espera do modo lento (30, no máximo 300; também pela\n"
           "                      variável NV_SANDBOX_LENTIDAO)\n"
           "  --dados ARQUIVO     banco SQLite com lotes, eventos e recibos (padrão: " +
           ArquivoDadosPadrao() +
           ")\n"
           "\n"
           "Serviços: POST /recepcao/lotes, GET /consulta/lotes/{protocolo} (2.x);\n"
           "SOAP 1.1 em /WsREINF/RecepcaoLoteReinf.svc e /WsREINFConsultas/ConsultasReinf.svc\n"
           "(e /RecepcaoLoteReinf.svc, /WsREINF/ConsultasReinf.svc, /ConsultasReinf.svc) (1.x).\n"
           "Encerra com SIGINT ou SIGTERM.\n";
}

bool InterpretarArgumentos(const std::vector<std::string>& args, TConfiguracao& c,
                           std::string& erro) {
    c = TConfiguracao{};
    if (const char* env = std::getenv("NV_SANDBOX_LENTIDAO"); env && *env) {
        if (!Inteiro(env, 0, kMaxLentidao, c.Lentidao)) {
            erro = "NV_SANDBOX_LENTIDAO inválida: " + std::string(env);
            return false;
        }
    }
    bool porta = false;
    std::size_t i = !args.empty() && args[0] == "sandbox" ? 1 : 0;
    for (; i < args.size(); ++i) {
        std::string op = args[i], valor;
        bool temValor = false;
        if (auto igual = op.find('='); op.rfind("--", 0) == 0 && igual != std::string::npos) {
            valor = op.substr(igual + 1);
            op = op.substr(0, igual);
            temValor = true;
        }
        auto pegar = [&]() {
            if (temValor) return true;
            if (i + 1 >= args.size()) {
                erro = "Falta o valor de " + op + ".";
                return false;
            }
            valor = args[++i];
            return true;
        };
        if (op == "--porta") {
            if (!pegar()) return false;
            if (!Inteiro(valor, 0, 65535, c.Porta)) {
                erro = "Porta inválida: " + valor;
                return false;
            }
            porta = true;
        } else if (op == "--certificado") {
            if (!pegar()) return false;
            c.Certificado = valor;
        } else if (op == "--chave") {
            if (!pegar()) return false;
            c.Chave = valor;
        } else if (op == "--ca") {
            if (!pegar()) return false;
            c.CAs.push_back(valor);
        } else if (op == "--schemas") {
            if (!pegar()) return false;
            c.Schemas = valor;
        } else if (op == "--dados") {
            if (!pegar()) return false;
            c.Dados = valor;
        } else if (op == "--atraso") {
            if (!pegar()) return false;
            if (!Inteiro(valor, 0, kMaxAtraso, c.Atraso)) {
                erro =
                    "Atraso inválido (0 a " + std::to_string(kMaxAtraso) + " segundos): " + valor;
                return false;
            }
        } else if (op == "--lentidao") {
            if (!pegar()) return false;
            if (!Inteiro(valor, 0, kMaxLentidao, c.Lentidao)) {
                erro = "Lentidão inválida (0 a " + std::to_string(kMaxLentidao) +
                       " segundos): " + valor;
                return false;
            }
        } else if (op == "--falha") {
            if (!pegar()) return false;
            if (valor == "500")
                c.Falha = TFalha::Erro500;
            else if (valor == "lento")
                c.Falha = TFalha::Lento;
            else if (valor == "truncado")
                c.Falha = TFalha::Truncado;
            else if (valor == "495")
                c.Falha = TFalha::Recusa495;
            else {
                erro =
                    "Modo de falha desconhecido: " + valor + " (use 500, lento, truncado ou 495).";
                return false;
            }
        } else {
            erro = "Argumento desconhecido: " + args[i];
            return false;
        }
        if (valor.empty() && op != "--dados") {
            erro = "Valor vazio para " + op + ".";
            return false;
        }
    }
    std::string faltam;
    if (!porta) faltam += " --porta";
    if (c.Certificado.empty()) faltam += " --certificado";
    if (c.Chave.empty()) faltam += " --chave";
    if (c.CAs.empty()) faltam += " --ca";
    if (c.Schemas.empty()) faltam += " --schemas";
    if (!faltam.empty()) {
        erro = "Faltam opções obrigatórias:" + faltam + ".";
        return false;
    }
    return true;
}

int ExecutarComando(const std::vector<std::string>& args) {
    for (const auto& a : args)
        if (a == "--ajuda" || a == "-h" || a == "--help") {
            std::cout << TextoUso();
            return 0;
        }
    TConfiguracao c;
    std::string erro;
    if (!InterpretarArgumentos(args, c, erro)) {
        std::cerr << erro << "\n\n" << TextoUso();
        return 2;
    }
    // The server's threads inherit the blocked mask; this thread takes the signal.
    sigset_t sinais, antes;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, &antes);
    // An ignored signal is discarded even while blocked (a background job of a script
    // starts with SIGINT ignored): a handler of our own keeps it pending for sigwait.
    struct sigaction nada {
    }, antesInt{}, antesTerm{};
    nada.sa_handler = [](int) {};
    sigemptyset(&nada.sa_mask);
    sigaction(SIGINT, &nada, &antesInt);
    sigaction(SIGTERM, &nada, &antesTerm);
    int rc = 0;
    try {
        TServidorSandbox servidor(c);
        int porta = servidor.Iniciar();
        std::cout << "Sandbox EFD-Reinf ouvindo em https://127.0.0.1:" << porta << std::endl;
        int sinal = 0;
        sigwait(&sinais, &sinal);
        servidor.Parar();
        std::cout << "Sandbox EFD-Reinf encerrado." << std::endl;
    } catch (const std::exception& ex) {
        std::cerr << "Não foi possível iniciar o sandbox: " << ex.what() << std::endl;
        rc = 1;
    }
    sigaction(SIGINT, &antesInt, nullptr);
    sigaction(SIGTERM, &antesTerm, nullptr);
    pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    return rc;
}

}  // namespace nv::sandbox
