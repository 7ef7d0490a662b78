#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace velqa {

class MyWebServericeSoap;
class TMyADO;

// The MMS send: the package goes to the send list's numbers through the MMS
// service, BatchSize numbers per call, and each answered call becomes one
// `mmssend` row. A call that fails ends the send; the next send of the same
// package to the same numbers starts at the first number whose call was not
// answered, so no number is sent (and billed) twice.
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
    std::size_t done = 0;   // numbers whose calls were answered, earlier attempts included
    std::size_t total = 0;  // numbers of the send
    std::string error;      // why the send ended early; empty when it ran through
    // Rows that could not be written: "第 a-b 个号码：why".
    std::vector<std::string> unsavedRows;
    bool completed() const { return error.empty(); }
  };

  // Without a factory, each call gets GetMyWebServericeSoap(false, the endpoint).
  explicit MmsSendJob(ServiceFactory factory = {});

  // What every call carries: the package file's name (code page 936), a zero
  // byte, its size (32 bits, little-endian) and its bytes. Raises
  // MmsPackageError naming a file that cannot be read.
  static std::string Buffer(const std::string& packageFile);

  // The index of the first number the next send of packageFile to numbers
  // sends: past those an earlier, failed send of the same package to the same
  // numbers got answered; 0 otherwise.
  std::size_t StartAt(const std::string& packageFile, const StringList& numbers) const;

  // Runs the calls from StartAt() on the calling thread. onProgress gets the
  // numbers done after every answered call. When *stop is set the send ends
  // before its next call. The password never appears in a row or an error.
  Outcome Run(const Request& request, std::string_view buffer, TMyADO& db,
              const std::function<void(std::size_t done)>& onProgress = {},
              const std::atomic<bool>* stop = nullptr);

 private:
  struct Resume {
    std::string packageFile;
    StringList numbers;
    std::size_t done = 0;
  };

  ServiceFactory factory_;
  mutable std::mutex mutex_;
  std::optional<Resume> resume_;
};

}  // namespace velqa
