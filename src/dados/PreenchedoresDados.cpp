/*
 * Looks up the filler of an event kind and reads the blocks that several fillers have in common,
 * so a filler spells out just the groups of its own kind. A filler hands over the TCampos of the
 * event, or of a group inside it, and the helper writes straight into the event's members. Order
 * matters within a block: indRetif is read before nrRecibo, and the operation of a table event
 * before its group, because the earlier value decides how the later part is read.
 */
#include "dados/PreenchedoresDados.h"

#include "manual/VersaoPrograma.h"

namespace nv::dados {

// Declared by the kinds' files.
extern const TPreenchedor kPreencherR1000, kPreencherR1050, kPreencherR1070, kPreencherR2010,
    kPreencherR2020, kPreencherR2030, kPreencherR2040, kPreencherR2050, kPreencherR2055,
    kPreencherR2060, kPreencherR2098, kPreencherR2099, kPreencherR3010, kPreencherR4010,
    kPreencherR4020, kPreencherR4040, kPreencherR4080, kPreencherR4099, kPreencherR9000;

const std::vector<const TPreenchedor*>& Preenchedores() {
    // Built on the first call and holding addresses only, so it does not depend on the order in
    // which the kinds' files are initialised.
    static const std::vector<const TPreenchedor*> lista = {
        &kPreencherR1000, &kPreencherR1050, &kPreencherR1070, &kPreencherR2010, &kPreencherR2020,
        &kPreencherR2030, &kPreencherR2040, &kPreencherR2050, &kPreencherR2055, &kPreencherR2060,
        &kPreencherR2098, &kPreencherR2099, &kPreencherR3010, &kPreencherR4010, &kPreencherR4020,
        &kPreencherR4040, &kPreencherR4080, &kPreencherR4099, &kPreencherR9000};
    return lista;
}

// A linear scan by kind; should two entries have the same Tipo, the first one wins.
const TPreenchedor* PreenchedorDe(TTipoEventoReinf tipo) {
    for (const TPreenchedor* p : Preenchedores())
        if (p->Tipo == tipo) return p;
    return nullptr;
}

void LerIdeEvento(TCampos& c, TIdeEvento& ide) {
    // The defaults go in before the reads: a field absent from the file keeps them, one that is
    // given replaces them.
    ide.procEmi = TProcessoEmissao::peAplicContribuinte;
    ide.verProc = VersaoPrograma();
    c.Ler("procEmi", ide.procEmi);
    c.Ler("verProc", ide.verProc);
}

void LerIdeEventoPeriodico(TCampos& c, TIdeEvento2& ide) {
    // Must come before nrRecibo, which is required or optional by the value read here.
    c.Ler("indRetif", ide.indRetif);
    c.Ler("nrRecibo", ide.nrRecibo,
          ide.indRetif == TIndicadorRetificacao::irRetificacao ? Obrigatorio : Opcional);
    c.Ler("perApur", ide.perApur, Obrigatorio);
    LerIdeEvento(c, ide);
}

void LerIdeEventoApuracao(TCampos& c, TIdeEvento3& ide) {
    c.Ler("indRetif", ide.indRetif);
    c.Ler("nrRecibo", ide.nrRecibo,
          ide.indRetif == TIndicadorRetificacao::irRetificacao ? Obrigatorio : Opcional);
    c.Ler("dtApuracao", ide.dtApuracao, Obrigatorio);
    LerIdeEvento(c, ide);
}

void LerIdeContri(TCampos& c, TideContri& ide, bool comInfoComplContri) {
    c.Ler("tpInsc", ide.tpInsc);
    c.Ler("nrInsc", ide.nrInsc, Obrigatorio);
    if (comInfoComplContri)
        c.Grupo("infoComplContri", Opcional,
                [&](TCampos& g) { g.Ler("natJur", ide.infoComplContri.natJur); });
}

void LerInfoProcRetIR(TCampos& c, TinfoProcRetIRCollection& lista) {
    c.Lista("infoProcRet", Opcional, [&](TCampos& g) {
        TinfoProcRetIRCollectionItem& p = lista.New();
        g.Ler("tpProcRet", p.tpProcRet, Obrigatorio);
        g.Ler("nrProcRet", p.nrProcRet, Obrigatorio);
        g.Ler("codSusp", p.codSusp);
        g.Ler("vlrBaseSuspIR", p.vlrBaseSuspIR);
        g.Ler("vlrNIR", p.vlrNIR);
        g.Ler("vlrDepIR", p.vlrDepIR);
    });
}

void LerValidade(TCampos& c, std::string& iniValid, std::string& fimValid) {
    c.Ler("iniValid", iniValid, Obrigatorio);
    c.Ler("fimValid", fimValid);
}

void LerInfoTabela(TCampos& c, const char* grupo, TOperacaoTabela& operacao,
                   TComNovaValidade& info,
                   const std::function<void(TCampos&, TOperacaoTabela)>& ler) {
    c.Grupo(grupo, Obrigatorio, [&](TCampos& g) {
        static const char* const nomes[] = {"inclusao", "alteracao", "exclusao"};
        // The operation indexes nomes, so the array has to follow the enumeration's order:
        // otAlteracao must land on "alteracao".
        operacao = static_cast<TOperacaoTabela>(g.Escolha({nomes[0], nomes[1], nomes[2]}));
        g.Grupo(nomes[static_cast<int>(operacao)], Obrigatorio, [&](TCampos& op) {
            ler(op, operacao);
            if (operacao == TOperacaoTabela::otAlteracao)
                op.Grupo("novaValidade", Opcional, [&](TCampos& n) {
                    TidePeriodo& nova = info.novaValidade();
                    LerValidade(n, nova.iniValid, nova.fimValid);
                });
        });
    });
}

void SoNoLeiaute212(TCampos& c, const char* nome, const TReinfEvento& evento) {
    const TVersaoReinf versao = evento.Configuracoes().Geral().VersaoDF;
    // Tests presence only and stores nothing; the caller still has to read the field itself.
    if (versao != TVersaoReinf::v2_01_02 && c.Tem(nome))
        c.Recusar(nome, "existe apenas no leiaute 2.1.2 (configurado: " +
                            std::string(CodigoReinf(versao)) + ")");
}

std::string MesAno(const std::string& perApur) {
    // "2025-11" gives "11" + "2025" = "112025". A text of another length, such as the year alone
    // "2025", comes back unchanged.
    if (perApur.size() != 7) return perApur;
    return perApur.substr(5, 2) + perApur.substr(0, 4);
}

}  // namespace nv::dados
