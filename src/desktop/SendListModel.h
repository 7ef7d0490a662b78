#pragma once

#include <QAbstractListModel>
#include <functional>
#include <string_view>

#include "sending/SendList.h"

namespace velqa {

// The flat view of the send list (the tree vsttreePhone): one row per number,
// texts made only when the view asks for them. Every change of the list goes
// through this model so views stay in step.
class SendListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit SendListModel(SendList& list, QObject* parent = nullptr);

  SendList& list() { return list_; }
  const SendList& list() const { return list_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // A bulk change (imports, paste, delete by kind, delete all): the view is
  // rebuilt once afterwards, however many numbers changed.
  void change(const std::function<void(SendList&)>& edit);
  // The same after the fact, for commands that changed the list themselves
  // (SendListCommands). Rows are read from the list only within its bounds, so
  // a repaint before this call shows stale rows at worst.
  void refresh();
  // The typed-number way in: sorting off, appended as one new row.
  long addNumber(std::string_view number);
  // Appends rows already added at the end of the list by someone else
  // (the rows [rowCount() - n, rowCount()) that the view has not seen yet).
  void appendedRows(std::size_t n);
  // Delete selected: removes the number at row.
  void removeNumberAt(int row);
  void clear();

  QString numberAt(int row) const;

 private:
  SendList& list_;
  int shownRows_ = 0;  // rows the view knows of
};

}  // namespace velqa
