/*
 * Keeps the sendinflight table of marks through TMyADO: Set writes or replaces a send's mark, Told
 * empties its owner, Clear deletes it, and Find, Marks and Abandoned read rows back through
 * markOf. A mark's owner is the process id and its start time from /proc, joined by a colon, so
 * that Alive can tell a running writer from a later process that reuses the id. Find and Marks
 * call Ensure before selecting, so the table and its title column exist. Abandoned keeps only the
 * marks whose owner is not empty and not alive.
 */
#include "sending/SendInFlight.h"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "data/MyADO.h"

namespace velqa {

namespace {

// Field 22 of /proc/PID/stat: the process's start time since boot. The name
// in field 2 may hold blanks and parentheses, so the fields are counted
// from its closing parenthesis.
std::string startTime(const std::string& pid) {
  // Any failure, such as a process that has ended, gives an empty string, which Alive treats as
  // not running.
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return {};
  // The last ')' is used, so a name holding ')' does not shift the count.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Twenty reads, for fields 3 to 22, leave field holding field 22.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return {};
  return field;
}

std::size_t count(const std::optional<std::string>& text) {
  std::size_t n = 0;
  // A null or non-numeric column leaves n at 0.
  if (text) std::from_chars(text->data(), text->data() + text->size(), n);
  return n;
}

constexpr const char* kColumns = "kind, sendkey, owner, first, last, total, sendtime, numbers, title";

// v must hold the columns in kColumns order, index 0 to 8.
SendInFlight::Mark markOf(const std::vector<std::optional<std::string>>& v) {
  SendInFlight::Mark m;
  m.kind = v[0].value_or("");
  m.key = v[1].value_or("");
  m.owner = v[2].value_or("");
  m.first = count(v[3]);
  m.last = count(v[4]);
  m.total = count(v[5]);
  m.sendTime = v[6].value_or("");
  m.numbers = v[7].value_or("");
  m.title = v[8].value_or("");
  return m;
}

}  // namespace

std::string SendInFlight::Owner() {
  // Computed once per process, on the first call; if startTime fails the owner ends in a bare
  // colon and Alive never matches it.
  static const std::string owner = [] {
    const std::string pid = std::to_string(::getpid());
    return pid + ":" + startTime(pid);
  }();
  return owner;
}

bool SendInFlight::Alive(const std::string& owner) {
  const auto colon = owner.find(':');
  // A told mark's empty owner has no colon and so counts as not alive.
  if (colon == std::string::npos || colon == 0) return false;
  const std::string pid = owner.substr(0, colon);
  const std::string started = startTime(pid);
  return !started.empty() && started == owner.substr(colon + 1);
}

ExecResult SendInFlight::Ensure(TMyADO& db) {
  if (ExecResult made = db.ExecSQL(CreateTable); !made) return made;
  try {
    if (db.QueryValue("select count(*) from pragma_table_info('sendinflight') where name = 'title'") != "0")
      return {};
  } catch (const DatabaseError& e) {
    return ExecResult(e);
  }
  // Marks written before they named their MMS read with an empty title.
  return db.ExecSQL("alter table sendinflight add column title TEXT NOT NULL DEFAULT ''");
}

ExecResult SendInFlight::Set(TMyADO& db, const Mark& m) {
  // The primary key (kind, sendkey) makes a second Set for the same send replace the first row.
  return db.ExecSQL(std::string("insert or replace into sendinflight (") + kColumns +
                        ") values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {m.kind, m.key, m.owner, m.first, m.last, m.total, m.sendTime, m.numbers, m.title});
}

ExecResult SendInFlight::Told(TMyADO& db, const std::string& kind, const std::string& key) {
  // Marks still lists the row, and Abandoned skips it because its owner is empty.
  return db.ExecSQL("update sendinflight set owner = '' where kind = ? and sendkey = ?", {kind, key});
}

ExecResult SendInFlight::Clear(TMyADO& db, const std::string& kind, const std::string& key) {
  return db.ExecSQL("delete from sendinflight where kind = ? and sendkey = ?", {kind, key});
}

std::optional<SendInFlight::Mark> SendInFlight::Find(TMyADO& db, const std::string& kind,
                                                     const std::string& key) {
  // Ignored here: if the table is missing, the select below raises instead.
  static_cast<void>(Ensure(db));  // a table that cannot be made shows in the read
  std::optional<Mark> found;
  db.ForEachRecord(std::string("select ") + kColumns + " from sendinflight where kind = ? and sendkey = ?",
                   [&](const auto&, const auto& v) {
                     found = markOf(v);
                     return true;
                   },
                   {kind, key});
  return found;
}

std::vector<SendInFlight::Mark> SendInFlight::Marks(TMyADO& db, const std::string& kind) {
  static_cast<void>(Ensure(db));
  std::vector<Mark> marks;
  db.ForEachRecord(std::string("select ") + kColumns +
                       " from sendinflight where kind = ? order by sendtime",
                   [&](const auto&, const auto& v) {
                     marks.push_back(markOf(v));
                     return false;
                   },
                   {kind});
  return marks;
}

std::vector<SendInFlight::Mark> SendInFlight::Abandoned(TMyADO& db, const std::string& kind) {
  std::vector<Mark> marks = Marks(db, kind);
  // A told mark is owned by no process: it stays for the composer, told once.
  std::erase_if(marks, [](const Mark& m) { return m.owner.empty() || Alive(m.owner); });
  return marks;
}

}  // namespace velqa
