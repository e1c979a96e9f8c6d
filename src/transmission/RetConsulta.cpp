/*
 * Fills the R-5011 record from evtTotalContrib or, when that group yields nothing, from a bare
 * Reinf answer. Text with neither still returns true, leaving evtTotalContrib as it was.
 */
#include "transmission/RetConsulta.h"

namespace nv {

bool TRetConsulta_R5011::LerR5011() {
    try {
        TLeitor& l = Leitor;
        l.Grupo = l.Arquivo;
        XML = l.Arquivo;
        if (!l.ExtrairGrupo(1, "evtTotalContrib").empty()) {
            retorno::LerEvtTotalContrib(l, evtTotalContrib);
        } else if (!l.ExtrairGrupo(1, "Reinf").empty()) {
            retorno::LerRespostaReinf(l, evtTotalContrib.ideStatus, evtTotalContrib.retornoEventos,
                                      [](r5011::TRetornoEventosCollectionItem&) {});
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace nv
