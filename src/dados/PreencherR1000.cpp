// R-1000 from a data file.
#include "dados/PreenchedoresDados.h"
#include "events/evtInfoContri.h"

namespace nv::dados {
namespace {

// Fills an R-1000 event from the fields of a data file. Preencher reads the identification groups
// and then passes the operation block to LerInfoTabela, whose callback reads the validity and
// calls LerInfoCadastro for the registration data. ideContri has to be read first, because the
// indSitPJ check looks at the tpInsc stored in the event. The infoEFR check depends on the event's
// own configuration, not on the file, so that must be in place before the filling starts.
void LerInfoCadastro(TCampos& g, TevtInfoContri& e) {
    TInfoCadastro& cad = e.infoContri.infoCadastro;
    g.Ler("classTrib", cad.classTrib, Obrigatorio);
    g.Ler("indEscrituracao", cad.indEscrituracao, Obrigatorio);
    g.Ler("indDesoneracao", cad.indDesoneracao, Obrigatorio);
    g.Ler("indAcordoIsenMulta", cad.indAcordoIsenMulta, Obrigatorio);
    // The layout has the situation of a legal entity only.
    if (e.ideContri.tpInsc != TTipoInscricao::tiCNPJ && g.Tem("indSitPJ"))
        g.Recusar("indSitPJ", "apenas para contribuinte com CNPJ (tpInsc 1)");
    g.Ler("indSitPJ", cad.indSitPJ);
    g.Ler("indUniao", cad.indUniao);
    g.Ler("dtTransfFinsLucr", cad.dtTransfFinsLucr);
    g.Ler("dtObito", cad.dtObito);
    g.Grupo("contato", Obrigatorio, [&](TCampos& c) {
        c.Ler("nmCtt", cad.contato.nmCtt, Obrigatorio);
        c.Ler("cpfCtt", cad.contato.cpfCtt, Obrigatorio);
        c.Ler("foneFixo", cad.contato.foneFixo);
        c.Ler("foneCel", cad.contato.foneCel);
        c.Ler("email", cad.contato.email);
    });
    g.Lista(
        "softHouse", Opcional,
        [&](TCampos& s) {
            TSoftwareHouseCollectionItem& sh = cad.softHouse.New();
            s.Ler("cnpjSoftHouse", sh.cnpjSoftHouse, Obrigatorio);
            s.Ler("nmRazao", sh.nmRazao, Obrigatorio);
            s.Ler("nmCont", sh.nmCont, Obrigatorio);
            s.Ler("telefone", sh.telefone);
            s.Ler("email", sh.email);
        },
        99);
    // The federative entity goes out for a public body only, which the settings say.
    if (e.Configuracoes().Geral().TipoContribuinte != TContribuinte::tcOrgaoPublico &&
        g.Tem("infoEFR"))
        g.Recusar("infoEFR", "apenas para órgão público (tipo de contribuinte das configurações)");
    // Grupo's result is kept in Presente, so the event itself records the outcome for this
    // optional group.
    cad.infoEFR.Presente = g.Grupo("infoEFR", Opcional, [&](TCampos& f) {
        f.Ler("ideEFR", cad.infoEFR.ideEFR, Obrigatorio);
        f.Ler("cnpjEFR", cad.infoEFR.cnpjEFR);
    });
}

void Preencher(TCampos& c, TReinfEvento& evento) {
    // The cast is not checked at run time: evento must really be a TevtInfoContri, which is the
    // kind kPreencherR1000 pairs with this function.
    auto& e = static_cast<TevtInfoContri&>(evento);
    c.Grupo("ideEvento", Obrigatorio, [&](TCampos& g) { LerIdeEvento(g, e.ideEvento); });
    c.Grupo("ideContri", Obrigatorio, [&](TCampos& g) { LerIdeContri(g, e.ideContri); });
    LerInfoTabela(c, "infoContri", e.Operacao, e.infoContri, [&](TCampos& op, TOperacaoTabela o) {
        op.Grupo("idePeriodo", Obrigatorio, [&](TCampos& p) {
            LerValidade(p, e.infoContri.idePeriodo.iniValid, e.infoContri.idePeriodo.fimValid);
        });
        // An exclusion is identified by its validity alone, so infoCadastro is not read for it;
        // for the other operations the group is mandatory.
        if (o != TOperacaoTabela::otExclusao)
            op.Grupo("infoCadastro", Obrigatorio, [&](TCampos& g) { LerInfoCadastro(g, e); });
    });
}

// The ERP's company code, as the window logs it.
std::string Chave(TReinfEvento&, const std::string& empresa) {
    return empresa;
}

}  // namespace

// A const at namespace scope has internal linkage by default, so extern is needed for other
// sources to reach this object.
extern const TPreenchedor kPreencherR1000{TTipoEventoReinf::teR1000, Preencher, Chave};

}  // namespace nv::dados
