#include "sending/SendReport.h"

#include <charconv>

namespace velqa {

std::string SendReport::message(std::size_t accepted, std::size_t numberCount) {
  if (accepted == numberCount) return AllSent;
  return accepted == 0 ? NoneSent : PartlySent;
}

std::string SendReport::message(std::string_view acceptedText, std::size_t numberCount) {
  std::size_t accepted = 0;
  const auto [end, ec] =
      std::from_chars(acceptedText.data(), acceptedText.data() + acceptedText.size(), accepted);
  if (ec != std::errc() || end != acceptedText.data() + acceptedText.size()) accepted = 0;
  return message(accepted, numberCount);
}

}  // namespace velqa
