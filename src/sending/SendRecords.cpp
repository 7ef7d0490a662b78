#include "sending/SendRecords.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <exception>

#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "platform/SettingKeys.h"
#include "platform/TrimBlanks.h"
#include "sending/MessageCount.h"
#include "sending/SendInFlight.h"

namespace velqa {

namespace {

// Sends this process has started: one process may start two in one second.
std::atomic<unsigned> sendsStarted{0};

std::size_t counter(const StringList& list, std::string_view name) {
  const std::string v = list.value(name);
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() && end == v.data() + v.size() ? n : 0;
}

}  // namespace

SendRecords::SendRecords(std::string databasePath, std::string sendTime, StringList numbers,
                         std::string massText, std::string smsLength)
    : databasePath_(std::move(databasePath)),
      sendTime_(std::move(sendTime)),
      numbers_(std::move(numbers)),
      massText_(trimBlanks(massText)),
      smsLength_(std::move(smsLength)),
      markKey_(SendInFlight::Owner() + " " + sendTime_ + " " + std::to_string(++sendsStarted)) {}

SendRecords::~SendRecords() = default;

void SendRecords::setBusyTimeout(std::chrono::milliseconds timeout) {
  busyTimeout_ = timeout;
  if (db_) db_->SetBusyTimeout(timeout);
}

void SendRecords::close() { db_.reset(); }

SendRecords::Result SendRecords::ensureOpen() {
  if (db_ && db_->IsOpen()) return Result::Written;
  // A file that could not be opened is tried again with the next rows; the
  // window reports lastError().
  db_ = std::make_unique<TMyADO>(databasePath_);
  if (!db_->IsOpen()) {
    const ExecResult opened = db_->OpenResult();
    lastError_ = opened.error();
    return opened.busy() ? Result::Busy : Result::Failed;
  }
  db_->SetBusyTimeout(busyTimeout_);
  // Each commit marks the next request: it is on disk before that request goes.
  if (const ExecResult synced = db_->SyncEveryCommit(); !synced) {
    lastError_ = synced.error();
    db_.reset();
    return synced.busy() ? Result::Busy : Result::Failed;
  }
  applyAutoCheckpoint();
  // An account database older than the marks gets their table; when it
  // cannot be made the send goes on without marks.
  static_cast<void>(SendInFlight::Ensure(*db_));
  return Result::Written;
}

ExecResult SendRecords::mark(TMyADO& db, std::size_t first, std::size_t size) {
  const std::size_t last = std::min(numbers_.count(), first + size);
  if (first >= last) return SendInFlight::Clear(db, SendInFlight::Sms, markKey_);
  std::string numbers = numbers_[first];
  for (std::size_t i = first + 1; i < last; ++i) numbers.append(",").append(numbers_[i]);
  return SendInFlight::Set(db, {.kind = SendInFlight::Sms,
                                .key = markKey_,
                                .owner = SendInFlight::Owner(),
                                .first = first,
                                .last = last,
                                .total = numbers_.count(),
                                .sendTime = sendTime_,
                                .numbers = std::move(numbers),
                                .title = {}});  // an SMS has no title
}

SendRecords::Result SendRecords::markFirst(std::size_t size) {
  lastError_.clear();
  // On a connection of its own: the rows' connection opens with the first
  // rows, on the file as it is then.
  TMyADO db(databasePath_);
  if (!db.IsOpen()) {
    const ExecResult opened = db.OpenResult();
    lastError_ = opened.error();
    return opened.busy() ? Result::Busy : Result::Failed;
  }
  db.SetBusyTimeout(busyTimeout_);
  static_cast<void>(SendInFlight::Ensure(db));
  ExecResult marked = db.SyncEveryCommit();
  if (marked) marked = mark(db, 0, size);
  if (!marked) {
    lastError_ = marked.error();
    return marked.busy() ? Result::Busy : Result::Failed;
  }
  return Result::Written;
}

SendRecords::Result SendRecords::clearMark() {
  lastError_.clear();
  if (const Result opened = ensureOpen(); opened != Result::Written) return opened;
  if (const ExecResult cleared = SendInFlight::Clear(*db_, SendInFlight::Sms, markKey_); !cleared) {
    lastError_ = cleared.error();
    return cleared.busy() ? Result::Busy : Result::Failed;
  }
  return Result::Written;
}

bool SendRecords::dropMark() const {
  TMyADO db(databasePath_);
  if (!db.IsOpen()) return false;
  db.SetBusyTimeout(busyTimeout_);
  if (SendInFlight::Clear(db, SendInFlight::Sms, markKey_)) return true;
  // A full disk refuses even this small write while the log holds the
  // send's last rows: once they are copied into the file, the log starts
  // again from its beginning and the delete may fit where it did not.
  try {
    db.QueryValue("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (const DatabaseError&) {
    return false;
  }
  return SendInFlight::Clear(db, SendInFlight::Sms, markKey_).ok();
}

void SendRecords::setAutoCheckpoint(int frames) {
  autoCheckpoint_ = frames;
  if (db_ && db_->IsOpen()) applyAutoCheckpoint();
}

void SendRecords::applyAutoCheckpoint() {
  if (autoCheckpoint_ <= 0) return;
  try {
    db_->QueryValue("PRAGMA wal_autocheckpoint=" + std::to_string(autoCheckpoint_));
  } catch (const DatabaseError&) {
    // SQLite's own threshold stays: slower, never wrong.
  }
}

SendRecords::Batch SendRecords::batch(std::size_t batch, std::size_t sent, std::string_view text,
                                      std::string_view codetext, std::string_view errcode) const {
  Batch b;
  b.first = batch <= sent ? sent - batch : sent + 1;  // counters that do not fit are refused by write()
  b.last = sent;
  b.text = std::string(trimBlanks(text));
  b.errcode = std::string(errcode);
  b.codetext = std::string(codetext);
  return b;
}

SendRecords::Batch SendRecords::batchOf(TSmsSend& sender) const {
  std::size_t batchSize = 0;
  std::size_t sent = 0;
  std::string errcode;
  std::string codetext;
  std::string text = massText_;
  {
    const auto lock = sender.lockLists();
    const StringList* progress = sender.GetList(ListProgress);
    const StringList* result = sender.GetList(ListResult);
    if (progress) {
      batchSize = counter(*progress, CounterBatch);
      sent = counter(*progress, CounterSent);
    }
    if (result) {
      errcode = result->value(ReplyKey::ErrCode);
      codetext = result->value(ReplyKey::CodeText);
    }
    if (sender.SendMode == SendModePersonal) {
      const StringList* contents = sender.GetList(ListContents);
      text = contents && sent >= 1 && sent - 1 < contents->count() ? (*contents)[sent - 1] : std::string();
    }
  }
  return batch(batchSize, sent, text, codetext, errcode);
}

SendRecords::Result SendRecords::write(const Batch& b) {
  lastError_.clear();
  if (b.first > b.last || b.last > numbers_.count()) {
    lastError_ = "发送计数与号码数量不符";
    return Result::Failed;
  }
  // A file that stayed locked while it was opened is busy: the rows wait.
  if (const Result opened = ensureOpen(); opened != Result::Written) return opened;
  try {
    TMyADO::Transaction tx(*db_);
    SqlParams values;
    const int count = MessageCount::of(b.text, smsLength_).messages;
    // Many rows per statement: the engine's work per row, not per
    // statement, is what a send of a million numbers waits for.
    for (std::size_t first = b.first; first < b.last; first += kRowsPerInsert) {
      const std::size_t rows = std::min(kRowsPerInsert, b.last - first);
      values.clear();
      for (std::size_t i = first; i < first + rows; ++i) {
        values.emplace_back(numbers_[i]);
        values.emplace_back(sendTime_);
        values.emplace_back(b.text);
        values.emplace_back(b.codetext);
        values.emplace_back(count);
      }
      if (const ExecResult inserted = db_->ExecSQL(insertSql(rows), values); !inserted) {
        lastError_ = inserted.error();
        return inserted.busy() ? Result::Busy : Result::Failed;
      }
    }
    // The next request (as many numbers as this one) goes out once this
    // commit is in; after the last numbers, the send's mark goes.
    // Without its mark the next request may not go: the rows wait with it.
    if (const ExecResult marked = mark(*db_, b.last, b.rows()); !marked) {
      lastError_ = marked.error();
      return marked.busy() ? Result::Busy : Result::Failed;
    }
    tx.Commit();
  } catch (const DatabaseError& e) {
    lastError_ = e.what();
    return e.busy() ? Result::Busy : Result::Failed;
  } catch (const std::exception& e) {
    lastError_ = e.what();
    return Result::Failed;
  }
  return Result::Written;
}

const std::string& SendRecords::insertSql(std::size_t rows) {
  if (insertSql_.size() < rows) insertSql_.resize(rows);
  std::string& sql = insertSql_[rows - 1];
  if (sql.empty()) {
    sql = InsertSql;
    for (std::size_t i = 1; i < rows; ++i) sql += ", (?, ?, ?, ?, ?)";
  }
  return sql;
}

bool SendRecords::writeBatch(std::size_t batch, std::size_t sent, std::string_view text,
                             std::string_view codetext) {
  return write(this->batch(batch, sent, text, codetext)) == Result::Written;
}

}  // namespace velqa
