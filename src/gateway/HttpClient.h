#pragma once

#include <chrono>
#include <string>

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
  };

  // Posts fields (request lines already escaped once) to url. Returns the HTTP
  // status (reply's text := the body when 200), or -2 with reply's text := the
  // error message. Other 2xx statuses leave reply as it was. settings supplies
  // the proxy keys; a "ProxyPort" that is not a number raises before anything
  // is sent.
  static int PostForm(const std::string& url, const StringList& fields, StringList& reply,
                      const StringList& settings);

  // Drops the shared state (as a failed exchange does).
  static void reset();
  // Whether the shared state exists now.
  static bool exists();
  // Tests shorten the time-outs; the defaults are the service's.
  static void setTimeouts(Timeouts timeouts);
  static Timeouts timeouts();
};

}  // namespace velqa
