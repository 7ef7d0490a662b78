#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <string>

namespace velqa::test {

// Whether a cell's whole text fits its column as the view draws it (its
// delegate's measure in the view's font, margins included).
inline bool fitsItsColumn(const QTableView& view, const QModelIndex& index) {
  QStyleOptionViewItem option;
  option.initFrom(view.viewport());
  option.font = view.font();
  const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
  // The grid line takes a pixel of the cell.
  return view.columnWidth(index.column()) - (view.showGrid() ? 1 : 0) >= needed;
}

// The captions of the columns that do not show whole in the view's visible
// part, caption and all, joined by "|": empty when every column does.
inline std::string cutColumns(const QTableView& view) {
  const QHeaderView& header = *view.horizontalHeader();
  std::string cut;
  for (int c = 0; c < header.count(); ++c) {
    if (view.isColumnHidden(c)) continue;
    const int left = header.sectionViewportPosition(c);
    const int size = header.sectionSize(c);
    if (left >= 0 && left + size <= view.viewport()->width() && size >= header.sectionSizeHint(c)) continue;
    cut += (cut.empty() ? "" : "|") + view.model()->headerData(c, Qt::Horizontal).toString().toStdString();
  }
  return cut;
}

}  // namespace velqa::test
