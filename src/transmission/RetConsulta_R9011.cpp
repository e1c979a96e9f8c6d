/*
 * Fills the R-9011 record from evtTotalContrib, through the template shared with R-5011, or else
 * from a bare Reinf answer. Text with neither still returns true, so the result alone does not
 * prove that totals were found.
 */
#include "transmission/RetConsulta_R9011.h"

namespace nv {

bool TRetConsulta_R9011::LerR9011() {
    try {
        TLeitor& l = Leitor;
        l.Grupo = l.Arquivo;
        XML = l.Arquivo;
        if (!l.ExtrairGrupo(1, "evtTotalContrib").empty()) {
            retorno::LerEvtTotalContrib(l, evtTotalContrib);
        } else if (!l.ExtrairGrupo(1, "Reinf").empty()) {
            retorno::LerRespostaReinf(l, evtTotalContrib.ideStatus, evtTotalContrib.retornoEventos,
                                      [&](r9011::TRetornoEventosCollectionItem& i) {
                                          // The R-5011 receipt item lacks these four fields, so
                                          // the callback handed to the shared reader fills them.
                                          i.tpEntLig = retorno::Texto(l, "tpEntLig");
                                          i.cnpjLig = retorno::Texto(l, "cnpjLig");
                                          i.tpProc = retorno::Texto(l, "tpProc");
                                          i.nrProc = retorno::Texto(l, "nrProc");
                                      });
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace nv
