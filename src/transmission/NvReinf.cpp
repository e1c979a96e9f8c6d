#include "transmission/NvReinf.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nv {

TNvReinf::TNvReinf()
    : TNvDFe([](TNvDFe* dono) { return std::make_unique<TConfiguracoesReinf>(dono); }) {
    // The base has already copied the certificate sources, the proxy, the time-outs and
    // the libraries into the facade; virtual calls do not reach this class from there.
    SSL().NameSpaceURI = GetNameSpaceURI();
    SSL().SSLDgst = TSSLDgst::dgstSHA256;
    FEventos = std::make_unique<TEventos>(this);
    FWebServices = std::make_unique<TWebServices>(*this);
}

TNvReinf::~TNvReinf() = default;

void TNvReinf::SetSituacao(TSituacaoReinf situacao) {
    if (situacao == FSituacao) return;
    FSituacao = situacao;
    if (OnStatusChange) OnStatusChange(*this);
}

void TNvReinf::ProcessarEventos() {
    // With saving on, each file is written while the next events are signed; a batch
    // that fails leaves none of them.
    std::unique_ptr<TGravacaoEventos> gravacao;
    if (Configuracoes().Geral().Salvar)
        gravacao = std::make_unique<TGravacaoEventos>(FEventos->ReinfEventos());
    try {
        FEventos->Processar(gravacao.get());
    } catch (const std::exception& e) {
        gravacao.reset();
        bool tratado = false;
        FazerLog(std::string("ERRO: ") + e.what(), tratado);
        if (tratado) return;
        throw;
    }
    // Save errors are offered to the log by the writer itself.
    if (gravacao) FEventos->ConcluirGravacao(*gravacao);
}

bool TNvReinf::TransmitirLote() {
    FWebServices->EnvioLote().Limpar();
    return FWebServices->EnviarLote();
}

bool TNvReinf::ConsultarProtocolo(const std::string& protocolo) {
    return FWebServices->ConsultarLote(protocolo);
}

bool TNvReinf::ConsultarReciboEvento() {
    return FWebServices->ConsultarRecibo();
}

void TNvReinf::DefinirTabelaServicos(const std::string& arquivo) {
    if (!arquivo.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(arquivo, ec))
            throw ENvException("Arquivo de serviços não encontrado: " + arquivo);
        // An empty table reads as "the built-in one", which holds the real addresses.
        std::ifstream f(arquivo, std::ios::binary);
        std::ostringstream texto;
        texto << f.rdbuf();
        if (!f) throw ENvException("Não foi possível ler o arquivo de serviços " + arquivo);
        std::string t = texto.str();
        if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.erase(0, 3);
        if (t.find_first_not_of(" \t\r\n") == std::string::npos)
            throw ENvException("O arquivo de serviços " + arquivo + " está vazio.");
    }
    Configuracoes().Arquivos().SetIniServicos(arquivo);
    RecarregarServicos();
}

std::string TNvReinf::LerURL(const std::string& servico, double versao) {
    if (!FServicos.Carregado()) {
        TWebServicesConf& ws = Configuracoes().WebServices();
        ws.Params = LerLinhasServicos(Configuracoes().Arquivos().IniServicos());
        FServicos.Carregar(ws.Params);
    }
    return FServicos.LerURL(SecaoServicos(Configuracoes().WebServices().Ambiente), servico, versao);
}

}  // namespace nv
