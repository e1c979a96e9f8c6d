// No secret ever written anywhere: the demo's road (settings written, events generated,
// signed, sent to the sandbox, consulted) and its failure paths (wrong certificate
// password, unreachable proxy, database out of reach, a server the program does not
// trust) run with recognisable certificate, proxy and database passwords, and every
// output and every file the runs left (settings file, journal, saved events and answers,
// the sandbox's own files) is scanned for them. The server's certificate is always
// verified: without its CA the send is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "workflow/ConfiguracoesPrograma.h"
#include "workflow/test_banco_apoio.h"
#include "workflow/test_requisicao_apoio.h"

namespace fs = std::filesystem;
using namespace nvteste;
using namespace nvreq;

namespace {

const std::string kReinf = NV_REINF_BIN;
const std::string kSenhaPfx = "PfxSegredo-7Q3xK9";
const std::string kSenhaErrada = "PfxErrada-4Lm2Zt";
const std::string kSenhaProxy = "ProxySegredo-8Hv1Wc";
const std::string kSenhaBanco = "BancoSegredo-5Rn6Jd";

class Segredos : public TesteMotor {
  protected:
    void SetUp() override {
        TesteMotor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pasta_ = PastaTemp() / ("segredos-" + Aleatorio());
        fs::create_directories(pasta_ / "xdg");
    }

    struct TRodada {
        int rc = -1;
        std::string texto;  // stdout and stderr
    };
    TRodada Reinf(const std::vector<std::string>& args, const std::string& senhaCert = kSenhaPfx) {
        std::string linha = "cd " + Citar(pasta_.string()) + " && env XDG_CONFIG_HOME=" +
                            Citar((pasta_ / "xdg").string()) + " S=" + Citar(senhaCert) +
                            " NV_REINF_DB_SENHA=" + Citar(kSenhaBanco) + " " + Citar(kReinf);
        for (const auto& a : args) linha += " " + Citar(a);
        const TResultado r = nvreq::Rodar(linha + " </dev/null");
        saidas_ += r.texto;
        return {r.rc, r.texto};
    }

    std::vector<std::string> Banco(const std::string& comando) const {
        return OpcoesBanco(*demo_, comando);
    }

