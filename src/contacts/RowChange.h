#pragma once

#include <string>

#include "data/MyADO.h"

namespace velqa {

// What became of a command that changes one row.
enum class Outcome { Done, Refused, Gone, Failed };

// What a command that changes one row gives back: its outcome and, when it
// Failed, what the database has to tell the operator.
struct RowChange {
  Outcome outcome = Outcome::Done;
  ExecResult failure;
};

// Runs one statement meant to change one row: Done when it changed a row,
// Gone when no row matched (the row was deleted meanwhile), Failed with the
// statement's failure.
RowChange ExecOnOneRow(TMyADO& db, const std::string& sql, const SqlParams& params);

}  // namespace velqa
