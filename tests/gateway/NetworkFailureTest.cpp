// What the operator and the outbox read when a transfer fails, and how long a
// server that trickles its reply may hold a request.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "GatewayFixture.h"
#include "gateway/HttpFileTransfer.h"
#include "gateway/TransferPace.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// A port on 127.0.0.1 that takes each connection, reads the request and
// closes without a word.
class SilentServer {
 public:
  SilentServer() {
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
        ::close(c);
      }
    });
  }
  ~SilentServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST_F(GatewayTest, CommonNetworkFailuresAreToldInChineseWithTheLibrarysWordsAfter) {
  SilentServer silent;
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

TEST(TransferPace, ToldATrickleFromAServiceThatThinks) {
  using Clock = TransferPace::Clock;
  const auto t0 = Clock::now();
  const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint64_t>> moves;  // (ms, bytes moved so far)
    bool keepsUp;
  } const cases[] = {
      {"a byte a tenth of a second", {{0, 1}, {100, 2}, {500, 6}, {900, 10}, {1000, 11}}, false},
      {"a request, a long silence, then a small reply", {{0, 50}, {900, 50}, {990, 300}, {1100, 300}}, true},
      {"headers, then the service thinks", {{0, 200}, {1000, 200}, {5000, 200}}, true},
      {"a fast reply", {{0, 500}, {400, 1500}, {1000, 4000}, {1800, 9000}, {2000, 9100}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferPace pace(1024, std::chrono::milliseconds(1000));
    bool keepsUp = true;
    for (const auto& [ms, moved] : c.moves) keepsUp = keepsUp && pace.keepsUp(moved, at(ms));
    EXPECT_EQ(keepsUp, c.keepsUp);
  }
}

}  // namespace
}  // namespace velqa::test
