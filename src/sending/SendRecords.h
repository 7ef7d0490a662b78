#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/ExecResult.h"
#include "platform/StringList.h"

namespace velqa {

class TMyADO;
class TSmsSend;

// The outbox rows of one send: one row of `send` per number of each request,
// accepted or not, all rows of a send with the same start time. Used on one
// thread at a time, with a connection of its own (the shared one stays free
// for the windows).
class SendRecords {
 public:
  static constexpr const char* InsertSql =
      "insert into send (sendphone, sendtime, sendcontent, sendresult, sendcount) values (?, ?, ?, ?, ?)";

  // The rows of one request: the numbers [first, last) of the job, one text
  // and the request's reply.
  struct Batch {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string text;  // trimmed
    std::string errcode;
    std::string codetext;

    std::size_t rows() const { return last > first ? last - first : 0; }
    bool accepted() const { return errcode == "0"; }
  };

  enum class Result {
    Written,
    // Another connection kept the database locked for the whole busy
    // timeout (also while opening it): nothing was written, and the same rows
    // may be tried again.
    Busy,
    Failed,  // nothing was written; see lastError()
  };

  // numbers: the job's numbers as handed to the send job, in send order.
  // massText: the text of a mass send (trimmed here); smsLength: "短信长度".
  SendRecords(std::string databasePath, std::string sendTime, StringList numbers, std::string massText,
              std::string smsLength);
  ~SendRecords();
  SendRecords(const SendRecords&) = delete;
  SendRecords& operator=(const SendRecords&) = delete;

  // The OnBatchDone handler's reading of the job: the counters (CounterBatch,
  // CounterSent), the reply ("errcode", "codetext") and, in personalised mode,
  // line sent - 1 of "内容列表".
  Batch batchOf(TSmsSend& sender) const;
  // The rows of the numbers [sent - batch, sent) with one text and a reply.
  Batch batch(std::size_t batch, std::size_t sent, std::string_view text, std::string_view codetext,
              std::string_view errcode = "0") const;

  // Writes the batch's rows in one transaction, in order. The same commit
  // marks the next request as out (SendInFlight: the numbers after the
  // batch, as many as it had), or ends the send's mark after its last
  // numbers, so that marking costs no commit of its own.
  Result write(const Batch& batch);
  // Marks the first request, of `size` numbers, as out: one commit before
  // it goes. Every commit that marks a request is on disk before it returns.
  Result markFirst(std::size_t size);
  // The send ended before the request its mark names went out: the mark goes.
  Result clearMark();
  // Closes the connection the rows went through (the next write opens it
  // again). A connection left open keeps the file in use, and a restore or
  // a repair after the send would be refused.
  void close();
  // The operator has been told about the numbers the mark names: one try to
  // end it, on a connection of its own, so that it may run on another thread
  // once the send thread has stopped writing. True when it is gone.
  bool dropMark() const;
  // One request's rows at once: true when they are in.
  bool writeBatch(std::size_t batch, std::size_t sent, std::string_view text, std::string_view codetext);

  // How long a write waits for another connection's lock before it reports
  // Busy (a second unless set). The writer tries again for as long as it
  // takes; the short wait lets it say soon that it waits for a lock, and let
  // go soon when quitting gives up.
  void setBusyTimeout(std::chrono::milliseconds timeout);

  // The number of log frames after which a commit on this connection copies
  // the log into the database file itself (SQLite's own threshold unless set).
  void setAutoCheckpoint(int frames);

  const std::string& databasePath() const { return databasePath_; }
  std::size_t numberCount() const { return numbers_.count(); }
  const std::string& sendTime() const { return sendTime_; }
  const std::string& lastError() const { return lastError_; }

  // Rows that go into one insert statement.
  static constexpr std::size_t kRowsPerInsert = 100;

 private:
  // Written when the connection is open.
  Result ensureOpen();
  void applyAutoCheckpoint();
  // The mark of the numbers [first, min(first + size, count)); none past the end.
  ExecResult mark(TMyADO& db, std::size_t first, std::size_t size);
  // InsertSql with that many rows of values.
  const std::string& insertSql(std::size_t rows);

  std::string databasePath_;
  std::string sendTime_;
  StringList numbers_;
  std::string massText_;
  std::string smsLength_;
  std::chrono::milliseconds busyTimeout_{1000};
  int autoCheckpoint_ = 0;  // 0: SQLite's own
  std::unique_ptr<TMyADO> db_;
  std::vector<std::string> insertSql_;  // by row count - 1, made on first use
  std::string lastError_;
  std::string markKey_;  // this send's, among the marks of the account
};

}  // namespace velqa
