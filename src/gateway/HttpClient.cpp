/*
 * Sends the service's form posts and plain GET/POST exchanges through libcurl. PostForm takes a
 * process-wide client (a cookie share plus the proxy the settings last turned on), encodes the
 * fields and calls transfer. transfer runs performOnce once per redirect hop on the calling
 * thread's reused handle. libcurl's callbacks fill a Received that applies the size cap, the pace
 * check and the thread's cancel flag. A failed PostForm discards both the thread's handle and the
 * shared client, so the next call starts on new objects; Exchange uses no client, proxy settings
 * or cookies.
 */
#include "gateway/HttpClient.h"

#include <curl/curl.h>
#include <algorithm>

#include <array>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "gateway/FormCodec.h"
#include "gateway/NetworkFailure.h"
#include "gateway/TransferPace.h"
#include "platform/SettingKeys.h"

namespace velqa {

namespace {

// Fifteen redirects are followed. The sixteenth redirect reply raises.
constexpr int kMaxRedirects = 15;

// A copy of the proxy state taken under the settings mutex. One exchange therefore sees consistent
// values while another thread applies settings.
struct ProxySnapshot {
  bool on = false;
  std::string host;
  long port = 0;
  std::string user;
  std::string pass;
  bool followRedirects = false;
};

// What the proxy branch leaves on the client, and the cookies it keeps.
struct ClientState {
  std::mutex settingsMutex;
  ProxySnapshot proxy;

  CURLSH* share = nullptr;
  // One mutex per libcurl lock-data kind. CURL_LOCK_DATA_LAST sizes the array so every kind has a
  // slot.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;

  // Only cookies are shared. The share's user data is this object, which is why copying is
  // deleted.
  ClientState() {
    share = curl_share_init();
    if (!share) throw std::runtime_error("cannot create the HTTP client");
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &ClientState::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &ClientState::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~ClientState() { curl_share_cleanup(share); }
  ClientState(const ClientState&) = delete;
  ClientState& operator=(const ClientState&) = delete;

  // Shared and exclusive access both take the same exclusive lock.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ClientState*>(self)->shareLocks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ClientState*>(self)->shareLocks[static_cast<std::size_t>(data)].unlock();
  }
};

// Guards gClient and gTimeouts.
std::mutex gClientMutex;
// Callers keep their own shared_ptr, so a reset or drop leaves exchanges in flight with a live
// share.
std::shared_ptr<ClientState> gClient;
HttpClient::Timeouts gTimeouts;

// curl_global_init must run before any handle exists; call_once lets the first exchange on any
// thread do it.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The client is made lazily. The first exchange after a drop or reset gets a fresh cookie share
// and proxy state, with the proxy off.
std::shared_ptr<ClientState> acquireClient() {
  globalInit();
  std::lock_guard lock(gClientMutex);
  if (!gClient) gClient = std::make_shared<ClientState>();
  return gClient;
}

// Drops only the client that failed. A newer one made by another thread meanwhile stays.
void dropClient(const std::shared_ptr<ClientState>& client) {
  std::lock_guard lock(gClientMutex);
  if (gClient == client) gClient.reset();
}

// Accepts an optional sign and decimal digits only. "8080" gives 8080; "80a" or "" raise the
// integer error; "-1" and "70000" raise the port error. The loop stops once value passes 65535, so
// it cannot overflow.
long parsePort(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  const std::size_t digits = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 65535; ++i)
    value = value * 10 + (text[i] - '0');
  if (i == digits || i != text.size())
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  if (negative || value > 65535) throw std::runtime_error("'" + text + "' is not a valid port number");
  return value;
}

// The proxy branch: only when the settings ask for a proxy; otherwise whatever
// an earlier exchange set stays on the client.
ProxySnapshot applyProxySettings(ClientState& client, const StringList& settings) {
  std::lock_guard lock(client.settingsMutex);
  // Only this branch sets followRedirects, so redirects are followed only once a proxy has been
  // applied.
  if (settings.value(SettingKey::IsProxy) == "是") {
    // The port is parsed before any field changes, so a bad port raises with the stored proxy
    // untouched.
    const long port = parsePort(settings.value(SettingKey::ProxyPort));
    ProxySnapshot& p = client.proxy;
    p.followRedirects = true;
    p.on = true;
    p.host = settings.value(SettingKey::ProxyAddress);
    p.port = port;
    p.user = settings.value(SettingKey::ProxyName);
    // Without a user name no password is kept, and performOnce then sends no proxy credentials.
    p.pass = p.user.empty() ? std::string() : settings.value(SettingKey::ProxyPass);
  }
  return client.proxy;
}

class TransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Per-transfer state filled by the callbacks. Header bytes count toward the pace check along with
// the body.
struct Received {
  explicit Received(const HttpClient::Timeouts& limits) : pace(limits.leastBytes, limits.paceWindow) {}
  std::string body;
  std::string statusLine;
  bool tooLarge = false;
  std::uint64_t headerBytes = 0;
  TransferPace pace;
  bool tooSlow = false;
};

// Set only through CancelScope. While it is null, this thread's exchanges cannot be cancelled.
thread_local const std::atomic<bool>* tCancel = nullptr;

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& received = *static_cast<Received*>(user);
  const size_t n = size * count;
  // The test is written as a subtraction so it cannot overflow. body never exceeds the cap,
  // because data is appended only after this check. With a cap of 100, 90 bytes held and 20
  // arriving gives 20 > 10, so the reply is refused.
  if (n > HttpClient::MaxReplyBytes - received.body.size()) {
    received.tooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  received.body.append(data, n);
  return n;
}

// A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. Cancel is tested first;
// tooSlow tells performOnce which message to raise. A negative upload total counts as 0.
int onProgress(void* user, curl_off_t, curl_off_t downNow, curl_off_t upTotal, curl_off_t upNow) {
  if (tCancel && tCancel->load()) return 1;
  auto& received = *static_cast<Received*>(user);
  if (received.pace.keepsUp(static_cast<std::uint64_t>(upNow),
                            static_cast<std::uint64_t>(std::max<curl_off_t>(upTotal, 0)),
                            received.headerBytes + static_cast<std::uint64_t>(downNow)))
    return 0;
  received.tooSlow = true;
  return 1;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  static_cast<Received*>(user)->headerBytes += line.size();
  // Each status line replaces the one before, so the last received stays. Trailing CR, LF and
  // blanks are cut.
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.remove_suffix(1);
    static_cast<Received*>(user)->statusLine = std::string(line);
  }
  // Returning fewer bytes than given would abort the transfer.
  return size * count;
}

