#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/DatabaseError.h"
#include "data/ExecResult.h"
#include "data/ItemList.h"
#include "data/SqlValue.h"
#include "platform/StringList.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velqa {

class DatabaseConnection;

using SqlParams = std::vector<SqlValue>;

// Called once per row with the row as name=value lines in column order; the
// list is reused for the next row, so copy what you keep. Return true to stop.
using TRowCallback = std::function<bool(const StringList& row)>;

// The compact form for long lists: the column names once, then each row's
// values (an empty optional is NULL). Both vectors are reused between rows.
using TRecordCallback = std::function<bool(const std::vector<std::string>& columns,
                                           const std::vector<std::optional<std::string>>& values)>;

// One row of a walk read in place, for lists too long to copy every value
// twice: the row and its texts are valid only while the callback runs.
class RecordView {
 public:
  std::size_t size() const { return size_; }
  bool isNull(std::size_t column) const;
  // How the engine holds the value (Null for a column out of range).
  SqlValue::Kind kind(std::size_t column) const;
  std::int64_t integer(std::size_t column) const;
  // The value as text, empty for NULL (the same text the other reads give).
  std::string_view text(std::size_t column) const;

 private:
  friend class TMyADO;
  RecordView(sqlite3_stmt* stmt, std::size_t size) : stmt_(stmt), size_(size), numbers_(size) {}
  sqlite3_stmt* stmt_;
  std::size_t size_;
  // Real numbers are written out here, one buffer per column.
  mutable std::vector<std::array<char, 32>> numbers_;
};
using TRecordViewCallback =
    std::function<bool(const std::vector<std::string>& columns, const RecordView& row)>;

// The one road to an account database (an SQLite file). The object keeps one
// connection of its own for statements and single values; every row read opens
// a fresh connection on the same file, so reads never share state with the
// object's connection. All values go in as bound parameters.
//
// Every connection runs the file in WAL mode with synchronous=NORMAL: a commit
// never waits for a disk flush, and a crash of the program loses nothing that
// was committed (an OS crash may lose the last commits; SyncEveryCommit).
//
// The object may be used from several threads: calls on its own connection are
// serialised by the object's lock. A worker that writes much should still make
// its own TMyADO on the same file.
//
// Failures: the object shows nothing on any thread. ExecSQL gives its
// failure back as an ExecResult, a failure to open is kept as OpenResult(),
// and the reads raise DatabaseError; the window shows what the operator is
// to see (ShowFailure).
class TMyADO {
 public:
  // Opens the account database at `databasePath`. A missing file, a file that
  // is not an account database (a Jet file among them) or the template leaves
  // the object unopened, and OpenResult() holds the message "错误信息：" + the
  // reason; an empty path leaves it unopened with nothing to tell. Statements
  // on an unopened object fail with their own messages and reads raise. A file
  // that another connection kept locked for the whole busy timeout is busy,
  // never damaged: the object stays unopened, its reason says so and
  // OpenResult().busy() is true.
  explicit TMyADO(const std::string& databasePath);
  ~TMyADO();
  TMyADO(const TMyADO&) = delete;
  TMyADO& operator=(const TMyADO&) = delete;

  // Re-points the object at another file (closing the old connection first);
  // OpenResult() then tells how that went.
  void SetConnectionString(const std::string& databasePath);
  std::string ConnectionString() const;
  bool IsOpen() const;
  // What became of the last opening of the file (the constructor,
  // SetConnectionString, the end of a Closed); ok when it opened or when
  // there was no file to open.
  ExecResult OpenResult() const;

  // Runs one statement that returns no rows. A failure's messages are
  // "GetExecuteNoQuery method error" and then the engine's text ("InitQuery
  // method error" alone for a text that cannot be a statement); the object
  // stays usable.
  ExecResult ExecSQL(const std::string& sql, const SqlParams& params = {});
  // The values are bound to the statement's parameters in order, as text.
  // When their count differs from the statement's parameter count it fails
  // with the message "参数个数不一致" without running anything; any other
  // failure is given back as ExecSQL gives it.
  ExecResult ExecSQLParams(const std::string& sql, const StringList& values);

  // First column of the first row as text; an empty optional for NULL or for
  // no row. Raises DatabaseError.
  std::optional<std::string> QueryValue(const std::string& sql, const SqlParams& params = {});
  // As ExecSQLParams binds; an empty optional without running anything when
  // the counts differ. Raises DatabaseError.
  std::optional<std::string> QueryValueParams(const std::string& sql, const StringList& values);

