/*
 * Decides whether a database file's schema holds only what the program's template schema defines,
 * and returns a one-line reason when it does not. Check opens the file and reads its schema
 * objects. Foreign then walks those objects in order and stops at the first one that is refused.
 * differentTable compares a table's CREATE statement with the template's, definition by
 * definition. Every name or piece of SQL in a message passes through shown, so text taken from the
 * file fits on one line.
 */
#include "maintenance/BackupSchema.h"

#include <algorithm>

#include "data/DatabaseConnection.h"
#include "data/DatabaseError.h"
#include "maintenance/SqlTokens.h"
#include "platform/StringList.h"
#include "platform/Utf8Cut.h"

namespace velqa {

namespace {

using Kind = SqlTokens::Token::Kind;

// A name or a piece of SQL from the file, fit for one line of a message.
std::string shown(const std::string& text) {
  constexpr std::size_t kMost = 60;
  std::string out;
  // Control characters, including newline, tab and DEL, become spaces, so a name read from the
  // file cannot break the message across lines.
  for (const char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c);
  if (out.size() <= kMost) return out;
  return out.substr(0, utf8Cut(out, kMost)) + "…";
}

std::string quoted(const std::string& text) { return "“" + shown(text) + "”"; }

// The words a column constraint starts with; a type name holds none of them.
bool startsConstraint(const std::string& word) {
  static const char* const words[] = {"constraint", "primary", "not",        "null",      "unique", "check",
                                      "default",    "collate", "references", "generated", "as"};
  return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return word == w; });
}

// A column the operator added to member: a name, then at most a type name.
bool customColumn(const SqlTokens& create, SqlTokens::Range definition) {
  // For example, "note text" is accepted, "note text not null" is refused at "not", and "note
  // varchar(20)" is refused because "(" is not a Word.
  if (definition.size() == 0) return false;
  const auto& name = create[definition.first];
  if (name.kind != Kind::Word && name.kind != Kind::Name) return false;
  for (std::size_t i = definition.first + 1; i < definition.last; ++i)
    if (create[i].kind != Kind::Word || startsConstraint(create[i].text)) return false;
  return true;
}

bool isColumn(const SqlTokens& create, SqlTokens::Range definition, const char* column) {
  return definition.size() > 0 && create[definition.first].kind != Kind::Symbol &&
         create[definition.first].text == column;
}

// The empty text when the table is defined as the template defines it.
std::string differentTable(const SchemaObject& table, const SchemaObject& model) {
  const SqlTokens create(table.sql);
  const SqlTokens wanted(model.sql);
  const std::string name = "表" + quoted(table.name);
  const auto head = create.head();
  // The head must be exactly three tokens. The first two must match the template's, and the third
  // must be a name that is neither a symbol nor a string and that equals both the object's name
  // and the table it belongs to.
  const bool sameHead = head.size() == 3 && create.same({0, 2}, wanted, {0, 2}) &&
                        create[2].kind != Kind::Symbol && create[2].kind != Kind::String &&
                        sameText(create[2].text, table.name) && sameText(table.table, table.name);
  if (!sameHead || create.definitions().empty() || create.tail().size() != 0)
    return "文件中" + name + "的定义与本程序的不同";
  const bool member = sameText(table.name, "member");
  // Each template definition can be matched at most once. A definition written twice in the file
  // is refused unless the template also lists it twice.
  std::vector<bool> used(wanted.definitions().size(), false);
  for (const SqlTokens::Range definition : create.definitions()) {
    bool found = false;
    for (std::size_t i = 0; i < used.size() && !found; ++i) {
      if (!used[i] && create.same(definition, wanted, wanted.definitions()[i])) found = used[i] = true;
    }
    if (!found && !(member && customColumn(create, definition)))
      return "文件中" + name + "有本程序没有定义的内容" + quoted(create.text(definition));
  }
  for (std::size_t i = 0; i < used.size(); ++i) {
    // The upgrade adds member's email where it is missing.
    const SqlTokens::Range definition = wanted.definitions()[i];
    // Every template definition must appear in the file, except member's email column.
    if (!used[i] && !(member && isColumn(wanted, definition, "email")))
      return "文件中" + name + "缺少" + quoted(wanted.text(definition));
  }
  return {};
}

}  // namespace

std::string BackupSchema::Foreign(const std::vector<SchemaObject>& objects) {
  // An empty list passes.
  for (const SchemaObject& object : objects) {
    if (object.type == "trigger") return "文件中有本程序的数据库没有的触发器" + quoted(object.name);
    if (object.type == "view") return "文件中有本程序的数据库没有的视图" + quoted(object.name);
    if (object.type == "table") {
      const SqlTokens create(object.sql);
      // Token 1 being "virtual" marks a virtual table, which is refused before any template
      // lookup.
      if (create.size() > 1 && create[1].kind == Kind::Word && create[1].text == "virtual")
        return "文件中有本程序的数据库没有的虚拟表" + quoted(object.name);
      const SchemaObject* model = TemplateSchema::Find("table", object.name);
      if (!model) return "文件中有本程序的数据库没有的表" + quoted(object.name);
      if (std::string reason = differentTable(object, *model); !reason.empty()) return reason;
      continue;
    }
    if (object.type == "index") {
      const SchemaObject* model = TemplateSchema::Find("index", object.name);
      const SqlTokens create(object.sql);
      const SqlTokens wanted(model ? model->sql : std::string());
      // An index passes only when the template has one of that name on the same table and both
      // statements match token for token. When the template has no such index, the empty token
      // list is never compared, because !model refuses it first.
      if (!model || !sameText(object.table, model->table) ||
          !create.same({0, create.size()}, wanted, {0, wanted.size()}))
        return "文件中有本程序的数据库没有的索引" + quoted(object.name);
      continue;
    }
    // Any object type other than trigger, view, table or index is refused.
    return "文件中有本程序的数据库没有的" + quoted(object.type) + quoted(object.name);
  }
  return {};
}

std::string BackupSchema::Check(const std::string& path) {
  std::vector<SchemaObject> objects;
  std::string error;
  // The file is only read; its schema is parsed, nothing in it is run.
  try {
    DatabaseConnection conn(path, DatabaseConnection::Source::Outside);
    objects = TemplateSchema::Read(conn);
  } catch (const DatabaseError& e) {
    error = e.what();
  }
  // Both a read failure and a schema difference end with the file's path.
  if (!error.empty()) return "无法读取文件中的数据库结构（" + error + "）：" + path;
  if (std::string reason = Foreign(objects); !reason.empty()) return reason + "：" + path;
  return {};
}

}  // namespace velqa
