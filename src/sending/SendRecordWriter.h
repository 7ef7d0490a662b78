#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sending/SendRecords.h"

namespace velqa {

class TSmsSend;

// Writes the outbox rows of one send on a thread of its own, so that no
// request of the send job waits for the database. Rows are queued per request
// and committed in the order they came, as many requests at a time as gather
// within a moment (one transaction for all of them). A database that another
// connection keeps locked past the busy timeout is waited for and tried again
// until the rows are in; a batch that cannot be written for any other reason
// is kept as a failure, every one of them, for the end of the send to report.
class SendRecordWriter {
 public:
  // The numbers [first, last) of the job whose rows are not in the outbox.
  struct Failure {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string reason;
  };

  // retryPause: the wait before trying a locked database again.
  explicit SendRecordWriter(std::unique_ptr<SendRecords> records,
                            std::chrono::milliseconds retryPause = std::chrono::milliseconds(100));
  // Writes what is queued, then ends its thread.
  ~SendRecordWriter();
  SendRecordWriter(const SendRecordWriter&) = delete;
  SendRecordWriter& operator=(const SendRecordWriter&) = delete;

  // The OnBatchDone handler's work, on the send thread: takes that request's
  // rows and reply from the job and queues them. Returns at once.
  void saveSendList(TSmsSend& sender);
  void queue(SendRecords::Batch batch);

  // Blocks until every queued row is written or has failed.
  void waitWritten();
  // The same, for at most timeout; true when nothing is left.
  bool waitWritten(std::chrono::milliseconds timeout);
  // Quitting: from now on a database that stays locked past the busy timeout
  // fails the rows waiting for it rather than being tried again.
  void giveUp();

  // Rows queued and not yet written or failed.
  std::size_t pendingRows() const;
  std::vector<Failure> failures() const;
  // Why the last request that the service did not accept failed (its
  // codetext, or its errcode without one); empty when every one was accepted.
  std::string lastRefusal() const;
  const SendRecords& records() const { return *records_; }

 private:
  void run();
  // Writes the batches, trying a locked database again unless given up.
  SendRecords::Result writeRetrying(const std::vector<SendRecords::Batch>& batches);
  void fail(const std::vector<SendRecords::Batch>& batches, const std::string& reason);

  const std::unique_ptr<SendRecords> records_;
  const std::chrono::milliseconds retryPause_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<SendRecords::Batch> queue_;
  std::size_t pendingRows_ = 0;
  bool stopping_ = false;
  bool givenUp_ = false;
  int flushing_ = 0;  // callers waiting for every row to be in
  std::vector<Failure> failures_;
  std::string lastRefusal_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace velqa
