/*
 * Loads a data file into the component's events, generates them and, when asked, transmits them
 * and follows the lots. Protocols are logged before any return is shown, and the screen object
 * receives each stage's result.
 */
#include "workflow/ImportacaoDados.h"

#include <map>

#include "dados/LeitorDados.h"

namespace nv {

TResultadoImportacaoDados ImportarDados(const std::string& arquivo, bool enviar, TNvReinf& reinf,
                                   TServicosRequisicao& servicos, ITelaRequisicao& tela,
                                   const std::string& empresa) {
    TResultadoImportacaoDados r;
    // Drops the events of an earlier run, which would otherwise remain among the generated ones.
    reinf.Eventos().Gerados().Clear();
    const std::vector<dados::TEventoDoArquivo> lidos =
        dados::CarregarArquivoDados(arquivo, reinf.Eventos().ReinfEventos());
    r.Eventos = static_cast<int>(lidos.size());

    // The map groups the count by type, so the summary follows the order of the enum values, not
    // that of the file.
    std::map<TTipoEventoReinf, int> porTipo;
    for (const auto& e : lidos) ++porTipo[e.Tipo];
    std::string resumo = "Arquivo de dados: " + std::to_string(lidos.size()) + " evento(s):";
    for (const auto& [tipo, n] : porTipo)
        resumo += " " + TipoEventoCodigo(tipo) + " (" + std::to_string(n) + ")";
    tela.AcrescentarDados({resumo});

    reinf.ProcessarEventos();
    tela.LinhaGerada(0);
    if (!enviar) {
        tela.Mensagem(std::string(kMsgXmlGerado));
        return r;
    }

    const TChaveDoEvento chave = [&](TTipoEventoReinf tipo, int, TReinfEvento& evento) {
        // A type without a filler gets an empty key.
        const dados::TPreenchedor* p = dados::PreenchedorDe(tipo);
        return p ? p->Chave(evento, empresa) : std::string();
    };
    auto registrar = [&] {
        for (const std::string& aviso : servicos.GravarProtocolo(chave)) tela.Aviso(aviso);
    };
    bool respondido = false;
    try {
        respondido = servicos.TransmitirLote();
    } catch (...) {
        // The lots taken before the failure keep their protocols and are followed.
        registrar();
        // A second failure while following is swallowed so that `throw` passes on the original
        // send error.
        try {
            servicos.AcompanharLotes(tela);
        } catch (...) {
        }
        throw;
    }
    registrar();
    if (respondido) {
        tela.XmlRetorno(servicos.XmlRetornoLote());
        tela.AcrescentarDados(servicos.ExibirRetornoLote());
    }
    r.Enviado = respondido && servicos.LoteRecebido();
    if (!r.Enviado)
        tela.Mensagem(std::string(kMsgFalhaEnvio));
    else
        tela.LinhaEnviada(0);
    // Runs even after a refused send, since some lots may have been taken.
    servicos.AcompanharLotes(tela);
    tela.Mensagem(std::string(kMsgFimTransmissao));
    return r;
}

}  // namespace nv
