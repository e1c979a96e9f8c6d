/*
 * Writes the contributor's registration as a table event. GerarDocumentoPadrao runs the outer
 * lambda for header and contributor, and EscreverInfoTabela receives an inner one that writes the
 * validity period and, depending on Operacao, the registration data. Operacao must therefore be
 * set before generating.
 */
#include "events/evtInfoContri.h"

namespace nv {

bool TevtInfoContri::GerarDocumento() {
    return GerarDocumentoPadrao("evtInfoContribuinte", "evtInfoContri", ideContri, [this] {
        EscreverIdeEvento(ideEvento);
        EscreverIdeContri(ideContri);

        EscreverInfoTabela("infoContri", Operacao, infoContri, [this] {
            EscreverValidade(infoContri.idePeriodo, "idePeriodo");
            // An exclusion identifies the record by its period alone, so whatever infoCadastro
            // holds is ignored.
            if (Operacao != TOperacaoTabela::otExclusao) EscreverInfoCadastro();
        });
    });
}

// Writes the groups in a fixed order: general codes, contact, software houses, federative entity.
// The layout version, the kind of inscription and the configured contributor type decide on the
// conditional parts.
void TevtInfoContri::EscreverInfoCadastro() {
    const TInfoCadastro& cad = infoContri.infoCadastro;
    Gerador.GravarGrupo("infoCadastro");
    Texto("classTrib", 2, 2, 1, CodigoReinf(cad.classTrib));
    Texto("indEscrituracao", 1, 1, 1, CodigoReinf(cad.indEscrituracao));
    Texto("indDesoneracao", 1, 1, 1, CodigoReinf(cad.indDesoneracao));
    Texto("indAcordoIsenMulta", 1, 1, 1, CodigoReinf(cad.indAcordoIsenMulta));
    if (ideContri.tpInsc == TTipoInscricao::tiCNPJ)
        Texto("indSitPJ", 1, 1, 0, CodigoReinf(cad.indSitPJ));
    // The configured layout itself decides: 1.5.1 travels in the 2.1.2 namespace but
    // does not carry these.
    if (VersaoLayout >= TVersaoReinf::v2_01_01) {
        Texto("indUniao", 1, 1, 0, cad.indUniao);
        // Dates bypass Texto and go to the generator with the date type; occurrence 0 marks them
        // as optional.
        Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtTransfFinsLucr", 10, 10, 0,
                            cad.dtTransfFinsLucr);
        Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtObito", 10, 10, 0, cad.dtObito);
    }

    Gerador.GravarGrupo("contato");
    Texto("nmCtt", 1, 70, 1, cad.contato.nmCtt);
    Texto("cpfCtt", 11, 11, 1, cad.contato.cpfCtt);
    Texto("foneFixo", 1, 13, 0, cad.contato.foneFixo);
    Texto("foneCel", 1, 13, 0, cad.contato.foneCel);
    Texto("email", 1, 60, 0, cad.contato.email);
    Gerador.GravarGrupo("/contato");

    for (std::size_t i = 0; i < cad.softHouse.Count(); ++i) {
        const TSoftwareHouseCollectionItem& sh = cad.softHouse[i];
        Gerador.GravarGrupo("softHouse");
        Texto("cnpjSoftHouse", 14, 14, 1, sh.cnpjSoftHouse);
        Texto("nmRazao", 1, 100, 1, sh.nmRazao);
        Texto("nmCont", 1, 70, 1, sh.nmCont);
        Texto("telefone", 1, 13, 0, sh.telefone);
        Texto("email", 1, 60, 0, sh.email);
        Gerador.GravarGrupo("/softHouse");
    }
    // The loop does not cut the list: with 100 software houses all 100 are written, and then the
    // count goes out with the limit of 99.
    AlertarOcorrencias(cad.softHouse.Count(), 99, "softHouse", "Lista de Software House");

    if (Configuracoes().Geral().TipoContribuinte == TContribuinte::tcOrgaoPublico &&
        cad.infoEFR.Presente) {
        Gerador.GravarGrupo("infoEFR");
        Texto("ideEFR", 1, 1, 1, CodigoReinf(cad.infoEFR.ideEFR));
        Texto("cnpjEFR", 14, 14, 0, cad.infoEFR.cnpjEFR);
        Gerador.GravarGrupo("/infoEFR");
    }
    Gerador.GravarGrupo("/infoCadastro");
}

}  // namespace nv
