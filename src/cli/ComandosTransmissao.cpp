#include "cli/ComandosTransmissao.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>

#include "sandbox/Sandbox.h"
#include "transmission/ReinfWebServices.h"

namespace nv::cli {

namespace {

namespace fs = std::filesystem;

std::string DataHoraTexto(const TDataHora& d) {
    if (d.Vazia()) return {};
    char b[32];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d %02d:%02d:%02d", d.dia, d.mes, d.ano, d.hora,
                  d.minuto, d.segundo);
    return b;
}

// Id, status, receipt, occurrences and processing data of one event return, in the
// window's lines; an R-9005 (evtRet) shows in the same lines as an R-5001/R-9001.
void ExibirEvento(const TeventoCollectionItem& ev, std::ostream& s) {
    const bool ret = ev.evtTotal.Id.empty() && !ev.evtRet.Id.empty();
    const std::string& id = ret ? ev.evtRet.Id : ev.evtTotal.Id;
    const TideStatus& st = ret ? ev.evtRet.ideStatus : ev.evtTotal.ideStatus;
    const TInfoRecEv& rec = ret ? ev.evtRet.infoRecEv : ev.evtTotal.infoRecEv;
    std::string recibo =
        ret ? ev.evtRet.infoTotal.nrRecArqBase : ev.evtTotal.infoTotal.nrRecArqBase;
    if (recibo.empty()) recibo = rec.nrRecArqBase;

    s << "Evento Id: " << ev.Id << "\n";
    s << "   Id...........: " << id << "\n";
    s << "   Cód Retorno..: " << st.cdRetorno << "\n";
    s << "   Descrição....: " << st.descRetorno << "\n";
    s << "   Nro Recibo...: " << recibo << "\n";
    s << " **Ocorrencias\n";
    for (std::size_t i = 0; i < st.regOcorrs.Count(); ++i) {
        const auto& o = st.regOcorrs.Items(i);
        s << "   Tipo............: " << o.tpOcorr << "\n";
        s << "   Local Erro Aviso: " << o.localErroAviso << "\n";
        s << "   Código Resp.... : " << o.codResp << "\n";
        s << "   Descricao Resp..: " << o.dscResp << "\n";
    }
    s << " **Informações de processamento dos eventos \n";
    s << "   Num. Protocolo de Entrega do Evento.: "
      << (rec.nrProtEntr.empty() ? rec.nrProtLote : rec.nrProtEntr) << "\n";
    s << "   Data/Hora do Processamento do Evento: " << DataHoraTexto(rec.dhProcess) << "\n";
    s << "   Tipo do Evento......................: " << rec.tpEv << "\n";
    s << "   ID do Evento........................: " << rec.idEv << "\n";
    s << "   Hash do arquivo processado..........: " << rec.hash << "\n";
}

bool EventosAceitos(const TRetEnvioLote& r) {
    for (std::size_t i = 0; i < r.eventos.Count(); ++i) {
        const auto& ev = r.eventos.Items(i);
        const std::string& cd = ev.evtTotal.Id.empty() && !ev.evtRet.Id.empty()
                                    ? ev.evtRet.ideStatus.cdRetorno
                                    : ev.evtTotal.ideStatus.cdRetorno;
        if (!cd.empty() && cd != "0") return false;
    }
    return true;
}

// The contributor of the loaded events (tpInsc, nrInsc of the first event's ideContri).
bool ContribuinteDosEventos(TNvReinf& reinf, std::string& tpInsc, std::string& nrInsc) {
    static const std::regex re(
        R"(<ideContri>\s*<tpInsc>\s*([0-9])\s*</tpInsc>\s*<nrInsc>\s*([0-9]+)\s*</nrInsc>)");
    for (TReinfCollectionBase* lista : reinf.Eventos().ReinfEventos().Listas())
        for (int i = 0; i < lista->Count(); ++i) {
            std::smatch m;
            const std::string& xml = lista->Evento(i).TextoXML;
            if (std::regex_search(xml, m, re)) {
                tpInsc = m[1];
                nrInsc = m[2];
                return true;
            }
        }
    return false;
}

// With no --contribuinte: the events' contributor, completed by the certificate's CNPJ
// when the events carry only its root; for a consultation, the certificate's document.
void DefinirContribuinte(TNvReinf& reinf, bool doEventos) {
    std::string& id = reinf.Configuracoes().Geral().IdContribuinte;
    if (!id.empty()) return;
    std::string tp, nr;
    if (doEventos && ContribuinteDosEventos(reinf, tp, nr) && (tp != "1" || nr.size() == 14)) {
        id = nr;
        return;
    }
    const std::string doc = reinf.SSL().DocumentoTitular();
    if (!doc.empty() && (nr.empty() || doc.compare(0, nr.size(), nr) == 0)) {
        id = doc;
        return;
    }
    throw ENvException(
        "Não foi possível saber o contribuinte (CNPJ ou CPF) do lote: informe --contribuinte.");
}

void ExibirConsulta1x(TRetConsulta_R5011& r, std::ostream& s) {
    const auto& e = r.evtTotalContrib;
    s << "\n Evento: R5011\n";
    s << "   Id...........: " << e.Id << "\n";
    s << "   Cód Retorno..: " << e.ideStatus.cdRetorno << "\n";
    s << "   Descrição....: " << e.ideStatus.descRetorno << "\n";
    if (e.ideStatus.regOcorrs.Count() > 0) {
        s << " **Ocorrencias\n";
        for (std::size_t i = 0; i < e.ideStatus.regOcorrs.Count(); ++i) {
            const auto& o = e.ideStatus.regOcorrs.Items(i);
            s << "   Tipo............: " << o.tpOcorr << "\n";
            s << "   Local Erro Aviso: " << o.localErroAviso << "\n";
            s << "   Código Resp.... : " << o.codResp << "\n";
            s << "   Descricao Resp..: " << o.dscResp << "\n";
        }
    }
    s << " **Informações de processamento dos eventos \n";
    s << "   Num. Protocolo de Entrega do Evento.: " << e.infoRecEv.nrProtEntr << "\n";
    s << "   Data/Hora do Processamento do Evento: " << DataHoraTexto(e.infoRecEv.dhProcess)
      << "\n";
    s << "   Tipo do Evento......................: " << e.infoRecEv.tpEv << "\n";
    s << "   ID do Evento........................: " << e.infoRecEv.idEv << "\n";
    s << "   Hash do arquivo processado..........: " << e.infoRecEv.hash << "\n";
}

void ExibirLotes(TNvReinf& reinf, bool leiaute2x, std::ostream& saida) {
    const auto& lotes = reinf.WebServices().Lotes();
    for (std::size_t i = 0; i < lotes.size(); ++i) {
        const TResultadoLote& l = lotes[i];
        saida << "Lote " << i + 1 << ": eventos " << l.PrimeiroEvento + 1 << " a "
              << l.PrimeiroEvento + l.QuantidadeEventos << "\n";
        if (leiaute2x) saida << "Protocolo: " << l.Protocolo() << "\n";
        ExibirRetornoLote(*l.RetEnvioLote, saida);
        saida << "\n";
    }
}

}  // namespace

