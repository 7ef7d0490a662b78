#pragma once

#include <string>
#include <vector>

namespace velqa {

class DatabaseConnection;

// One row of a database's schema table (sqlite_schema).
struct SchemaObject {
  std::string type;  // "table", "index", "view", "trigger"
  std::string name;
  std::string table;  // tbl_name: the table an index or trigger belongs to
  std::string sql;    // as the engine stored it; empty for an index the engine made itself
};

// The schema of the template every account database is made from
// (resources/schema.sql, compiled in), as the engine stores it when it runs
// that schema: its tables, indexes and the engine's own sqlite_sequence.
class TemplateSchema {
 public:
  TemplateSchema() = delete;

  static const std::vector<SchemaObject>& Objects();
  // The schema table of the database on db, read and never run. Raises
  // DatabaseError with the engine's text.
  static std::vector<SchemaObject> Read(DatabaseConnection& db);
  // The template's object of that type and name (ignoring letter case, as the
  // engine does), or nullptr.
  static const SchemaObject* Find(const std::string& type, const std::string& name);
};

}  // namespace velqa
