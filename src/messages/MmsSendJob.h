#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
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
// MMS to the same numbers, from this composer or a later one, starts at the
// first number whose call was not answered (MmsResume), so no number is sent
// (and billed) twice.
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
    bool stopped = false;   // it ended because *stop was set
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

  // The resume point's key of a send: its title, the package that the
  // buffer carries (without the file's name) and its numbers.
  static std::string ResumeKey(const Request& request, std::string_view buffer);

  // Runs the calls on the calling thread, from the first number that no
  // earlier send of the same MMS to the same numbers got answered. onProgress
  // gets the numbers done: first those of earlier sends, when there are any,
  // then after every answered call. Each answered call's row and the resume
  // point are written together; a point that cannot be written ends the send
  // before its next call. When *stop is set the send ends before its next
  // call. The password never appears in a row or an error. Shows nothing.
  Outcome Run(const Request& request, std::string_view buffer, TMyADO& db,
              const std::function<void(std::size_t done)>& onProgress = {},
              const std::atomic<bool>* stop = nullptr);

 private:
  ServiceFactory factory_;
};

}  // namespace velqa
