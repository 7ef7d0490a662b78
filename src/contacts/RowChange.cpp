#include "contacts/RowChange.h"

namespace velqa {

RowChange ExecOnOneRow(TMyADO& db, const std::string& sql, const SqlParams& params) {
  RowChange change{Outcome::Failed, {}};
  // A transaction that cannot begin or commit (the database held past its
  // busy time) is given back like a failed statement.
  const ExecResult raised = ExecResult::Of([&] {
    // The transaction holds the object's lock, so the count read is that of
    // this statement and no other thread's.
    TMyADO::Transaction transaction(db);
    change.failure = db.ExecSQL(sql, params);
    if (!change.failure) return;
    const auto changed = db.QueryValue("select changes()");
    transaction.Commit();
    change.outcome = changed && *changed != "0" ? Outcome::Done : Outcome::Gone;
  });
  if (!raised) {
    change.outcome = Outcome::Failed;
    change.failure = raised;
  }
  return change;
}

}  // namespace velqa
