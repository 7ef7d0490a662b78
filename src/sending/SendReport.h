#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sending/SendRecordWriter.h"

namespace velqa {

// The messages at the end of a send, judged on the job's own totals (the
// numbers it was given and the numbers the service accepted), not on the send
// list, which the operator may have changed while the job ran.
class SendReport {
 public:
  static constexpr const char* AllSent = "发送完成!";
  static constexpr const char* PartlySent = "部分号码发送失败，请查看发件箱!";
  static constexpr const char* NoneSent = "发送失败!";
  static constexpr const char* RecordsNotSavedHeading =
      "发送记录保存失败，以下号码的发送记录没有写入发件箱：";

  // lastRefusal: why the last refused request failed (failureReason); a
  // send that was not wholly accepted names it on a second line.
  static std::string message(std::size_t accepted, std::size_t numberCount,
                             std::string_view lastRefusal = {});
  // accepted as the job's "成功数量" text (absent or not a number counts 0).
  static std::string message(std::string_view acceptedText, std::size_t numberCount,
                             std::string_view lastRefusal = {});

  // What a refused request's reply says: its codetext, or its errcode when
  // the reply carried no text.
  static std::string failureReason(std::string_view errcode, std::string_view codetext);

  // "第 a-b 个号码" for the numbers at places first to last of a send
  // (counted from 1), "第 a 个号码" for one.
  static std::string numberRange(std::size_t first, std::size_t last);

  // Every batch whose rows could not be saved, by the numbers' places in the
  // send (counted from 1); neighbouring batches that failed for the same
  // reason share a line.
  static std::string recordsNotSaved(const std::vector<SendRecordWriter::Failure>& failures);
};

}  // namespace velqa
