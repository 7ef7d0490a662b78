#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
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
// up on quitting: from then on nothing more is written. Rows that cannot be
// written for any other reason stop the send before its next request, and are
// kept as a failure for the end of the send to report. No request goes out
// unmarked: the first waits for its mark as rows do, and each later one is
// marked in the commit of the rows before it.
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

  // On the send thread, before the first request (of `size` numbers): marks
  // it as out (each request's rows then mark the next one). While another
  // program holds the database the mark waits, as rows do, until it is in,
  // the operator gives up, or `stopped` says the send is to end. Empty when
  // the request is marked; otherwise why not, and the request must not go.
  std::string begin(std::size_t size, const std::function<bool()>& stopped = {});
  // On the send thread, when the job has ended: a request that its mark
  // names but that never went out (the send stopped before it) is unmarked.
  // The mark of a request whose rows are missing stays, until told(). Then the
  // log's thread ends and every connection of the writer is closed: the send
  // holds nothing of the file once it has ended.
  void end();
  // The operator has been told which numbers went out without a record (the
  // rows that failed, or quitting gave up): the send's mark ends, so that the
  // next login does not tell them again as a crash. Once the send thread has
  // ended or the writer has given up. One try, and one more at the end of a
  // send still running: a mark that cannot be dropped (the database still
  // locked) is told again at the next login.
  void told();

  // Quitting: no row is written any more. The rows waiting for a locked
  // database fail now, a write under way is waited for, and rows that come
  // later (a reply that arrives after all) are not written: what the
  // operator is told then stays what the outbox holds.
  void giveUp();
  // The numbers [0, n) of the job whose rows are in (rows go in in order).
  std::size_t writtenThrough() const;

  // The rows being written now (their numbers and, once a try has failed,
  // why they are not in yet), if any; no numbers while the first request's
  // mark is being written.
  std::optional<Failure> pending() const;
  std::vector<Failure> failures() const;
  // Why the last request that the service did not accept failed (its
  // codetext, or its errcode without one); empty when every one was accepted.
  std::string lastRefusal() const;
  const SendRecords& records() const { return *records_; }

 private:
  void checkpoints();
  // Ends the log's thread once a copy it has begun is done (once).
  void stopLogThread();
  // Runs `once` until the database is not locked, the operator gives up or
  // `stopped` says so, with the numbers [first, last) named as pending
  // meanwhile; nothing when the operator had given up before it could run.
  std::optional<SendRecords::Result> untilNotBusy(std::size_t first, std::size_t last,
                                                  const std::function<SendRecords::Result()>& once,
                                                  const std::function<bool()>& stopped = {});

  const std::unique_ptr<SendRecords> records_;
  const std::chrono::milliseconds retryPause_;
  int commits_ = 0;  // since the log's thread was last woken (send thread only)

  mutable std::mutex mutex_;
  std::condition_variable givenUpSignal_;
  std::optional<Failure> pending_;
  bool givenUp_ = false;
  bool told_ = false;     // told(): the mark is to go
  bool writing_ = false;  // a try of write() is under way
  std::size_t writtenThrough_ = 0;
  std::vector<Failure> failures_;
  std::string lastRefusal_;

  std::mutex logMutex_;
  std::condition_variable logWake_;
  bool checkpointDue_ = false;
  bool stopping_ = false;
  std::thread logThread_;  // last: started once everything above exists
};

}  // namespace velqa
