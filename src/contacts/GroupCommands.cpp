/*
 * Runs the group statements, each against the groups as the database holds them at the call.
 * Deleting and moving load a GroupTree without counts to find every group below the one named.
 * Rename, move and reorder each change a single row through ExecOnOneRow.
 */
#include "contacts/GroupCommands.h"

#include <algorithm>

#include "contacts/GroupTree.h"
#include "data/IdBlocks.h"
#include "data/MyADO.h"
#include "data/RowId.h"

namespace velqa::GroupCommands {

ExecResult DeleteGroup(TMyADO& db, std::int64_t id) {
  return ExecResult::Of([&] {
    TMyADO::Transaction transaction(db);
    if (id == 0) {
      // For the root, every group and every contact goes, whatever their parent links.
      db.ExecSQL("delete from membertype").throwIfFailed();
      db.ExecSQL("delete from member").throwIfFailed();
    } else {
      // The subtree as the tree shows it, built from what the database holds now.
      const GroupTree tree = GroupTree::Load(db, false);
      const int node = tree.find(id);
      // A group the tree lacks still has its own rows deleted by its id.
      const std::vector<std::int64_t> ids = node < 0 ? std::vector<std::int64_t>{id} : tree.subtreeIds(node);
      ExecIdBlocks(db, "delete from member where lb in (", ids);
      ExecIdBlocks(db, "delete from membertype where lbid in (", ids);
    }
    // Any failed statement throws before this line, so the transaction is never committed half
    // done.
    transaction.Commit();
  });
}

RowChange RenameGroup(TMyADO& db, std::int64_t id, const std::string& name) {
  if (id == 0) return {Outcome::Refused, {}};
  return ExecOnOneRow(db, "update membertype set lbname=? where lbid=?", {name, id});
}

RowChange MoveGroup(TMyADO& db, std::int64_t id, std::int64_t target, const std::string& now) {
  if (id == target) return {Outcome::Refused, {}};
  const GroupTree tree = GroupTree::Load(db, false);
  const int node = tree.find(id);
  // node > 0 skips the root and a missing group (-1); for these the target only needs to differ
  // from id.
  if (node > 0) {
    const auto below = tree.subtreeIds(node);
    if (std::find(below.begin(), below.end(), target) != below.end()) return {Outcome::Refused, {}};
  }
  return ExecOnOneRow(db, "update membertype set sjid=?,updatetime=? where lbid=?", {target, now, id});
}

RowChange MoveGroupUp(TMyADO& db, std::int64_t id, const std::string& now) {
  if (id == 0) return {Outcome::Refused, {}};
  return ExecOnOneRow(db, "update membertype set lborder=lborder-1,updatetime=? where lbid=?", {now, id});
}

std::int64_t NextGroupOrder(TMyADO& db) {
  const auto largest = db.QueryValue("select max(lborder) as 最大编号 from membertype");
  const auto value = largest ? ParseRowId(*largest) : std::nullopt;
  // An empty table gives no maximum, so the first group gets order 1; a largest order of 5 gives
  // 6.
  return value.value_or(0) + 1;
}

ExecResult AddGroup(TMyADO& db, const std::string& name, std::int64_t parent, std::int64_t order,
                    const std::string& now) {
  return db.ExecSQL("insert into membertype (lbname, lborder,sjid,addtime,updatetime) values(?,?,?,?,?)",
                    {name, order, parent, now, now});
}

}  // namespace velqa::GroupCommands