// Each thread keeps one handle and resets it for every exchange: making a
// handle costs as much as a tenth of a loopback exchange. Being per thread,
// it never carries two exchanges at once.
class ThreadHandle {
 public:
  ~ThreadHandle() { discard(); }
  CURL* fresh() {
    if (handle_)
      curl_easy_reset(handle_);
    else
      handle_ = curl_easy_init();
    return handle_;
  }
  // Called after a failed exchange so that the thread's next exchange starts on a new handle.
  void discard() {
    if (handle_) curl_easy_cleanup(handle_);
    handle_ = nullptr;
  }

 private:
  CURL* handle_ = nullptr;
};

// Destroyed at thread exit, which cleans up the handle.
thread_local ThreadHandle tHandle;

// When a request ends the handle lets go of the client's cookie share (so a
// dropped client's share can be freed) and of the buffers of this request.
class ShareGuard {
 public:
  explicit ShareGuard(CURL* h) : h_(h) {}
  ~ShareGuard() {
    // libcurl 7.88 loses the cookie-file list on reset (curl issue 10694):
    // empty it first. The cookies themselves live in the share.
    curl_easy_setopt(h_, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_setopt(h_, CURLOPT_SHARE, nullptr);
    curl_easy_reset(h_);
  }
  ShareGuard(const ShareGuard&) = delete;
  ShareGuard& operator=(const ShareGuard&) = delete;

 private:
  CURL* h_;
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string urlPart(const std::string& url, CURLUPart part) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
  char* value = nullptr;
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl_url_get(u.get(), part, &value, CURLU_DEFAULT_PORT) != CURLUE_OK)
    return {};
  std::string out(value);
  curl_free(value);
  return out;
}

// An empty part counts as a mismatch, so two URLs that both fail to parse are never the same
// origin.
bool sameOrigin(const std::string& a, const std::string& b) {
  for (const auto part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT})
    if (urlPart(a, part) != urlPart(b, part) || urlPart(a, part).empty()) return false;
  return true;
}