  // Row reads (each on a fresh connection; all raise DatabaseError).
  // Row ends holding the LAST row; false and Row untouched when there is none.
  bool QueryRow(const std::string& sql, StringList& row, const SqlParams& params = {});
  // Calls callback per row until it returns true; true when there was a row.
  bool ForEachRow(const std::string& sql, const TRowCallback& callback, const SqlParams& params = {});
  bool ForEachRecord(const std::string& sql, const TRecordCallback& callback, const SqlParams& params = {});
  bool ForEachRecordView(const std::string& sql, const TRecordViewCallback& callback,
                         const SqlParams& params = {});
  // The non-NULL values of the first column, in row order (the list is replaced).
  StringList& QueryColumn(const std::string& sql, StringList& list, const SqlParams& params = {});
  // "first=second" per row, both columns as integers; a NULL or a non-number raises.
  StringList& QueryIntPairs(const std::string& sql, StringList& list, const SqlParams& params = {});
  // QueryColumn into the box (its items are replaced).
  void FillItems(ItemList& box, const std::string& sql, const SqlParams& params = {});
  static void SetItems(ItemList& box, const StringList& list);

  // Table and view names without the engine's own tables; column names of one
  // table in table order. Both replace the list and raise DatabaseError.
  void GetTableNames(StringList& list);
  void GetFieldNames(const std::string& tableName, StringList& list);

  // Writes a compacted copy of `source` to `destination`, which must not exist
  // yet. Closes this object's own connection first (the object is used for
  // nothing else afterwards). False on any failure, with no message.
  bool CompactDatabase(const std::string& source, const std::string& destination);

  enum class CompactResult { Compacted, InUse, Failed };
  // Compacts the account database at `path` in place, holding it alone
  // (ExclusiveDatabase): a file that any other connection (of this or another
  // process) has open is left exactly as it was and InUse comes back; nobody's
  // later writes can be lost, as they would be if a compacted copy replaced
  // the file under them. No message.
  static CompactResult CompactInPlace(const std::string& path);

  // An identifier as SQL text in double quotes; raises DatabaseError for a
  // name that IsValidName refuses.
  static std::string QuoteName(std::string_view name);
  // Column and table names as the account database allows them: 1 to 64
  // characters, no control character, none of . ! ` [ ] and no leading blank.
  static bool IsValidName(std::string_view name);

  // How long a statement of the object's own connection waits for a lock
  // held by another connection before it fails with a busy error.
  void SetBusyTimeout(std::chrono::milliseconds timeout);
  // From now on every commit of the object's own connection is on disk when
  // it returns (synchronous=FULL: the log is flushed at each commit), for a
  // connection whose commit says what is about to leave the program: after
  // an OS crash or a power cut it is still there. One flush per commit.
  ExecResult SyncEveryCommit();

  // While one lives, the object's own connection is closed, so that whole-file
  // work may have the file to itself (the object's connection would count as
  // another user). Other threads' calls on the object wait for it to end;
  // calls of the thread that made it find the object unopened. Then the
  // object opens its file again (OpenResult() tells how, as after the
  // constructor).
  class Closed {
   public:
    explicit Closed(TMyADO& db);
    ~Closed();
    Closed(const Closed&) = delete;
    Closed& operator=(const Closed&) = delete;

   private:
    TMyADO& db_;
    std::unique_lock<std::recursive_mutex> lock_;
  };

  // One transaction on the object's connection. Holds the object's lock for
  // its lifetime, so other threads' statements on the same object wait rather
  // than join it (so never wait inside one for a thread that uses the same
  // object). Rolls back unless Commit() was called. Raises DatabaseError when
  // it cannot begin or commit. Bulk writes inside one run with a larger cache.
  class Transaction {
   public:
    explicit Transaction(TMyADO& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    TMyADO& db_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
  };

  // One statement of the object's connection, compiled once and run once per
  // row of a bulk write (a million contacts), with no lookup by its text and
  // no check of the text per row. Holds the object's lock for its lifetime,
  // as a Transaction does; make it inside the transaction it writes in.
  // Raises DatabaseError when the statement cannot be prepared.
  class Statement {
   public:
    Statement(TMyADO& db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Binds the values in order and runs the statement to its end. Raises
    // DatabaseError (a wrong number of values among the reasons).
    void Run(const SqlParams& params);

   private:
    TMyADO& db_;
    std::unique_lock<std::recursive_mutex> lock_;
    sqlite3_stmt* stmt_ = nullptr;
  };

 private:
  class Lease;
  // Opens the file at `path`; openResult_ tells how it went.
  void open(const std::string& path);
  // Notes a failure to open: the reason and the engine's code.
  void refuse(const std::string& problem, int code);
  void close();
  Lease prepare(const std::string& sql);
  StringList firstColumn(const std::string& sql, const SqlParams& params);
  std::string readPath() const;

  mutable std::recursive_mutex mutex_;
  std::string path_;
  std::unique_ptr<DatabaseConnection> connection_;
  sqlite3* db_ = nullptr;  // connection_'s
  bool valid_ = false;     // the path names an account database
  ExecResult openResult_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace velqa
