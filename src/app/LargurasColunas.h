#pragma once
// Column widths of the preview grids: the screen's widths are minimums; the columns whose
// text must never show cut (a protocol, a receipt, a date) widen to their longest text
// and header; one elastic column (the description) gives way when the grid would
// otherwise be wider than the room it has.
#include <initializer_list>
#include <vector>

class QTableWidget;

namespace nv::app {

// Sets the widths and returns the width the grid needs to show every column without a
// horizontal scroll bar (frame and vertical scroll bar included). The elastic column
// never shrinks below `minimoElastica`; past that the grid needs more than
// `larguraMaxima`, and the caller widens its panel.
int AjustarLarguras(QTableWidget* grade, const std::vector<int>& minimos,
                    std::initializer_list<int> inteiras, int elastica, int larguraMaxima,
                    int minimoElastica = 120);

}  // namespace nv::app
