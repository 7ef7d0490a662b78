/*
 * Gives the program access to one SQLite account database: an object checks and opens the file,
 * then keeps one connection and up to 64 cached prepared statements behind its mutex for writes,
 * single values and schema lists. Row reads (QueryRow, the ForEach calls, QueryColumn,
 * QueryIntPairs) each open a fresh connection from the stored path, and only after an open has
 * succeeded (valid_). Transaction, Statement and Closed hold the mutex for their whole life, so
 * other threads' calls on the object wait until they end. Every SQL text goes through prepareOne,
 * which refuses a second statement in the same text.
 */
#include "data/MyADO.h"

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "data/AccountDatabase.h"
#include "data/DatabaseConnection.h"
#include "data/ExclusiveDatabase.h"
#include "platform/Cp936.h"
#include "platform/DatabaseFiles.h"

namespace velqa {

namespace {

// Bulk writes touch index pages all over the file; a larger cache while a
// transaction runs keeps them from being spilled and read back again.
constexpr const char* kBulkCache = "PRAGMA cache_size=-262144";
// Negative cache sizes are in KiB: the bulk value is 256 MiB, and this one, about 2 MB, is
// restored when a transaction ends.
constexpr const char* kNormalCache = "PRAGMA cache_size=-2000";
// When the cache is full it is emptied whole rather than losing one entry; texts over 2048 bytes
// are never cached.
constexpr std::size_t kMaxCachedStatements = 64;
constexpr std::size_t kMaxCachedSqlBytes = 2048;
constexpr const char* kInitQueryError = "InitQuery method error";
constexpr const char* kExecuteError = "GetExecuteNoQuery method error";
constexpr const char* kParamCountError = "参数个数不一致";

// With no connection there is no engine message, so a fixed text is used and the code is 0.
std::string errorText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "数据库未打开"; }

DatabaseError engineError(sqlite3* db) {
  return DatabaseError(errorText(db), db ? sqlite3_extended_errcode(db) : 0);
}

// Skips blanks and semicolons, then compiles the rest and finalizes the result at once without
// running it: text that compiles to no statement is only comments. For example, "SELECT 1; -- x"
// passes, while "SELECT 1; DELETE FROM t" is refused.
bool onlyBlankOrComments(sqlite3* db, const char* tail) {
  while (*tail == ' ' || *tail == '\t' || *tail == '\r' || *tail == '\n' || *tail == ';') ++tail;
  if (!*tail) return true;
  sqlite3_stmt* next = nullptr;
  const int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
  sqlite3_finalize(next);
  return rc == SQLITE_OK && next == nullptr;
}

// Prepares exactly one statement; anything but blanks or comments after it is
// refused, so one call never runs two statements.
sqlite3_stmt* prepareOne(sqlite3* db, const std::string& sql, unsigned flags) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), flags, &stmt, &tail) != SQLITE_OK)
    throw engineError(db);
  // Blank or comment-only SQL compiles to no statement, which is refused here.
  if (!stmt) throw DatabaseError("没有可执行的语句");
  if (!onlyBlankOrComments(db, tail)) {
    sqlite3_finalize(stmt);
    throw DatabaseError("一次只能执行一条语句");
  }
  return stmt;
}

