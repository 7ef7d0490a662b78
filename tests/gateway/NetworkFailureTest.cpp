// What the operator and the outbox read when a transfer fails, and how long a
// server that trickles its reply may hold a request.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "GatewayFixture.h"
#include "gateway/HttpFileTransfer.h"
#include "gateway/TransferPace.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// A port on 127.0.0.1 that reads each request and answers with `head`, then
// `piece` every `every` for as long as the client stays; with no head it
// closes without a word.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::string head = {}, std::string piece = {},
                          std::chrono::milliseconds every = std::chrono::milliseconds(0))
      : head_(std::move(head)), piece_(std::move(piece)), every_(every) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0 || stopping_) {
          if (c >= 0) ::close(c);
          return;
        }
        char buffer[4096];
        (void)::recv(c, buffer, sizeof buffer, 0);
        bool open = !head_.empty() && ::send(c, head_.data(), head_.size(), MSG_NOSIGNAL) >= 0;
        while (open && !stopping_) {
          std::unique_lock lock(m_);
          if (wake_.wait_for(lock, every_, [this] { return stopping_.load(); })) break;
          open = ::send(c, piece_.data(), piece_.size(), MSG_NOSIGNAL) >= 0;
        }
        ::close(c);
      }
    });
  }
  ~LoopbackServer() {
    stopping_ = true;
    wake_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::string head_;
  std::string piece_;
  std::chrono::milliseconds every_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex m_;
  std::condition_variable wake_;
  std::thread thread_;
};

TEST_F(GatewayTest, CommonNetworkFailuresAreToldInChineseWithTheLibrarysWordsAfter) {
  LoopbackServer silent;
  const std::string plainHttps = "https://127.0.0.1:" + std::to_string(svc.port()) + "/";
  struct Case {
    const char* what;
    std::string address;
    std::function<void()> script;
    const char* chinese;
    const char* library;  // a part of libcurl's words, kept in parentheses
  } const cases[] = {
      {"connection refused", FakeService::refusedAddress(), {}, "无法连接到服务器（", "Couldn't connect"},
      {"name not resolved", "http://velqa-no-such-host.invalid/", {}, "无法解析服务器的地址（", "resolve"},
      {"empty reply", silent.address(), {}, "服务器没有回复（", "Empty reply from server"},
      {"time-out", svc.baseAddress(), [this] { svc.stall("balance.aspx"); }, "服务器超时未响应（",
       "too slow"},
      {"TLS to a plain server", plainHttps, {}, "无法建立TLS安全连接（", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.script) c.script();
    HttpClient::setTimeouts({std::chrono::milliseconds(5000), std::chrono::seconds(1)});
    StringList reply;
    TSmsSend::Request(c.address + "balance.aspx", {"account=u"}, reply, settings);
    EXPECT_EQ(reply.value("errcode"), "-2");
    // The text holds blanks, so its comma form is quoted.
    StringList text;
    text.setCommaText(reply.value("codetext"));
    ASSERT_EQ(text.count(), 1u) << reply.value("codetext");
    EXPECT_THAT(text[0], StartsWith(c.chinese));
    EXPECT_THAT(text[0], HasSubstr(c.library));
    EXPECT_THAT(text[0], testing::EndsWith("）"));
    svc.release();
  }
  // A failure without a Chinese text of its own keeps the library's words.
  TaskProgress& none = TaskProgress::none();
  const auto got = HttpFileTransfer::Get(FakeService::refusedAddress() + "x", 10, none);
  EXPECT_THAT(got.reason(), StartsWith("无法连接到服务器（"));
}

