// Fills N R-4010 events (two dependants and two payments each), then generates, signs
// and validates them through the event container, and prints:
//   events_per_s=<events generated, signed and validated per second>
//   peak_rss_mb=<peak resident memory of the process>
//   rsa2048_sign_per_s=<raw RSA-2048 signatures per second with the same key>
// The raw signing rate is the physical limit of this job: every event costs one RSA
// signature, the rest (writing, canonicalizing, hashing, validating) is overhead.
//
// Usage: bench_eventos N [PFX SENHA] [PASTA_SCHEMAS]
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "events/evtRetPF.h"
#include "transmission/NvReinf.h"

using namespace nv;
using Relogio = std::chrono::steady_clock;

namespace {

void Preencher(r4010::TevtRetPF& e, int i) {
    char cpf[16];
    std::snprintf(cpf, sizeof cpf, "%011d", 10000000 + i);
    e.Sequencia = i % 99999 + 1;
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2026-11";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "bench 1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    e.ideEstab.nrInscEstab = "11222333000181";
    auto& benef = e.ideEstab.ideBenef;
    benef.cpfBenef = cpf;
    benef.nmBenef = "Beneficiario de Teste " + std::to_string(i);
    for (int d = 0; d < 2; ++d) {
        auto& dep = benef.ideDep.New();
        char cpfDep[16];
        std::snprintf(cpfDep, sizeof cpfDep, "%011d", 50000000 + i * 2 + d);
        dep.cpfDep = cpfDep;
        dep.relDep = d == 0 ? TRelacaoDependente::rd1 : TRelacaoDependente::rd3;
    }
    auto& pgto = benef.idePgto.New();
    pgto.natRend = "10001";
    for (int p = 0; p < 2; ++p) {
        auto& info = pgto.infoPgto.New();
        info.dtFG = TDataHora::Data(2026, 11, 5 + p * 15);
        info.vlrRendBruto = 4850.37 + i % 100;
        info.vlrRendTrib = 4100.12 + i % 100;
        info.vlrIR = 312.45;
        auto& ded = info.detDed.New();
        ded.indTpDeducao = TTipoDeducao::td1;
        ded.vlrDeducao = 518.25;
    }
}

double PicoMemoriaMB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024.0;
}

// Raw RSA signatures per second with the key of the PFX, over SHA-256 digests of a
// SignedInfo-sized text, for about one second.
double AssinaturasRSAPorSegundo(const std::string& pfx, const std::string& senha) {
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
    return n / decorrido.count();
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
    const std::string schemas = argc > 4 ? argv[4] : NV_SCHEMAS_DIR;

    TNvReinf reinf;
    auto& cfg = reinf.Configuracoes();
    cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cfg.Geral().VersaoDF = TVersaoReinf::v2_01_02;
    cfg.Geral().Salvar = false;
    cfg.Certificados().SetArquivoPFX(pfx);
    cfg.Certificados().SetSenha(senha);
    cfg.Arquivos().SetPathSchemas(schemas);

    try {
        reinf.SSL().CarregarCertificadoSeNecessario();
        // Same key, same run, measured before the events so both see the same machine.
        const double rsa = AssinaturasRSAPorSegundo(pfx, senha);

        auto& lista = reinf.Eventos().ReinfEventos().R4010();
        for (int i = 0; i < n; ++i) Preencher(lista.New().Evento(), i);

        auto inicio = Relogio::now();
        reinf.ProcessarEventos();
        std::chrono::duration<double> decorrido = Relogio::now() - inicio;

        std::printf("events=%d\n", n);
        std::printf("seconds=%.3f\n", decorrido.count());
        std::printf("events_per_s=%.0f\n", n / decorrido.count());
        std::printf("peak_rss_mb=%.1f\n", PicoMemoriaMB());
        std::printf("rsa2048_sign_per_s=%.0f\n", rsa);
        std::printf("ratio_to_rsa=%.2f\n", (n / decorrido.count()) / rsa);
    } catch (const std::exception& e) {
        std::cerr << "falha: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
