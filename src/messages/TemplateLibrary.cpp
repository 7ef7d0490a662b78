/*
 * Binds the SMS template library's category and template statements to one TMyADO connection. List
 * reads return RecordQuery descriptions built on a shared base for table message, while category
 * lists and ids are queried directly. Writes go through ExecSQL and return its ExecResult.
 * Category names pass checkName before any insert or update, and deleting a category also removes
 * its templates inside one transaction.
 */
#include "messages/TemplateLibrary.h"

#include <charconv>

#include "data/SqlLike.h"
#include "platform/Clock.h"
#include "platform/TrimBlanks.h"

namespace velqa {

namespace {

// The base for every template list; callers add the columns, filter and parameters.
RecordQuery templates() {
  RecordQuery q;
  q.table = "message";
  q.idColumn = "messageid";
  return q;
}

}  // namespace

const std::vector<std::string>& TemplateLibrary::Labels() {
  static const std::vector<std::string> labels{"编号", "内容", "添加时间"};
  return labels;
}

// Reads the shared clock, so a FixedClock installed by tests fixes addtime and updatetime; nn
// gives minutes, e.g. 14:05:09 local.
std::string TemplateLibrary::now() { return formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss"); }

void TemplateLibrary::FillCategoryNames(ItemList& names) {
  db_.FillItems(names, "select lbname from messagelb");
}

std::vector<TMyMbTree> TemplateLibrary::Categories() {
  std::vector<TMyMbTree> categories;
  db_.ForEachRecord("select lbid,lbname from messagelb order by sjid,lborder asc",
                    [&](const auto&, const auto& values) {
                      TMyMbTree node;
                      node.Caption = values[1].value_or("");
                      const std::string id = values[0].value_or("0");
                      // A missing id reads as "0", and from_chars leaves Id at 0 on text that is
                      // not a number, so such a node carries the root's id.
                      std::from_chars(id.data(), id.data() + id.size(), node.Id);
                      categories.push_back(std::move(node));
                      return false;
                    });
  return categories;
}

RecordQuery TemplateLibrary::CategoryTemplates(std::int64_t id) {
  RecordQuery q = templates();
  q.columns = {{"编号", "messageid"}, {"内容", "messagecontent"}, {"添加时间", "addtime"}};
  q.where = "messagelb=?";
  q.params = {id};
  return q;
}

RecordQuery TemplateLibrary::Search(const std::string& keyword) {
  RecordQuery q = templates();
  q.columns = {{"编号", "messageid"}, {"内容", "messagecontent"}};
  q.where = std::string("messagecontent like ?") + LikeEscape;
  // The keyword reaches the statement only as a bound parameter built by LikeContains, never as
  // statement text.
  q.params = {LikeContains(keyword)};
  return q;
}

// except leaves one category out of the count so a rename may keep its own name; AddCategory
// passes 0, the root's id. Any count text other than "0" means taken, and a null result counts as
// free.
TemplateLibrary::NameCheck TemplateLibrary::checkName(const std::string& name, std::int64_t except) {
  if (name.empty()) return NameCheck::Empty;
  const auto taken =
      db_.QueryValue("select count(*) from messagelb where lbname=? and lbid<>?", {name, except});
  if (taken.value_or("0") != "0") return NameCheck::Exists;
  return NameCheck::Ok;
}

TemplateLibrary::Named TemplateLibrary::AddCategory(const std::string& name) {
  const NameCheck check = checkName(name, 0);
  // A refused name touches no table and comes back with a default ExecResult.
  if (check != NameCheck::Ok) return {check, {}};
  const std::string time = now();
  // New categories get lborder 0 and sjid 0, and the same text for added and updated time.
  return {check,
          db_.ExecSQL("insert into messagelb (lbname,lborder,sjid,addtime,updatetime) values(?,0,0,?,?)",
                      {name, time, time})};
}

TemplateLibrary::Named TemplateLibrary::RenameCategory(std::int64_t id, const std::string& name) {
  const NameCheck check = checkName(name, id);
  if (check != NameCheck::Ok) return {check, {}};
  return {check, db_.ExecSQL("update messagelb set lbname=? where lbid=?", {name, id})};
}

ExecResult TemplateLibrary::DeleteCategory(std::int64_t id) {
  // A failing ExecSQL throws out of the lambda before Commit, so the Transaction ends uncommitted;
  // ExecResult::Of turns the throw into the returned result.
  return ExecResult::Of([&] {
    TMyADO::Transaction transaction(db_);
    db_.ExecSQL("delete from messagelb where lbid=?", {id}).throwIfFailed();
    db_.ExecSQL("delete from message where messagelb=?", {id}).throwIfFailed();
    transaction.Commit();
  });
}

std::optional<std::int64_t> TemplateLibrary::CategoryId(const std::string& name) {
  // With duplicate names the lowest lbid is taken; no row gives nullopt, and non-numeric text
  // gives 0.
  const auto id = db_.QueryValue("select lbid from messagelb where lbname=? order by lbid", {name});
  if (!id) return std::nullopt;
  std::int64_t value = 0;
  std::from_chars(id->data(), id->data() + id->size(), value);
  return value;
}

ExecResult TemplateLibrary::AddTemplate(std::int64_t categoryId, const std::string& text) {
  const std::string time = now();
  return db_.ExecSQL("insert into message (messagecontent,messagelb,addtime,updatetime) values(?,?,?,?)",
                     {std::string(trimBlanks(text)), categoryId, time, time});
}

ExecResult TemplateLibrary::UpdateTemplate(std::int64_t id, const std::string& text) {
  // Only the text and updatetime change; addtime and messagelb keep their values.
  return db_.ExecSQL("update message set messagecontent=?,updatetime=? where messageid=?",
                     {std::string(trimBlanks(text)), now(), id});
}

}  // namespace velqa
