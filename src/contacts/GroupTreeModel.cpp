/*
 * Maps a GroupTree onto Qt's item-model interface: one column, and a single top-level row holding
 * the root once a tree is set. Every index carries its node number as the internal id, so index,
 * parent, data and record all read tree_ through that number. A node's row comes from the tree
 * itself. setTree and clear replace the tree inside a model reset.
 */
#include "contacts/GroupTreeModel.h"

#include <QMimeData>

namespace velqa {

GroupTreeModel::GroupTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void GroupTreeModel::setTree(GroupTree tree) {
  beginResetModel();
  tree_ = std::move(tree);
  shown_ = true;
  endResetModel();
}

void GroupTreeModel::clear() {
  beginResetModel();
  tree_ = GroupTree();
  shown_ = false;
  endResetModel();
}

// Reads back the node number that indexOf stored in the index, so it is only meaningful for
// indexes this model created.
int GroupTreeModel::nodeOf(const QModelIndex& index) const { return static_cast<int>(index.internalId()); }

QModelIndex GroupTreeModel::indexOf(int node) const {
  return createIndex(tree_.node(node).row, 0, static_cast<quintptr>(node));
}

QModelIndex GroupTreeModel::rootIndex() const { return indexOf(GroupTree::Root); }

std::optional<TMyTree> GroupTreeModel::record(const QModelIndex& index) const {
  // An index from another model carries an id that is not a node of tree_, so it is refused rather
  // than looked up.
  if (!index.isValid() || index.model() != this) return std::nullopt;
  return tree_.node(nodeOf(index)).data;
}

QModelIndex GroupTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // The top level has at most row 0, the root; after clear() it has no rows, matching rowCount.
  if (!parent.isValid()) return row == 0 && shown_ ? rootIndex() : QModelIndex();
  const auto& children = tree_.node(nodeOf(parent)).children;
  if (static_cast<std::size_t>(row) >= children.size()) return {};
  return indexOf(children[static_cast<std::size_t>(row)]);
}

QModelIndex GroupTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int up = tree_.node(nodeOf(child)).parent;
  // The root's parent is negative, which puts it at the top level.
  return up < 0 ? QModelIndex() : indexOf(up);
}

int GroupTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return shown_ ? 1 : 0;
  if (parent.column() != 0) return 0;
  return static_cast<int>(tree_.node(nodeOf(parent)).children.size());
}

int GroupTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant GroupTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TMyTree& node = tree_.node(nodeOf(index)).data;
  if (role == Qt::DisplayRole) return QString::fromStdString(node.Caption);
  if (role == Qt::DecorationRole && !icon_.isNull()) return icon_;
  return {};
}

Qt::ItemFlags GroupTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList GroupTreeModel::mimeTypes() const { return {GroupMimeType}; }

QMimeData* GroupTreeModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first dragged index is used, so a multi-node drag carries one group id; a node with
  // no record gives no drag data.
  const auto group = indexes.isEmpty() ? std::nullopt : record(indexes.first());
  if (!group) return nullptr;
  auto* data = new QMimeData;
  data->setData(GroupMimeType, QByteArray::fromStdString(group->Id));
  return data;
}

}  // namespace velqa
