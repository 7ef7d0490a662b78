#pragma once

#include <cstdint>
#include <string>

namespace velqa {

class TMyADO;

// Which contacts a group holds: those whose lb is its id. The root (0) also
// holds the contacts whose group row is gone, which no group of the tree
// reaches, so that every contact can be listed, sent to and deleted.
class GroupMembers {
 public:
  GroupMembers() = delete;

  // The where condition (without "where") of group `id`'s contacts; its one
  // parameter is the id. The root's takes in lost groups only when there are
  // any, so that the usual root is read in id order straight from the
  // member(lb) index. Raises DatabaseError.
  static std::string Condition(TMyADO& db, std::int64_t id);
};

}  // namespace velqa
