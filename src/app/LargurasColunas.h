#pragma once
// Column widths of the preview grids: the screen's widths are minimums; the columns whose
// text must never show cut (a protocol, a receipt, a date) widen to their longest text
// and header, and so does the elastic column (the description, which may hold a date
// too); only when the grid would be wider than the most room it can have does the
// elastic column give way.
#include <initializer_list>
#include <vector>

class QTableWidget;

namespace nv::app {

// Sets the widths and returns the width the grid needs to show every column without a
// horizontal scroll bar (frame and vertical scroll bar included); the caller widens its
// panel to it. The elastic column shrinks only to keep that width within
// `larguraMaxima`, and never below `minimoElastica`.
int AjustarLarguras(QTableWidget* grade, const std::vector<int>& minimos,
                    std::initializer_list<int> inteiras, int elastica, int larguraMaxima,
                    int minimoElastica = 120);

}  // namespace nv::app
