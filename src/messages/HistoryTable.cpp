#include "messages/HistoryTable.h"

#include <cstdio>

#include "data/SqlLike.h"

namespace velqa {

HistoryTable::HistoryTable(std::string table, std::string idColumn, std::string timeColumn,
                           std::vector<RecordColumn> columns, Filter filter, std::string filterColumn)
    : table_(std::move(table)),
      idColumn_(std::move(idColumn)),
      timeColumn_(std::move(timeColumn)),
      columns_(std::move(columns)),
      filter_(filter),
      filterColumn_(std::move(filterColumn)) {}

const HistoryTable& HistoryTable::outbox() {
  static const HistoryTable table("send", "sendid", "sendtime",
                                  {{"手机号码", "sendphone"},
                                   {"计费条数", "sendcount"},
                                   {"编号", "sendid"},
                                   {"发送结果", "sendresult"},
                                   {"发送时间", "sendtime"},
                                   {"发送内容", "sendcontent"}},
                                  Filter::Exact, "sendphone");
  return table;
}

const HistoryTable& HistoryTable::inbox() {
  static const HistoryTable table(
      "receive", "id", "receivetime",
      {{"手机号码", "phone"}, {"短信内容", "messagecontent"}, {"编号", "id"}, {"发送时间", "receivetime"}},
      Filter::None, "");
  return table;
}

const HistoryTable& HistoryTable::sentMms() {
  static const HistoryTable table("mmssend", "id", "sendtime",
                                  {{"手机号码", "phone"},
                                   {"号码个数", "phonenum"},
                                   {"编号", "id"},
                                   {"发送结果", "sendresult"},
                                   {"发送时间", "sendtime"},
                                   {"彩信标题", "mmstitle"},
                                   {"彩信文件名称", "mmsfilename"},
                                   {"彩信大小", "mmssize"}},
                                  Filter::Contains, "phone");
  return table;
}

const HistoryTable& HistoryTable::drafts() {
  static const HistoryTable table("mmstemp", "id", "createtime",
                                  {{"彩信标题", "mmstitle"},
                                   {"彩信大小", "mmssize"},
                                   {"编号", "id"},
                                   {"彩信文件名字", "mmsfilename"},
                                   {"创建时间", "createtime"}},
                                  Filter::Contains, "mmstitle");
  return table;
}

std::string HistoryTable::EndText(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

std::string HistoryTable::StartText(int year, int month, int day) { return EndText(year, month, day) + " "; }

RecordQuery HistoryTable::base() const {
  RecordQuery q;
  q.table = table_;
  q.idColumn = idColumn_;
  q.columns = columns_;
  q.order = timeColumn_ + " desc";
  return q;
}

RecordQuery HistoryTable::firstLoad(const std::string& startText) const {
  RecordQuery q = base();
  q.where = timeColumn_ + ">=?";
  q.params = {startText};
  return q;
}

RecordQuery HistoryTable::query(const std::string& startText, const std::string& endText,
                                const std::string& filterText) const {
  RecordQuery q = base();
  q.where = timeColumn_ + ">=? and " + timeColumn_ + "<=?";
  q.params = {startText, endText};
  if (filter_ == Filter::None || filterText.empty()) return q;
  if (filter_ == Filter::Exact) {
    q.where = filterColumn_ + "=? and " + q.where;
    q.params.insert(q.params.begin(), SqlValue(filterText));
  } else {
    q.where = filterColumn_ + " like ?" + LikeEscape + " and " + q.where;
    q.params.insert(q.params.begin(), SqlValue(LikeContains(filterText)));
  }
  return q;
}

}  // namespace velqa
