// Sends N signed R-4010 events to the local sandbox of the tax authority's services
// (served in this process over HTTPS, the test e-CNPJ as client certificate) as "Gerar
// e Enviar" does: one send of the whole batch in lots of 50, one after another over the
// connection kept open, then the consultation of every lot. The events are generated and
// signed before the clock starts. Prints:
//   events_per_s=<events sent and consulted per second, end to end>
//   limit_events_per_s=<events per second the sandbox alone answers them at, same run>
//   ratio_to_limit=
//   lots=, requests=, tls_handshakes_client=, tls_handshakes_server=
//   share_tls=, share_sandbox=, share_client=  (of the end-to-end time)
//   accepted=<events the consultations report accepted>
//   peak_rss_mb=
// TLS is the time of the handshakes the client made; the sandbox's share is the time it
// spent answering; the client's is the rest (writing lots, reading answers, waiting).
//
// Usage: bench_envio N
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "EventosBench.h"
#include "frame/DFeSSLHttp.h"
#include "sandbox/Sandbox.h"
#include "transmission/NvReinf.h"

using namespace nv;
using Relogio = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::string Pki(const std::string& arquivo) {
    return std::string(NV_PKI_DIR) + "/" + arquivo;
}

void Configurar(TNvReinf& reinf, const std::string& pasta, int porta) {
    auto& cfg = reinf.Configuracoes();
    cfg.Geral().SetSSLLib(TSSLLib::libOpenSSL);
    cfg.Geral().VersaoDF = TVersaoReinf::v2_01_02;
    cfg.Geral().IdContribuinte = "11222333000181";
    cfg.Geral().Salvar = false;
    cfg.Arquivos().Salvar = false;
    cfg.Certificados().SetArquivoPFX(Pki("ecnpj.pfx"));
    cfg.Certificados().SetSenha("1234");
    cfg.Arquivos().SetPathSchemas(NV_SCHEMAS_DIR);
    cfg.Arquivos().SetPathSalvar(pasta);
    const std::string base = "https://localhost:" + std::to_string(porta);
    const std::string tabela = pasta + "servicos.ini";
    std::ofstream(tabela) << "[Reinf_H]\nEnviarLoteEventos_2.10=" << base
                          << "/recepcao/lotes\nConsultarLoteEventos_2.10=" << base << "/consulta\n";
    cfg.Arquivos().SetIniServicos(tabela);
    cfg.WebServices().Ambiente = TnvTipoAmbiente::taHomologacao;
    cfg.WebServices().SetTimeOut(60000);
    reinf.SSL().CAServidor = Pki("cadeia-ca.pem");
}

// The contributor's R-1000, so that the events are judged as a registered company's.
void Cadastrar(TNvReinf& reinf) {
    TevtInfoContri& ev = reinf.Eventos().ReinfEventos().R1000().New().Evento();
    ev.Sequencia = 1;
    ev.Operacao = TOperacaoTabela::otInclusao;
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "bench 1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = "11222333000181";
    ev.infoContri.idePeriodo.iniValid = "2024-01";
    ev.infoContri.infoCadastro.classTrib = TClassificacaoTributaria::ct99;
    ev.infoContri.infoCadastro.contato.nmCtt = "Maria da Conceição Araújo";
    ev.infoContri.infoCadastro.contato.cpfCtt = "52998224725";
    reinf.ProcessarEventos();
    if (!reinf.TransmitirLote()) throw std::runtime_error("R-1000 não enviado");
    reinf.Eventos().Limpar();
}

