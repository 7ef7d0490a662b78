/*
 * Runs the compiled-in schema text once in an in-memory database, reads back the engine's schema
 * rows, and caches them for the rest of the process. Find searches that cache, and Read also
 * serves for reading any open database.
 */
#include "maintenance/TemplateSchema.h"

#include <sqlite3.h>

#include <stdexcept>

#include "data/DatabaseConnection.h"
#include "data/DatabaseError.h"
#include "platform/StringList.h"

namespace velqa {

namespace {

// The zero appended after the included text makes it a terminated string for exec.
const char kSchema[] = {
#include "maintenance/SchemaText.inc"
    0};

std::string text(sqlite3_stmt* stmt, int column) {
  const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return value ? value : "";
}

}  // namespace

const std::vector<SchemaObject>& TemplateSchema::Objects() {
  // A function-local static: it is built on the first call, and if building throws, the next call
  // tries again.
  static const std::vector<SchemaObject> objects = [] {
    DatabaseConnection db(":memory:");
    std::vector<SchemaObject> out;
    if (db.exec(kSchema) == SQLITE_OK) out = Read(db);
    // A failed run and a run that leaves no schema rows both end here.
    if (out.empty()) throw std::logic_error("the compiled-in template schema does not run");
    return out;
  }();
  return objects;
}

std::vector<SchemaObject> TemplateSchema::Read(DatabaseConnection& db) {
  std::vector<SchemaObject> out;
  sqlite3_stmt* stmt = nullptr;
  int rc =
      sqlite3_prepare_v2(db.get(), "select type, name, tbl_name, sql from sqlite_schema", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
      out.push_back({text(stmt, 0), text(stmt, 1), text(stmt, 2), text(stmt, 3)});
  }
  // Finalizing a null statement does nothing, so this runs whether or not prepare succeeded.
  sqlite3_finalize(stmt);
  // rc is SQLITE_DONE only when every row was stepped through; a prepare or step error raises.
  if (rc != SQLITE_DONE) throw DatabaseError(db.error(), db.errorCode());
  return out;
}

const SchemaObject* TemplateSchema::Find(const std::string& type, const std::string& name) {
  for (const SchemaObject& object : Objects())
    if (object.type == type && sameText(object.name, name)) return &object;
  return nullptr;
}

}  // namespace velqa
