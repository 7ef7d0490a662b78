#include "sending/SendRecordWriter.h"

#include <utility>

#include "sending/SendReport.h"

namespace velqa {

namespace {

// How long the writer lets requests gather before a commit, and how many rows
// end the gathering at once.
constexpr std::chrono::milliseconds kGathering{20};
constexpr std::size_t kGroupRows = 5000;

}  // namespace

SendRecordWriter::SendRecordWriter(std::unique_ptr<SendRecords> records, std::chrono::milliseconds retryPause)
    : records_(std::move(records)), retryPause_(retryPause), thread_([this] { run(); }) {}

SendRecordWriter::~SendRecordWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Nobody waits for these rows any more: a lock that never goes away must
    // not keep this thread alive.
    givenUp_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SendRecordWriter::saveSendList(TSmsSend& sender) {
  SendRecords::Batch batch = records_->batchOf(sender);
  if (!batch.accepted()) {
    const std::lock_guard lock(mutex_);
    lastRefusal_ = SendReport::failureReason(batch.errcode, batch.codetext);
  }
  queue(std::move(batch));
}

void SendRecordWriter::queue(SendRecords::Batch batch) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    // Only what the writer waits for wakes it: the first rows, or a full group.
    wake = queue_.empty() || pendingRows_ + batch.rows() >= kGroupRows;
    pendingRows_ += batch.rows();
    queue_.push_back(std::move(batch));
  }
  if (wake) wake_.notify_all();
}

void SendRecordWriter::waitWritten() {
  std::unique_lock lock(mutex_);
  ++flushing_;
  wake_.notify_all();
  drained_.wait(lock, [this] { return pendingRows_ == 0 && queue_.empty(); });
  --flushing_;
}

bool SendRecordWriter::waitWritten(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  ++flushing_;
  wake_.notify_all();
  const bool drained =
      drained_.wait_for(lock, timeout, [this] { return pendingRows_ == 0 && queue_.empty(); });
  --flushing_;
  return drained;
}

void SendRecordWriter::giveUp() {
  {
    const std::lock_guard lock(mutex_);
    givenUp_ = true;
  }
  wake_.notify_all();
}

std::size_t SendRecordWriter::pendingRows() const {
  const std::lock_guard lock(mutex_);
  return pendingRows_;
}

std::vector<SendRecordWriter::Failure> SendRecordWriter::failures() const {
  const std::lock_guard lock(mutex_);
  return failures_;
}

std::string SendRecordWriter::lastRefusal() const {
  const std::lock_guard lock(mutex_);
  return lastRefusal_;
}

SendRecords::Result SendRecordWriter::writeRetrying(const std::vector<SendRecords::Batch>& batches) {
  for (;;) {
    const SendRecords::Result result = records_->write(batches);
    if (result != SendRecords::Result::Busy) return result;
    std::unique_lock lock(mutex_);
    if (givenUp_) return result;
    wake_.wait_for(lock, retryPause_, [this] { return givenUp_; });
  }
}

void SendRecordWriter::fail(const std::vector<SendRecords::Batch>& batches, const std::string& reason) {
  const std::lock_guard lock(mutex_);
  for (const auto& b : batches) failures_.push_back({b.first, b.last, reason});
}

void SendRecordWriter::run() {
  for (;;) {
    std::vector<SendRecords::Batch> group;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      // A moment's gathering makes one commit of many requests: each commit
      // rewrites the pages it touched, so fewer commits write far less. Nobody
      // waits for these rows yet; whoever starts to wait ends the gathering.
      wake_.wait_for(lock, kGathering,
                     [this] { return stopping_ || flushing_ > 0 || pendingRows_ >= kGroupRows; });
      group.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
      queue_.clear();
    }
    // All that gathered meanwhile goes in one commit; when that fails, each
    // request on its own, so that only the rows that cannot be written are lost.
    SendRecords::Result result = writeRetrying(group);
    if (result == SendRecords::Result::Failed && group.size() > 1) {
      for (const auto& batch : group) {
        if (writeRetrying({batch}) != SendRecords::Result::Written) fail({batch}, records_->lastError());
      }
    } else if (result != SendRecords::Result::Written) {
      fail(group, records_->lastError());
    }
    std::size_t rows = 0;
    for (const auto& b : group) rows += b.rows();
    {
      const std::lock_guard lock(mutex_);
      pendingRows_ -= rows;
    }
    drained_.notify_all();
  }
}

}  // namespace velqa
