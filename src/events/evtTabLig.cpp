/*
 * Writes one table operation on a related entity; EscreverInfoTabela receives the operation, the
 * record and a callback that writes the entity's identification.
 */
#include "events/evtTabLig.h"

namespace nv {

bool TevtTabLig::GerarDocumento() {
    return GerarDocumentoPadrao("evt1050TabLig", "evtTabLig", ideContri, [this] {
        EscreverIdeEvento(ideEvento);
        EscreverIdeContri(ideContri, true, false);

        EscreverInfoTabela("infoLig", Operacao, infoLig, [this] { EscreverIdeEntLig(); });
    });
}

void TevtTabLig::EscreverIdeEntLig() {
    const TideEntLig& ent = infoLig.ideEntLig;
    Gerador.GravarGrupo("ideEntLig");
    if (Operacao != TOperacaoTabela::otExclusao)
        Texto("tpEntLig", 1, 1, 1, CodigoReinf(ent.tpEntLig));
    Texto("cnpjLig", 14, 14, 1, ent.cnpjLig);
    // Seven characters fit a year and month such as 2024-01; only the end of the validity may be
    // left open.
    Texto("iniValid", 7, 7, 1, ent.iniValid);
    Texto("fimValid", 7, 7, 0, ent.fimValid);
    Gerador.GravarGrupo("/ideEntLig");
}

}  // namespace nv
