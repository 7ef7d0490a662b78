/*
 * Reads the query's one column and adds each number to a SendList between beginUpdate and
 * endUpdate.
 */
#include "sending/Blacklist.h"

#include "data/MyADO.h"

namespace velqa {

SendList Blacklist::load(TMyADO& db) {
  StringList numbers;
  db.QueryColumn(Query, numbers);
  SendList set;
  set.beginUpdate();
  for (const auto& n : numbers) set.add(n);
  set.endUpdate();
  return set;
}

}  // namespace velqa
