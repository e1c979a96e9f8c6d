/*
 * Writes the closing of a period as the body lambda of GerarDocumentoPadrao: header, contributor,
 * an optional responsible person, then one yes/no code per kind of event. The layout version and
 * the period decide which of the last codes appear.
 */
#include "events/evtFechaEvPer.h"

namespace nv {

bool TevtFechaEvPer::GerarDocumento() {
    return GerarDocumentoPadrao("evtFechamento", "evtFechaEvPer", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, false);
        EscreverIdeContri(ideContri);

        // A missing name or CPF leaves out the whole group, including a filled telephone or
        // e-mail.
        if (!ideRespInf.nmResp.empty() && !ideRespInf.cpfResp.empty()) {
            Gerador.GravarGrupo("ideRespInf");
            Texto("nmResp", 1, 70, 1, ideRespInf.nmResp);
            Texto("cpfResp", 11, 11, 1, ideRespInf.cpfResp);
            Texto("telefone", 1, 13, 0, ideRespInf.telefone);
            Texto("email", 1, 60, 0, ideRespInf.email);
            Gerador.GravarGrupo("/ideRespInf");
        }

        Gerador.GravarGrupo("infoFech");
        Texto("evtServTm", 1, 1, 1, CodigoReinf(infoFech.evtServTm));
        Texto("evtServPr", 1, 1, 1, CodigoReinf(infoFech.evtServPr));
        Texto("evtAssDespRec", 1, 1, 1, CodigoReinf(infoFech.evtAssDespRec));
        Texto("evtAssDespRep", 1, 1, 1, CodigoReinf(infoFech.evtAssDespRep));
        Texto("evtComProd", 1, 1, 1, CodigoReinf(infoFech.evtComProd));
        Texto("evtCPRB", 1, 1, 1, CodigoReinf(infoFech.evtCPRB));
        // Layout 1.05.00 satisfies this test and the next one, so with an old period it carries
        // evtAquis and evtPgtos together.
        if (VersaoLayout >= TVersaoReinf::v1_05_00)
            Texto("evtAquis", 1, 1, 1, CodigoReinf(infoFech.evtAquis));
        // Payments and the period without movement belong to the old layouts and to
        // periods up to October 2018 (periods compare as YYYY-MM text).
        if (ideEvento.perApur <= "2018-10" && VersaoLayout <= TVersaoReinf::v1_05_00) {
            // Period "2018-10" still gets these two fields and "2018-11" does not.
            Texto("evtPgtos", 1, 1, 1, CodigoReinf(infoFech.evtPgtos));
            Texto("compSemMovto", 1, 7, 0, infoFech.compSemMovto);
        }
        Gerador.GravarGrupo("/infoFech");
    });
}

}  // namespace nv
