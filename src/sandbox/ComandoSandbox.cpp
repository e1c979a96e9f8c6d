/*
 * Turns command-line arguments into a running local HTTPS server and keeps it up until SIGINT or
 * SIGTERM arrives. ExecutarComando answers a help request first, then has InterpretarArgumentos
 * fill a TConfiguracao, from which it builds a TServidorSandbox. The help and usage texts are both
 * drawn from the one TPaginaManual. Signals are blocked before the server exists, and the caller's
 * handlers and mask are put back after it is gone.
 */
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
// The manual text below quotes this limit as a literal 300, so a new value must be written there
// too; the error messages take it from the constant.
constexpr int kMaxLentidao = 300;

// Accepts plain decimal digits only, so "+5", "-1" and " 5" are refused, while "007" gives 7. The
// limit of nine digits keeps std::stoi from overflowing (999999999 fits in an int). On failure
// valor keeps what it had, so a default survives.
bool Inteiro(const std::string& t, int min, int max, int& valor) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int v = std::stoi(t);
    if (v < min || v > max) return false;
    valor = v;
    return true;
}

}  // namespace

// Only composes the path and creates nothing; ArquivoDados makes the folder when the default is
// used. The user id keeps the files of different users apart in a shared temporary folder: user
// 1000 gets /tmp/nvreinf-sandbox-1000/sandbox.sqlite when the folder is /tmp.
std::string ArquivoDadosPadrao() {
    std::error_code ec;
    // The error_code form does not throw when TMPDIR names a folder that does not exist; the
    // fallback below covers that case.
    std::filesystem::path pasta = std::filesystem::temp_directory_path(ec);
    if (ec) pasta = "/tmp";
    pasta /= "nvreinf-sandbox-" + std::to_string(::getuid());
    return (pasta / "sandbox.sqlite").string();
}

// The parser does not read this data, so an option added to InterpretarArgumentos must also be
// added to the synopsis and the option list here.
TPaginaManual ManualSandbox() {
    TPaginaManual p;
    p.Nome = "reinf sandbox";
    p.Resumo = "serviço local no lugar dos serviços do EFD-Reinf, para demonstração e testes";
    p.Sinopse = {
        "reinf sandbox --porta N --certificado ARQ --chave ARQ --ca ARQ --schemas PASTA "
        "[--atraso SEGUNDOS] [--falha MODO] [--lentidao SEGUNDOS] [--dados ARQUIVO.sqlite]"};
    p.Descricao =
        "Servidor HTTPS local, só em 127.0.0.1 e com certificado de cliente obrigatório, que "
        "responde como os serviços da Receita Federal: recebe os lotes, valida lotes e eventos "
        "nos schemas XSD oficiais, confere as assinaturas dos eventos e devolve protocolos, "
        "ocorrências e recibos. Os comandos chegam a ele por uma tabela de serviços "
        "(--servicos); os endereços reais da tabela embutida nunca apontam para ele.\n\n"
        "Serviços: POST /recepcao/lotes e GET /consulta/lotes/{protocolo} (leiaute 2.x); SOAP "
        "1.1 em /WsREINF/RecepcaoLoteReinf.svc e /WsREINFConsultas/ConsultasReinf.svc (e "
        "/RecepcaoLoteReinf.svc, /WsREINF/ConsultasReinf.svc, /ConsultasReinf.svc) (leiaute "
        "1.x). Encerra com SIGINT ou SIGTERM.";
    p.Opcoes = {{"",
                 "",
                 {
                     {"--porta N", "porta em 127.0.0.1; 0 escolhe uma porta livre"},
                     {"--certificado ARQ", "certificado do servidor (PEM, pode trazer a cadeia)"},
                     {"--chave ARQ", "chave privada do servidor (PEM, sem senha)"},
                     {"--ca ARQ",
                      "AC confiável para os certificados de cliente e dos signatários (PEM; "
                      "repita a opção para mais arquivos)"},
                     {"--schemas PASTA", "pasta com os XSD oficiais do EFD-Reinf"},
                     {"--atraso SEGUNDOS",
                      "tempo em que um lote 2.x fica \"em processamento\" (padrão: 0)"},
                     {"--falha MODO", "500, lento, truncado ou 495"},
                     {"--lentidao SEGUNDOS",
                      "espera do modo lento (padrão: 30; no máximo 300; também pela variável "
                      "NV_SANDBOX_LENTIDAO)"},
                     {"--dados ARQUIVO",
                      "banco SQLite com lotes, eventos e recibos (padrão: "
                      "nvreinf-sandbox-UID/sandbox.sqlite na pasta temporária, TMPDIR ou /tmp)"},
                     {"-h, --help", "mostra este manual"},
                 }}};
    // These codes are the return values of ExecutarComando and have to change together with it.
    p.Saida = {
        {"0", "encerrado por SIGINT ou SIGTERM"},
        {"1",
         "não foi possível iniciar: certificado, chave, AC, pasta de schemas ou banco "
         "ilegíveis, ou porta ocupada"},
        {"2", "uso incorreto"},
    };
    p.Ambiente = {{"NV_SANDBOX_LENTIDAO", "espera do modo lento, como --lentidao"}};
    p.Exemplos = {
        {"reinf sandbox --porta 8443 --certificado servidor.pem \\\n"
         "    --chave servidor-chave.pem --ca ac-raiz.pem \\\n"
         "    --schemas /usr/share/efd-reinf/Schemas",
         "Serve na porta 8443 com os schemas instalados com o programa:"}};
    return p;
}

