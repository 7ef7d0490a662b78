#include "sending/SendRecordWriter.h"

#include <utility>

#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "sending/SendReport.h"

namespace velqa {

namespace {

// Commits between two wakings of the log's thread (about a thousand pages of
// log at a hundred numbers a request).
constexpr int kCommitsPerCheckpoint = 64;
// The log's size, in pages, at which a commit of the writer's own connection
// copies it itself: the log's thread, busy flushing, may not catch up with a
// send that never pauses, and the log only starts again from its beginning
// once a copy has caught up with it.
constexpr int kOwnCheckpointFrames = 4000;
// Why rows that came after the operator gave up were not written.
constexpr const char* kGivenUp = "已放弃等待";

}  // namespace

SendRecordWriter::SendRecordWriter(std::unique_ptr<SendRecords> records, std::chrono::milliseconds retryPause)
    : records_(std::move(records)), retryPause_(retryPause), logThread_([this] { checkpoints(); }) {
  records_->setAutoCheckpoint(kOwnCheckpointFrames);
}

SendRecordWriter::~SendRecordWriter() { stopLogThread(); }

void SendRecordWriter::stopLogThread() {
  {
    const std::lock_guard lock(logMutex_);
    stopping_ = true;
  }
  logWake_.notify_all();
  if (logThread_.joinable()) logThread_.join();
}

void SendRecordWriter::checkpoints() {
  std::unique_ptr<TMyADO> db;
  for (;;) {
    {
      std::unique_lock lock(logMutex_);
      logWake_.wait(lock, [this] { return checkpointDue_ || stopping_; });
      if (stopping_) return;
      checkpointDue_ = false;
    }
    if (!db || !db->IsOpen()) db = std::make_unique<TMyADO>(records_->databasePath());
    if (!db->IsOpen()) continue;
    try {
      // Never waits for another connection: what it cannot copy now, a
      // later round or the writer's own connection copies.
      db->QueryValue("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (const DatabaseError&) {
    }
  }
}

bool SendRecordWriter::saveSendList(TSmsSend& sender) {
  const SendRecords::Batch batch = records_->batchOf(sender);
  if (!batch.accepted()) {
    const std::lock_guard lock(mutex_);
    lastRefusal_ = SendReport::failureReason(batch.errcode, batch.codetext);
  }
  if (write(batch)) return true;
  sender.requestStop();
  return false;
}

std::optional<SendRecords::Result> SendRecordWriter::untilNotBusy(
    std::size_t first, std::size_t last, const std::function<SendRecords::Result()>& once,
    const std::function<bool()>& stopped) {
  {
    const std::lock_guard lock(mutex_);
    if (givenUp_) return std::nullopt;
    pending_ = Failure{first, last, {}};
    writing_ = true;
  }
  SendRecords::Result result;
  for (;;) {
    result = once();
    std::unique_lock lock(mutex_);
    if (result != SendRecords::Result::Busy || givenUp_ || (stopped && stopped())) break;
    pending_->reason = records_->lastError();
    writing_ = false;
    givenUpSignal_.notify_all();
    givenUpSignal_.wait_for(lock, retryPause_, [this] { return givenUp_; });
    if (givenUp_) break;
    writing_ = true;
  }
  const std::lock_guard lock(mutex_);
  pending_.reset();
  writing_ = false;
  givenUpSignal_.notify_all();
  return result;
}

bool SendRecordWriter::write(const SendRecords::Batch& batch) {
  const auto result = untilNotBusy(batch.first, batch.last, [&] { return records_->write(batch); });
  {
    const std::lock_guard lock(mutex_);
    if (result != SendRecords::Result::Written) {
      failures_.push_back({batch.first, batch.last, result ? records_->lastError() : std::string(kGivenUp)});
      return false;
    }
    writtenThrough_ = batch.last;
  }
  if (++commits_ >= kCommitsPerCheckpoint) {
    commits_ = 0;
    {
      const std::lock_guard lock(logMutex_);
      checkpointDue_ = true;
    }
    logWake_.notify_all();
  }
  return true;
}

std::string SendRecordWriter::begin(std::size_t size, const std::function<bool()>& stopped) {
  const auto result = untilNotBusy(
      0, 0, [&] { return records_->markFirst(size); }, stopped);
  if (result == SendRecords::Result::Written) return {};
  if (!result) return kGivenUp;
  return records_->lastError().empty() ? std::string(kGivenUp) : records_->lastError();
}

void SendRecordWriter::end() {
  bool told = false;
  bool unmark = false;
  {
    const std::lock_guard lock(mutex_);
    told = told_;
    unmark = !told && !givenUp_ && failures_.empty() && writtenThrough_ < records_->numberCount();
  }
  // A mark told while the database was locked: once more, now that the send
  // has ended and the lock may have gone.
  if (told) static_cast<void>(records_->dropMark());
  if (unmark) static_cast<void>(untilNotBusy(0, 0, [&] { return records_->clearMark(); }));
  stopLogThread();
  records_->close();
}

void SendRecordWriter::told() {
  {
    const std::lock_guard lock(mutex_);
    told_ = true;
  }
  static_cast<void>(records_->dropMark());
}

void SendRecordWriter::giveUp() {
  std::unique_lock lock(mutex_);
  givenUp_ = true;
  givenUpSignal_.notify_all();
  // A try under way ends within the busy timeout, committed or not.
  givenUpSignal_.wait(lock, [this] { return !writing_; });
}

std::size_t SendRecordWriter::writtenThrough() const {
  const std::lock_guard lock(mutex_);
  return writtenThrough_;
}

std::optional<SendRecordWriter::Failure> SendRecordWriter::pending() const {
  const std::lock_guard lock(mutex_);
  return pending_;
}

std::vector<SendRecordWriter::Failure> SendRecordWriter::failures() const {
  const std::lock_guard lock(mutex_);
  return failures_;
}

std::string SendRecordWriter::lastRefusal() const {
  const std::lock_guard lock(mutex_);
  return lastRefusal_;
}

}  // namespace velqa
