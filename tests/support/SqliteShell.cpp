/*
 * Each batch of statements is followed by a select that prints a marker, so reading up to that
 * marker's line returns exactly that batch's output, errors included.
 */
#include "support/SqliteShell.h"

namespace velqa::test {

namespace {

constexpr const char* kDone = "<<velqa-done>>";

}  // namespace

SqliteShell::SqliteShell(const std::string& database) : shell_({VELQA_SQLITE3_SHELL, "-batch", database}) {
  run(".timeout 2000");
}

std::string SqliteShell::run(const std::string& sql) {
  shell_.write(sql + "\nselect '" + kDone + "';\n");
  std::string output = shell_.readUntil(std::string(kDone) + "\n");
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

}  // namespace velqa::test
