/*
 * Writes the R-4040 event for one establishment in three nested levels: establishment, nature of
 * income, payment. The configured VersaoLayout decides which optional fields appear and how many
 * natures are accepted, and it is read both in GerarDocumento and in EscreverInfoPgto, so a layout
 * change has to be followed in both places.
 */
#include "events/evtBenefNId.h"

namespace nv::r4040 {

TevtBenefNId::TevtBenefNId(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtBenefNId::GerarDocumento() {
    return GerarDocumentoPadrao(
        "evt4040PagtoBenefNaoIdentificado", "evtBenefNId", ideContri, [this] {
            EscreverIdeEventoPeriodico(ideEvento);
            EscreverIdeContri(ideContri, true, false);
            // True only for 2.1.2 exactly. Any further layout added to the enumeration would take
            // the 2.1.1 branches until this test and its twin in EscreverInfoPgto are widened.
            const bool v02 = VersaoLayout == TVersaoReinf::v2_01_02;
            Gerador.GravarGrupo("ideEstab");
            Texto("tpInscEstab", 1, 1, 1, CodigoReinf(ideEstab.tpInscEstab));
            Texto("nrInscEstab", 14, 14, 1, ideEstab.nrInscEstab);
            if (v02) Texto("ideEvtAdic", 1, 8, 0, ideEstab.ideEvtAdic);
            for (std::size_t i = 0; i < ideEstab.ideNat.Count(); ++i) {
                const TideNatCollectionItem& nat = ideEstab.ideNat[i];
                Gerador.GravarGrupo("ideNat");
                Texto("natRend", 5, 5, 1, nat.natRend);
                for (std::size_t k = 0; k < nat.infoPgto.Count(); ++k)
                    EscreverInfoPgto(nat.infoPgto[k]);
                AlertarOcorrencias(nat.infoPgto.Count(), 1, 31, "infoPgto",
                                   "Informações relativas ao pagamento");
                Gerador.GravarGrupo("/ideNat");
            }
            // The limit depends on the layout: three natures fit 2.1.2, but the same three exceed
            // the limit of 2 used otherwise. The loop above has already written them all by then.
            AlertarOcorrencias(ideEstab.ideNat.Count(), 1, v02 ? 3 : 2, "ideNat",
                               "Natureza do rendimento");
            Gerador.GravarGrupo("/ideEstab");
        });
}

void TevtBenefNId::EscreverInfoPgto(const TinfoPgtoCollectionItem& info) {
    const bool v02 = VersaoLayout == TVersaoReinf::v2_01_02;
    Gerador.GravarGrupo("infoPgto");
    Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtFG", 10, 10, 1, info.dtFG);
    // Required outside 2.1.2, so a zero net value still yields the element there; in 2.1.2 it is
    // optional.
    Dec2("vlrLiq", v02 ? 0 : 1, info.vlrLiq);
    Dec2("vlrBaseIR", 1, info.vlrBaseIR);
    Dec2("vlrIR", 0, info.vlrIR);
    if (v02)
        Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtEscrCont", 10, 10, 0, info.dtEscrCont);
    Texto("descr", 1, 200, 1, info.descr);
    EscreverInfoProcRetIR(info.infoProcRet);
    Gerador.GravarGrupo("/infoPgto");
}

}  // namespace nv::r4040