    fs::path pasta_;
    std::string saidas_;
};

TEST_P(Segredos, NenhumaSenhaEmSaidaOuArquivo) {
    const std::string pfx = (pasta_ / "ecnpj-segredo.pfx").string();
    ASSERT_EQ(nvreq::Rodar("openssl pkcs12 -export -in " + Citar(Pki("ecnpj.pem")) + " -inkey " +
                           Citar(Pki("ecnpj-chave.pem")) + " -certfile " +
                           Citar(Pki("cadeia-ca.pem")) + " -passout pass:" + kSenhaPfx +
                           " -out " + Citar(pfx))
                  .rc,
              0);
    TSandboxProcesso sandbox(pasta_.string());
    const std::string servicos = (pasta_ / "servicos.ini").string();
    Escrever(servicos, TabelaServicos(sandbox.Base()));
    const std::string ini = (pasta_ / "efd-reinf.ini").string();
    const std::string saida = (pasta_ / "saida").string();

    // The settings: certificate password by `reinf configurar`, the proxy's by the
    // settings model (as the panel saves it), both sealed with the user's key.
    TRodada r = Reinf({"configurar", ini, "--pfx", pfx, "--senha-env", "S", "--versao",
                       "v2_01_02", "--ambiente", "restrita", "--saida", saida, "--schemas",
                       NV_SCHEMAS_DIR});
    ASSERT_EQ(r.rc, 0) << r.texto;
    ::setenv("XDG_CONFIG_HOME", (pasta_ / "xdg").c_str(), 1);
    {
        nv::TConfiguracoesPrograma cfg(pasta_.string());
        cfg.Ler(ini);
        cfg.Proxy.User = "usuario-proxy";
        cfg.Proxy.Pass = kSenhaProxy;
        cfg.Gravar(ini);
        // A second settings file whose proxy is not there.
        cfg.Proxy.Host = "127.0.0.1";
        cfg.Proxy.Porta = "9";
        cfg.Gravar((pasta_ / "com-proxy.ini").string());
    }
    ::unsetenv("XDG_CONFIG_HOME");

    const std::vector<std::string> servico = {"--servicos", servicos, "--ca-servidor",
                                              Pki("cadeia-ca.pem")};
    auto com = [](std::vector<std::string> a, const std::vector<std::string>& mais) {
        a.insert(a.end(), mais.begin(), mais.end());
        return a;
    };
    const auto enviar =
        com(com(Banco("gerar"), {"--evento", "R-1000", "--enviar", "--ini", ini}), servico);

    // The road: generated, signed, sent, consulted, logged.
    r = Reinf(enviar);
    ASSERT_EQ(r.rc, 0) << r.texto;
    EXPECT_NE(r.texto.find("Protocolo: "), std::string::npos) << r.texto;
    auto pendentes = com(Banco("consultar"), {"--ini", ini});
    pendentes.insert(pendentes.begin() + 1, "--pendentes");
    r = Reinf(com(pendentes, servico));
    EXPECT_EQ(r.rc, 0) << r.texto;

    // The failure paths.
    struct TCaso {
        const char* nome;
        std::vector<std::string> args;
        std::string senhaCert;
        std::string mensagem;  // part of what the user is told
    };
    const TCaso casos[] = {
        {"senha do certificado errada",
         com(com(Banco("gerar"), {"--evento", "R-1000", "--enviar", "--ini", ini, "--pfx", pfx,
                                  "--senha-cert-env", "S"}),
             servico),
         kSenhaErrada, "senha"},
        {"proxy fora do ar",
         com(com(Banco("gerar"), {"--evento", "R-1000", "--enviar", "--ini",
                                  (pasta_ / "com-proxy.ini").string()}),
             servico),
         kSenhaPfx, "127.0.0.1 port 9"},
        {"servidor de dados fora do alcance",
         {"gerar", "--formato-data", "yyyy-mm-dd", "--protocolo", "postgresql", "--host",
          "127.0.0.1", "--porta", "1", "--banco", "nv_nao_existe", "--usuario", "ninguem",
          "--empresa", "001", "--evento", "R-1000", "--ini", ini},
         kSenhaPfx, "Falha em estabelecer conexão com o Servidor de Dados."},
        // No CA of the sandbox: its certificate is not trusted and nothing is sent.
        {"servidor em que não se confia",
         com(Banco("gerar"), {"--evento", "R-1000", "--enviar", "--ini", ini, "--servicos",
                              servicos}),
         kSenhaPfx, "SSL certificate problem"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        r = Reinf(c.args, c.senhaCert);
        EXPECT_NE(r.rc, 0) << r.texto;
        EXPECT_NE(r.texto.find(c.mensagem), std::string::npos) << r.texto;
        EXPECT_EQ(r.texto.find("Protocolo: "), std::string::npos) << r.texto;
    }

    // The scan: every output, every file the runs left.
    for (const std::string& segredo : {kSenhaPfx, kSenhaErrada, kSenhaProxy, kSenhaBanco}) {
        SCOPED_TRACE(segredo);
        EXPECT_EQ(saidas_.find(segredo), std::string::npos);
        int arquivos = 0;
        for (const auto& e : fs::recursive_directory_iterator(pasta_)) {
            if (!e.is_regular_file()) continue;
            ++arquivos;
            std::ifstream f(e.path(), std::ios::binary);
            const std::string t((std::istreambuf_iterator<char>(f)), {});
            EXPECT_EQ(t.find(segredo), std::string::npos) << e.path();
        }
        EXPECT_GT(arquivos, 10);
    }
    // The settings file holds both passwords, sealed.
    const std::string texto = Ler(ini);
    EXPECT_NE(texto.find("Senha=nvprot1:"), std::string::npos) << texto;
    EXPECT_NE(texto.find("Pass=nvprot1:"), std::string::npos) << texto;
}

NV_INSTANCIAR_MOTORES(Segredos);

}  // namespace
