// Fills N R-4010 events (two dependants and two payments each), then generates, signs,
// validates and saves them as the window's "Gerar XML" does (files named as in
// production, written crash-safe), first with one worker thread, then with one per core,
// each run in a child process of its own so that each has its own peak memory. Prints:
//   events_per_s=<events per second, one worker>
//   events_per_s_all_cores=<events per second, one worker per core>
//   rsa2048_sign_per_s=<raw RSA-2048 signatures per second, one core, same key: the
//                       higher of a measure before and one after the batches>
//   ratio_to_rsa=, ratio_all_cores_to_rsa= and the targets they are held against
//   peak_rss_mb=, peak_rss_mb_all_cores= and the limit
//   validation_share=<part of the one-worker time spent in schema validation>
// The raw signing rate is the physical limit of this job: every event costs one RSA
// signature, the rest (writing, canonicalizing, hashing, validating, saving) is overhead.
//
// Usage: bench_eventos N [PFX SENHA] [PASTA_SCHEMAS]
//   NV_BENCH_PASTA=<folder>  where the files go (default: a temporary folder, removed)
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "EventosBench.h"
#include "frame/CacheSchemas.h"
#include "transmission/NvReinf.h"

using namespace nv;
using nv::bench::PicoMemoriaMB;
using nv::bench::Preencher;
using Relogio = std::chrono::steady_clock;

namespace {

// Processor time of the process so far (user and system, every thread).
double SegundosCPU() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_utime.tv_sec + uso.ru_stime.tv_sec +
           (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

// Raw RSA signatures per second with the key of the PFX, over SHA-256 digests of a
// SignedInfo-sized text, for about one second.
double AssinaturasRSAPorSegundo(const std::string& pfx, const std::string& senha,
                                double& porSegundoCPU) {
    std::ifstream f(pfx, std::ios::binary);
    std::string dados((std::istreambuf_iterator<char>(f)), {});
    const unsigned char* p = reinterpret_cast<const unsigned char*>(dados.data());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(dados.size()));
    EVP_PKEY* chave = nullptr;
    X509* cert = nullptr;
    if (!p12 || !PKCS12_parse(p12, senha.c_str(), &chave, &cert, nullptr)) {
        std::cerr << "não foi possível abrir o PFX\n";
        std::exit(1);
    }
    const std::string texto(560, 'x');
    unsigned char assinatura[512];
    int n = 0;
    const double cpuAntes = SegundosCPU();
    auto inicio = Relogio::now();
    std::chrono::duration<double> decorrido{};
    do {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t tam = sizeof assinatura;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, chave);
        EVP_DigestSign(ctx, assinatura, &tam, reinterpret_cast<const unsigned char*>(texto.data()),
                       texto.size());
        EVP_MD_CTX_free(ctx);
        ++n;
        decorrido = Relogio::now() - inicio;
    } while (decorrido.count() < 1.0);
    EVP_PKEY_free(chave);
    X509_free(cert);
    PKCS12_free(p12);
    porSegundoCPU = n / (SegundosCPU() - cpuAntes);
    return n / decorrido.count();
}

struct TResultado {
    double Segundos = 0;
    double PicoMB = 0;
    double SegundosValidacao = 0;  // estimated over the batch
    double SegundosCPU = 0;        // processor time of the batch, all threads
    int Arquivos = 0;
};

// Part of the time validation takes: the trees of a sample of the signed documents are
// validated again, timed, and scaled to the batch.
double SegundosValidacao(TReinfEventos& eventos, int n) {
    auto& lista = eventos.R4010();
    const std::string xsd = lista.Evento(0).ArquivoSchema(TipoEventoSchema(TTipoEventoReinf::teR4010));
    std::string erro;
    auto schema = TCacheSchemas::Global().Obter(xsd, erro);
    if (!schema) return 0;
    const int amostra = std::min(n, 300);
    std::chrono::duration<double> total{};
    for (int i = 0; i < amostra; ++i) {
        const std::string& texto = lista.Evento(i * n / amostra).TextoXML;
        xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr,
                                      nullptr, XML_PARSE_NONET);
        xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema.get());
        auto inicio = Relogio::now();
        xmlSchemaValidateDoc(ctx, doc);
        total += Relogio::now() - inicio;
        xmlSchemaFreeValidCtxt(ctx);
        xmlFreeDoc(doc);
    }
    return total.count() * n / amostra;
}

TResultado Rodar(int n, int trabalhadores, const std::string& pfx, const std::string& senha,
                 const std::string& schemas, const std::string& pasta) {
    TNvReinf reinf;
    auto& cfg = reinf.Configuracoes();
    cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cfg.Geral().VersaoDF = TVersaoReinf::v2_01_02;
    cfg.Geral().Salvar = true;
    cfg.Geral().Trabalhadores = trabalhadores;
    cfg.Arquivos().SetPathSalvar(pasta);
    cfg.Certificados().SetArquivoPFX(pfx);
    cfg.Certificados().SetSenha(senha);
    cfg.Arquivos().SetPathSchemas(schemas);
    reinf.SSL().CarregarCertificadoSeNecessario();

    auto& lista = reinf.Eventos().ReinfEventos().R4010();
    for (int i = 0; i < n; ++i) Preencher(lista.New().Evento(), i);

    TResultado r;
    const double cpuAntes = SegundosCPU();
    auto inicio = Relogio::now();
    reinf.ProcessarEventos();
    r.Segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
    r.SegundosCPU = SegundosCPU() - cpuAntes;
    r.PicoMB = PicoMemoriaMB();
    r.Arquivos = reinf.Eventos().Gerados().Count();
    if (trabalhadores == 1) r.SegundosValidacao = SegundosValidacao(reinf.Eventos().ReinfEventos(), n);
    return r;
}

