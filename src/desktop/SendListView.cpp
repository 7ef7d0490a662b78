/*
 * Draws a model's top-level column 0 as rows of one height without laying out any row. rowHeight()
 * measures once and caches the result in rowHeight_, and every geometry method derives from it: a
 * row's top is its row times the height minus the scroll bar's value, and a viewport y maps back
 * by adding that value and dividing. updateGeometries sets the scroll range from row count times
 * height, and rowsChanged reruns it and repaints on inserts, removals, resets and font or style
 * changes.
 */
#include "desktop/SendListView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace velqa {

SendListView::SendListView(QWidget* parent) : QAbstractItemView(parent) {
  setSelectionBehavior(SelectRows);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void SendListView::setModel(QAbstractItemModel* model) {
  // Drops the connection this view made below on the previous model, so its removals no longer
  // reach this view.
  if (this->model()) disconnect(this->model(), &QAbstractItemModel::rowsRemoved, this, nullptr);
  QAbstractItemView::setModel(model);
  // The base class offers no hook once rows are gone; the scroll range
  // follows them here.
  if (model) {
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent) {
      if (parent == rootIndex()) rowsChanged();
    });
  }
  rowsChanged();
}

int SendListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int SendListView::rowHeight() const {
  if (rowHeight_ > 0) return rowHeight_;
  // Measured on the first row the model has: every row is drawn alike.
  int height = fontMetrics().height() + 4;
  // Nothing is cached until a row exists, so the text height plus 4 pixels is returned each time
  // until the first real row is measured.
  if (model() && rowCount() > 0) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex first = model()->index(0, 0, rootIndex());
    height = std::max(height, itemDelegateForIndex(first)->sizeHint(option, first).height());
    rowHeight_ = height;
  }
  return height;
}

QRect SendListView::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0) return {};
  // Computed in 64 bits so that row times height cannot overflow; a row whose top lies beyond
  // about a billion pixels gets an empty rectangle.
  const qint64 top = static_cast<qint64>(index.row()) * rowHeight() - verticalOffset();
  if (top > INT_MAX / 2 || top < INT_MIN / 2) return {};
  return QRect(0, static_cast<int>(top), viewport()->width(), rowHeight());
}

void SendListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.parent() != rootIndex()) return;
  const int h = rowHeight();
  const int top = index.row() * h;
  const int page = viewport()->height();
  int value = verticalScrollBar()->value();
  switch (hint) {
    case PositionAtTop:
      value = top;
      break;
    case PositionAtBottom:
      value = top + h - page;
      break;
    case PositionAtCenter:
      value = top - (page - h) / 2;
      break;
    case EnsureVisible:
      // Example with height 20 and a 100-pixel page at value 0: row 7 has top 140, past the page's
      // bottom, so value becomes 140 + 20 - 100 = 60 and the row sits at the bottom edge.
      if (top < value)
        value = top;
      else if (top + h > value + page)
        value = top + h - page;
      break;
  }
  verticalScrollBar()->setValue(value);
}

QModelIndex SendListView::indexAt(const QPoint& point) const {
  if (!model() || point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) return {};
  // Example: height 20, scrolled to 45, a click at y 10 gives (10 + 45) / 20 = row 2.
  const qint64 row = (static_cast<qint64>(point.y()) + verticalOffset()) / rowHeight();
  if (row >= rowCount()) return {};
  return model()->index(static_cast<int>(row), 0, rootIndex());
}

QModelIndex SendListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int rows = rowCount();
  if (rows == 0) return {};
  const QModelIndex current = currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  // A page is the number of whole rows in the viewport, at least 1; with no current row, row is
  // -1, so Down lands on row 0 and Up is clamped to row 0 too.
  const int page = std::max(1, viewport()->height() / rowHeight());
  int next = row;
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
      next = row - 1;
      break;
    case MoveDown:
    case MoveNext:
      next = row + 1;
      break;
    case MovePageUp:
      next = row - page;
      break;
    case MovePageDown:
      next = row + page;
      break;
    case MoveHome:
      next = 0;
      break;
    case MoveEnd:
      next = rows - 1;
      break;
    case MoveLeft:
    case MoveRight:
      return current;
  }
  return model()->index(std::clamp(next, 0, rows - 1), 0, rootIndex());
}

int SendListView::horizontalOffset() const { return 0; }

int SendListView::verticalOffset() const { return verticalScrollBar()->value(); }

bool SendListView::isIndexHidden(const QModelIndex&) const { return false; }

std::pair<int, int> SendListView::rowsIn(int top, int bottom) const {
  const int h = rowHeight();
  const qint64 offset = verticalOffset();
  const int last = rowCount() - 1;
  // Both ends are clamped to existing rows, so a span below the last row still yields the last
  // row; setSelection and paintEvent return early on an empty model, where last would be -1.
  const auto first = static_cast<int>(std::clamp<qint64>((top + offset) / h, 0, last));
  const auto end = static_cast<int>(std::clamp<qint64>((bottom + offset) / h, 0, last));
  return {first, end};
}

void SendListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  if (!model() || !selectionModel() || rowCount() == 0) return;
  const QRect r = rect.normalized();
  const auto [first, last] = rowsIn(r.top(), r.bottom());
  const QItemSelection selection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
  selectionModel()->select(selection, command);
}

QRegion SendListView::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const QRect visible = viewport()->rect();
  for (const QItemSelectionRange& range : selection) {
    if (range.parent() != rootIndex()) continue;
    const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
    const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
    region += QRect(top.topLeft(), bottom.bottomRight()).intersected(visible);
  }
  return region;
}

void SendListView::updateGeometries() {
  // Example: 1,000,000 rows of 20 pixels with a 400-pixel page give a maximum of 20,000,000 - 400
  // = 19,999,600.
  const qint64 content = static_cast<qint64>(rowCount()) * rowHeight();
  const int page = viewport()->height();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setSingleStep(rowHeight());
  verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(content - page, 0, INT_MAX)));
  QAbstractItemView::updateGeometries();
}

void SendListView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const int rows = rowCount();
  if (rows == 0) return;
  const QRect area = event->rect();
  const auto [first, last] = rowsIn(area.top(), area.bottom());
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QModelIndex current = currentIndex();
  const bool focused = hasFocus();
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model()->index(row, 0, rootIndex());
    option.rect = visualRect(index);
    // The option is reused for every row, so the previous row's selection and focus flags are
    // cleared first.
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
    if (focused && index == current) option.state |= QStyle::State_HasFocus;
    itemDelegateForIndex(index)->paint(&painter, option, index);
  }
}

void SendListView::resizeEvent(QResizeEvent* event) {
  QAbstractItemView::resizeEvent(event);
  // The page size follows the viewport, so the scroll range and page step are recomputed after the
  // base class handles the resize.
  updateGeometries();
}

void SendListView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // Zero makes rowHeight() measure again with the new font or style.
    rowHeight_ = 0;
    rowsChanged();
  }
  QAbstractItemView::changeEvent(event);
}

void SendListView::rowsChanged() {
  updateGeometries();
  viewport()->update();
}

void SendListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  if (parent == rootIndex()) rowsChanged();
}

void SendListView::reset() {
  QAbstractItemView::reset();
  rowsChanged();
}

}  // namespace velqa
