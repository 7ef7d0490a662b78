#include "messages/RecordModel.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <algorithm>
#include <cstdio>

#include "desktop/ColumnRoom.h"
#include "desktop/WidenForColumns.h"

namespace velqa {

namespace {

// Clicks left of this (in the list's client coordinates) hit the check box.
constexpr int kCheckBoxEdge = 18;
constexpr int kRowHeight = 20;

// The width a cell of the view needs for a stored time "yyyy-mm-dd
// hh:nn:ss" whose digits are all the font's widest digit, as the view's
// items measure text (margins included), and its grid line.
int timeCellWidth(const QTableView& view) {
  const QFontMetrics metrics = view.fontMetrics();
  QChar widest = '0';
  for (char digit = '1'; digit <= '9'; ++digit) {
    if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest)) widest = QChar(digit);
  }
  QStyleOptionViewItem option;
  option.initFrom(view.viewport());
  option.font = view.font();
  option.features = QStyleOptionViewItem::HasDisplay;
  option.text = QString("0000-00-00 00:00:00").replace('0', widest);
  return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width() + 1;
}

}  // namespace

RecordModel::RecordModel(TMyADO& db, std::vector<std::string> labels, QObject* parent)
    : QAbstractTableModel(parent), store_(db, std::move(labels)) {}

int RecordModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(store_.count());
}

int RecordModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(store_.labels().size());
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::CheckStateRole && index.column() == 0)
    return store_.checked(row) ? Qt::Checked : Qt::Unchecked;
  if (role != Qt::DisplayRole) return {};
  try {
    return QString::fromStdString(store_.text(row, static_cast<std::size_t>(index.column())));
  } catch (const std::exception&) {
    // A row the table cannot give (the file went away) shows empty; the
    // commands that read it report the failure.
    return QString();
  }
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
    return {};
  return QString::fromStdString(store_.labels()[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags RecordModel::flags(const QModelIndex& index) const {
  // Checks follow clicks on the check-box column only (clickAt), never the
  // view's own toggling.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                         : Qt::NoItemFlags;
}

void RecordModel::load(RecordQuery query) {
  beginResetModel();
  try {
    store_.load(std::move(query));
  } catch (...) {
    endResetModel();
    throw;
  }
  endResetModel();
}

void RecordModel::setChecked(int row, bool value) {
  if (row < 0 || row >= rowCount()) return;
  store_.setChecked(static_cast<std::size_t>(row), value);
  emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void RecordModel::checksChanged() {
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void RecordModel::checkAll() {
  store_.checkAll();
  checksChanged();
}

void RecordModel::checkRows(const std::vector<std::size_t>& rows) {
  for (const std::size_t row : rows) store_.setChecked(row, true);
  checksChanged();
}

void RecordModel::invertAll() {
  store_.invertAll();
  checksChanged();
}

std::string RecordModel::text(int row, const std::string& label) const {
  if (row < 0 || row >= rowCount()) return {};
  const int column = store_.column(label);
  if (column < 0) return store_.values(label, {static_cast<std::size_t>(row)}).front();
  return store_.text(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
}

ExecResult RecordModel::deleteChecked() {
  ExecResult deleted = ExecResult::Of([this] { store_.deleteChecked(); });
  if (!deleted) return deleted;
  beginResetModel();
  store_.removeChecked();
  endResetModel();
  return deleted;
}

void RecordModel::showIn(QTableView& view, const std::vector<int>& widths) {
  view.setModel(this);
  view.setShowGrid(true);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setWordWrap(false);
  view.verticalHeader()->hide();
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(kRowHeight);
  view.horizontalHeader()->setHighlightSections(false);
  view.horizontalHeader()->setStretchLastSection(false);
  // The widths were drawn for a smaller font than the program's: a number
  // column still shows a whole mobile number beside the check box, and a
  // time column a whole time.
  const int numberWidth = view.fontMetrics().horizontalAdvance("13800138000") + 2 * kCheckBoxEdge;
  const int timeWidth = timeCellWidth(view);
  std::vector<int> least;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const std::string label = c < store_.labels().size() ? store_.labels()[c] : std::string();
    int width = std::max(widths[c], view.horizontalHeader()->sectionSizeHint(static_cast<int>(c)));
    if (label == "手机号码") width = std::max(width, numberWidth);
    if (label.ends_with("时间")) width = std::max(width, timeWidth);
    view.setColumnWidth(static_cast<int>(c), width);
    least.push_back(width);
  }
  // Every column shows whole when the window opens, the last one included;
  // room beyond that goes to the texts that would be cut.
  WidenForColumns(view);
  new ColumnRoom(view, std::move(least));
}

void RecordModel::clickAt(const QTableView& view, const QPoint& at) {
  const QModelIndex hit = view.indexAt(at);
  if (hit.isValid() && at.x() < kCheckBoxEdge)
    setChecked(hit.row(), !store_.checked(static_cast<std::size_t>(hit.row())));
}

}  // namespace velqa
