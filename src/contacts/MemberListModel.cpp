/*
 * Holds the contacts of the last load in a PackedRows store and shows them through Qt's table
 * model, one column per entry of showFields_. LoadData and clearRows swap the rows inside a model
 * reset and then re-resolve shownCells_, which maps each shown column to a cell of the current row
 * layout, so data() never looks a name up per cell. Ticks live in the rows and are shown only in
 * column 0. Tick changes send dataChanged for that column alone, while removing rows resets the
 * whole model because every later row shifts.
 */
#include "contacts/MemberListModel.h"

#include <algorithm>

#include "contacts/MemberFieldLabels.h"

namespace velqa {

MemberListModel::MemberListModel(QObject* parent) : QAbstractTableModel(parent) {}

void MemberListModel::setShowFields(const StringList& fields) {
  beginResetModel();
  showFields_ = fields;
  resolveShownCells();
  endResetModel();
}

void MemberListModel::resolveShownCells() {
  shownCells_.clear();
  for (const auto& field : showFields_) shownCells_.push_back(rows_.cellOf(field));
}

void MemberListModel::LoadData(TMyADO& db, const std::string& clause, const SqlParams& params) {
  beginResetModel();
  // The rows go; their buffers serve the new ones.
  rows_.reset({}, {}, 0);
  // The layout comes from the first row's column names, once per load, so a query that yields no
  // rows leaves the store with no names.
  try {
    bool started = false;
    std::vector<std::size_t> sources;
    std::vector<std::string_view> cells;
    db.ForEachRecordView(
        MemberListSelect + clause,
        [&](const std::vector<std::string>& columns, const RecordView& row) {
          if (!started) {
            started = true;
            MemberRowLayout layout = LayoutMemberRow(columns);
            sources = std::move(layout.sources);
            cells.resize(sources.size());
            rows_.reset(std::move(layout.names), std::move(layout.cellOf), sources.size());
          }
          for (std::size_t k = 0; k < sources.size(); ++k) cells[k] = row.text(sources[k]);
          rows_.append(cells);
          return false;
        },
        params);
    rows_.shrinkToFit();
  } catch (...) {
    rows_.clear();
    resolveShownCells();
    endResetModel();
    throw;
  }
  // The cell positions depend on the names of the layout just loaded, so they are resolved again
  // after every load, even when the shown fields did not change.
  resolveShownCells();
  endResetModel();
}

void MemberListModel::clearRows() {
  beginResetModel();
  rows_.clear();
  resolveShownCells();
  endResetModel();
}

std::string MemberListModel::value(int row, std::string_view name) const {
  if (row < 0) return {};
  return std::string(rows_.value(static_cast<std::size_t>(row), name));
}

void MemberListModel::ticksChanged() {
  // With no shown fields columnCount is 0, so index(…, 0) would be invalid; with no rows there is
  // nothing to repaint.
  if (rows_.empty() || showFields_.empty()) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void MemberListModel::setChecked(int row, bool checked) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  rows_.setChecked(static_cast<std::size_t>(row), checked);
  if (!showFields_.empty()) emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
}

void MemberListModel::setAllChecked(bool checked) {
  rows_.setAllChecked(checked);
  ticksChanged();
}

void MemberListModel::invertChecked() {
  rows_.invertChecked();
  ticksChanged();
}

// A reset rather than dataChanged, since removing ticked rows moves every row after them.
std::size_t MemberListModel::removeChecked() {
  beginResetModel();
  const std::size_t removed = rows_.removeChecked();
  endResetModel();
  return removed;
}

void MemberListModel::setCheckedBy(std::string_view name,
                                   const std::function<std::optional<bool>(std::string_view)>& rule) {
  const std::size_t cell = rows_.cellOf(name);
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    // When the rows lack the name, the rule sees the empty text for every row and can still tick
    // or untick them all.
    const auto tick = rule(cell == PackedRows::npos ? std::string_view() : rows_.cell(row, cell));
    if (tick) rows_.setChecked(row, *tick);
  }
  ticksChanged();
}

void MemberListModel::setFirstChecked(std::size_t n) {
  rows_.setAllChecked(false);
  // With n = 3 and 10 rows, rows 0 to 2 are ticked and 3 to 9 are not; an n past the row count
  // ticks every row.
  for (std::size_t row = 0; row < std::min(n, rows_.size()); ++row) rows_.setChecked(row, true);
  ticksChanged();
}

void MemberListModel::forEachChecked(std::string_view name,
                                     const std::function<void(std::string_view)>& each) const {
  const std::size_t cell = rows_.cellOf(name);
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_.checked(row)) each(cell == PackedRows::npos ? std::string_view() : rows_.cell(row, cell));
  }
}

int MemberListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MemberListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(showFields_.count());
}

QVariant MemberListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole) {
    // shownCells_ has one entry per shown field, the same count columnCount reports, so a checked
    // index is always in range here.
    const std::size_t cell = shownCells_[static_cast<std::size_t>(index.column())];
    if (cell == PackedRows::npos) return QString();
    const std::string_view text = rows_.cell(row, cell);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  if (role == Qt::CheckStateRole && index.column() == 0)
    return rows_.checked(row) ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool MemberListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || index.column() != 0 ||
      !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return false;
  }
  // Any state other than Qt::Checked, partial included, clears the tick.
  setChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags MemberListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant MemberListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Row headers count from 1: section 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || static_cast<std::size_t>(section) >= showFields_.count()) return {};
  return QString::fromStdString(showFields_[static_cast<std::size_t>(section)]);
}

}  // namespace velqa