// Runs one batch in a child process and brings its figures back through a pipe.
TResultado RodarEmProcesso(int n, int trabalhadores, const std::string& pfx,
                           const std::string& senha, const std::string& schemas,
                           const std::string& pasta) {
    int canal[2];
    if (pipe(canal) != 0) std::exit(1);
    std::fflush(nullptr);
    const pid_t filho = fork();
    if (filho == 0) {
        close(canal[0]);
        TResultado r;
        try {
            r = Rodar(n, trabalhadores, pfx, senha, schemas, pasta);
        } catch (const std::exception& e) {
            std::cerr << "falha: " << e.what() << "\n";
            _exit(1);
        }
        if (write(canal[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
        _exit(0);
    }
    close(canal[1]);
    TResultado r;
    const bool lido = read(canal[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(canal[0]);
    int estado = 0;
    waitpid(filho, &estado, 0);
    if (!lido || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) std::exit(1);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::atoi(argv[1]) <= 0) {
        std::cerr << "uso: bench_eventos N [PFX SENHA] [PASTA_SCHEMAS]\n";
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const std::string pfx = argc > 3 ? argv[2] : std::string(NV_PKI_DIR) + "/ecnpj.pfx";
    const std::string senha = argc > 3 ? argv[3] : "1234";
    namespace fs = std::filesystem;
    // Absolute, as `reinf --schemas` and the settings give it: the schema cache looks a
    // relative name up against the working folder on every event.
    const std::string schemas = argc > 4 ? fs::absolute(argv[4]).string() : NV_SCHEMAS_DIR;

    const char* pedida = std::getenv("NV_BENCH_PASTA");
    std::string base;
    if (pedida && *pedida) {
        base = pedida;
    } else {
        std::string modelo = (fs::temp_directory_path() / "bench_eventos-XXXXXX").string();
        if (!mkdtemp(modelo.data())) return 1;
        base = modelo;
    }

    // Same key, same run, measured before and after the batches; the higher rate is the
    // limit, so that a machine that slows down or speeds up in between (a shared virtual
    // one does) never flatters the ratios.
    double rsaCPU = 0, rsaCPUDepois = 0;
    const double rsaAntes = AssinaturasRSAPorSegundo(pfx, senha, rsaCPU);
    const unsigned nucleos = std::max(1u, std::thread::hardware_concurrency());
    const TResultado um = RodarEmProcesso(n, 1, pfx, senha, schemas, base + "/um/");
    const TResultado todos =
        RodarEmProcesso(n, static_cast<int>(nucleos), pfx, senha, schemas, base + "/todos/");
    const double rsaDepois = AssinaturasRSAPorSegundo(pfx, senha, rsaCPUDepois);
    const double rsa = std::max(rsaAntes, rsaDepois);
    rsaCPU = std::max(rsaCPU, rsaCPUDepois);
    if (!pedida || !*pedida) {
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    const double porSegundo = n / um.Segundos;
    const double porSegundoTodos = n / todos.Segundos;
    std::printf("events=%d\n", n);
    std::printf("files_saved=%d\n", um.Arquivos);
    std::printf("files_saved_all_cores=%d\n", todos.Arquivos);
    std::printf("cores=%u\n", nucleos);
    std::printf("seconds=%.3f\n", um.Segundos);
    std::printf("seconds_all_cores=%.3f\n", todos.Segundos);
    std::printf("events_per_s=%.0f\n", porSegundo);
    std::printf("events_per_s_all_cores=%.0f\n", porSegundoTodos);
    std::printf("rsa2048_sign_per_s=%.0f\n", rsa);
    std::printf("rsa2048_sign_per_s_before=%.0f\n", rsaAntes);
    std::printf("rsa2048_sign_per_s_after=%.0f\n", rsaDepois);
    std::printf("ratio_to_rsa=%.2f\n", porSegundo / rsa);
    std::printf("target_ratio_to_rsa=0.80\n");
    std::printf("ratio_all_cores_to_rsa=%.2f\n", porSegundoTodos / rsa);
    std::printf("target_ratio_all_cores_to_rsa=1.50\n");
    // The same per second of processor time: on a machine shared with other work the
    // wall clock also counts the time the program waited for a core.
    std::printf("rsa2048_sign_per_cpu_s=%.0f\n", rsaCPU);
    std::printf("events_per_cpu_s=%.0f\n", n / um.SegundosCPU);
    std::printf("ratio_cpu_to_rsa=%.2f\n", n / um.SegundosCPU / rsaCPU);
    std::printf("validation_share=%.3f\n", um.SegundosValidacao / um.Segundos);
    std::printf("peak_rss_mb=%.1f\n", um.PicoMB);
    std::printf("peak_rss_mb_all_cores=%.1f\n", todos.PicoMB);
    std::printf("limit_peak_rss_mb=150\n");
    return 0;
}
