// Versions from the update description compare as numbers: the order is
// antisymmetric, a version equals itself, and short whole numbers compare as
// their values do.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "maintenance/UpdateCheck.h"

using namespace velqa;

// Input: the two versions, separated by a zero byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto cut = input.find('\0');
  const std::string a = input.substr(0, cut);
  const std::string b = cut == std::string::npos ? std::string() : input.substr(cut + 1);

  const auto ab = UpdateCheck::CompareVersions(a, b);
  const auto ba = UpdateCheck::CompareVersions(b, a);
  fuzz::check(ab.has_value() == ba.has_value());
  if (ab) fuzz::check(*ab == -*ba);
  if (const auto aa = UpdateCheck::CompareVersions(a, a)) fuzz::check(*aa == 0);
  fuzz::check(UpdateCheck::IsNewer(a, b) == (ab && *ab > 0));

  const auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (digits(a) && digits(b)) {
    const auto x = std::stoull(a), y = std::stoull(b);
    fuzz::check(ab && *ab == (x < y ? -1 : x > y ? 1 : 0));
  }
  return 0;
}
