#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velqa {

// Tells a transfer that trickles from a service that is thinking. The service
// may take long before it answers (the stall limit, which libcurl keeps, is
// the service's own read time-out); but once bytes have begun to flow, each
// window in which they went on flowing must carry at least `least` bytes. A
// window that ends in silence is left to the stall limit. Without this a
// server that sends a byte a second would hold a request for ever.
class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;

  TransferPace(std::uint64_t least, std::chrono::milliseconds window) : least_(least), window_(window) {}

  // Called as the transfer goes with the bytes moved so far (both ways, any
  // count that only grows); false once it trickles.
  bool keepsUp(std::uint64_t moved, Clock::time_point now = Clock::now());

  // What the operator reads when a transfer was ended for it.
  static std::string TooSlowMessage(std::uint64_t least, std::chrono::milliseconds window);

 private:
  std::uint64_t least_;
  Clock::duration window_;
  bool open_ = false;
  Clock::time_point start_{};
  Clock::time_point lastByte_{};
  std::uint64_t startMoved_ = 0;
  std::uint64_t lastMoved_ = 0;
};

}  // namespace velqa
