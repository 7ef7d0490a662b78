/*
 * Builds the texts shown to the operator at the end of a send, from the job's counts, the
 * service's replies and the in-flight marks; it keeps no state and each method only assembles
 * strings. The ranges it is given are zero-based and half-open, [first, last). numberRange shows
 * them one-based, so sendStopped, unrecorded and quitGivenUp pass first + 1 and last. For example,
 * [100, 200) is shown as "第 101-200 个号码".
 */
#include "sending/SendReport.h"

#include <charconv>

namespace velqa {

std::string SendReport::message(std::size_t accepted, std::size_t numberCount, std::string_view lastRefusal) {
  // Equal counts give AllSent with no refusal line. This includes a send of no numbers, where 0 of
  // 0 were accepted.
  if (accepted == numberCount) return AllSent;
  std::string text = accepted == 0 ? NoneSent : PartlySent;
  if (!lastRefusal.empty()) text.append("\n").append(lastRefusal);
  return text;
}

std::string SendReport::message(std::string_view acceptedText, std::size_t numberCount,
                                std::string_view lastRefusal) {
  std::size_t accepted = 0;
  const auto [end, ec] =
      std::from_chars(acceptedText.data(), acceptedText.data() + acceptedText.size(), accepted);
  // Text that is empty or not wholly digits counts as 0 accepted. For example, "12x" counts as 0,
  // so a send with numbers is reported as NoneSent.
  if (ec != std::errc() || end != acceptedText.data() + acceptedText.size()) accepted = 0;
  return message(accepted, numberCount, lastRefusal);
}

std::string SendReport::failureReason(std::string_view errcode, std::string_view codetext) {
  // The reply's own text wins; the bare error code is shown only when there is no text.
  if (!codetext.empty()) return std::string(codetext);
  return errcode.empty() ? std::string("服务没有返回结果") : "错误代码：" + std::string(errcode);
}

std::string SendReport::numberRange(std::size_t first, std::size_t last) {
  std::string text = "第 " + std::to_string(first);
  if (first != last) text.append("-").append(std::to_string(last));
  return text.append(" 个号码");
}

std::string SendReport::sendStopped(const SendRecordWriter::Failure& failure, std::size_t numberCount) {
  std::string text = SendStoppedHeading;
  text.append("\n")
      .append(numberRange(failure.first + 1, failure.last))
      .append("已发出，发送记录没有写入发件箱");
  if (!failure.reason.empty()) text.append("（").append(failure.reason).append("）");
  // A second line names the numbers after the failed request as not sent, but only when some
  // remain after failure.last.
  if (failure.last < numberCount)
    text.append("\n").append(numberRange(failure.last + 1, numberCount)).append("没有发送");
  return text;
}

std::string SendReport::unrecorded(const SendInFlight::Mark& mark) {
  // A mark whose last is not past its first counts 0 numbers rather than wrapping the unsigned
  // difference.
  const std::size_t count = mark.last > mark.first ? mark.last - mark.first : 0;
  const bool mms = mark.kind == SendInFlight::Mms;
  // An SMS mark keeps when its send started, an MMS mark when its call went.
  std::string text = mms ? "上次发送彩信" + (mark.title.empty() ? std::string() : "“" + mark.title + "”") +
                               "（" + mark.sendTime + "）"
                         : "上次发送短信（开始于 " + mark.sendTime + "）";
  return text + "时程序意外中断：" + numberRange(mark.first + 1, mark.last) + "（共 " +
         std::to_string(count) +
         " 个）已发出，没有记录服务器的回复，发件箱中没有它们的发送记录，这些号码可能已收到" +
         (mms ? "彩信" : "短信") + "：\n" + mark.numbers;
}

std::string SendReport::quitGivenUp(const std::optional<SendRecordWriter::Failure>& pending,
                                    const std::optional<TSmsSend::NumberRange>& inFlight,
                                    std::size_t batchSize) {
  // A batch size of 0 is taken as 1 so that the batch-number division below cannot divide by zero.
  if (batchSize == 0) batchSize = 1;
  std::size_t rows = 0;
  std::string lines;
  const auto batch = [&](std::size_t first, std::size_t last) {
    rows += last - first;
    // The batch number is one-based. For example, first 200 with batchSize 100 gives 第 3 批.
    lines.append("\n第 ").append(std::to_string(first / batchSize + 1)).append(" 批（");
    lines.append(numberRange(first + 1, last)).append("）：");
  };
  if (pending && pending->last > pending->first) {
    batch(pending->first, pending->last);
    lines.append("发送记录没有写入发件箱");
    if (!pending->reason.empty()) lines.append("（").append(pending->reason).append("）");
  }
  if (inFlight && inFlight->last > inFlight->first) {
    batch(inFlight->first, inFlight->last);
    lines.append("已发出，没有等到服务器回复");
  }
  // An empty string means there is nothing to report: neither range held any numbers.
  if (rows == 0) return {};
  return std::string("已放弃等待，")
      .append(std::to_string(rows))
      .append(" 条发送记录没有保存：")
      .append(lines)
      .append("\n")
      .append(NothingMoreWritten);
}

}  // namespace velqa
