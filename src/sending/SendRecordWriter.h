#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sending/SendRecords.h"

namespace velqa {

class TSmsSend;

// Writes the outbox rows of one send, request by request, on the send thread:
// a request's rows are in before the job may post the next one, so a crash
// loses at most the rows of the request that is out. A database that another
// connection keeps locked past the busy timeout is waited for and tried again
// until the rows are in (the send waits with it), unless the operator gives
// up on quitting. Rows that cannot be written for any other reason stop the
// send before its next request, and are kept as a failure for the end of the
// send to report.
//
// Each request's rows are a commit of their own, which the next request waits
// for; copying the database's log into the file (and flushing it to disk)
// would be part of that wait every thousand pages or so. A thread of the
// writer does it meanwhile, on a connection of its own, while the request
// after the commit is out; the writer's own connection does it only when
// the log has grown large all the same.
//
// The state may be read from any thread while the send thread writes.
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
  // Ends the log's thread once a copy it has begun is done.
  ~SendRecordWriter();
  SendRecordWriter(const SendRecordWriter&) = delete;
  SendRecordWriter& operator=(const SendRecordWriter&) = delete;

  // The OnBatchDone handler's work, on the send thread: writes that request's
  // rows before it returns. When they cannot be written the job is asked to
  // stop, so no further number goes out without its record. True when the
  // rows are in.
  bool saveSendList(TSmsSend& sender);
  // The same for rows already taken from the job.
  bool write(const SendRecords::Batch& batch);

  // Quitting: the rows waiting for a locked database now, and any later ones
  // that find it locked, fail rather than wait any longer.
  void giveUp();

  // The rows being written now (their numbers and, once a try has failed,
  // why they are not in yet), if any.
  std::optional<Failure> pending() const;
  std::vector<Failure> failures() const;
  // Why the last request that the service did not accept failed (its
  // codetext, or its errcode without one); empty when every one was accepted.
  std::string lastRefusal() const;
  const SendRecords& records() const { return *records_; }

 private:
  void checkpoints();

  const std::unique_ptr<SendRecords> records_;
  const std::chrono::milliseconds retryPause_;
  int commits_ = 0;  // since the log's thread was last woken (send thread only)

  mutable std::mutex mutex_;
  std::condition_variable givenUpSignal_;
  std::optional<Failure> pending_;
  bool givenUp_ = false;
  std::vector<Failure> failures_;
  std::string lastRefusal_;

  std::mutex logMutex_;
  std::condition_variable logWake_;
  bool checkpointDue_ = false;
  bool stopping_ = false;
  std::thread logThread_;  // last: started once everything above exists
};

}  // namespace velqa
