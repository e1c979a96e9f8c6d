/*
 * Builds the exclusion document step by step in its own body. The layout version and Id come
 * first, because the root group carries the Id; the finished text reaches DefinirXML only after
 * FecharDocumento.
 */
#include "events/evtExclusao.h"

#include <exception>

namespace nv {

bool TevtExclusao::GerarDocumento() {
    try {
        VersaoLayout = Configuracoes().Geral().VersaoDF;
        Id = CriarId(ideContri.nrInsc, Sequencia, ideContri.tpInsc, Relogio());
        AbrirDocumento("evtExclusao");
        Gerador.GravarGrupo("evtExclusao id=\"" + Id + "\"");
        EscreverIdeEvento(ideEvento);
        EscreverIdeContri(ideContri);

        Gerador.GravarGrupo("infoExclusao");
        Texto("tpEvento", 6, 6, 1, infoExclusao.tpEvento);
        Texto("nrRecEvt", 1, 52, 1, infoExclusao.nrRecEvt);
        Texto("perApur", 7, 10, 1, infoExclusao.perApur);
        Gerador.GravarGrupo("/infoExclusao");

        Gerador.GravarGrupo("/evtExclusao");
        FecharDocumento();
        // Signed, Id read back and validated right here.
        DefinirXML(Gerador.ArquivoFormatoXML);
    } catch (const std::exception& e) {
        // Any standard exception leaves as ENvReinfException with only its message, so callers
        // cannot tell the original type.
        throw ENvReinfException(e.what());
    }
    return !Gerador.ArquivoFormatoXML.empty();
}

}  // namespace nv
