/*
 * Turns a libcurl failure code and the library's own text into words for the operator. A switch
 * maps the common failures to Chinese phrases, and Text appends the library's text after them in
 * full-width parentheses.
 */
#include "gateway/NetworkFailure.h"

#include <curl/curl.h>

namespace velqa {

namespace {

const char* chineseFor(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return "无法连接到服务器";
    case CURLE_OPERATION_TIMEDOUT:
      return "服务器超时未响应";
    case CURLE_GOT_NOTHING:
      return "服务器没有回复";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "无法解析服务器的地址";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "无法解析代理服务器的地址";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return "与服务器的连接中断";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return "无法建立TLS安全连接";
    default:
      // Any other code has no phrase here, so Text falls back to the library's text alone.
      return nullptr;
  }
}

}  // namespace

std::string NetworkFailure::Text(int curlCode, std::string_view detail) {
  const char* chinese = chineseFor(static_cast<CURLcode>(curlCode));
  if (!chinese) return std::string(detail);
  std::string text(chinese);
  // For example, a timeout with detail "Timeout was reached" gives the timeout phrase followed by
  // （Timeout was reached）; an empty detail adds no parentheses.
  if (!detail.empty()) text.append("（").append(detail).append("）");
  return text;
}

}  // namespace velqa
