#include "transmission/NvReinf.h"

#include <exception>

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
    try {
        FEventos->Processar();
    } catch (const std::exception& e) {
        bool tratado = false;
        FazerLog(std::string("ERRO: ") + e.what(), tratado);
        if (tratado) return;
        throw;
    }
    // Save errors have been offered to the log by the file writer itself.
    if (Configuracoes().Geral().Salvar) FEventos->SalvarArquivos();
}

bool TNvReinf::TransmitirLote() {
    FWebServices->EnvioLote().Limpar();
    return FWebServices->EnviarLote();
}

bool TNvReinf::ConsultarProtocolo(const std::string& protocolo) {
    return FWebServices->ConsultarLote(protocolo);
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
