#include "sending/SendReport.h"

#include <charconv>

namespace velqa {

std::string SendReport::message(std::size_t accepted, std::size_t numberCount, std::string_view lastRefusal) {
  if (accepted == numberCount) return AllSent;
  std::string text = accepted == 0 ? NoneSent : PartlySent;
  if (!lastRefusal.empty()) text += "\n" + std::string(lastRefusal);
  return text;
}

std::string SendReport::message(std::string_view acceptedText, std::size_t numberCount,
                                std::string_view lastRefusal) {
  std::size_t accepted = 0;
  const auto [end, ec] =
      std::from_chars(acceptedText.data(), acceptedText.data() + acceptedText.size(), accepted);
  if (ec != std::errc() || end != acceptedText.data() + acceptedText.size()) accepted = 0;
  return message(accepted, numberCount, lastRefusal);
}

std::string SendReport::failureReason(std::string_view errcode, std::string_view codetext) {
  if (!codetext.empty()) return std::string(codetext);
  return errcode.empty() ? std::string("服务没有返回结果") : "错误代码：" + std::string(errcode);
}

std::string SendReport::numberRange(std::size_t first, std::size_t last) {
  if (first == last) return "第 " + std::to_string(first) + " 个号码";
  return "第 " + std::to_string(first) + "-" + std::to_string(last) + " 个号码";
}

std::string SendReport::sendStopped(const SendRecordWriter::Failure& failure, std::size_t numberCount) {
  std::string text = SendStoppedHeading;
  text += "\n" + numberRange(failure.first + 1, failure.last) + "已发出，发送记录没有写入发件箱";
  if (!failure.reason.empty()) text += "（" + failure.reason + "）";
  if (failure.last < numberCount) text += "\n" + numberRange(failure.last + 1, numberCount) + "没有发送";
  return text;
}

std::string SendReport::quitGivenUp(const std::optional<SendRecordWriter::Failure>& pending,
                                    const std::optional<TSmsSend::NumberRange>& inFlight,
                                    std::size_t batchSize) {
  if (batchSize == 0) batchSize = 1;
  const auto batch = [batchSize](std::size_t first, std::size_t last) {
    return "第 " + std::to_string(first / batchSize + 1) + " 批（" + numberRange(first + 1, last) + "）：";
  };
  std::size_t rows = 0;
  std::string lines;
  if (pending && pending->last > pending->first) {
    rows += pending->last - pending->first;
    lines += "\n" + batch(pending->first, pending->last) + "发送记录没有写入发件箱";
    if (!pending->reason.empty()) lines += "（" + pending->reason + "）";
  }
  if (inFlight && inFlight->last > inFlight->first) {
    rows += inFlight->last - inFlight->first;
    lines += "\n" + batch(inFlight->first, inFlight->last) + "已发出，没有等到服务器回复";
  }
  if (rows == 0) return {};
  return "已放弃等待，" + std::to_string(rows) + " 条发送记录没有保存：" + lines;
}

}  // namespace velqa