// A server that sends a byte every 100 ms is cut off once a window of the
// pace passes without its bytes; a silent one waits for the stall limit.
TEST_F(GatewayTest, AReplyThatTricklesEndsWithinAWindowAndCancellingStillEndsItAtOnce) {
  HttpClient::setTimeouts({.connect = std::chrono::milliseconds(5000),
                           .idleRead = std::chrono::seconds(60),
                           .leastBytes = 1024,
                           .paceWindow = std::chrono::milliseconds(1000)});
  const std::string slow = TransferPace::TooSlowMessage(1024, std::chrono::milliseconds(1000));
  svc.trickle("balance.aspx");
  const auto start = std::chrono::steady_clock::now();
  StringList reply = exchange("balance.aspx", {"account=u"});
  EXPECT_EQ(reply.value("errcode"), "-2");
  EXPECT_EQ(reply.value("codetext"), slow);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

  // The file transfers keep the same pace.
  svc.trickle("file.bin");
  const auto got = HttpFileTransfer::Get(svc.url("file.bin"), 1 << 20, TaskProgress::none());
  EXPECT_EQ(got.status, HttpFileTransfer::Result::Status::Failed);
  EXPECT_EQ(got.error, slow);

  // 取消 during a trickle ends the request at once, whatever the window.
  HttpClient::setTimeouts({.connect = std::chrono::milliseconds(5000),
                           .idleRead = std::chrono::seconds(60),
                           .leastBytes = 1,
                           .paceWindow = std::chrono::milliseconds(600'000)});
  std::atomic<bool> cancel{false};
  std::thread request([&] {
    const HttpClient::CancelScope scope(cancel);
    reply = exchange("balance.aspx", {"account=u"});
  });
  ASSERT_TRUE(svc.waitForRequests("balance.aspx", 2, std::chrono::seconds(10)));
  cancel = true;
  request.join();
  EXPECT_EQ(reply.value("codetext"), HttpClient::CancelledMessage);
}

// Every stretch of the window from the reply's first byte on is judged,
// silences included; before it the service may think as long as the stall
// limit lets it. The clock is the test's: seconds of a 30 s window, the
// transfer looked at each second as libcurl does.
TEST(TransferPace, EveryStretchOfTheWindowSinceTheFirstByteCarriesTheLeast) {
  using Clock = TransferPace::Clock;
  struct Moved {
    std::uint64_t sent, sendTotal, received;
  };
  // Bytes of `each` every `period` seconds from `from` on: the count at t.
  const auto every = [](int from, int period, std::uint64_t each) {
    return [=](int t) -> std::uint64_t {
      return t < from ? 0 : (static_cast<std::uint64_t>(t - from) / period + 1) * each;
    };
  };
  struct Case {
    const char* what;
    std::function<Moved(int)> at;  // what has moved by second t
    int end;                       // the last second looked at
    int cutAt;                     // the second the transfer is ended, -1 for none
  } const cases[] = {
      {"a byte every 20 s",
       [&](int t) {
         return Moved{100, 100, every(0, 20, 1)(t)};
       },
       200, 30},
      {"a byte every 29 s",
       [&](int t) {
         return Moved{100, 100, every(0, 29, 1)(t)};
       },
       200, 30},
      {"a header line every 20 s",
       [&](int t) {
         return Moved{100, 100, every(0, 20, 40)(t)};
       },
       200, 30},
      {"a byte a second",
       [&](int t) {
         return Moved{100, 100, every(0, 1, 1)(t)};
       },
       200, 30},
      {"the service thinks ten minutes, then answers at once",
       [&](int t) {
         return Moved{100, 100, t < 600 ? 0u : 5000u};
       },
       610, -1},
      {"a reply that halts for a window after its first bytes",
       [&](int t) {
         return Moved{100, 100, t < 5 ? 5000u : t < 40 ? 7000u : 90000u};
       },
       60, 36},
      {"a steady 100 bytes a second",
       [&](int t) {
         return Moved{100, 100, every(3, 1, 100)(t)};
       },
       600, -1},
      {"1100 bytes every 25 s",
       [&](int t) {
         return Moved{100, 100, every(0, 25, 1100)(t)};
       },
       600, -1},
      {"the request trickles out",
       [&](int t) {
         return Moved{every(0, 20, 1)(t), 5000, 0};
       },
       200, 30},
      {"a large request sent steadily, then the service thinks",
       [&](int t) {
         return Moved{std::min<std::uint64_t>(every(0, 1, 2000)(t), 100000), 100000, t < 500 ? 0u : 3000u};
       },
       510, -1},
      {"the reply begins before the request is all read",
       [&](int t) {
         return Moved{static_cast<std::uint64_t>(std::min(t, 3)), 5000, every(3, 1, 2000)(t)};
       },
       200, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferPace pace(1024, std::chrono::seconds(30));
    const Clock::time_point t0{};
    int cutAt = -1;
    for (int t = 0; t <= c.end && cutAt < 0; ++t) {
      const Moved m = c.at(t);
      if (!pace.keepsUp(m.sent, m.sendTotal, m.received, t0 + std::chrono::seconds(t))) cutAt = t;
    }
    EXPECT_EQ(cutAt, c.cutAt);
  }
}

// The trickles that a window begun anew after each silence let through, at
// a window of one second: each is ended by the pace, not by the stall
// limit, and the operator reads why, for the form posts and the file
// transfers alike.
TEST_F(GatewayTest, ATrickleOfBytesOrHeaderLinesIsEndedWhateverTheSilencesBetween) {
  HttpClient::setTimeouts({.connect = std::chrono::milliseconds(5000),
                           .idleRead = std::chrono::seconds(60),
                           .leastBytes = 1024,
                           .paceWindow = std::chrono::milliseconds(1000)});
  const std::string slow = TransferPace::TooSlowMessage(1024, std::chrono::milliseconds(1000));
  const std::string bodyFollows = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  struct Case {
    const char* what;
    std::string head;
    std::string piece;
    std::chrono::milliseconds every;
  } const cases[] = {
      {"a byte every two thirds of the window", bodyFollows, "x", std::chrono::milliseconds(667)},
      {"a byte every 29/30 of the window", bodyFollows, "x", std::chrono::milliseconds(967)},
      {"a header line every two thirds of the window", "HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n",
       std::chrono::milliseconds(667)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server(c.head, c.piece, c.every);
    StringList reply;
    TSmsSend::Request(server.address() + "balance.aspx", {"account=u"}, reply, settings);
    EXPECT_EQ(reply.value("errcode"), "-2");
    EXPECT_EQ(reply.value("codetext"), slow);
    const auto got = HttpFileTransfer::Get(server.address() + "file.bin", 1 << 20, TaskProgress::none());
    EXPECT_EQ(got.status, HttpFileTransfer::Result::Status::Failed);
    EXPECT_EQ(got.error, slow);
  }
}

}  // namespace
}  // namespace velqa::test
