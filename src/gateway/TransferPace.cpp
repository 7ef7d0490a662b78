#include "gateway/TransferPace.h"

#include <algorithm>

namespace velqa {

TransferPace::TransferPace(std::uint64_t least, std::chrono::milliseconds window)
    : least_(least), window_(window), step_(std::max<Clock::duration>(window_ / 32, Clock::duration(1))) {}

bool TransferPace::Flow::keepsUp(std::uint64_t count, Clock::time_point now, std::uint64_t least,
                                 Clock::duration window, Clock::duration step) {
  if (!started) {
    // No limit before the first byte: the service may think first.
    if (count == 0) return true;
    started = true;
    first = now;
  }
  const Clock::duration elapsed = std::max(now - first, Clock::duration::zero());
  const std::int64_t at = elapsed / step;
  if (!marks.empty() && marks.back().step == at)
    marks.back().count = count;
  else if (marks.empty() || marks.back().count != count)
    marks.push_back({at, count});
  if (elapsed < window) return true;
  // The bytes moved since the stretch began: counted from the last step
  // that ended by then (a silence leaves no marks, so it counts whole).
  const Clock::duration from = elapsed - window;
  const auto endsBy = [&](const Mark& mark) { return (mark.step + 1) * step <= from; };
  while (marks.size() >= 2 && endsBy(marks[1])) marks.pop_front();
  const std::uint64_t before = endsBy(marks.front()) ? marks.front().count : 0;
  return count - before >= least;
}

bool TransferPace::keepsUp(std::uint64_t sent, std::uint64_t sendTotal, std::uint64_t received,
                           Clock::time_point now) {
  // Once the reply begins, the request is no longer waited for: a server may
  // answer before it has read all of it.
  const bool sending = received == 0 && sent < sendTotal;
  if (sending && !sent_.keepsUp(sent, now, least_, window_, step_)) return false;
  return received_.keepsUp(received, now, least_, window_, step_);
}

std::string TransferPace::TooSlowMessage(std::uint64_t least, std::chrono::milliseconds window) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(window).count();
  return "服务器的回复太慢（任意" + std::to_string(seconds) + "秒内不足" + std::to_string(least) +
         "字节，停顿也算在内），已中止接收";
}

}  // namespace velqa
