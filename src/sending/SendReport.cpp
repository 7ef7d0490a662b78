#include "sending/SendReport.h"

#include <charconv>

namespace velqa {

namespace {

// A box of many lines reads as a wall: the first few and how many more.
constexpr std::size_t kMaxFailureLines = 20;

}  // namespace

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

std::string SendReport::recordsNotSaved(const std::vector<SendRecordWriter::Failure>& failures) {
  struct Line {
    std::size_t first, last, batches;
    std::string reason;
  };
  std::vector<Line> lines;
  for (const auto& f : failures) {
    if (!lines.empty() && lines.back().last == f.first && lines.back().reason == f.reason) {
      lines.back().last = f.last;
      ++lines.back().batches;
    } else {
      lines.push_back({f.first, f.last, 1, f.reason});
    }
  }
  std::string text = RecordsNotSavedHeading;
  for (std::size_t i = 0; i < lines.size() && i < kMaxFailureLines; ++i) {
    const Line& l = lines[i];
    text += "\n" + numberRange(l.first + 1, l.last) + "（" + std::to_string(l.batches) + " 批）：" + l.reason;
  }
  if (lines.size() > kMaxFailureLines)
    text += "\n……另有 " + std::to_string(lines.size() - kMaxFailureLines) + " 处";
  return text;
}

}  // namespace velqa
