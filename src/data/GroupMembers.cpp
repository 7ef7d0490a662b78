#include "data/GroupMembers.h"

#include "data/MyADO.h"

namespace velqa {

namespace {

// The lb values other than 0 that name no group row. The distinct values are
// walked through the member(lb) index, one seek each, rather than by reading
// every contact.
constexpr char kLostGroups[] =
    "with recursive used(v) as (select min(lb) from member "
    "union all select (select min(lb) from member where lb>v) from used where v is not null) "
    "select v from used where v is not null and v<>0 and v not in (select lbid from membertype)";

}  // namespace

std::string GroupMembers::Condition(TMyADO& db, std::int64_t id) {
  if (id == 0 && db.QueryValue(std::string("select exists(") + kLostGroups + ")") == "1")
    return std::string("(lb=? or lb in (") + kLostGroups + "))";
  return "lb=?";
}

}  // namespace velqa
