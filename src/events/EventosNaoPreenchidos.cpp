/*
 * Emits the three template instances that the header declares extern, for other units to link
 * against.
 */
#include "events/EventosNaoPreenchidos.h"

namespace nv {

template class TEventoNaoPreenchido<TIdeEvento>;
template class TEventoNaoPreenchido<TIdeEvento2>;
template class TEventoNaoPreenchido<TIdeEvento3>;

}  // namespace nv
