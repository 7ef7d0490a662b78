#pragma once

#include <string>
#include <vector>

#include "data/MyADO.h"

namespace velqa {

// The database upgrade: brings an account database made from an older
// template up to the current one by adding, each when it is missing, the
// tables mmssend and mmstemp and the column member.email, as the template's
// schema (resources/schema.sql) defines them. Names compare whole, ignoring
// letter case as the engine does (a custom column "myemail" is not email).
class DatabaseUpgrade {
 public:
  DatabaseUpgrade() = delete;

  static constexpr const char* Done = "升级完成!";
  static constexpr const char* Failed = "升级失败，数据库没有改变：";

  // The statements the database lacks, in the order they run (none when it
  // is up to date). Raises DatabaseError when the names cannot be read.
  static std::vector<std::string> MissingStatements(TMyADO& db);

  // Runs them in one transaction; a failure holds the reason (everything
  // rolled back). Shows nothing.
  static ExecResult Run(TMyADO& db);

  // The template's definitions: the CREATE TABLE statement of a table, and
  // one column's definition within its table ("email TEXT COLLATE NOCASE").
  // Raise std::logic_error when the schema holds no such thing.
  static std::string TableDefinition(const std::string& table);
  static std::string ColumnDefinition(const std::string& table, const std::string& column);
};

}  // namespace velqa
