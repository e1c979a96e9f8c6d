/*
 * Writes the event for one paying source of one establishment, then one ideRend group per nature
 * of income with its receipts inside. GerarDocumento writes the fixed outer groups in its lambda
 * and leaves each repeated item to EscreverIdeRend, which must run between the opening and closing
 * of ideFont.
 */
#include "events/evtRetRec.h"

namespace nv::r4080 {

TevtRetRec::TevtRetRec(TNvDFe* componente) : TReinfEvento(componente) {}

bool TevtRetRec::GerarDocumento() {
    return GerarDocumentoPadrao("evt4080RetencaoRecebimento", "evtRetRec", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento);
        EscreverIdeContri(ideContri, true, false);
        Gerador.GravarGrupo("ideEstab");
        Texto("tpInscEstab", 1, 1, 1, CodigoReinf(ideEstab.tpInscEstab));
        Texto("nrInscEstab", 14, 14, 1, ideEstab.nrInscEstab);
        const TideFont& font = ideEstab.ideFont;
        Gerador.GravarGrupo("ideFont");
        Texto("cnpjFont", 14, 14, 1, font.cnpjFont);
        for (std::size_t i = 0; i < font.ideRend.Count(); ++i) EscreverIdeRend(font.ideRend[i]);
        // A minimum of 1 is passed as well as the maximum: with no ideRend the loop writes
        // nothing, ideFont is still closed, and the count of 0 falls below that minimum.
        AlertarOcorrencias(font.ideRend.Count(), 1, 100, "ideRend", "Identificação do rendimento");
        Gerador.GravarGrupo("/ideFont");
        Gerador.GravarGrupo("/ideEstab");
    });
}

void TevtRetRec::EscreverIdeRend(const TideRendCollectionItem& rend) {
    const bool v02 = VersaoLayout == TVersaoReinf::v2_01_02;
    Gerador.GravarGrupo("ideRend");
    Texto("natRend", 5, 5, 1, rend.natRend);
    Texto("observ", 1, 200, 0, rend.observ);
    for (std::size_t i = 0; i < rend.infoRec.Count(); ++i) {
        const TinfoRecCollectionItem& rec = rend.infoRec[i];
        Gerador.GravarGrupo("infoRec");
        Gerador.GravarCampo(TTipoCampoXML::tcxData, "", "dtFG", 10, 10, 1, rec.dtFG);
        Dec2("vlrBruto", 1, rec.vlrBruto);
        // Base and tax are mandatory here, whereas R-4020 passes them as optional.
        Dec2("vlrBaseIR", 1, rec.vlrBaseIR);
        Dec2("vlrIR", 1, rec.vlrIR);
        // Only this note, inside the receipt, depends on the layout; the one at ideRend level is
        // passed in every layout.
        if (v02) Texto("observ", 1, 200, 0, rec.observ);
        EscreverInfoProcRetIR(rec.infoProcRet);
        Gerador.GravarGrupo("/infoRec");
    }
    AlertarOcorrencias(rend.infoRec.Count(), 1, 999, "infoRec",
                       "Informações relativas ao rendimento recebido");
    Gerador.GravarGrupo("/ideRend");
}

}  // namespace nv::r4080
