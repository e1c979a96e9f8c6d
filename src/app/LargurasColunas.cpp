/*
 * Computes the column widths of a table in three passes: starting widths, widening to content for
 * the chosen columns, then shrinking the elastic column if the total is too large. The widths are
 * worked out in a vector and applied to the grid only at the end, so the measuring never sees a
 * half-adjusted grid.
 */
#include "app/LargurasColunas.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace nv::app {

namespace {

// Room around a cell's text: the style's margins on both sides and a little air, so
// that Qt does not elide a text that would only just fit.
int Folga(const QTableWidget* grade) {
    return 2 * grade->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grade) + 12;
}

// A column with no header item and no text gives 0, so the caller's starting width prevails.
int LarguraDoConteudo(const QTableWidget* grade, int coluna) {
    const int folga = Folga(grade);
    int largura = 0;
    if (const QTableWidgetItem* h = grade->horizontalHeaderItem(coluna))
        largura = grade->horizontalHeader()->fontMetrics().horizontalAdvance(h->text()) + folga;
    for (int linha = 0; linha < grade->rowCount(); ++linha) {
        const QTableWidgetItem* item = grade->item(linha, coluna);
        if (!item || item->text().isEmpty()) continue;
        // An item without its own font would report a default one, so the grid's font is measured
        // instead.
        const QFont fonte =
            item->data(Qt::FontRole).isValid() ? item->font() : grade->font();
        largura = std::max(largura, QFontMetrics(fonte).horizontalAdvance(item->text()) + folga);
    }
    return largura;
}

}  // namespace

int AjustarLarguras(QTableWidget* grade, const std::vector<int>& minimos,
                    std::initializer_list<int> inteiras, int elastica, int larguraMaxima,
                    int minimoElastica) {
    const int colunas = grade->columnCount();
    std::vector<int> larguras(static_cast<std::size_t>(colunas), 0);
    for (int c = 0; c < colunas; ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Columns beyond the end of `minimos` start from their current width.
        larguras[i] = i < minimos.size() ? minimos[i] : grade->columnWidth(c);
    }
    std::vector<int> aLargar(inteiras);
    aLargar.push_back(elastica);
    for (int c : aLargar) {
        // Indexes outside the grid are skipped, so an `elastica` of -1 means that no column gives
        // way.
        if (c < 0 || c >= colunas) continue;
        auto& l = larguras[static_cast<std::size_t>(c)];
        l = std::max(l, LarguraDoConteudo(grade, c));
    }
    const int bordas = 2 * grade->frameWidth() +
                       grade->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grade);
    int total = bordas;
    for (int l : larguras) total += l;
    if (total > larguraMaxima && elastica >= 0 && elastica < colunas) {
        auto& l = larguras[static_cast<std::size_t>(elastica)];
        // With a maximum of 800, a total of 900 and an elastic column of 300, the column drops to
        // 200. With a total of 1100 it stops at 120 and the result stays over the maximum, at 920.
        // The inner min keeps a column already narrower than the minimum, say 90, from being
        // widened here.
        const int reduzida = std::max(std::min(l, minimoElastica), l - (total - larguraMaxima));
        total -= l - reduzida;
        l = reduzida;
    }
    for (int c = 0; c < colunas; ++c) grade->setColumnWidth(c, larguras[static_cast<std::size_t>(c)]);
    return total;
}

}  // namespace nv::app
