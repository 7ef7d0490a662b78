#pragma once

#include <string>
#include <string_view>

namespace velqa {

// Words for the operator when a transfer fails: the common failures (refused,
// timed out, no reply, unknown name, TLS) said in Chinese with the library's
// own words after them in parentheses; any other failure in the library's
// words alone.
class NetworkFailure {
 public:
  NetworkFailure() = delete;

  // curlCode is the transfer's CURLcode; detail is the library's text for it.
  static std::string Text(int curlCode, std::string_view detail);
};

}  // namespace velqa
