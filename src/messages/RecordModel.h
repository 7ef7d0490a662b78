#pragma once

#include <QAbstractTableModel>
#include <QPoint>
#include <string>
#include <vector>

#include "data/ExecResult.h"
#include "messages/RecordStore.h"

class QTableView;

namespace velqa {

// The list of a history window or of the template library over its compact
// RecordStore: the first column carries the row's check, every text is read
// when the view shows it. Checks change only through this model.
class RecordModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  RecordModel(TMyADO& db, std::vector<std::string> labels, QObject* parent = nullptr);

  RecordStore& store() { return store_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Every row replaced by the query's; on a failure (raised on) the list is empty.
  void load(RecordQuery query);
  void setChecked(int row, bool value);
  void checkAll();
  void invertAll();
  // These rows checked; the others keep their checks.
  void checkRows(const std::vector<std::size_t>& rows);
  // The label's text of one row, shown or not ("" for a row the list does
  // not have or a label its query does not deliver). Raises DatabaseError.
  std::string text(int row, const std::string& label) const;

  std::size_t checkedCount() const { return store_.checkedCount(); }
  // Deletes the checked rows in one transaction and drops them from the
  // list; a failure leaves table and list alone. The window asks first
  // (TRecordListForm::DeleteChecked).
  ExecResult deleteChecked();

  // Sets up a report-style view of this model: check boxes in the first
  // column, grid lines, whole-row selection, the given column widths (each
  // at least as wide as its caption, a number column as a mobile number and
  // a time column as a time need), and the window widened, where the screen
  // allows, until every column shows whole; room the list has beyond them
  // goes to the columns whose texts are cut, the rest to the last column
  // (ColumnRoom). Call once, at the window's opening size.
  void showIn(QTableView& view, const std::vector<int>& widths);
  // A click at `at` (viewport coordinates) inverts the row's check when it
  // lands left of the check-box edge; elsewhere it only selects.
  void clickAt(const QTableView& view, const QPoint& at);

 private:
  void checksChanged();
  mutable RecordStore store_;
};

}  // namespace velqa
