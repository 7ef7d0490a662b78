/*
 * Lists, vets and changes the operator's own columns of the member table. Columns marks each field
 * name of member as standard or custom, List keeps the custom ones, and Fillable keeps only those
 * that IsValidName accepts. RefuseName answers a proposed name with the first reason against it.
 * Add, Drop and Rename vet their names through the local checks and return a failed ExecResult
 * before any ALTER statement runs.
 */
#include "contacts/CustomColumns.h"

#include "data/AccountDatabase.h"
#include "data/MyADO.h"
#include "platform/Cp936.h"

namespace velqa {

std::vector<CustomColumns::Column> CustomColumns::Columns(TMyADO& db) {
  StringList names;
  db.GetFieldNames("member", names);
  std::vector<Column> columns;
  for (const auto& name : names) columns.push_back({name, !AccountDatabase::IsStandardMemberColumn(name)});
  return columns;
}

std::vector<std::string> CustomColumns::List(TMyADO& db) {
  std::vector<std::string> custom;
  for (auto& column : Columns(db))
    if (column.custom) custom.push_back(std::move(column.name));
  return custom;
}

std::vector<std::string> CustomColumns::Fillable(TMyADO& db) {
  std::vector<std::string> custom = List(db);
  std::erase_if(custom, [](const std::string& name) { return !TMyADO::IsValidName(name); });
  return custom;
}

std::optional<std::string> CustomColumns::RefuseName(TMyADO& db, const std::string& name,
                                                     const std::string& renamed) {
  // Validity is checked first, so a name with control characters never reaches the duplicate or
  // code page tests.
  if (!TMyADO::IsValidName(name))
    return "属性名称“" + name +
           "”不能使用：名称须为1到64个字符，不能以空格开头，不能含有 . ! ` [ ] 或控制字符";
  StringList names;
  db.GetFieldNames("member", names);
  for (const auto& existing : names) {
    // The renamed column itself may take its name in another letter case.
    const bool caseOnly = sameText(existing, renamed) && name != renamed;
    // Example: renaming Remark to remark matches only the renamed column itself and passes.
    // Renaming Remark to Remark is refused, as is any name that another column holds in any letter
    // case.
    if (sameText(existing, name) && !caseOnly) return "已经有名为“" + existing + "”的字段，请换一个名称";
  }
  if (const auto character = cp936::firstUnrepresentable(name))
    return "属性名称“" + name + "”中的字符“" + *character + "”无法保存到设置文件中，请换一个名称";
  return std::nullopt;
}

namespace {

// A name that cannot be quoted never reaches a statement.
ExecResult checkQuotable(const std::string& name) {
  if (TMyADO::IsValidName(name)) return ExecResult();
  const std::string reason = "无效的名称：" + name;
  return ExecResult({reason}, reason);
}

// Only the operator's own columns are ever dropped or renamed.
ExecResult checkCustom(const std::string& name) {
  // A standard column is refused first; a custom one must still be quotable.
  if (!AccountDatabase::IsStandardMemberColumn(name)) return checkQuotable(name);
  const std::string reason = "“" + name + "”是系统字段，不能删除或修改";
  return ExecResult({reason}, reason);
}

}  // namespace

ExecResult CustomColumns::Add(TMyADO& db, const std::string& name) {
  // A failed check converts to false and is returned unchanged.
  if (ExecResult refused = checkQuotable(name); !refused) return refused;
  return db.ExecSQL("alter table member add column " + TMyADO::QuoteName(name) + " TEXT");
}

ExecResult CustomColumns::Drop(TMyADO& db, const std::string& name) {
  if (ExecResult refused = checkCustom(name); !refused) return refused;
  return db.ExecSQL("alter table member drop column " + TMyADO::QuoteName(name));
}

ExecResult CustomColumns::Rename(TMyADO& db, const std::string& from, const std::string& to) {
  if (ExecResult refused = checkCustom(from); !refused) return refused;
  if (ExecResult refused = checkQuotable(to); !refused) return refused;
  return db.ExecSQL("alter table member rename column " + TMyADO::QuoteName(from) + " to " +
                    TMyADO::QuoteName(to));
}

}  // namespace velqa