// Borrows url, body and headers, which must outlive performOnce. libcurl reads the body in place
// during the transfer.
struct OneRequest {
  const std::string& url;
  bool post = false;
  std::string_view body;
  const std::vector<std::string>& headers;  // "Name: value" lines
  // The proxy of the settings; null: libcurl's proxy environment variables.
  const ProxySnapshot* proxy = nullptr;
  // The cookie store; null: no cookies are sent or kept.
  CURLSH* share = nullptr;
};

struct OneReply {
  long status = 0;
  std::string statusLine;  // "HTTP/1.1 500 Internal Server Error", or made from the status
  std::string body;
  std::string location;  // where a redirect points, if it does
};

// One request on a handle of its own, no redirect followed; the connection is
// closed afterwards. Raises TransferError for a failed transfer (no
// connection, a time-out, a reply past the cap, a cancel); any status returns.
OneReply performOnce(const OneRequest& request, const HttpClient::Timeouts& timeouts) {
  CURL* c = tHandle.fresh();
  if (!c) throw TransferError("cannot create an HTTP request");
  char error[CURL_ERROR_SIZE] = {};
  Received received(timeouts);
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  // Each append returns the list head, which goes back into the owning pointer.
  const auto addHeader = [&](const char* line) { headers.reset(curl_slist_append(headers.release(), line)); };
  // An empty Expect header stops libcurl from waiting for 100 Continue before it sends the body.
  addHeader("Expect:");
  for (const std::string& line : request.headers) addHeader(line.c_str());
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its time-outs, as multithreaded use requires.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Below 1 byte a second for idleRead (seconds to libcurl), the transfer fails as timed out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts.idleRead.count()));
  // Each exchange opens its own connection and closes it afterwards.
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Made before the share is set, so the handle lets go of the share on every exit, raises
  // included. It is declared after error, received and headers, so it is destroyed first and the
  // handle is reset before those buffers go.
  const ShareGuard detach(c);
  if (request.share) {
    curl_easy_setopt(c, CURLOPT_SHARE, request.share);
    // An empty cookie file name turns on the cookie engine without reading any file.
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &received);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &received);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  if (request.post) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  if (const ProxySnapshot* proxy = request.proxy) {
    // An empty proxy also keeps the environment's proxy variables out.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy->on ? proxy->host.c_str() : "");
    if (proxy->on) {
      curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
      curl_easy_setopt(c, CURLOPT_PROXYPORT, proxy->port);
      if (!proxy->user.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy->user.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy->pass.c_str());
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      }
    }
  }

  // A cancel already set means no connection is made at all.
  if (tCancel && tCancel->load()) throw TransferError(HttpClient::CancelledMessage);
  const CURLcode rc = curl_easy_perform(c);
  // Checked before rc, so the cap and the pace report their own messages rather than a write error
  // or an abort.
  if (received.tooLarge) throw TransferError(HttpClient::ReplyTooLargeMessage);
  if (received.tooSlow)
    throw TransferError(TransferPace::TooSlowMessage(timeouts.leastBytes, timeouts.paceWindow));
  if (rc == CURLE_ABORTED_BY_CALLBACK) throw TransferError(HttpClient::CancelledMessage);
  // libcurl's error buffer is more specific; the generic text is the fallback.
  if (rc != CURLE_OK)
    throw TransferError(NetworkFailure::Text(rc, error[0] ? error : curl_easy_strerror(rc)));
  OneReply reply;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  // A reply with no status line gets one made from the code, e.g. status 204 gives "HTTP status
  // 204".
  reply.statusLine =
      received.statusLine.empty() ? "HTTP status " + std::to_string(reply.status) : received.statusLine;
  char* location = nullptr;
  // Filled only for a 3xx reply with a Location header, resolved by libcurl to an absolute URL.
  curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
  if (location) reply.location = location;
  reply.body = std::move(received.body);
  return reply;
}

