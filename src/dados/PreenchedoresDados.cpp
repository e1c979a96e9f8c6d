#include "dados/PreenchedoresDados.h"

#include "manual/VersaoPrograma.h"

namespace nv::dados {

// Declared by the kinds' files.
extern const TPreenchedor kPreencherR2050, kPreencherR2055, kPreencherR2098, kPreencherR2099,
    kPreencherR3010, kPreencherR4040, kPreencherR4080, kPreencherR4099, kPreencherR9000;

const std::vector<const TPreenchedor*>& Preenchedores() {
    static const std::vector<const TPreenchedor*> lista = {
        &kPreencherR2050, &kPreencherR2055, &kPreencherR2098, &kPreencherR2099, &kPreencherR3010,
        &kPreencherR4040, &kPreencherR4080, &kPreencherR4099, &kPreencherR9000};
    return lista;
}

const TPreenchedor* PreenchedorDe(TTipoEventoReinf tipo) {
    for (const TPreenchedor* p : Preenchedores())
        if (p->Tipo == tipo) return p;
    return nullptr;
}

void LerIdeEvento(TCampos& c, TIdeEvento& ide) {
    ide.procEmi = TProcessoEmissao::peAplicContribuinte;
    ide.verProc = VersaoPrograma();
    c.Ler("procEmi", ide.procEmi);
    c.Ler("verProc", ide.verProc);
}

void LerIdeEventoPeriodico(TCampos& c, TIdeEvento2& ide) {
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

std::string MesAno(const std::string& perApur) {
    if (perApur.size() != 7) return perApur;
    return perApur.substr(5, 2) + perApur.substr(0, 4);
}

}  // namespace nv::dados
