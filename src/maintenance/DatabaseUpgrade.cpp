/*
 * Works out which template objects an older account database lacks and adds them in one
 * transaction. The mmssend and mmstemp tables are created from the template's CREATE TABLE text,
 * and member.email is added with its template definition, the tables before the column. Existing
 * names are matched through holds, which compares with sameText.
 */
#include "maintenance/DatabaseUpgrade.h"

#include <stdexcept>

#include "maintenance/SqlTokens.h"
#include "maintenance/TemplateSchema.h"
#include "platform/StringList.h"

namespace velqa {

namespace {

bool holds(const StringList& names, const std::string& name) {
  for (const auto& n : names)
    if (sameText(n, name)) return true;
  return false;
}

}  // namespace

std::string DatabaseUpgrade::TableDefinition(const std::string& table) {
  const SchemaObject* found = TemplateSchema::Find("table", table);
  if (!found) throw std::logic_error("the template defines no table " + table);
  return found->sql;
}

std::string DatabaseUpgrade::ColumnDefinition(const std::string& table, const std::string& column) {
  const SqlTokens create(TableDefinition(table));
  // Returns the full text of the first definition whose leading token is not a symbol and names
  // the column, type and clauses included.
  for (const SqlTokens::Range definition : create.definitions()) {
    if (definition.size() == 0) continue;
    const SqlTokens::Token& name = create[definition.first];
    if (name.kind != SqlTokens::Token::Kind::Symbol && sameText(name.text, column))
      return create.text(definition);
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

ExecResult DatabaseUpgrade::Run(TMyADO& db) {
  try {
    TMyADO::Transaction transaction(db);
    for (const std::string& statement : MissingStatements(db))
      if (ExecResult result = db.ExecSQL(statement); !result) return result;
    transaction.Commit();
  } catch (const DatabaseError& e) {
    return ExecResult(e);
  } catch (const std::exception& e) {
    return ExecResult({e.what()}, e.what());
  }
  return {};
}

}  // namespace velqa