// Texts are bound without a copy, so params must outlive the statement's steps.
void bindAll(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params) {
  // The count is the highest parameter index, so a text using only ?3 still needs three values.
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (static_cast<int>(params.size()) != expected)
    throw DatabaseError("参数个数不一致：语句需要 " + std::to_string(expected) + " 个，提供了 " +
                        std::to_string(params.size()) + " 个");
  for (int i = 0; i < expected; ++i) {
    const SqlValue& v = params[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    switch (v.kind()) {
      case SqlValue::Kind::Null:
        rc = sqlite3_bind_null(stmt, i + 1);
        break;
      case SqlValue::Kind::Integer:
        rc = sqlite3_bind_int64(stmt, i + 1, v.integer());
        break;
      case SqlValue::Kind::Real:
        rc = sqlite3_bind_double(stmt, i + 1, v.real());
        break;
      case SqlValue::Kind::Text:
        rc =
            sqlite3_bind_text(stmt, i + 1, v.text().data(), static_cast<int>(v.text().size()), SQLITE_STATIC);
        break;
    }
    if (rc != SQLITE_OK) throw engineError(db);
  }
}

// Every value is bound as text, in list order.
SqlParams textParams(const StringList& values) {
  SqlParams params;
  params.reserve(values.count());
  for (const auto& line : values) params.emplace_back(line);
  return params;
}

// Finalizes on every exit from the scope, including when binding or a step throws.
class Finalizer {
 public:
  explicit Finalizer(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~Finalizer() { sqlite3_finalize(stmt_); }
  Finalizer(const Finalizer&) = delete;
  Finalizer& operator=(const Finalizer&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

// The value of column i as text, in the engine's buffer or, for a real
// number, in `number` (32 bytes); empty optional for NULL.
std::optional<std::string_view> columnView(sqlite3_stmt* stmt, int i, char* number) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_FLOAT: {
      // Computed numbers read as the operator writes them: 2, not 2.0.
      const int n = std::snprintf(number, 32, "%.15g", sqlite3_column_double(stmt, i));
      return std::string_view(number, static_cast<std::size_t>(n));
    }
    default:
      break;
  }
  // Integers and blobs are read through the engine's text conversion; a null pointer reads as an
  // empty text, not as NULL.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
  if (!text) return std::string_view();
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
}

std::optional<std::string> columnText(sqlite3_stmt* stmt, int i) {
  char number[32];
  const auto view = columnView(stmt, i, number);
  if (!view) return std::nullopt;
  return std::string(*view);
}

// Reals are rounded to the nearest integer, so 2.5 becomes 2 in the default rounding mode. Text
// must be all digits in base 10: "12" gives 12, while "12 ", "" or an out-of-range number throws.
std::int64_t columnInteger(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT:
      return static_cast<std::int64_t>(std::nearbyint(sqlite3_column_double(stmt, i)));
    case SQLITE_NULL:
      throw DatabaseError("无法把空值 (NULL) 转换为整数");
    default: {
      const std::string text = columnText(stmt, i).value_or("");
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(text.c_str(), &end, 10);
      if (text.empty() || errno != 0 || *end != '\0') throw DatabaseError("“" + text + "”不是有效的整数");
      return v;
    }
  }
}

// Runs one SELECT on a fresh connection and hands each stepped row to onRow
// (which returns true to stop). Returns whether a row was seen.
template <class OnStart, class OnRow>
bool readRows(const std::string& path, const std::string& sql, const SqlParams& params, OnStart onStart,
              OnRow onRow) {
  DatabaseConnection conn(path);
  sqlite3_stmt* stmt = prepareOne(conn.get(), sql, 0);
  // Declared after conn, so the statement is finalized before the connection closes.
  Finalizer fin(stmt);
  bindAll(conn.get(), stmt, params);
  // onStart runs only after the first step succeeded, so a failing query leaves the caller's list
  // as it was.
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw engineError(conn.get());
  onStart(stmt);
  bool seen = false;
  while (rc == SQLITE_ROW) {
    seen = true;
    if (onRow(stmt)) break;
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw engineError(conn.get());
  }
  return seen;
}

std::vector<std::string> columnNames(sqlite3_stmt* stmt) {
  std::vector<std::string> columns;
  const int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    columns.emplace_back(name ? name : "");
  }
  return columns;
}

// Builds "name=value" lines; a NULL gives "name=", the same as an empty text.
void fillRow(sqlite3_stmt* stmt, StringList& row) {
  row.clear();
  const int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    std::string line = name ? name : "";
    line.push_back('=');
    if (auto v = columnText(stmt, i)) line += *v;
    row.add(std::move(line));
  }
}

}  // namespace

