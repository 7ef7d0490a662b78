/*
 * Builds the four history lists once each, as function-local statics, and turns a list's table,
 * time column and filter into RecordQuery values. base() fills in the table, the id column, every
 * column whether shown or not, and a newest-first order. firstLoad and query then add a where
 * clause with positional parameters. shown() picks the window's columns, either by the explicit
 * order or by skipping NotShown widths. The label and width lists are both read from shown(), so
 * they line up entry for entry.
 */
#include "messages/HistoryTable.h"

#include <cstdio>

#include "data/SqlLike.h"

namespace velqa {

HistoryTable::HistoryTable(std::string table, std::string idColumn, std::string timeColumn,
                           std::vector<Column> columns, Filter filter, std::string filterColumn,
                           std::vector<std::size_t> shownOrder)
    : table_(std::move(table)),
      idColumn_(std::move(idColumn)),
      timeColumn_(std::move(timeColumn)),
      columns_(std::move(columns)),
      filter_(filter),
      filterColumn_(std::move(filterColumn)),
      shownOrder_(std::move(shownOrder)) {}

const HistoryTable& HistoryTable::outbox() {
  // shownOrder {0,1,5,3,4} shows the content (index 5) before the result and the time, while the
  // query keeps the declared order; the id at index 2 is left out.
  static const HistoryTable table("send", "sendid", "sendtime",
                                  {{"手机号码", "sendphone", 109},
                                   {"计费条数", "sendcount", 103},
                                   {"编号", "sendid", NotShown},
                                   {"发送结果", "sendresult", 133},
                                   {"发送时间", "sendtime", 81},
                                   {"发送内容", "sendcontent", 110}},
                                  Filter::Exact, "sendphone", {0, 1, 5, 3, 4});
  return table;
}

const HistoryTable& HistoryTable::inbox() {
  // Has no filter column and no shownOrder, so shown() keeps the declared order without the id.
  static const HistoryTable table("receive", "id", "receivetime",
                                  {{"手机号码", "phone", 184},
                                   {"短信内容", "messagecontent", 198},
                                   {"编号", "id", NotShown},
                                   {"发送时间", "receivetime", 207}},
                                  Filter::None, "");
  return table;
}

const HistoryTable& HistoryTable::sentMms() {
  static const HistoryTable table("mmssend", "id", "sendtime",
                                  {{"手机号码", "phone", 109},
                                   {"号码个数", "phonenum", 103},
                                   {"编号", "id", NotShown},
                                   {"发送结果", "sendresult", 133},
                                   {"发送时间", "sendtime", 133},
                                   {"彩信标题", "mmstitle", 110},
                                   {"彩信文件名称", "mmsfilename", 133},
                                   {"彩信大小", "mmssize", 81}},
                                  Filter::Contains, "phone", {0, 1, 5, 6, 7, 3, 4});
  return table;
}

const HistoryTable& HistoryTable::drafts() {
  static const HistoryTable table("mmstemp", "id", "createtime",
                                  {{"彩信标题", "mmstitle", 109},
                                   {"彩信大小", "mmssize", 103},
                                   {"编号", "id", NotShown},
                                   {"彩信文件名字", "mmsfilename", 110},
                                   {"创建时间", "createtime", 133}},
                                  Filter::Contains, "mmstitle");
  return table;
}

std::vector<const HistoryTable::Column*> HistoryTable::shown() const {
  std::vector<const Column*> out;
  if (shownOrder_.empty()) {
    for (const Column& c : columns_)
      if (c.width != NotShown) out.push_back(&c);
  } else {
    // at() throws std::out_of_range for an index past the end of columns_.
    for (std::size_t i : shownOrder_) out.push_back(&columns_.at(i));
  }
  return out;
}

std::vector<std::string> HistoryTable::shownLabels() const {
  std::vector<std::string> labels;
  for (const Column* c : shown()) labels.push_back(c->caption);
  return labels;
}

std::vector<int> HistoryTable::shownWidths() const {
  std::vector<int> widths;
  for (const Column* c : shown()) widths.push_back(c->width);
  return widths;
}

std::string HistoryTable::EndText(int year, int month, int day) {
  char text[32];
  // Zero padding gives every text the same width: month 3 becomes 03, so texts compare in calendar
  // order character by character.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// The start text is a prefix of every stored time of that day, so it compares less than or equal
// to each of them.
std::string HistoryTable::StartText(int year, int month, int day) { return EndText(year, month, day) + " "; }

RecordQuery HistoryTable::base() const {
  RecordQuery q;
  q.table = table_;
  q.idColumn = idColumn_;
  for (const Column& c : columns_) q.columns.push_back({c.caption, c.sql});
  q.order = timeColumn_ + " desc";
  return q;
}

RecordQuery HistoryTable::firstLoad(const std::string& startText) const {
  RecordQuery q = base();
  // There is no upper bound, so every row from the start text on is returned.
  q.where = timeColumn_ + ">=?";
  q.params = {startText};
  return q;
}

RecordQuery HistoryTable::query(const std::string& startText, const std::string& endText,
                                const std::string& filterText) const {
  RecordQuery q = base();
  q.where = timeColumn_ + ">=? and " + timeColumn_ + "<=?";
  q.params = {startText, endText};
  // An empty filter text, or a list without a filter edit, leaves only the date range.
  if (filter_ == Filter::None || filterText.empty()) return q;
  if (filter_ == Filter::Exact) {
    // The filter condition goes in front, so its parameter is inserted first to keep the
    // placeholders and params in the same order.
    q.where = filterColumn_ + "=? and " + q.where;
    q.params.insert(q.params.begin(), SqlValue(filterText));
  } else {
    // As with Exact, the condition and its parameter go first; the parameter is LikeContains of
    // the typed text, and LikeEscape follows the pattern placeholder.
    q.where = filterColumn_ + " like ?" + LikeEscape + " and " + q.where;
    q.params.insert(q.params.begin(), SqlValue(LikeContains(filterText)));
  }
  return q;
}

}  // namespace velqa
