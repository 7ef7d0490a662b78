#pragma once

#include <string>

#include "data/MyADO.h"

namespace velqa {

// What became of a command that changes one row.
enum class Outcome { Done, Refused, Gone, Failed };

// Runs one statement meant to change one row: Done when it changed a row,
// Gone when no row matched (the row was deleted meanwhile), Failed after the
// database's own message.
Outcome ExecOnOneRow(TMyADO& db, const std::string& sql, const SqlParams& params);

}  // namespace velqa
