#pragma once
// The identification of the periodic events gathered from the ERP's data (R-2010,
// R-2060): no sequence of its own (the Id gets a random one), a first sending rather than
// a rectification, the period, the contributor's own software in version "1.0", and the
// company's CNPJ as the contributor.
#include <string>

#include "workflow/Coleta.h"
#include "xml/ConversaoReinf.h"

namespace nv {

template <class TEvento>
void IdentificarEventoPeriodico(TEvento& ev, const std::string& periodo, const std::string& cnpj) {
    ev.Sequencia = 0;
    ev.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    ev.ideEvento.perApur = PerApur(periodo);
    ev.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    ev.ideEvento.verProc = "1.0";
    ev.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    ev.ideContri.nrInsc = cnpj;
}

}  // namespace nv
