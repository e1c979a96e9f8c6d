/*
 * Writes the event that closes or reopens a period by handing GerarDocumentoPadrao a lambda with
 * the body: header, contributor, optional responsible person and the closing code.
 */
#include "events/evtFech.h"

namespace nv {

bool TevtFech::GerarDocumento() {
    return GerarDocumentoPadrao("evt4099FechamentoDirf", "evtFech", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, false);
        EscreverIdeContri(ideContri);

        // No responsible person is no error: the group is simply left out.
        if (!ideRespInf.nmResp.empty() && !ideRespInf.cpfResp.empty()) {
            // Name and CPF are needed together: with only one of them, telephone and e-mail are
            // dropped too.
            Gerador.GravarGrupo("ideRespInf");
            Texto("nmResp", 1, 70, 1, ideRespInf.nmResp);
            Texto("cpfResp", 11, 11, 1, ideRespInf.cpfResp);
            Texto("telefone", 1, 13, 0, ideRespInf.telefone);
            Texto("email", 1, 60, 0, ideRespInf.email);
            Gerador.GravarGrupo("/ideRespInf");
        }

        Gerador.GravarGrupo("infoFech");
        Texto("fechRet", 1, 1, 1, CodigoReinf(infoFech.fechRet));
        Gerador.GravarGrupo("/infoFech");
    });
}

}  // namespace nv
