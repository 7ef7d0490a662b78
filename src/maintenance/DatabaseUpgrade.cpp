#include "maintenance/DatabaseUpgrade.h"

#include <sqlite3.h>

#include <map>
#include <stdexcept>

#include "platform/StringList.h"

namespace velqa {

namespace {

const char kSchema[] = {
#include "maintenance/SchemaText.inc"
    0};

// The CREATE TABLE statements of the template, by lower-case table name,
// as the engine itself stored them when it ran the schema.
const std::map<std::string, std::string>& templateTables() {
  static const std::map<std::string, std::string> tables = [] {
    std::map<std::string, std::string> out;
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, "select lower(name), sql from sqlite_schema where type='table'", -1, &stmt,
                         nullptr);
      while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        out.emplace(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
  }();
  return tables;
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The definitions between the outer parentheses of a CREATE TABLE statement,
// split at the commas that are not inside parentheses, quotes or comments.
std::vector<std::string> definitions(const std::string& create) {
  std::vector<std::string> out;
  const auto open = create.find('(');
  const auto close = create.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return out;
  std::string current;
  int depth = 0;
  for (std::size_t i = open + 1; i < close; ++i) {
    const char c = create[i];
    if (c == '-' && i + 1 < close && create[i + 1] == '-') {
      while (i < close && create[i] != '\n') ++i;
      current.push_back(' ');
      continue;
    }
    if (c == '\'' || c == '"') {
      const auto end = create.find(c, i + 1);
      const auto stop = end == std::string::npos || end > close ? close : end + 1;
      current.append(create, i, stop - i);
      i = stop - 1;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(trimmed(current));
      current.clear();
      continue;
    }
    current.push_back(c);
  }
  out.push_back(trimmed(current));
  return out;
}

bool holds(const StringList& names, const std::string& name) {
  for (const auto& n : names)
    if (sameText(n, name)) return true;
  return false;
}

}  // namespace

std::string DatabaseUpgrade::TableDefinition(const std::string& table) {
  const auto& tables = templateTables();
  const auto it = tables.find(lower(table));
  if (it == tables.end()) throw std::logic_error("the template defines no table " + table);
  return it->second;
}

std::string DatabaseUpgrade::ColumnDefinition(const std::string& table, const std::string& column) {
  for (const std::string& definition : definitions(TableDefinition(table))) {
    const std::string name = definition.substr(0, definition.find_first_of(" \t\r\n"));
    if (sameText(name, column)) return definition;
  }
  throw std::logic_error("the template defines no column " + table + "." + column);
}

std::vector<std::string> DatabaseUpgrade::MissingStatements(TMyADO& db) {
  std::vector<std::string> statements;
  StringList tables;
  db.GetTableNames(tables);
  for (const char* table : {"mmssend", "mmstemp"})
    if (!holds(tables, table)) statements.push_back(TableDefinition(table));
  StringList columns;
  db.GetFieldNames("member", columns);
  if (!holds(columns, "email"))
    statements.push_back("alter table member add column " + ColumnDefinition("member", "email"));
  return statements;
}

std::string DatabaseUpgrade::Run(TMyADO& db) {
  TMyADO::QuietScope quiet;
  try {
    TMyADO::Transaction transaction(db);
    for (const std::string& statement : MissingStatements(db))
      if (!db.ExecSQL(statement)) return TMyADO::LastError();
    transaction.Commit();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace velqa
