#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contacts/PackedRows.h"
#include "data/MyADO.h"
#include "platform/StringList.h"

namespace velqa {

// The contact list (listMember): the rows of the last load in a compact
// store, shown under the operator's chosen columns. The first column carries
// each row's tick as its check box. Values are looked up by name ignoring
// letter case, the first of a name winning; a name a row lacks shows empty.
class MemberListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit MemberListModel(QObject* parent = nullptr);

  // The shown columns (labels or custom column names; entry 0 is the row's
  // caption). The rows stay; they are shown under the new columns.
  void setShowFields(const StringList& fields);
  const StringList& showFields() const { return showFields_; }

  // Replaces every row by the contacts that MemberListSelect followed by
  // `clause` gives (the clause's values bound). A failing query raises
  // DatabaseError and leaves the list empty.
  void LoadData(TMyADO& db, const std::string& clause, const SqlParams& params = {});
  // Drops every row (and with them every tick); the columns stay.
  void clearRows();

  const PackedRows& rows() const { return rows_; }
  // The row's value of a name (a label or a column name).
  std::string value(int row, std::string_view name) const;

  // Each of these is one pass over the rows and one signal to the views.
  void setChecked(int row, bool checked);
  void setAllChecked(bool checked);
  void invertChecked();
  std::size_t removeChecked();
  // Each row's tick from its value of `name`: the rule gives the new tick, or
  // nothing to leave the row as it is.
  void setCheckedBy(std::string_view name, const std::function<std::optional<bool>(std::string_view)>& rule);
  // The first n rows ticked, every other row not.
  void setFirstChecked(std::size_t n);
  // The values of `name` of the ticked rows, in row order.
  void forEachChecked(std::string_view name, const std::function<void(std::string_view)>& each) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void resolveShownCells();
  void ticksChanged();

  PackedRows rows_;
  StringList showFields_;
  // The cell each shown column reads, resolved once per load and per change
  // of the columns (npos: the rows have no such name).
  std::vector<std::size_t> shownCells_;
};

}  // namespace velqa
