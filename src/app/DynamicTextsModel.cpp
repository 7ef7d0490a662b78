/*
 * Serves a two-column table to Qt views: phone numbers with a check box in column 0, their texts
 * in column 1. setRows replaces both lists and clears every check; setData only toggles those
 * checks.
 */
#include "app/DynamicTextsModel.h"

namespace velqa {

DynamicTextsModel::DynamicTextsModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset tells attached views to drop what they cached; checks_ gets one unchecked entry per
// number, and the row count follows numbers_ alone, so texts_ may differ in length.
void DynamicTextsModel::setRows(StringList numbers, StringList texts) {
  beginResetModel();
  numbers_ = std::move(numbers);
  texts_ = std::move(texts);
  checks_.assign(numbers_.count(), 0);
  endResetModel();
}

int DynamicTextsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(numbers_.count());
}

int DynamicTextsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant DynamicTextsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    if (index.column() == 0) return QString::fromStdString(numbers_[row]);
    if (role == Qt::DisplayRole) {
      // One line of the list per number; the text's line breaks show as blanks.
      QString text = row < texts_.count() ? QString::fromStdString(texts_[row]) : QString();
      // For example "a\r\nb" becomes "a\r b" after the replace and then "a b" once the carriage
      // return is removed.
      return text.replace('\n', ' ').remove('\r');
    }
    // The tooltip keeps the text unchanged, line breaks included; a row past the end of texts_
    // shows an empty text.
    return row < texts_.count() ? QString::fromStdString(texts_[row]) : QString();
  }
  if (role == Qt::CheckStateRole && index.column() == 0) return checks_[row] ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool DynamicTextsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= rowCount())
    return false;
  // Any value other than Qt::Checked, such as Qt::PartiallyChecked, stores an unchecked row.
  checks_[static_cast<std::size_t>(index.row())] = value.toInt() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags DynamicTextsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant DynamicTextsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QStringLiteral("手机号码");
  if (section == 1) return QStringLiteral("发送内容");
  return {};
}

}  // namespace velqa