void ExibirRetornoLote(const TRetEnvioLote& r, std::ostream& s) {
    s << "ideTransmissor: " << r.IdeTransmissor.IdTransmissor << "\n";
    s << "cdStatus      : " << r.Status.cdStatus << "\n";
    s << "descRetorno   : " << r.Status.descRetorno << "\n";
    s << " **Ocorrencias\n";
    for (std::size_t i = 0; i < r.Status.Ocorrencias.Count(); ++i) {
        const auto& o = r.Status.Ocorrencias.Items(i);
        s << "   tipo: " << static_cast<int>(o.tipo) << "\n";
        s << "   localizacaoErroAviso: " << o.localizacao << "\n";
        s << "   codigo: " << (o.codigoTexto.empty() ? std::to_string(o.codigo) : o.codigoTexto)
          << "\n";
        s << "   descricao: " << o.descricao << "\n";
    }
    s << "retornoEventos\n";
    for (std::size_t i = 0; i < r.eventos.Count(); ++i) ExibirEvento(r.eventos.Items(i), s);
}

void ConfigurarTransmissao(TNvReinf& reinf, const TOpcoesReinf& opcoes) {
    if (opcoes.Servicos)
        reinf.DefinirTabelaServicos(ArquivoExistente(*opcoes.Servicos, "Arquivo de serviços"));
    if (opcoes.CAServidor)
        reinf.SSL().CAServidor = ArquivoExistente(*opcoes.CAServidor, "Arquivo de CAs do servidor");
    if (opcoes.Contribuinte) {
        const std::string& c = *opcoes.Contribuinte;
        if (!std::regex_match(c, std::regex("[0-9]{11}|[0-9]{14}")))
            throw EUsoIncorreto("Contribuinte inválido: " + c +
                                " (CNPJ de 14 ou CPF de 11 dígitos)");
        reinf.Configuracoes().Geral().IdContribuinte = c;
    }
}

