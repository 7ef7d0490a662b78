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
// `mmssend` row. A call that fails ends the send. What the service billed is
// kept number by number (MmsResume), so a later send of the same MMS, from
// this composer or a later one or another copy of the program, to the same
// numbers or to a list that shares some of them, knows which of them were
// (or may have been) billed, and a number is not billed twice unasked.
//
// Before each call the job commits that the call is out (SendInFlight); the
// answered call's row, its numbers as billed and the end of that mark are one
// commit, made before the next call. A database that another program keeps
// locked is waited for until they land: the numbers were billed, and a send
// that forgot them would bill them again. While a send runs its numbers are
// claimed by its process: another live copy does not send them the same MMS.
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
    std::size_t from = 0;   // numbers skipped as earlier sends' (billed, or left out by the operator)
    std::size_t done = 0;   // those and the numbers whose calls were answered
    std::size_t total = 0;  // numbers of the send
    std::size_t next = 0;   // the position (from 0) of the first number neither skipped nor answered
    std::vector<std::size_t> answered;  // positions (from 0) this send got answered, in order
    std::string error;                  // why the send ended early; empty when it ran through
    bool stopped = false;               // it ended because *stop was set
    bool refused = false;  // another live copy sends this MMS to some of its numbers: nothing went out
    // Rows that could not be written: "第 a-b 个号码：why".
    std::vector<std::string> unsavedRows;
    // Answered numbers that not even their billing could be written for:
    // only this process knows they were billed.
    std::vector<std::size_t> unsavedAnswers;
    bool completed() const { return error.empty(); }
  };

  // What earlier sends left for an MMS and the numbers of a send, by
  // position (from 0) in its list, in order.
  struct Resume {
    std::vector<std::size_t> billed;   // the service answered them
    std::vector<std::size_t> unknown;  // their call was out when its process ended: maybe billed
    std::vector<std::size_t> busy;     // another live copy of the program is sending them now
    // Whether the billed ones are the list's first numbers and the unknown
    // ones those right after them: one send's list that ended early.
    bool inOrder() const;
  };

  // Without a factory, each call gets GetMyWebServericeSoap(false, the endpoint).
  // retryPause: the wait before trying a locked database again.
  explicit MmsSendJob(ServiceFactory factory = {},
                      std::chrono::milliseconds retryPause = std::chrono::milliseconds(100));

  // What every call carries: the package file's name (code page 936), a zero
  // byte, its size (32 bits, little-endian) and its bytes. Raises
  // MmsPackageError naming a file that cannot be read.
  static std::string Buffer(const std::string& packageFile);

  // The keys of a send: its MMS (the title and the package that the buffer
  // carries, without the file's name), and its MMS to its whole list.
  static std::string MmsKey(const Request& request, std::string_view buffer);
  static std::string SendKey(const Request& request, std::string_view buffer);
  // What earlier sends, and sends under way in other copies, left for the
  // send: in the database, or (for answers that could not be written) in
  // this process. Raises DatabaseError.
  static Resume Where(TMyADO& db, const Request& request, std::string_view buffer);
  // Positions (from 0, in order) as the operator reads them: "第 1-50、61 个号码".
  static std::string Positions(const std::vector<std::size_t>& positions);
  // Why a send is refused while another copy sends the same MMS to `busy`.
  static std::string BusyText(const std::vector<std::size_t>& busy);

  // Runs the calls on the calling thread, skipping the positions of `skip`
  // or, without it, the numbers that earlier sends of the same MMS got
  // answered. A send is refused, before any call, while another live copy
  // sends this MMS to some of its numbers. onProgress gets the numbers done:
  // first the skipped ones, when there are any, then after every answered
  // call. Each answered call's row and billing are written together before
  // the next call; when they cannot be written (a full disk) the send ends
  // there. While another program keeps the database locked the job waits,
  // telling onWaiting why (and the empty text once it got in). When *stop is
  // set the send ends before its next call. The password never appears in a
  // row or an error. Shows nothing.
  // From then on every commit of db is on disk when it returns
  // (SyncEveryCommit): a call's mark outlives a power cut.
  Outcome Run(const Request& request, std::string_view buffer, TMyADO& db,
              const std::function<void(std::size_t done)>& onProgress = {},
              const std::atomic<bool>* stop = nullptr,
              std::optional<std::vector<std::size_t>> skip = std::nullopt,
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
