#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velqa {

// The message at the end of a send, judged on the job's own totals (the
// numbers it was given and the numbers the service accepted), not on the send
// list, which the operator may have changed while the job ran.
class SendReport {
 public:
  static constexpr const char* AllSent = "发送完成!";
  static constexpr const char* PartlySent = "部分号码发送失败，请查看发件箱!";
  static constexpr const char* NoneSent = "发送失败!";

  static std::string message(std::size_t accepted, std::size_t numberCount);
  // accepted as the job's "成功数量" text (absent or not a number counts 0).
  static std::string message(std::string_view acceptedText, std::size_t numberCount);
};

}  // namespace velqa
