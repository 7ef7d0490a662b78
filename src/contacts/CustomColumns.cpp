#include "contacts/CustomColumns.h"

#include "data/AccountDatabase.h"
#include "data/MyADO.h"
#include "platform/Cp936.h"

namespace velqa {

std::vector<std::string> CustomColumns::List(TMyADO& db) {
  StringList names;
  db.GetFieldNames("member", names);
  std::vector<std::string> custom;
  for (const auto& name : names) {
    if (!AccountDatabase::IsStandardMemberColumn(name)) custom.push_back(name);
  }
  return custom;
}

std::optional<std::string> CustomColumns::RefuseName(TMyADO& db, const std::string& name,
                                                     const std::string& renamed) {
  if (!TMyADO::IsValidName(name))
    return "属性名称“" + name +
           "”不能使用：名称须为1到64个字符，不能以空格开头，不能含有 . ! ` [ ] 或控制字符";
  StringList names;
  db.GetFieldNames("member", names);
  for (const auto& existing : names) {
    // The renamed column itself may take its name in another letter case.
    const bool caseOnly = sameText(existing, renamed) && name != renamed;
    if (sameText(existing, name) && !caseOnly) return "已经有名为“" + existing + "”的字段，请换一个名称";
  }
  if (const auto character = cp936::firstUnrepresentable(name))
    return "属性名称“" + name + "”中的字符“" + *character + "”无法保存到设置文件中，请换一个名称";
  return std::nullopt;
}

ExecResult CustomColumns::Add(TMyADO& db, const std::string& name) {
  return db.ExecSQL("alter table member add column " + TMyADO::QuoteName(name) + " TEXT");
}

namespace {

// Only the operator's own columns are ever dropped or renamed.
void checkCustom(const std::string& name) {
  if (AccountDatabase::IsStandardMemberColumn(name))
    throw DatabaseError("“" + name + "”是系统字段，不能删除或修改");
}

}  // namespace

ExecResult CustomColumns::Drop(TMyADO& db, const std::string& name) {
  checkCustom(name);
  return db.ExecSQL("alter table member drop column " + TMyADO::QuoteName(name));
}

ExecResult CustomColumns::Rename(TMyADO& db, const std::string& from, const std::string& to) {
  checkCustom(from);
  return db.ExecSQL("alter table member rename column " + TMyADO::QuoteName(from) + " to " +
                    TMyADO::QuoteName(to));
}

}  // namespace velqa
