/*
 * Keeps a Qt list model in step with a SendList it holds by reference, one row per number in
 * column 0. shownRows_ is the row count the views were last told, and rowCount and data answer
 * from it, while numberAt checks the list itself, so a list changed behind the model gives empty
 * text rather than a read past its end. Every edit wraps the list change in Qt's begin and end
 * calls: one append or removal as a row insert or remove, anything else as a full reset through
 * change().
 */
#include "desktop/SendListModel.h"

namespace velqa {

SendListModel::SendListModel(SendList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), shownRows_(static_cast<int>(list.count())) {}

int SendListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

QVariant SendListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= shownRows_ ||
      index.column() != 0) {
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole)
    return numberAt(index.row());
  return {};
}

QString SendListModel::numberAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= list_.count()) return {};
  const auto s = list_[static_cast<std::size_t>(row)];
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void SendListModel::change(const std::function<void(SendList&)>& edit) {
  beginResetModel();
  // The reset must be ended even when edit throws, or views stay mid-reset; the count is read
  // again because the list may be partly edited.
  try {
    edit(list_);
  } catch (...) {
    shownRows_ = static_cast<int>(list_.count());
    endResetModel();
    throw;
  }
  shownRows_ = static_cast<int>(list_.count());
  endResetModel();
}

void SendListModel::refresh() {
  beginResetModel();
  shownRows_ = static_cast<int>(list_.count());
  endResetModel();
}

long SendListModel::addNumber(std::string_view number) {
  list_.setSorted(false);
  if (list_.contains(number)) return -1;
  const int row = static_cast<int>(list_.count());
  beginInsertRows(QModelIndex(), row, row);
  const long index = list_.add(number);
  shownRows_ = static_cast<int>(list_.count());
  endInsertRows();
  return index;
}

void SendListModel::appendedRows(std::size_t n) {
  if (n == 0) return;
  const int first = static_cast<int>(list_.count() - n);
  // Example: the list now holds 12 and n is 2, so first is 10; if the view knew 10 rows, rows 10
  // and 11 are announced as new, otherwise the view is reset.
  if (first != shownRows_) {
    // The list changed in more ways than an append: rebuild the view.
    change([](SendList&) {});
    return;
  }
  beginInsertRows(QModelIndex(), first, static_cast<int>(list_.count()) - 1);
  shownRows_ = static_cast<int>(list_.count());
  endInsertRows();
}

void SendListModel::removeNumberAt(int row) {
  if (row < 0 || row >= shownRows_) return;
  beginRemoveRows(QModelIndex(), row, row);
  list_.removeAt(static_cast<std::size_t>(row));
  shownRows_ = static_cast<int>(list_.count());
  endRemoveRows();
}

void SendListModel::clear() {
  change([](SendList& l) { l.clear(); });
}

}  // namespace velqa
