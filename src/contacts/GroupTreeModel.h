#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <optional>

#include "contacts/GroupTree.h"

namespace velqa {

// A contact-group tree for a tree view: one column, the node captions, and
// the node's image when the view is given one. A node dragged away carries
// the tree's own drag type with the group's id.
class GroupTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit GroupTreeModel(QObject* parent = nullptr);

  // Replaces the whole tree (views drop their selection and expansion).
  void setTree(GroupTree tree);
  // Shows nothing, not even the root (no account's groups are known).
  void clear();
  const GroupTree& tree() const { return tree_; }
  void setNodeIcon(const QIcon& icon) { icon_ = icon; }

  // The record of the node an index stands for; nothing for an invalid index.
  std::optional<TMyTree> record(const QModelIndex& index) const;
  QModelIndex rootIndex() const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  // The drag type of a group node; its data is the group id as decimal text.
  static constexpr char GroupMimeType[] = "application/x-velqa-contact-group";

 private:
  int nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(int node) const;

  GroupTree tree_;
  bool shown_ = false;
  QIcon icon_;
};

}  // namespace velqa
