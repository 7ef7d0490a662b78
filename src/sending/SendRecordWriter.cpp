#include "sending/SendRecordWriter.h"

#include <utility>

#include "gateway/SmsSendUnit.h"
#include "sending/SendReport.h"

namespace velqa {

SendRecordWriter::SendRecordWriter(std::unique_ptr<SendRecords> records, std::chrono::milliseconds retryPause)
    : records_(std::move(records)), retryPause_(retryPause) {}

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

bool SendRecordWriter::write(const SendRecords::Batch& batch) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = Failure{batch.first, batch.last, {}};
  }
  SendRecords::Result result;
  for (;;) {
    result = records_->write(batch);
    std::unique_lock lock(mutex_);
    if (result != SendRecords::Result::Busy || givenUp_) break;
    pending_->reason = records_->lastError();
    givenUpSignal_.wait_for(lock, retryPause_, [this] { return givenUp_; });
  }
  const std::lock_guard lock(mutex_);
  pending_.reset();
  if (result == SendRecords::Result::Written) return true;
  failures_.push_back({batch.first, batch.last, records_->lastError()});
  return false;
}

void SendRecordWriter::giveUp() {
  {
    const std::lock_guard lock(mutex_);
    givenUp_ = true;
  }
  givenUpSignal_.notify_all();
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
