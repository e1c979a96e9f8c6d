/*
 * Writes a reopening whose body is just the period header and the contributor's identification.
 */
#include "events/evtReabreEvPer.h"

namespace nv {

bool TevtReabreEvPer::GerarDocumento() {
    return GerarDocumentoPadrao("evtReabreEvPer", "evtReabreEvPer", ideContri, [this] {
        EscreverIdeEventoPeriodico(ideEvento, true, false);
        EscreverIdeContri(ideContri);
    });
}

}  // namespace nv
