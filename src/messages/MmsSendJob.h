#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"
#include "sending/SendInFlight.h"

namespace velqa {

class MyWebServericeSoap;
class TMyADO;

// The MMS send: the package goes to the send list's numbers through the MMS
// service, BatchSize numbers per call, and each answered call becomes one
// `mmssend` row. A call that fails ends the send; the next send of the same
// MMS to the same numbers, from this composer or a later one, starts at the
// first number whose call was not answered (MmsResume), so no number is sent
// (and billed) twice.
//
// Before each call the job commits that the call is out (SendInFlight); the
// answered call's row, the resume point and the end of that mark are one
// commit, made before the next call. A database that another program keeps
// locked is waited for until they land: the numbers were billed, and a send
// that forgot them would bill them again.
class MmsSendJob {
 public:
  static constexpr std::size_t BatchSize = 50;
  // The service accepted a call when its reply contains this.
  static constexpr const char* Accepted = "result=0";
  // A new service client; one is made for every call.
  using ServiceFactory = std::function<std::shared_ptr<MyWebServericeSoap>()>;

  struct Request {
    std::string packageFile;  // full path
    StringList numbers;       // in send-list order
    std::string title;        // as typed
    std::string sizeText;     // the size as the composer shows it
    std::string account;
    std::string password;
  };

  struct Outcome {
    std::size_t from = 0;   // where this send started
    std::size_t done = 0;   // numbers whose calls were answered, earlier attempts included
    std::size_t total = 0;  // numbers of the send
    std::string error;      // why the send ended early; empty when it ran through
    bool stopped = false;   // it ended because *stop was set
    // Rows that could not be written: "第 a-b 个号码：why".
    std::vector<std::string> unsavedRows;
    bool completed() const { return error.empty(); }
  };

  // Where a send of an MMS to its numbers would go on.
  struct Resume {
    std::size_t done = 0;  // numbers that earlier sends got answered
    // A call that was out when its send was cut short: its numbers may have
    // been billed, and nothing says whether they were.
    std::optional<SendInFlight::Mark> unknown;
  };

  // Without a factory, each call gets GetMyWebServericeSoap(false, the endpoint).
  // retryPause: the wait before trying a locked database again.
  explicit MmsSendJob(ServiceFactory factory = {},
                      std::chrono::milliseconds retryPause = std::chrono::milliseconds(100));

  // What every call carries: the package file's name (code page 936), a zero
  // byte, its size (32 bits, little-endian) and its bytes. Raises
  // MmsPackageError naming a file that cannot be read.
  static std::string Buffer(const std::string& packageFile);

  // The resume point's key of a send: its title, the package that the
  // buffer carries (without the file's name) and its numbers.
  static std::string ResumeKey(const Request& request, std::string_view buffer);
  // What earlier sends left for that key: in the database, or (for a point
  // that could not be written) in this process. Raises DatabaseError.
  static Resume Where(TMyADO& db, const std::string& key);

  // Runs the calls on the calling thread, from `from` (the resume point is
  // set there first) or, without it, from the first number that no earlier
  // send of the same MMS to the same numbers got answered. onProgress gets
  // the numbers done: first those of earlier sends, when there are any, then
  // after every answered call. Each answered call's row and the resume point
  // are written together before the next call; when they cannot be written
  // (a full disk) the send ends there. While another program keeps the
  // database locked the job waits, telling onWaiting why (and the empty
  // text once it got in). When *stop is set the send ends before its next
  // call. The password never appears in a row or an error. Shows nothing.
  // From then on every commit of db is on disk when it returns
  // (SyncEveryCommit): a call's mark outlives a power cut.
  Outcome Run(const Request& request, std::string_view buffer, TMyADO& db,
              const std::function<void(std::size_t done)>& onProgress = {},
              const std::atomic<bool>* stop = nullptr, std::optional<std::size_t> from = std::nullopt,
              const std::function<void(const std::string& why)>& onWaiting = {});

 private:
  // Runs `writes` in one transaction until it is committed, waiting while
  // the database is locked; `abandon`, when given and set, ends a wait (the
  // empty result then says nothing was written). The failure of anything else.
  ExecResult commit(TMyADO& db, const std::function<ExecResult()>& writes,
                    const std::function<void(const std::string&)>& onWaiting,
                    const std::atomic<bool>* abandon, bool& abandoned) const;

  ServiceFactory factory_;
  std::chrono::milliseconds retryPause_;
};

}  // namespace velqa
