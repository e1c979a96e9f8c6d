#include "workflow/ServicosRequisicao.h"

#include "workflow/LogProtocolo.h"

namespace nv {

namespace {

std::vector<std::pair<std::string, std::string>> Pares(QSqlQuery& q, const char* chave,
                                                       const char* descricao) {
    std::vector<std::pair<std::string, std::string>> r;
    while (q.next()) r.emplace_back(TBancoDados::Campo(q, chave), TBancoDados::Campo(q, descricao));
    return r;
}

}  // namespace

TServicosRequisicao::TServicosRequisicao(TNvReinf& reinf, TBancoDados& banco, TEstadoJanela& estado,
                                         const TEntradasRequisicao& entradas, ITelaRequisicao& tela)
    : FReinf(reinf),
      FBanco(banco),
      FEstado(estado),
      FColeta(reinf, banco, estado.Empresa, entradas) {
    FColeta.OnConfirmarLimpeza = [&tela](const std::string& texto) {
        return tela.Confirmar(texto);
    };
    Rotinas[TTipoEventoReinf::teR1000] = [this] { FColeta.PreencherR1000Confirmado(); };
    Rotinas[TTipoEventoReinf::teR2098] = [this] { FColeta.PreencherR2098(); };
    Rotinas[TTipoEventoReinf::teR2099] = [this] { FColeta.PreencherR2099(); };
    Rotinas[TTipoEventoReinf::teR9000] = [this] { FColeta.PreencherR9000(); };
    Rotinas[TTipoEventoReinf::teR4099] = [this] { FColeta.PreencherR4099(); };
}

void TServicosRequisicao::LerConfiguracoes() {
    if (OnLerConfiguracoes) OnLerConfiguracoes();
}

std::vector<std::pair<std::string, std::string>> TServicosRequisicao::Empresa(
    const std::string& codEmpresa) {
    QSqlQuery q = FBanco.Abrir(QStringLiteral("SELECT E_CO, E_NO FROM CTBEMPR2 WHERE E_CO = ?"),
                               Valores({codEmpresa}));
    return Pares(q, "E_CO", "E_NO");
}

std::vector<std::pair<std::string, std::string>> TServicosRequisicao::Pagamentos4010(
    const std::string& codEmpresa, const std::string& periodo) {
    QSqlQuery q =
        FBanco.Abrir(QStringLiteral("SELECT * FROM CTBREINF_4010 WHERE RI_EMP = ? AND RI_COM = ?"),
                     Valores({codEmpresa, periodo}));
    return Pares(q, "RI_CPF", "RI_NOM");
}

std::vector<std::pair<std::string, std::string>> TServicosRequisicao::Pagamentos4020(
    const std::string& codEmpresa, const std::string& periodo) {
    QSqlQuery q =
        FBanco.Abrir(QStringLiteral("SELECT * FROM CTBREINF_4020 WHERE RI_EMP = ? AND RI_COM = ?"),
                     Valores({codEmpresa, periodo}));
    return Pares(q, "RI_CNPJ", "RI_NOM");
}

TPreviaR2010 TServicosRequisicao::PreviaR2010(const TEstadoJanela& estado,
                                              const std::string& periodo) {
    return RotinaPreviaR2010 ? RotinaPreviaR2010(estado, periodo) : TPreviaR2010{};
}

std::optional<TProtocoloRegistrado> TServicosRequisicao::UltimoProtocolo(
    const std::string& codEmpresa, const std::string& registro, const std::string& chave) {
    const TColunasProtocolo c = nv::UltimoProtocolo(FBanco, codEmpresa, registro, chave);
    if (!c.Encontrado) return std::nullopt;
    return TProtocoloRegistrado{c.Protocolo, c.Data, c.Recibo};
}

void TServicosRequisicao::PreencherEventos(TTipoEventoReinf tipo) {
    const auto r = Rotinas.find(tipo);
    if (r == Rotinas.end() || !r->second)
        throw ENvException("O evento " + TipoEventoCodigo(tipo) +
                           " não tem rotina de preenchimento.");
    r->second();
}

bool TServicosRequisicao::TransmitirLote() {
    return FReinf.TransmitirLote();
}

bool TServicosRequisicao::LoteRecebido() {
    // A 1.x call raises on an HTTP error; its answer always lists the events.
    if (!TLoteEventos::Leiaute2x(FReinf.Configuracoes().Geral().VersaoDF)) return true;
    return !ProtocoloRecebido().empty();
}

std::string TServicosRequisicao::ProtocoloRecebido() {
    // A large batch goes in several lots: the protocol of the last one the tax authority
    // took, so that a refused lot after it does not hide the ones it holds.
    const auto& lotes = FReinf.WebServices().Lotes();
    for (auto l = lotes.rbegin(); l != lotes.rend(); ++l)
        if (!l->Protocolo().empty()) return l->Protocolo();
    return {};
}

std::string TServicosRequisicao::XmlRetornoLote() {
    return FReinf.WebServices().EnvioLote().Retorno;
}

std::vector<std::string> TServicosRequisicao::ExibirRetornoLote() {
    return nv::ExibirRetornoLote(FReinf.WebServices().EnvioLote().RetEnvioLote());
}

void TServicosRequisicao::GravarProtocolo(int linha, const std::string& titulo,
                                          const std::string& chave) {
    const bool leiaute2x = TLoteEventos::Leiaute2x(FReinf.Configuracoes().Geral().VersaoDF);
    const std::string protocolo =
        leiaute2x ? ProtocoloRecebido()
                  : ProtocoloDoRetorno(FReinf.WebServices().EnvioLote().RetEnvioLote());
    if (!nv::GravarProtocolo(FBanco, FEstado.CodEmpresa(), titulo, chave, protocolo) &&
        OnProtocoloNaoGravado)
        OnProtocoloNaoGravado(FBanco.UltimoErro());
}

void TServicosRequisicao::CarregarEmpresa() {
    FEstado.Empresa.CarregarEmpresa(FBanco);
}

}  // namespace nv
