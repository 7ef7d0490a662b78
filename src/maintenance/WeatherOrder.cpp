/*
 * Judges a typed subscription number, checks an order's entries in a fixed order and builds the
 * sample message. All three are stateless and read only their arguments.
 */
#include "maintenance/WeatherOrder.h"

#include "data/Operate.h"
#include "platform/TrimBlanks.h"

namespace velqa {

WeatherOrder::Typed WeatherOrder::Judge(const std::string& text, const StringList& numbers) {
  const std::string_view number = trimBlanks(text);
  std::size_t characters = 0;
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx), so a text
  // with multibyte characters is measured as the operator sees it.
  for (const char c : number)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  if (characters != 11 || number.front() != '1') return Typed::Nothing;
  if (!Operate::IsValidNumber(number)) return Typed::Invalid;
  return numbers.indexOf(number) >= 0 ? Typed::AlreadyListed : Typed::Add;
}

std::optional<std::string> WeatherOrder::Check(const Entries& entries) {
  if (entries.content.empty()) return "定义内容没有设置";
  if (entries.days.empty()) return "天数不能为空!";
  if (entries.city.empty()) return "订阅城市不能为空!";
  if (entries.numbers.empty()) return "订阅号码不能为空!";
  return std::nullopt;
}

std::string WeatherOrder::Sample(bool atHead, const std::string& content) {
  return atHead ? content + ":" + Forecast : std::string(Forecast) + "-" + content;
}

}  // namespace velqa