// A statement of the object's connection for the length of one call: a
// cached one is reset for its next use, any other is finalised.
class TMyADO::Lease {
 public:
  Lease(sqlite3_stmt* stmt, bool cached) : stmt_(stmt), cached_(cached) {}
  // A cached statement's texts were bound without a copy, so clearing the bindings keeps it from
  // pointing into the caller's parameters once the call ends.
  ~Lease() {
    if (cached_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
  bool cached_;
};

TMyADO::TMyADO(const std::string& databasePath) { open(databasePath); }

TMyADO::~TMyADO() { close(); }

// The state is cleared first, so a refused open leaves no stale valid_ flag and no result from an
// earlier open.
void TMyADO::open(const std::string& path) {
  std::lock_guard lock(mutex_);
  path_ = path;
  valid_ = false;
  openResult_ = ExecResult();
  // No file chosen yet (before the login): nothing to open and nothing to report.
  if (path.empty()) return;
  if (AccountDatabase::IsTemplate(path))
    return refuse("数据库模板只用于建立新账户的数据库，不能直接使用：" + path, 0);
  const AccountDatabase::Verdict verdict = AccountDatabase::Examine(path);
  // A busy verdict is reported with SQLITE_BUSY, so callers can tell a file in use from a broken
  // one.
  if (!verdict.ok()) return refuse(verdict.problem, verdict.busy ? SQLITE_BUSY : 0);
  // Files made by an earlier version were readable by every local user.
  DatabaseFiles::keepPrivate(path);
  try {
    connection_ = std::make_unique<DatabaseConnection>(path);
  } catch (const DatabaseError& e) {
    return refuse(e.what(), e.code());
  }
  // db_ only borrows the handle; connection_ owns it.
  db_ = connection_->get();
  // Every file of the program runs in WAL mode (a file restored from elsewhere
  // is switched on first use): readers and the writer do not wait for each
  // other, and with synchronous=NORMAL a commit waits for no disk flush.
  connection_->exec("PRAGMA journal_mode=WAL");
  connection_->exec("PRAGMA synchronous=NORMAL");
  // One read opens the log, and from then on the connection keeps its shared
  // lock on the file for as long as it is open: that is how any other
  // connection (a compaction above all) knows the file is in use. A file
  // that stays locked past the busy timeout leaves the object unopened, as
  // busy: it may be opened again later.
  if (const int rc = connection_->exec("SELECT count(*) FROM sqlite_schema"); rc != SQLITE_OK) {
    const std::string error = connection_->error();
    const int code = connection_->errorCode();
    // The object is closed before refusing, so the handle of a file that cannot be read is not
    // kept.
    close();
    if (isBusyCode(rc)) return refuse(AccountDatabase::BusyReason(error, path), SQLITE_BUSY);
    return refuse("账户数据库文件已损坏或无法读取（" + error + "）：" + path, code);
  }
  // The only place valid_ becomes true; row reads require it.
  valid_ = true;
}

void TMyADO::refuse(const std::string& problem, int code) {
  // Leaves db_ null and valid_ false; the problem and its code stay in OpenResult.
  openResult_ = ExecResult({"错误信息：" + problem}, problem, code);
}

void TMyADO::close() {
  std::lock_guard lock(mutex_);
  // Statements are finalized before their connection goes. path_ and valid_ are left as they are,
  // so callers that must stop row reads clear valid_ themselves.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  connection_.reset();
  db_ = nullptr;
}

void TMyADO::SetConnectionString(const std::string& databasePath) {
  std::lock_guard lock(mutex_);
  close();
  open(databasePath);
}

std::string TMyADO::ConnectionString() const {
  std::lock_guard lock(mutex_);
  return path_;
}

// Reports the object's connection, which can differ from valid_, the flag the row reads check.
bool TMyADO::IsOpen() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

ExecResult TMyADO::OpenResult() const {
  std::lock_guard lock(mutex_);
  return openResult_;
}

// The object's connection keeps its prepared statements, so a statement run
// many times (a bulk insert) is compiled once. Long texts (id lists) are
// one-off statements and are not kept.
TMyADO::Lease TMyADO::prepare(const std::string& sql) {
  // The cache is keyed by the exact text, so texts that differ only in spacing are compiled and
  // kept separately.
  if (!db_) throw DatabaseError(path_.empty() ? "尚未打开账户数据库" : "账户数据库未能打开：" + path_);
  if (auto it = statements_.find(sql); it != statements_.end()) return Lease(it->second, true);
  if (sql.size() > kMaxCachedSqlBytes) return Lease(prepareOne(db_, sql, 0), false);
  sqlite3_stmt* stmt = prepareOne(db_, sql, SQLITE_PREPARE_PERSISTENT);
  if (statements_.size() >= kMaxCachedStatements) {
    for (auto& [text, old] : statements_) sqlite3_finalize(old);
    statements_.clear();
  }
  statements_.emplace(sql, stmt);
  return Lease(stmt, true);
}

// Steps to the end and discards any rows; every failure, a closed object included, comes back as
// an ExecResult rather than an exception.
ExecResult TMyADO::ExecSQL(const std::string& sql, const SqlParams& params) {
  std::lock_guard lock(mutex_);
  if (!cp936::isValidUtf8(sql) || sql.find('\0') != std::string::npos)
    return ExecResult({kInitQueryError}, kInitQueryError);
  try {
    const Lease stmt = prepare(sql);
    bindAll(db_, stmt.get(), params);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw engineError(db_);
  } catch (const DatabaseError& e) {
    return ExecResult({kExecuteError, e.what()}, e.what(), e.code());
  }
  return ExecResult();
}

ExecResult TMyADO::ExecSQLParams(const std::string& sql, const StringList& values) {
  std::lock_guard lock(mutex_);
  try {
    // The temporary lease ends with this statement, and the statement stays cached, so ExecSQL
    // finds it without compiling it again.
    if (sqlite3_bind_parameter_count(prepare(sql).get()) != static_cast<int>(values.count()))
      return ExecResult({kParamCountError}, kParamCountError);
  } catch (const DatabaseError&) {
    // A statement that cannot be prepared fails in ExecSQL, which gives it back.
  }
  return ExecSQL(sql, textParams(values));
}

// Reads the first column of the first row. No row and a NULL value both give nullopt; engine
// errors throw.
std::optional<std::string> TMyADO::QueryValue(const std::string& sql, const SqlParams& params) {
  std::lock_guard lock(mutex_);
  const Lease stmt = prepare(sql);
  bindAll(db_, stmt.get(), params);
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) throw engineError(db_);
  return columnText(stmt.get(), 0);
}

std::optional<std::string> TMyADO::QueryValueParams(const std::string& sql, const StringList& values) {
  std::lock_guard lock(mutex_);
  if (sqlite3_bind_parameter_count(prepare(sql).get()) != static_cast<int>(values.count()))
    return std::nullopt;
  return QueryValue(sql, textParams(values));
}

// The row reads run on a connection of their own, made from the path only
// when the object found an account database there.
std::string TMyADO::readPath() const {
  std::lock_guard lock(mutex_);
  // The mutex is held only while the path is read. The query then runs on its own connection and
  // sees only committed data, not an open Transaction of this object.
  if (!valid_) throw DatabaseError(path_.empty() ? "尚未打开账户数据库" : "账户数据库未能打开：" + path_);
  return path_;
}

bool TMyADO::QueryRow(const std::string& sql, StringList& row, const SqlParams& params) {
  const std::string path = readPath();
  // onRow never stops the loop, so every row is stepped and row ends holding the last one; with no
  // row it is left unchanged and false is returned.
  return readRows(
      path, sql, params, [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* stmt) {
        fillRow(stmt, row);
        return false;
      });
}

bool TMyADO::ForEachRow(const std::string& sql, const TRowCallback& callback, const SqlParams& params) {
  const std::string path = readPath();
  StringList row;
  return readRows(
      path, sql, params, [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* stmt) {
        fillRow(stmt, row);
        // row is refilled for each record; a callback returning true stops, and with no callback
        // every row is stepped.
        return callback ? callback(row) : false;
      });
}

bool TMyADO::ForEachRecord(const std::string& sql, const TRecordCallback& callback, const SqlParams& params) {
  const std::string path = readPath();
  std::vector<std::string> columns;
  std::vector<std::optional<std::string>> values;
  return readRows(
      path, sql, params,
      [&](sqlite3_stmt* stmt) {
        columns = columnNames(stmt);
        values.resize(columns.size());
      },
      [&](sqlite3_stmt* stmt) {
        // Unlike fillRow, NULL stays nullopt and is told apart from an empty text.
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = columnText(stmt, static_cast<int>(i));
        return callback ? callback(columns, values) : false;
      });
}

bool TMyADO::ForEachRecordView(const std::string& sql, const TRecordViewCallback& callback,
                               const SqlParams& params) {
  const std::string path = readPath();
  std::vector<std::string> columns;
  std::optional<RecordView> row;
  return readRows(
      path, sql, params,
      [&](sqlite3_stmt* stmt) {
        columns = columnNames(stmt);
        // Made after the first step; the view reads straight from the statement, so its values are
        // valid only during that callback.
        row.emplace(RecordView(stmt, columns.size()));
      },
      [&](sqlite3_stmt*) { return callback ? callback(columns, *row) : false; });
}

bool RecordView::isNull(std::size_t column) const {
  // A column past the row's end counts as NULL.
  return column >= size_ || sqlite3_column_type(stmt_, static_cast<int>(column)) == SQLITE_NULL;
}

SqlValue::Kind RecordView::kind(std::size_t column) const {
  if (column >= size_) return SqlValue::Kind::Null;
  switch (sqlite3_column_type(stmt_, static_cast<int>(column))) {
    case SQLITE_NULL:
      return SqlValue::Kind::Null;
    case SQLITE_INTEGER:
      return SqlValue::Kind::Integer;
    case SQLITE_FLOAT:
      return SqlValue::Kind::Real;
    default:
      return SqlValue::Kind::Text;
  }
}

std::int64_t RecordView::integer(std::size_t column) const {
  // The engine's own conversion applies here, so NULL gives 0 and nothing throws, unlike
  // columnInteger.
  return column < size_ ? sqlite3_column_int64(stmt_, static_cast<int>(column)) : 0;
}

std::string_view RecordView::text(std::size_t column) const {
  if (column >= size_) return {};
  // Each column has its own buffer in numbers_, so the texts of two real columns of one row stay
  // valid together.
  return columnView(stmt_, static_cast<int>(column), numbers_[column].data()).value_or(std::string_view());
}

StringList& TMyADO::QueryColumn(const std::string& sql, StringList& list, const SqlParams& params) {
  const std::string path = readPath();
  readRows(
      path, sql, params, [&](sqlite3_stmt*) { list.clear(); },
      [&](sqlite3_stmt* stmt) {
        // NULL values are skipped, so the list can be shorter than the row count.
        if (auto v = columnText(stmt, 0)) list.add(std::move(*v));
        return false;
      });
  return list;
}

StringList& TMyADO::QueryIntPairs(const std::string& sql, StringList& list, const SqlParams& params) {
  const std::string path = readPath();
  readRows(
      path, sql, params, [&](sqlite3_stmt*) { list.clear(); },
      [&](sqlite3_stmt* stmt) {
        // A row (3, 2.5) gives "3=2". A NULL or non-numeric value throws midway and leaves the
        // list partly filled.
        const auto first = columnInteger(stmt, 0);
        const auto second = columnInteger(stmt, 1);
        list.add(std::to_string(first) + "=" + std::to_string(second));
        return false;
      });
  return list;
}

void TMyADO::FillItems(ItemList& box, const std::string& sql, const SqlParams& params) {
  StringList list;
  QueryColumn(sql, list, params);
  SetItems(box, list);
}

void TMyADO::SetItems(ItemList& box, const StringList& list) {
  box.clear();
  for (const auto& line : list) box.addItem(line);
}

// The first column of every row of a statement on the object's connection.
StringList TMyADO::firstColumn(const std::string& sql, const SqlParams& params) {
  std::lock_guard lock(mutex_);
  StringList values;
  const Lease stmt = prepare(sql);
  bindAll(db_, stmt.get(), params);
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) values.add(columnText(stmt.get(), 0).value_or(""));
  if (rc != SQLITE_DONE) throw engineError(db_);
  return values;
}

