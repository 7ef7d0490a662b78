#pragma once

#include <string>

#include "data/MyADO.h"
#include "platform/StringList.h"

namespace velqa::test {

// The rows of `send` in an account database as "phone|time|content|result|count",
// in the order they were written.
inline StringList sendRows(const std::string& databasePath) {
  TMyADO db(databasePath);
  StringList out;
  db.ForEachRecord("select sendphone, sendtime, sendcontent, sendresult, sendcount from send order by sendid",
                   [&](const auto&, const auto& v) {
                     out.add(*v[0] + "|" + *v[1] + "|" + *v[2] + "|" + *v[3] + "|" + *v[4]);
                     return false;
                   });
  return out;
}

}  // namespace velqa::test
