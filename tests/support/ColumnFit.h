#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>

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

}  // namespace velqa::test