void TMyADO::GetTableNames(StringList& list) {
  // Names beginning with "sqlite_" in any letter case are the engine's own and are left out.
  list = firstColumn(
      "select name from sqlite_schema where type in ('table','view') and lower(substr(name,1,7))<>'sqlite_' "
      "order by name",
      {});
}

void TMyADO::GetFieldNames(const std::string& tableName, StringList& list) {
  const SqlParams params{tableName};
  // Every table has at least one column, so an empty result means no table or view has that name.
  StringList names = firstColumn("select name from pragma_table_info(?) order by cid", params);
  if (names.empty()) throw DatabaseError("找不到表：" + tableName);
  list = std::move(names);
}

bool TMyADO::CompactDatabase(const std::string& source, const std::string& destination) {
  {
    std::lock_guard lock(mutex_);
    // The object stays closed afterwards, and valid_ is cleared so row reads stop too; it is not
    // reopened here.
    close();
    valid_ = false;
  }
  // An empty destination or a source that fails Check returns false before any copy.
  if (destination.empty() || !AccountDatabase::Check(source).empty()) return false;
  try {
    return DatabaseConnection(source).compactInto(destination).empty();
  } catch (const DatabaseError&) {
    return false;
  }
}

TMyADO::CompactResult TMyADO::CompactInPlace(const std::string& path) {
  // Needs no open object; InUse means some other connection holds the file.
  ExclusiveDatabase held(path);
  switch (held.state()) {
    case ExclusiveDatabase::State::InUse:
      return CompactResult::InUse;
    case ExclusiveDatabase::State::Failed:
      return CompactResult::Failed;
    case ExclusiveDatabase::State::Held:
      break;
  }
  return held.compact().empty() ? CompactResult::Compacted : CompactResult::Failed;
}

