#pragma once
// The smallest valid event of each kind whose every element the tests fill by hand:
// an original sending (or an inclusion) for the contributor 11.222.333/0001-81 in
// 2024-05, one item in each list the official schema requires.
#include "events/evtAssocDespRec.h"
#include "events/evtAssocDespRep.h"
#include "events/evtServPrest.h"
#include "events/evtTabLig.h"
#include "events/evtTabProcesso.h"

namespace nvteste {

void MinimoValido(nv::TevtTabLig& e);
void MinimoValido(nv::TevtTabProcesso& e);
void MinimoValido(nv::TevtServPrest& e);
void MinimoValido(nv::r2030::TevtAssocDespRec& e);
void MinimoValido(nv::r2040::TevtAssocDespRep& e);

// Items of the lists, each with its required elements.
nv::TinfoSuspCollectionItem& NovaSuspensao(nv::TideProcesso& proc);
nv::TnfsCollectionItem& NovaNota(nv::TnfsCollection& nfs);
nv::TinfoTpServCollectionItem& NovoTipoServico(nv::TnfsCollectionItem& nf);
nv::assocdesp::TinfoRecursoCollectionItem& NovoRecurso(
    nv::assocdesp::TinfoRecursoCollection& lista);
nv::assocdesp::TinfoProcCollectionItem& NovoProcesso(nv::assocdesp::TinfoProcCollection& lista);
nv::r2030::TrecursosRecCollectionItem& NovoRecebido(nv::r2030::TevtAssocDespRec& e);
nv::r2040::TrecursosRepCollectionItem& NovoRepassado(nv::r2040::TevtAssocDespRep& e);

}  // namespace nvteste
