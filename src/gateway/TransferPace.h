#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace velqa {

// Tells a transfer that trickles from a service that is thinking. The service
// may take long before its reply begins (the stall limit, which libcurl
// keeps, is the service's own read time-out); but from the reply's first
// byte on, every stretch of `window` must carry at least `least` bytes,
// silences included. Without this a server that sends a byte, or a header
// line, every little while would hold a request for as long as the stall
// limit. The request's own bytes are judged the same way while they go out,
// until the reply begins.
class TransferPace {
 public:
  using Clock = std::chrono::steady_clock;

  TransferPace(std::uint64_t least, std::chrono::milliseconds window);

  // Called as the transfer goes with the bytes sent and received so far
  // (counts that only grow) and the size of the request's body (0 when
  // unknown or none); false once either way trickles.
  bool keepsUp(std::uint64_t sent, std::uint64_t sendTotal, std::uint64_t received,
               Clock::time_point now = Clock::now());

  // What the operator reads when a transfer was ended for it.
  static std::string TooSlowMessage(std::uint64_t least, std::chrono::milliseconds window);

 private:
  // The bytes of one way, from its first byte on. Bytes are kept by step of
  // a 32nd of the window, so a stretch is judged over the window and at most
  // one step more, with memory that does not grow with the transfer.
  struct Flow {
    bool started = false;
    Clock::time_point first{};
    struct Mark {
      std::int64_t step;    // since the first byte
      std::uint64_t count;  // the bytes moved by the end of that step
    };
    std::deque<Mark> marks;
    bool keepsUp(std::uint64_t count, Clock::time_point now, std::uint64_t least, Clock::duration window,
                 Clock::duration step);
  };

  std::uint64_t least_;
  Clock::duration window_;
  Clock::duration step_;
  Flow sent_;
  Flow received_;
};

}  // namespace velqa