// One form post, following redirects when the proxy branch asked for it.
// Returns the status and the body; raises TransferError for a failed transfer
// and for a status outside the 200 range.
int transfer(const std::string& startUrl, const std::string& body, const ProxySnapshot& proxy,
             const ClientState& client, const HttpClient::Timeouts& timeouts, std::string& replyBody) {
  // Only a post carries the form content type. A redirected GET sends no extra headers.
  static const std::vector<std::string> kPostHeaders{"Content-Type: application/x-www-form-urlencoded"};
  static const std::vector<std::string> kNoHeaders;
  std::string url = startUrl;
  bool post = true;
  for (int redirects = 0;; ++redirects) {
    OneReply reply = performOnce({.url = url,
                                  .post = post,
                                  .body = body,
                                  .headers = post ? kPostHeaders : kNoHeaders,
                                  .proxy = &proxy,
                                  .share = client.share},
                                 timeouts);
    const long status = reply.status;
    // Without followRedirects, a 3xx falls through to the status check and raises with its status
    // line.
    if (status >= 300 && status < 400 && proxy.followRedirects) {
      if (reply.location.empty()) throw TransferError(reply.statusLine);
      if (redirects + 1 > kMaxRedirects) throw TransferError("Maximum number of redirects exceeded");
      // A redirect that keeps the method re-sends the body: only to the same server.
      if (status == 307 || status == 308) {
        // A GET, after an earlier 301, 302 or 303, may go to any server.
        if (post && !sameOrigin(url, reply.location))
          throw TransferError("Redirect to another server refused");
      } else {
        // Every other 3xx turns the post into a GET without a body from then on.
        post = false;
      }
      url = reply.location;
      continue;
    }
    // Only 200..299 returns; e.g. 404 raises with the received status line as its text.
    if (status < 200 || status > 299) throw TransferError(reply.statusLine);
    replyBody = std::move(reply.body);
    return static_cast<int>(status);
  }
}

}  // namespace

int HttpClient::PostForm(const std::string& url, const StringList& fields, StringList& reply,
                         const StringList& settings) {
  // Held for the whole call, so a concurrent reset or drop cannot free the share in use.
  const auto client = acquireClient();
  // This runs outside the try, so a malformed proxy port raises runtime_error to the caller
  // instead of returning -2.
  const ProxySnapshot proxy = applyProxySettings(*client, settings);
  const std::string body = formcodec::requestBody(fields);
  // Read once, so a setTimeouts call during the exchange applies from the next call.
  const Timeouts limits = timeouts();
  try {
    std::string replyBody;
    const int status = transfer(url, body, proxy, *client, limits, replyBody);
    // Only 200 fills reply; any other 2xx returns its status with reply untouched.
    if (status == 200) reply.setText(replyBody);
    return status;
  } catch (const TransferError& e) {
    // A failed exchange starts the next one on new objects throughout.
    tHandle.discard();
    // The error text takes the reply's place so the caller can show it.
    reply.setText(e.what());
    // Other threads keep the client they hold. The next acquireClient makes a new one with no
    // cookies and the proxy off.
    dropClient(client);
    return -2;
  }
}

HttpClient::Response HttpClient::Exchange(const std::string& method, const std::string& url,
                                          std::string_view body, const std::vector<std::string>& headers) {
  if (method != "GET" && method != "POST") throw std::invalid_argument("unsupported HTTP method " + method);
  globalInit();
  try {
    // No proxy snapshot and no share: the proxy environment variables apply, and no cookies are
    // sent or kept. Any status, 3xx included, is returned as it came.
    OneReply reply = performOnce({.url = url,
                                  .post = method == "POST",
                                  .body = body,
                                  .headers = headers,
                                  .proxy = nullptr,
                                  .share = nullptr},
                                 timeouts());
    return Response{static_cast<int>(reply.status), std::move(reply.statusLine), std::move(reply.body)};
  } catch (const TransferError& e) {
    tHandle.discard();
    // Only a failed transfer raises here. A completed exchange returns whatever its status.
    throw TransferFailed(e.what());
  }
}

// Scopes nest, each restoring the flag it replaced, and only this thread's exchanges see the flag.
// The flag must outlive the scope.
HttpClient::CancelScope::CancelScope(const std::atomic<bool>& cancel) : previous_(tCancel) {
  tCancel = &cancel;
}

HttpClient::CancelScope::~CancelScope() { tCancel = previous_; }

// Later exchanges get a new client; exchanges in flight keep theirs.
void HttpClient::reset() {
  std::lock_guard lock(gClientMutex);
  gClient.reset();
}

bool HttpClient::exists() {
  std::lock_guard lock(gClientMutex);
  return gClient != nullptr;
}

// Guarded by the client mutex as well. Each exchange copies the value when it starts.
void HttpClient::setTimeouts(Timeouts timeouts) {
  std::lock_guard lock(gClientMutex);
  gTimeouts = timeouts;
}

HttpClient::Timeouts HttpClient::timeouts() {
  std::lock_guard lock(gClientMutex);
  return gTimeouts;
}

}  // namespace velqa
