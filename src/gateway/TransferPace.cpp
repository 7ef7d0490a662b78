#include "gateway/TransferPace.h"

namespace velqa {

bool TransferPace::keepsUp(std::uint64_t moved, Clock::time_point now) {
  if (moved != lastMoved_) {
    // Bytes after a silence (the service thought) start a window of their own.
    if (!open_ || now - lastByte_ >= window_ / 2) {
      open_ = true;
      start_ = now;
      startMoved_ = lastMoved_;
    }
    lastMoved_ = moved;
    lastByte_ = now;
  }
  if (!open_ || now - start_ < window_) return true;
  open_ = false;  // the next bytes open the next window
  // Bytes still arriving late in the window, and too few of them.
  return lastMoved_ - startMoved_ >= least_ || now - lastByte_ >= window_ / 2;
}

std::string TransferPace::TooSlowMessage(std::uint64_t least, std::chrono::milliseconds window) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(window).count();
  return "服务器的回复太慢（" + std::to_string(seconds) + "秒内不足" + std::to_string(least) +
         "字节），已中止接收";
}

}  // namespace velqa