std::string TextoUso() {
    return ManualSandbox().Uso();
}

// Applies defaults, then the environment, then the arguments, so that an option overrides the
// variable. Stops at the first bad argument with erro set, and c may then be partly filled;
// missing mandatory options are instead gathered into one message.
bool InterpretarArgumentos(const std::vector<std::string>& args, TConfiguracao& c,
                           std::string& erro) {
    c = TConfiguracao{};
    // An empty variable counts as unset. A bad value is refused here even when --lentidao is also
    // given, because the arguments have not been read yet.
    if (const char* env = std::getenv("NV_SANDBOX_LENTIDAO"); env && *env) {
        if (!Inteiro(env, 0, kMaxLentidao, c.Lentidao)) {
            erro = "NV_SANDBOX_LENTIDAO inválida: " + std::string(env);
            return false;
        }
    }
    // A separate flag is needed because 0 is a valid port (pick a free one), so c.Porta cannot
    // tell whether the option was given.
    bool porta = false;
    std::size_t i = !args.empty() && args[0] == "sandbox" ? 1 : 0;
    for (; i < args.size(); ++i) {
        std::string op = args[i], valor;
        bool temValor = false;
        // Splits at the first equals sign only: "--dados=a=b.sqlite" gives the value "a=b.sqlite".
        if (auto igual = op.find('='); op.rfind("--", 0) == 0 && igual != std::string::npos) {
            valor = op.substr(igual + 1);
            op = op.substr(0, igual);
            temValor = true;
        }
        // Takes the value after the equals sign or else the next argument, moving i past it so
        // that the loop does not read it as an option. The next argument is taken whatever it
        // looks like: in "--chave --ca", "--ca" becomes the key's file name.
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
            // Each --ca adds a file, whereas repeating one of the other options replaces its
            // earlier value.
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
        // An empty --dados is allowed because ArquivoDados then falls back to the default path.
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
    // Help is looked for in the whole list before parsing, so it is shown even when other
    // arguments are wrong or missing.
    for (const auto& a : args)
        if (a == "--ajuda" || a == "-h" || a == "--help") {
            std::cout << ManualSandbox().Texto();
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
    // The handler body is empty because the signal stays blocked and sigwait collects it; being
    // installed is all it has to do.
    nada.sa_handler = [](int) {};
    sigemptyset(&nada.sa_mask);
    sigaction(SIGINT, &nada, &antesInt);
    sigaction(SIGTERM, &nada, &antesTerm);
    int rc = 0;
    try {
        // The server lives inside the try block, so it is destroyed before the handlers and the
        // mask are restored, also when starting fails.
        TServidorSandbox servidor(c);
        int porta = servidor.Iniciar();
        // Prints the port returned by Iniciar and not c.Porta, which may be 0. std::endl flushes,
        // so a script reading through a pipe sees the line at once.
        std::cout << "Sandbox EFD-Reinf ouvindo em https://127.0.0.1:" << porta << std::endl;
        int sinal = 0;
        sigwait(&sinais, &sinal);
        servidor.Parar();
        std::cout << "Sandbox EFD-Reinf encerrado." << std::endl;
    } catch (const std::exception& ex) {
        std::cerr << "Não foi possível iniciar o sandbox: " << ex.what() << std::endl;
        rc = 1;
    }
    // Handlers go back before the mask: a signal still pending when the mask is lifted then meets
    // the caller's own handling and not the empty handler.
    sigaction(SIGINT, &antesInt, nullptr);
    sigaction(SIGTERM, &antesTerm, nullptr);
    pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    return rc;
}

}  // namespace nv::sandbox
