/*
 * Fits a table's column widths to its viewport. The constructor routes viewport resizes and the
 * model's reset, insert and layout signals to fit(), which measures the rows in view through the
 * view's delegates (contentWidth) and shares the spare room out. A header resize that comes while
 * fit() is not running marks the columns as sized by hand and stops all later fitting; fitting_
 * also keeps fit() from re-entering through the resizes it causes itself.
 */
#include "desktop/ColumnRoom.h"

#include "desktop/WindowCommand.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>

namespace velqa {

namespace {

// Rows measured at most: the view shows fewer, and a list of a hundred
// thousand rows is never walked.
constexpr int kMeasuredRows = 100;

}  // namespace

ColumnRoom::ColumnRoom(QTableView& view, std::vector<int> least)
    : QObject(&view), view_(view), viewport_(view.viewport()), least_(std::move(least)) {
  viewport_->installEventFilter(this);
  if (QAbstractItemModel* model = view_.model()) {
    connect(model, &QAbstractItemModel::modelReset, this, [this] { RunCommand([this] { fit(); }); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { RunCommand([this] { fit(); }); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { RunCommand([this] { fit(); }); });
  }
  connect(view_.horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
    // Widths set by fit() itself also emit sectionResized; fitting_ tells those apart from the
    // operator's drags.
    if (!fitting_) sizedByHand_ = true;
  });
  // Fits once at once, so the columns are shared out before any resize or model signal comes.
  fit();
}

bool ColumnRoom::eventFilter(QObject* watched, QEvent* event) {
  // The viewport is known by its address: its events also come while the
  // view around it is being torn down.
  if (watched == viewport_ && event->type() == QEvent::Resize) fit();
  return QObject::eventFilter(watched, event);
}

int ColumnRoom::contentWidth(int column) const {
  const QAbstractItemModel* model = view_.model();
  if (!model) return 0;
  QStyleOptionViewItem option;
  option.initFrom(view_.viewport());
  option.font = view_.font();
  option.fontMetrics = view_.fontMetrics();
  // rowAt gives -1 where no row is, so an empty view starts at row 0 and a list ending above the
  // bottom measures up to its last row; e.g. first 40 and last 500 are capped to 139.
  const int first = std::max(0, view_.rowAt(0));
  int last = view_.rowAt(view_.viewport()->height() - 1);
  if (last < 0) last = model->rowCount() - 1;
  last = std::min(last, first + kMeasuredRows - 1);
  int width = 0;
  for (int row = first; row <= last; ++row) {
    const QModelIndex index = model->index(row, column);
    width = std::max(width, view_.itemDelegateForIndex(index)->sizeHint(option, index).width());
  }
  // The grid line beside the cell.
  return width > 0 ? width + 1 : 0;
}

void ColumnRoom::fit() {
  if (sizedByHand_ || fitting_) return;
  fitting_ = true;
  // Columns beyond least_ keep whatever width they have; extra entries in least_ are ignored.
  const int columns = std::min<int>(view_.horizontalHeader()->count(), static_cast<int>(least_.size()));
  std::vector<int> width(least_.begin(), least_.begin() + std::max(columns, 0));
  std::vector<int> need(width.size(), 0);
  int room = view_.viewport()->width();
  int needed = 0;
  int lastShown = -1;
  for (int c = 0; c < columns; ++c) {
    if (view_.isColumnHidden(c)) continue;
    lastShown = c;
    // room may go negative when the least widths alone overflow the viewport; then nothing is
    // shared out.
    room -= width[c];
    need[c] = std::max(0, contentWidth(c) - width[c]);
    needed += need[c];
  }
  if (room > 0 && needed > 0) {
    const int given = std::min(room, needed);
    int handedOut = 0;
    for (int c = 0; c < columns; ++c) {
      // Need 30 and 10 with room 20 gives given 20 of needed 40, so shares 15 and 5; division
      // rounds down, and what it leaves stays in room for the last shown column. The long long
      // keeps need times given from overflowing.
      const int share = static_cast<int>(static_cast<long long>(need[c]) * given / needed);
      width[c] += share;
      handedOut += share;
    }
    room -= handedOut;
  }
  // Hidden columns get no share and keep their least width.
  if (room > 0 && lastShown >= 0) width[lastShown] += room;
  for (int c = 0; c < columns; ++c)
    if (view_.columnWidth(c) != width[c]) view_.setColumnWidth(c, width[c]);
  fitting_ = false;
}

}  // namespace velqa
