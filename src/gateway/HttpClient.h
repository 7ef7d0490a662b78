#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringList.h"

namespace velqa {

// The process-wide HTTP client state of the form posts: cookies, and the proxy
// and redirect settings that the proxy branch leaves behind. It is made by the
// first exchange that finds none and dropped by an exchange that fails, so the
// next one starts afresh. Each exchange runs on its own libcurl handle, so
// exchanges from several threads never share a handle; the state they share is
// guarded.
class HttpClient {
 public:
  struct Timeouts {
    std::chrono::milliseconds connect{100'000};
    // Longest time the reply may stall without a byte arriving.
    std::chrono::seconds idleRead{5'000};
    // From the reply's first byte on, every stretch of paceWindow carries at
    // least this many, silences included, or the transfer ends (TransferPace).
    std::uint64_t leastBytes = 1024;
    std::chrono::milliseconds paceWindow{30'000};
  };

  // Far above any reply of the service's pages; a reply that grows past it
  // ends the exchange as a failed one.
  static constexpr std::size_t MaxReplyBytes = std::size_t{16} << 20;
  static constexpr const char* ReplyTooLargeMessage = "服务器的回复超过16MB，已中止接收";
  static constexpr const char* CancelledMessage = "请求已取消";

  // While one lives, the exchanges of this thread end as soon as *cancel is
  // set (an exchange under way fails with CancelledMessage). The thread that
  // waits for a request (the window) sets it; the request runs elsewhere.
  class CancelScope {
   public:
    explicit CancelScope(const std::atomic<bool>& cancel);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

   private:
    const std::atomic<bool>* previous_;
  };

  // Posts fields (request lines already escaped once) to url. Returns the HTTP
  // status (reply's text := the body when 200), or -2 with reply's text := the
  // error message. Other 2xx statuses leave reply as it was. settings supplies
  // the proxy keys; a "ProxyPort" that is not a number raises before anything
  // is sent.
  static int PostForm(const std::string& url, const StringList& fields, StringList& reply,
                      const StringList& settings);

  // A transfer that failed: no connection, a time-out, a reply past
  // MaxReplyBytes, a cancel. The message is the client's error text.
  class TransferFailed : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  struct Response {
    int status = 0;
    std::string statusLine;  // e.g. "HTTP/1.1 500 Internal Server Error"
    std::string body;
  };

  // One request apart from the form posts' shared state, with their
  // time-outs, reply cap and cancel scope: no cookie is sent or kept, no
  // redirect is followed, and the proxy comes from libcurl's environment
  // variables (http_proxy, https_proxy, no_proxy), never from the settings.
  // method is "GET" or "POST"; headers are "Name: value" lines. Every status
  // returns; a failed transfer raises TransferFailed.
  static Response Exchange(const std::string& method, const std::string& url, std::string_view body,
                           const std::vector<std::string>& headers);

  // Drops the shared state (as a failed exchange does).
  static void reset();
  // Whether the shared state exists now.
  static bool exists();
  // Tests shorten the time-outs; the defaults are the service's.
  static void setTimeouts(Timeouts timeouts);
  static Timeouts timeouts();
};

}  // namespace velqa