// Consults every lot of the last send; the events reported accepted.
int Consultar(TNvReinf& reinf) {
    int aceitos = 0;
    for (const TResultadoLote& lote : reinf.WebServices().Lotes()) {
        if (!reinf.ConsultarProtocolo(lote.Protocolo()))
            throw std::runtime_error("consulta do lote " + lote.Protocolo() + " falhou");
        const TRetEnvioLote& r = reinf.WebServices().Consultar().RetEnvioLote();
        for (std::size_t i = 0; i < r.eventos.Count(); ++i) {
            const auto& status = r.eventos[i].evtRet.ideStatus;
            if (status.cdRetorno == "0") {
                ++aceitos;
                continue;
            }
            // Why, so that a refusal in the figures can be told from a slow sandbox.
            std::cerr << "evento " << r.eventos[i].Id << " recusado: " << status.descRetorno;
            for (std::size_t o = 0; o < status.regOcorrs.Count(); ++o)
                std::cerr << " | " << status.regOcorrs[o].dscResp;
            std::cerr << "\n";
        }
    }
    return aceitos;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 0;
    if (n <= 0) {
        std::cerr << "uso: bench_envio N\n";
        return 2;
    }
    std::string pasta = (fs::temp_directory_path() / "bench_envio-XXXXXX").string();
    if (!mkdtemp(pasta.data())) return 1;
    pasta += "/";

    int codigo = 0;
    try {
        sandbox::TConfiguracao c;
        c.Certificado = Pki("servidor.pem");
        c.Chave = Pki("servidor-chave.pem");
        c.CAs = {Pki("cadeia-ca.pem")};
        c.Schemas = NV_SCHEMAS_DIR;
        c.Dados = pasta + "sandbox.sqlite";
        sandbox::TServidorSandbox servidor(c);
        const int porta = servidor.Iniciar();

        TNvReinf reinf;
        Configurar(reinf, pasta, porta);
        reinf.SSL().CarregarCertificadoSeNecessario();
        Cadastrar(reinf);

        auto& lista = reinf.Eventos().ReinfEventos().R4010();
        for (int i = 0; i < n; ++i) bench::Preencher(lista.New().Evento(), i);
        reinf.ProcessarEventos();

        const TEstatisticasHttp httpAntes = EstatisticasHttp();
        const sandbox::TContadoresSandbox sandboxAntes = servidor.Contadores();
        const auto inicio = Relogio::now();
        if (!reinf.TransmitirLote()) throw std::runtime_error("envio recusado");
        const int lotes = static_cast<int>(reinf.WebServices().Lotes().size());
        const int aceitos = Consultar(reinf);
        const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
        const TEstatisticasHttp http = EstatisticasHttp();
        const sandbox::TContadoresSandbox s = servidor.Contadores();
        servidor.Parar();

        const double tls = http.SegundosHandshake - httpAntes.SegundosHandshake;
        const double noSandbox = s.SegundosAtendendo - sandboxAntes.SegundosAtendendo;
        const double porSegundo = n / segundos;
        const double limite = n / noSandbox;
        std::printf("events=%d\n", n);
        std::printf("lots=%d\n", lotes);
        std::printf("requests=%llu\n",
                    static_cast<unsigned long long>(s.Requisicoes - sandboxAntes.Requisicoes));
        std::printf("accepted=%d\n", aceitos);
        std::printf("seconds=%.3f\n", segundos);
        std::printf("events_per_s=%.0f\n", porSegundo);
        std::printf("limit_events_per_s=%.0f\n", limite);
        std::printf("ratio_to_limit=%.2f\n", porSegundo / limite);
        std::printf("tls_handshakes_client=%llu\n",
                    static_cast<unsigned long long>(http.Conexoes - httpAntes.Conexoes));
        std::printf("tls_handshakes_server=%llu\n",
                    static_cast<unsigned long long>(s.Handshakes - sandboxAntes.Handshakes));
        std::printf("share_tls=%.3f\n", tls / segundos);
        std::printf("share_sandbox=%.3f\n", noSandbox / segundos);
        std::printf("share_client=%.3f\n", std::max(0.0, 1 - (tls + noSandbox) / segundos));
        std::printf("peak_rss_mb=%.1f\n", bench::PicoMemoriaMB());
    } catch (const std::exception& e) {
        std::cerr << "falha: " << e.what() << "\n";
        codigo = 1;
    }
    std::error_code ec;
    fs::remove_all(pasta, ec);
    return codigo;
}
