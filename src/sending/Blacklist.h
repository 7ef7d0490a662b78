#pragma once

#include "sending/SendList.h"

namespace velqa {

class TMyADO;

// The numbers of the contacts in the group "黑名单". Every command that
// consults it reads it afresh, once per command.
class Blacklist {
 public:
  static constexpr const char* Query =
      "select mobilephone from member left join membertype on member.lb=membertype.lbid "
      "where membertype.lbname='黑名单'";

  // The numbers as a set (SendList answers presence in constant time).
  // Raises DatabaseError when the query fails.
  static SendList load(TMyADO& db);
};

}  // namespace velqa
