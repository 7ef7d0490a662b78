#pragma once

#include <cstdint>
#include <string>

#include "contacts/RowChange.h"

namespace velqa {

// The rules and statements of the group commands. Each reads the groups
// afresh, so it acts on the tree as the database holds it now.
namespace GroupCommands {

inline constexpr char kMoveOntoItself[] = "不能移动到自身目录";
inline constexpr char kMoved[] = "移动成功!";
inline constexpr char kRenamed[] = "修改成功!";
inline constexpr char kRootNotRenamed[] = "“所有分组”是根目录，不能重命名";
inline constexpr char kGroupGone[] = "该分组已不存在，可能已被删除";

// Deletes a group with every group below it and all their contacts, in one
// transaction (ids bound, in blocks). The root (0) empties both tables.
// Failed with the database's failure; nothing is deleted then.
ExecResult DeleteGroup(TMyADO& db, std::int64_t id);

// Renames a group; the root is refused. Failed with the database's failure;
// Gone when no group has that id any more.
RowChange RenameGroup(TMyADO& db, std::int64_t id, const std::string& name);
// Puts a group under another (0: the root). The group itself and any group
// below it are refused as targets, since the group would no longer reach the
// root.
RowChange MoveGroup(TMyADO& db, std::int64_t id, std::int64_t target, const std::string& now);
// Lowers a group's order among its siblings by one.
RowChange MoveGroupUp(TMyADO& db, std::int64_t id, const std::string& now);

// The order a new group gets: one more than the largest order of all groups.
std::int64_t NextGroupOrder(TMyADO& db);
// Inserts a group.
ExecResult AddGroup(TMyADO& db, const std::string& name, std::int64_t parent, std::int64_t order,
                    const std::string& now);

}  // namespace GroupCommands

}  // namespace velqa
