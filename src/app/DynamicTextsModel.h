#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "platform/StringList.h"

namespace velqa {

// The rows of the personalised-text preview: the number, then its text, with
// a check box before the number. Texts are made only for the rows shown.
class DynamicTextsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit DynamicTextsModel(QObject* parent = nullptr);

  // Line i of texts belongs to line i of numbers; a number without a line
  // shows no text.
  void setRows(StringList numbers, StringList texts);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  StringList numbers_;
  StringList texts_;
  std::vector<std::uint8_t> checks_;
};

}  // namespace velqa
