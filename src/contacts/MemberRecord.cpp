/*
 * Reads one contact by id into a MemberRecord and writes it back, and converts stored birthday
 * text to and from the picker's date. Load runs a single select, keeps every returned column by
 * name, and picks the record's fields out of them. Insert and Update both build their statements
 * from columnsOf, so the two always write the same columns in the same order; they differ only in
 * whether addtime is written. ParseDate accepts a date with an optional time, and FormatDate
 * writes the zero-padded form.
 */
#include "contacts/MemberRecord.h"

#include <charconv>
#include <cstdio>

#include "data/MyADO.h"
#include "data/RowId.h"
#include "platform/StringList.h"

namespace velqa {

namespace {

// The aliased columns come before *, so lookups by 姓名, 手机号码 and 生日 find the aliases, and the raw
// names from * (sex, lb, addtime…) stay reachable by their own names.
constexpr char kLoadSql[] =
    "select id as 编号, name as 姓名, mobilephone as 手机号码,birthday as 生日,*,b.lbname as lbname from "
    "member "
    "left join membertype as b on member.lb=b.lbid where id=?";

// The digits at `at`, between `least` and `most` of them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t least, std::size_t most) {
  // Counts at most `most` digits. With fewer than `least`, `at` is left where it was; otherwise
  // `at` moves past the digits that were read.
  std::size_t n = 0;
  while (at + n < text.size() && n < most && text[at + n] >= '0' && text[at + n] <= '9') ++n;
  if (n < least) return std::nullopt;
  int value = 0;
  std::from_chars(text.data() + at, text.data() + at + n, value);
  at += n;
  return value;
}

bool take(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

int daysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: 2000 has 29 February days, 1900 has 28.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The values of one record, by name (first of a name wins, letter case ignored).
struct Fields {
  StringList names;
  std::vector<std::string> values;
  std::string operator[](std::string_view name) const {
    const long i = names.indexOf(name);
    return i < 0 ? std::string() : values[static_cast<std::size_t>(i)];
  }
};

}  // namespace

std::optional<MemberDate> MemberRecord::ParseDate(std::string_view text) {
  std::size_t at = 0;
  const auto year = digits(text, at, 4, 4);
  if (!year || at >= text.size()) return std::nullopt;
  const char separator = text[at];
  if (separator != '-' && separator != '/') return std::nullopt;
  ++at;
  const auto month = digits(text, at, 1, 2);
  if (!month || !take(text, at, separator)) return std::nullopt;
  const auto day = digits(text, at, 1, 2);
  // The month is checked before daysIn is called, and || stops early, so days[month - 1] is never
  // read out of range.
  if (!day || *year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > daysIn(*year, *month))
    return std::nullopt;
  if (at < text.size()) {
    // An optional time: h:nn or h:nn:ss.
    if (!take(text, at, ' ')) return std::nullopt;
    const auto hour = digits(text, at, 1, 2);
    if (!hour || *hour > 23 || !take(text, at, ':')) return std::nullopt;
    const auto minute = digits(text, at, 2, 2);
    if (!minute || *minute > 59) return std::nullopt;
    // Seconds are checked but not kept, and the time is dropped from the result; "2024/2/29 8:05"
    // gives {2024, 2, 29}.
    if (take(text, at, ':')) {
      const auto second = digits(text, at, 2, 2);
      if (!second || *second > 59) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
  }
  return MemberDate{*year, *month, *day};
}

std::string MemberRecord::FormatDate(const MemberDate& date) {
  char text[16];
  // Pads each part: {2024, 3, 5} becomes "2024-03-05".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::optional<MemberRecord> MemberRecord::Load(TMyADO& db, std::int64_t id,
                                               const std::vector<std::string>& custom) {
  std::optional<Fields> fields;
  db.ForEachRecordView(kLoadSql,
                       [&](const std::vector<std::string>& columns, const RecordView& row) {
                         fields.emplace();
                         for (std::size_t i = 0; i < columns.size(); ++i) {
                           fields->names.add(columns[i]);
                           fields->values.emplace_back(row.text(i));
                         }
                         return true;
                       },
                       {id});
  if (!fields) return std::nullopt;
  const Fields& f = *fields;
  MemberRecord record;
  record.name = f["姓名"];
  record.mobilephone = f["手机号码"];
  record.address = f["address"];
  record.phone = f["phone"];
  record.email = f["email"];
  record.demo = f["demo"];
  record.storedSex = f["sex"];
  // sex and birthday start as the stored text, so saving a record that was never edited writes the
  // same values back.
  record.sex = record.storedSex;
  record.storedBirthday = f["生日"];
  record.birthday = record.storedBirthday;
  // A group value that does not parse becomes 0.
  record.lb = ParseRowId(f["lb"]).value_or(0);
  record.lbname = f["lbname"];
  record.addtime = f["addtime"];
  // A custom column the row lacks gets the empty text.
  for (const auto& column : custom) record.custom.emplace_back(column, f[column]);
  return record;
}

namespace {

// The columns and values the dialog saves, in its order.
std::vector<std::pair<std::string, SqlValue>> columnsOf(const MemberRecord& r, const std::string* addtime,
                                                        const std::string& today) {
  std::vector<std::pair<std::string, SqlValue>> out;
  out.emplace_back("name", r.name);
  // An empty optional leaves the column out of the statement, so its stored text stays untouched.
  if (r.sex) out.emplace_back("sex", *r.sex);
  out.emplace_back("mobilephone", r.mobilephone);
  out.emplace_back("phone", r.phone);
  out.emplace_back("address", r.address);
  out.emplace_back("lb", r.lb);
  out.emplace_back("email", r.email);
  out.emplace_back("demo", r.demo);
  // Insert passes today here; Update passes nullptr, which keeps the contact's original addtime.
  if (addtime) out.emplace_back("addtime", *addtime);
  out.emplace_back("updatetime", today);
  if (r.birthday) out.emplace_back("birthday", *r.birthday);
  for (const auto& [column, value] : r.custom) {
    if (!column.empty()) out.emplace_back(column, value);
  }
  return out;
}

}  // namespace

ExecResult MemberRecord::Insert(TMyADO& db, const std::string& today) const {
  std::string names, marks;
  SqlParams params;
  // names and marks grow together, one quoted column and one ? at a time, so the parameters line
  // up with the columns by position.
  for (auto& [column, value] : columnsOf(*this, &today, today)) {
    if (!names.empty()) names += ',';
    names += TMyADO::QuoteName(column);
    marks += marks.empty() ? "?" : ",?";
    params.push_back(std::move(value));
  }
  return db.ExecSQL("insert into member (" + names + ") values(" + marks + ")", params);
}

RowChange MemberRecord::Update(TMyADO& db, std::int64_t id, const std::string& today) const {
  std::string pairs;
  SqlParams params;
  for (auto& [column, value] : columnsOf(*this, nullptr, today)) {
    if (!pairs.empty()) pairs += ',';
    pairs += TMyADO::QuoteName(column);
    pairs += "=?";
    params.push_back(std::move(value));
  }
  // The id is bound last, matching the final ? in "where id=?".
  params.emplace_back(id);
  return ExecOnOneRow(db, "update  member set " + pairs + " where id=?", params);
}

}  // namespace velqa