bool TMyADO::IsValidName(std::string_view name) {
  if (name.empty() || name.front() == ' ') return false;
  if (!cp936::isValidUtf8(name)) return false;
  std::size_t chars = 0;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
    if (c == '.' || c == '!' || c == '`' || c == '[' || c == ']') return false;
    // Counts characters by skipping UTF-8 continuation bytes: "账户" is 6 bytes and 2 characters,
    // against the limit of 64.
    if ((u & 0xC0) != 0x80) ++chars;
  }
  return chars <= 64;
}

std::string TMyADO::QuoteName(std::string_view name) {
  if (!IsValidName(name)) throw DatabaseError("无效的名称：" + std::string(name));
  std::string out = "\"";
  for (char c : name) {
    // An embedded quote is doubled, so a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

void TMyADO::SetBusyTimeout(std::chrono::milliseconds timeout) {
  std::lock_guard lock(mutex_);
  // Applies only to the current connection; no value is kept here for one made by a later open.
  if (connection_) connection_->setBusyTimeout(timeout);
}

// Lasts until the connection closes; open sets NORMAL again.
ExecResult TMyADO::SyncEveryCommit() { return ExecSQL("PRAGMA synchronous=FULL"); }

// Other threads wait until the destructor reopens the same path, which runs every open check
// again; its result is read through OpenResult.
TMyADO::Closed::Closed(TMyADO& db) : db_(db), lock_(db.mutex_) {
  db_.close();
  db_.valid_ = false;
}

TMyADO::Closed::~Closed() { db_.open(db_.path_); }

// The cache is enlarged before BEGIN and restored if BEGIN fails. IMMEDIATE takes the write lock
// now, so a busy file fails here rather than at the first write.
TMyADO::Transaction::Transaction(TMyADO& db) : db_(db), lock_(db.mutex_) {
  if (!db_.db_) throw DatabaseError("尚未打开账户数据库");
  sqlite3_exec(db_.db_, kBulkCache, nullptr, nullptr, nullptr);
  if (sqlite3_exec(db_.db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const DatabaseError error = engineError(db_.db_);
    sqlite3_exec(db_.db_, kNormalCache, nullptr, nullptr, nullptr);
    throw error;
  }
}

TMyADO::Transaction::~Transaction() {
  // Any transaction not committed, one left by an exception included, is rolled back.
  if (!done_ && db_.db_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (db_.db_) sqlite3_exec(db_.db_, kNormalCache, nullptr, nullptr, nullptr);
}

void TMyADO::Transaction::Commit() {
  if (done_) return;
  // A failed COMMIT leaves done_ false, so the destructor rolls back.
  if (!db_.db_ || sqlite3_exec(db_.db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw engineError(db_.db_);
  done_ = true;
}

TMyADO::Statement::Statement(TMyADO& db, const std::string& sql) : db_(db), lock_(db.mutex_) {
  if (!db_.db_)
    throw DatabaseError(db_.path_.empty() ? "尚未打开账户数据库" : "账户数据库未能打开：" + db_.path_);
  if (!cp936::isValidUtf8(sql) || sql.find('\0') != std::string::npos)
    throw DatabaseError("InitQuery method error");
  // Owned by this object rather than the cache, and finalized by the destructor.
  stmt_ = prepareOne(db_.db_, sql, SQLITE_PREPARE_PERSISTENT);
}

TMyADO::Statement::~Statement() { sqlite3_finalize(stmt_); }

void TMyADO::Statement::Run(const SqlParams& params) {
  std::optional<DatabaseError> failed;
  try {
    // Bindings are not cleared between runs; the count check makes each call rebind every
    // parameter.
    bindAll(db_.db_, stmt_, params);
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) failed = engineError(db_.db_);
  } catch (const DatabaseError& e) {
    failed = e;
  }
  // Ready for the next row, whatever became of this one.
  sqlite3_reset(stmt_);
  if (failed) throw *failed;
}

}  // namespace velqa
