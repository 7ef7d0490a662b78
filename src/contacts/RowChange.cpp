#include "contacts/RowChange.h"

namespace velqa {

RowChange ExecOnOneRow(TMyADO& db, const std::string& sql, const SqlParams& params) {
  // The transaction holds the object's lock, so the count read is that of
  // this statement and no other thread's.
  TMyADO::Transaction transaction(db);
  if (ExecResult result = db.ExecSQL(sql, params); !result) return {Outcome::Failed, std::move(result)};
  const auto changed = db.QueryValue("select changes()");
  transaction.Commit();
  return {changed && *changed != "0" ? Outcome::Done : Outcome::Gone, {}};
}

}  // namespace velqa