int Enviar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida, std::ostream& erros) {
    ConfigurarTransmissao(reinf, opcoes);
    reinf.Eventos().Limpar();
    for (const std::string& arquivo : opcoes.Argumentos) {
        ArquivoExistente(arquivo, "Arquivo");
        reinf.Eventos().CarregarArquivo(arquivo, true);
    }
    if (reinf.Eventos().ReinfEventos().Count() == 0)
        throw ENvException("Nenhum evento Reinf para enviar.");
    DefinirContribuinte(reinf, true);

    const TVersaoReinf versao = reinf.Configuracoes().Geral().VersaoDF;
    const bool leiaute2x = TLoteEventos::Leiaute2x(versao);
    try {
        reinf.TransmitirLote();
    } catch (...) {
        // What was sent before the failure must not be lost from view.
        if (!reinf.WebServices().Lotes().empty()) {
            ExibirLotes(reinf, leiaute2x, saida);
            erros << "Lotes enviados antes da falha: " << reinf.WebServices().Lotes().size()
                  << "\n";
        }
        throw;
    }
    ExibirLotes(reinf, leiaute2x, saida);

    bool aceito = !reinf.WebServices().Lotes().empty();
    for (const TResultadoLote& l : reinf.WebServices().Lotes()) {
        const TRetEnvioLote& r = *l.RetEnvioLote;
        // 2.x: the lot received (1) with its protocol; 1.x: every event answered and
        // accepted.
        if (leiaute2x ? r.Status.cdStatus != 1 || l.Protocolo().empty()
                      : r.eventos.Count() == 0 || !EventosAceitos(r))
            aceito = false;
    }
    if (!aceito) erros << "O lote não foi aceito: veja as ocorrências acima.\n";
    return aceito ? kSucesso : kFalha;
}

int Consultar(TNvReinf& reinf, const TOpcoesReinf& opcoes, std::ostream& saida,
              std::ostream& erros) {
    ConfigurarTransmissao(reinf, opcoes);
    DefinirContribuinte(reinf, false);
    const std::string& protocolo = opcoes.Argumentos.at(0);
    reinf.ConsultarProtocolo(protocolo);
    TConsultar& c = reinf.WebServices().Consultar();
    if (TLoteEventos::Leiaute2x(reinf.Configuracoes().Geral().VersaoDF)) {
        const TRetEnvioLote& r = c.RetEnvioLote();
        saida << "Protocolo: " << protocolo << "\n";
        ExibirRetornoLote(r, saida);
        // 1 in processing, 2 processed; anything else carries occurrences.
        const int cd = r.Status.cdStatus;
        if (cd == 1) {
            erros << "Lote em processamento: consulte novamente mais tarde.\n";
            return kSucesso;
        }
        if (cd == 2 && EventosAceitos(r)) return kSucesso;
        erros << "O lote tem ocorrências: veja acima.\n";
        return kFalha;
    }
    TRetConsulta_R5011& r = c.RetConsulta();
    ExibirConsulta1x(r, saida);
    const std::string& cd = r.evtTotalContrib.ideStatus.cdRetorno;
    if (cd == "0") return kSucesso;
    erros << "A consulta tem ocorrências: veja acima.\n";
    return kFalha;
}

int Sandbox(const std::vector<std::string>& args) {
    return nv::sandbox::ExecutarComando(args);
}

std::string ArquivoExistente(const std::string& caminho, const char* oque) {
    std::error_code ec;
    const fs::path p = fs::absolute(caminho, ec);
    if (!fs::is_regular_file(p, ec))
        throw ENvException(std::string(oque) + " não encontrado: " + caminho);
    return p.lexically_normal().string();
}

}  // namespace nv::cli
