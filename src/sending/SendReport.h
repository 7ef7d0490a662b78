#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/SmsSendUnit.h"
#include "sending/SendInFlight.h"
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
  static constexpr const char* SendStoppedHeading = "发送记录保存失败，发送已停止！";
  // The last line of quitGivenUp: a reply that arrives later is not recorded.
  static constexpr const char* NothingMoreWritten = "放弃后收到的回复也不再写入发件箱。";
  // A send whose first request could not be marked as out: nothing went.
  static constexpr const char* NotStarted = "无法在账户数据库中记录即将发送的号码，短信没有发送：";

  // lastRefusal: why the last refused request failed (failureReason); a
  // send that was not wholly accepted names it on a second line.
  static std::string message(std::size_t accepted, std::size_t numberCount,
                             std::string_view lastRefusal = {});
  // accepted as the job's CounterAccepted text (absent or not a number counts 0).
  static std::string message(std::string_view acceptedText, std::size_t numberCount,
                             std::string_view lastRefusal = {});

  // What a refused request's reply says: its codetext, or its errcode when
  // the reply carried no text.
  static std::string failureReason(std::string_view errcode, std::string_view codetext);

  // "第 a-b 个号码" for the numbers at places first to last of a send
  // (counted from 1), "第 a 个号码" for one.
  static std::string numberRange(std::size_t first, std::size_t last);

  // The end of a send that stopped because a request's rows could not be
  // written: those numbers went out without a record, the ones after them
  // were not sent.
  static std::string sendStopped(const SendRecordWriter::Failure& failure, std::size_t numberCount);

  // Quitting without waiting any longer: how many rows were not saved and of
  // which batches (batchSize numbers each): the rows that were not written
  // (pending) and the request still out (inFlight), when there are such;
  // and that nothing more is written.
  // A request (an SMS request or an MMS call, with its MMS's title) that a
  // send left marked as out when its program ended: its numbers went out and
  // nothing recorded their reply.
  static std::string unrecorded(const SendInFlight::Mark& mark);

  static std::string quitGivenUp(const std::optional<SendRecordWriter::Failure>& pending,
                                 const std::optional<TSmsSend::NumberRange>& inFlight, std::size_t batchSize);
};

}  // namespace velqa
