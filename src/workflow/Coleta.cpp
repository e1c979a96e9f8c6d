/*
 * Fills the five events that need only the typed request and the company record, without reading
 * payment records. The filling routines share one pattern: empty the event's list in the
 * component, add one event, then set its identification through Comum and its own fields from
 * FEntradas and FEmpresa. The company fields must therefore be loaded before a routine runs. Only
 * the two closing events, R-2099 and R-4099, query the database, for the responsible person.
 * R-1000 has a second form, the clean-up, which Limpeza decides and PreencherR1000Confirmado puts
 * to the user.
 */
#include "workflow/Coleta.h"

namespace nv {

const char* const kConfirmacaoLimpeza =
    "!!! Limpeza de dados do Contribuinte em ambiente Restrito !!!\n\n"
    "Os dados do Contribuinte serão eliminados do ambiente de Produção Restrita !!!\n\n"
    "Confirma envio do evento para Limpar base de dados para o contribuinte informado ?";

// Cuts by position and checks nothing: "03/2024" gives "2024-03", while "3/2024" gives "024-3/"
// and an empty period gives "-".
std::string PerApur(const std::string& periodo) {
    return CopiaTexto(periodo, 4, 4) + "-" + CopiaTexto(periodo, 1, 2);
}

TResponsavel LerResponsavel(TBancoDados& banco, const std::string& codEmpresa) {
    TResponsavel r;
    QSqlQuery q = banco.Abrir(
        QStringLiteral("SELECT E_NOC, E_CIC, E_CONT_EMAIL FROM CTBEMPR2 WHERE E_CO = ?"),
        Valores({codEmpresa}));
    if (q.next()) {
        r.nmResp = AparaTexto(TBancoDados::Campo(q, "E_NOC"));
        // The cut relies on the stored punctuation: "123.456.789-09" gives "12345678909", but the
        // bare digits "12345678909" would give "123567909".
        r.cpfResp = DigitosCPF(TBancoDados::Campo(q, "E_CIC"));
        r.email = AparaTexto(TBancoDados::Campo(q, "E_CONT_EMAIL"));
    }
    return r;
}

namespace {

// A template because each event has its own ideEvento type; the period is left to the caller,
// since R-1000 has none here and R-9000 keeps it elsewhere.
template <class TIde>
void Comum(TIde& ide, TideContri& contri, const std::string& cnpj, const char* verProc = "1.0") {
    ide.procEmi = TProcessoEmissao::peAplicContribuinte;
    ide.verProc = verProc;
    contri.tpInsc = TTipoInscricao::tiCNPJ;
    contri.nrInsc = cnpj;
}

void Responsavel(TideRespInf& ide, const TResponsavel& r) {
    ide.nmResp = r.nmResp;
    ide.cpfResp = r.cpfResp;
    ide.telefone.clear();
    ide.email = r.email;
}

// Only item 0 is yes, so a group with nothing chosen (-1) is declared as no, just like item 1.
TSimNao SimNao(int item) {
    return item == 0 ? TSimNao::snSim : TSimNao::snNao;
}

}  // namespace

TColeta::TColeta(TNvReinf& reinf, TBancoDados& banco, const TEmpresaAtual& empresa,
                 const TEntradasEventos& entradas)
    : FReinf(reinf), FBanco(banco), FEmpresa(empresa), FEntradas(entradas) {}

bool TColeta::Limpeza() const {
    return FReinf.Configuracoes().WebServices().Ambiente == TnvTipoAmbiente::taHomologacao &&
           FEntradas.rdgOperacao == 1 && FEntradas.chk1000Limpar;
}

bool TColeta::PreencherR1000Confirmado() {
    // The callback is tested before it is called, because calling an empty std::function throws. A
    // refusal returns before the list is cleared, so an earlier R-1000 may still be there and the
    // caller must heed the false.
    if (Limpeza() && !(OnConfirmarLimpeza && OnConfirmarLimpeza(kConfirmacaoLimpeza))) {
        return false;
    }
    // PreencherR1000 asks nothing itself; called directly, it fills the clean-up without
    // confirmation.
    PreencherR1000();
    return true;
}

void TColeta::PreencherR1000() {
    auto& lista = FReinf.Eventos().ReinfEventos().R1000();
    lista.Clear();
    TevtInfoContri& ev = lista.New().Evento();
    // Read once, so that verProc and classTrib below always describe the same kind of R-1000.
    const bool limpeza = Limpeza();

    ev.Sequencia = 0;
    switch (FEntradas.rdgOperacao) {
        case 1:
            ev.Operacao = TOperacaoTabela::otAlteracao;
            break;
        case 2:
            ev.Operacao = TOperacaoTabela::otExclusao;
            break;
        // Item 0 and also -1, nothing chosen, end up as an inclusion.
        default:
            ev.Operacao = TOperacaoTabela::otInclusao;
            break;
    }
    Comum(ev.ideEvento, ev.ideContri, FEmpresa.Dados.EmitCNPJ,
          limpeza ? "RemoverContribuinte" : "1.0");

    ev.infoContri.idePeriodo.iniValid = "2019-01";
    ev.infoContri.idePeriodo.fimValid.clear();
    TInfoCadastro& cad = ev.infoContri.infoCadastro;
    cad.classTrib = limpeza ? TClassificacaoTributaria::ct00 : TClassificacaoTributaria::ct99;
    cad.indEscrituracao = TIndicadorEscrituracao::ieObrigada;
    cad.indDesoneracao = TIndicadorDesoneracao::idAplicavel;
    cad.indAcordoIsenMulta = TIndicadorAcordoIsencaoMulta::aiSemAcordo;
    cad.indSitPJ = TSituacaoPJ::spNormal;

    const TDadosEmpresa& d = FEmpresa.Dados;
    cad.contato.nmCtt = d.ContNome;
    cad.contato.cpfCtt = d.ContCPF;
    cad.contato.foneFixo = d.ContFone;
    cad.contato.foneCel = d.ContCel;
    cad.contato.email = d.ContEmail;

    cad.softHouse.Clear();
    TSoftwareHouseCollectionItem& sh = cad.softHouse.New();
    sh.cnpjSoftHouse = FEntradas.edSoftCNPJ;
    sh.nmRazao = FEntradas.edSoftRazao;
    sh.nmCont = FEntradas.edSoftContato;
    sh.telefone = FEntradas.edSoftFone;
    sh.email = FEntradas.edSoftEmail;
}

void TColeta::PreencherR2098() {
    auto& lista = FReinf.Eventos().ReinfEventos().R2098();
    lista.Clear();
    TevtReabreEvPer& ev = lista.New().Evento();
    ev.Sequencia = 0;
    Comum(ev.ideEvento, ev.ideContri, FEmpresa.Dados.EmitCNPJ);
    ev.ideEvento.perApur = PerApur(FEntradas.reabre00);
}

void TColeta::PreencherR2099() {
    // Read before the list is touched: if the query raises, the previous R-2099 list stays as it
    // was.
    const TResponsavel resp = LerResponsavel(FBanco, FEmpresa.CodEmpresa);
    auto& lista = FReinf.Eventos().ReinfEventos().R2099();
    lista.Clear();
    TevtFechaEvPer& ev = lista.New().Evento();
    ev.Sequencia = 0;
    Comum(ev.ideEvento, ev.ideContri, FEmpresa.Dados.EmitCNPJ);
    ev.ideEvento.perApur = PerApur(FEntradas.fecha00);
    Responsavel(ev.ideRespInf, resp);
    // compSemMovto keeps its start (empty, left out).
    r2099::TinfoFech& f = ev.infoFech;
    f.evtServTm = SimNao(FEntradas.inf_a2);
    f.evtServPr = TSimNao::snNao;
    f.evtAssDespRec = TSimNao::snNao;
    f.evtAssDespRep = TSimNao::snNao;
    f.evtComProd = TSimNao::snNao;
    f.evtCPRB = SimNao(FEntradas.inf_b2);
    f.evtPgtos = TSimNao::snNao;
    // The event starts with "S", which would tell the tax authority that acquisitions of
    // rural production (R-2055) were sent; this program never sends them.
    f.evtAquis = TSimNao::snNao;
}

void TColeta::PreencherR9000() {
    auto& lista = FReinf.Eventos().ReinfEventos().R9000();
    lista.Clear();
    TevtExclusao& ev = lista.New().Evento();
    ev.Sequencia = 0;
    Comum(ev.ideEvento, ev.ideContri, FEmpresa.Dados.EmitCNPJ);
    ev.infoExclusao.tpEvento = FEntradas.cbEvento;
    ev.infoExclusao.nrRecEvt = AparaTexto(FEntradas.edRecibo);
    // The period belongs to the event being excluded, so it goes into infoExclusao and not into
    // ideEvento as in the periodic events.
    ev.infoExclusao.perApur = PerApur(FEntradas.exc00);
}

void TColeta::PreencherR4099() {
    const TResponsavel resp = LerResponsavel(FBanco, FEmpresa.CodEmpresa);
    auto& lista = FReinf.Eventos().ReinfEventos().R4099();
    lista.Clear();
    TevtFech& ev = lista.New().Evento();
    ev.Sequencia = 0;
    Comum(ev.ideEvento, ev.ideContri, FEmpresa.Dados.EmitCNPJ);
    ev.ideEvento.perApur = PerApur(FEntradas.comp_4099);
    Responsavel(ev.ideRespInf, resp);
    // Only item 1 reopens the period; every other value, -1 included, closes it.
    ev.infoFech.fechRet = FEntradas.acao_4099 == 1 ? TFechamentoRetencao::frReabertura
                                                   : TFechamentoRetencao::frFechamento;
}

}  // namespace nv
