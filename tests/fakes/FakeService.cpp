/*
 * A fake SMS gateway on loopback. serve() records each request and then picks a reply from, in
 * turn: the built-in file-host pages, a scripted queue, handler or fixed reply, the FakeAccount
 * model, or the default "errcode=0&codetext=ok". It then writes that reply in the way its Kind
 * demands. One mutex guards the scripts, the records, the file-host state and the stop and release
 * flags. One condition variable wakes both stalled replies and waitForRequests. Form bodies are
 * decoded in the service's double-escaped code page 936 form, and replies are encoded in the same
 * form.
 */
#include "fakes/FakeService.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "fakes/FakeAccount.h"
#include "fakes/LoopbackServer.h"
#include "platform/Cp936.h"

namespace velqa::test {

namespace {

// Only ASCII letters are lowered, so the high bytes of code page 936 text pass through unchanged.
// The result keys the scripts map.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes %XX escapes (and "+" when plusIsSpace); a malformed escape stays as it is.
std::string unescape(std::string_view text, bool plusIsSpace, bool* malformed) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (plusIsSpace && c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // An escape needs two characters after the '%'. "%41" becomes 'A', but a "%4" at the end is
      // kept as the raw '%' followed by '4', and malformed is set.
      const bool room = i + 2 < text.size();
      const int hi = room ? hexDigit(text[i + 1]) : -1;
      const int lo = room ? hexDigit(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        if (malformed) *malformed = true;
        out.push_back(c);
        continue;
      }
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Every byte except ASCII letters and digits becomes an uppercase %XX escape. For example, a space
// (0x20) becomes "%20" and the byte 0xB5 becomes "%B5".
std::string escapeForReply(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 15]);
    }
  }
  return out;
}

std::string pageOf(const std::string& path) {
  std::string page = path.substr(0, path.find('?'));
  const auto slash = page.rfind('/');
  return slash == std::string::npos ? page : page.substr(slash + 1);
}

// Decoding stops at the first character outside the alphabet, including '=' padding. A byte is
// emitted each time eight bits have built up. For example, "QQ==": the two Q's are 16 and 16,
// which makes 12 bits. After the second Q the count is 4, so the byte is ((16<<6)|16)>>4 = 65,
// which is 'A'. Decoding then stops at '='.
std::string decodeBase64(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      break;
    bits = (bits << 6) | static_cast<unsigned>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Only parts without a file name count as form fields, so a file part with the same name is never
// read as a field.
const MultipartPart* partNamed(const RecordedRequest& request, const std::string& name) {
  for (const auto& part : request.parts)
    if (part.name == name && part.fileName.empty()) return &part;
  return nullptr;
}

std::string fieldOf(const RecordedRequest& request, const std::string& name) {
  const MultipartPart* part = partNamed(request, name);
  // A missing field reads as an empty string.
  return part ? cp936::toUtf8(part->content) : std::string();
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (sameText(key, name)) return value;
  return {};
}

// Each "name=value" line has its name converted to code page 936 unescaped and its value converted
// and then escaped. Lines are joined with '&'. A line without '=' is converted but never escaped.
FakeReply FakeReply::pairs(const StringList& lines) {
  FakeReply reply;
  for (std::size_t i = 0; i < lines.count(); ++i) {
    if (i) reply.body.push_back('&');
    const auto eq = lines[i].find('=');
    if (eq == std::string::npos) {
      reply.body += cp936::fromUtf8(lines[i]);
      continue;
    }
    reply.body += cp936::fromUtf8(lines[i].substr(0, eq)) + "=" +
                  escapeForReply(cp936::fromUtf8(lines[i].substr(eq + 1)));
  }
  return reply;
}

FakeReply FakeReply::raw(std::string bytes, int status) {
  FakeReply reply;
  reply.body = std::move(bytes);
  reply.status = status;
  return reply;
}

FakeReply FakeReply::withStatus(int status) { return raw({}, status); }

// Every '&' splits the body, so a trailing '&' adds an empty final field. Names are converted but
// not unescaped.
StringList decodeFormBody(const std::string& body, bool* malformed) {
  StringList fields;
  if (body.empty()) return fields;
  std::size_t start = 0;
  while (true) {
    const auto amp = body.find('&', start);
    const std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    const auto eq = pair.find('=');
    if (eq == std::string::npos) {
      fields.add(cp936::toUtf8(pair));
    } else {
      // The wire escaping first, then the field's own.
      const std::string once = unescape(std::string_view(pair).substr(eq + 1), false, malformed);
      fields.add(cp936::toUtf8(pair.substr(0, eq)) + "=" + cp936::toUtf8(unescape(once, true, malformed)));
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return fields;
}

struct FakeService::Impl {
  // replyFor checks queued first (each entry used once), then handler, then fixed.
  struct Script {
    std::optional<FakeReply> fixed;
    std::deque<FakeReply> queued;
    Handler handler;
  };

  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex m;
  mutable std::condition_variable changed;
  std::map<std::string, Script> scripts;  // by lowered page name
  std::vector<RecordedRequest> recorded;
  bool recording = true;
  bool stopping = false;
  // A counter rather than a flag, so every stall that noted an older value wakes on the next
  // release().
  std::uint64_t releases = 0;
  std::map<std::string, std::string> fileHostLogins;                      // account -> password
  std::map<std::string, std::shared_ptr<const std::string>> hostedFiles;  // "UserFile/<name>" -> bytes

  bool scripted(const std::string& page) const {
    std::lock_guard lock(m);
    return scripts.count(lowered(page)) > 0;
  }

  bool validLogin(const std::string& account, const std::string& password) const {
    std::lock_guard lock(m);
    const auto it = fileHostLogins.find(account);
    return it != fileHostLogins.end() && it->second == password;
  }

  // upfile.asp: keeps the file for its own account only.
  FakeReply upload(RecordedRequest& request) {
    const auto refuse = [](const std::string& why) {
      return FakeReply::raw(cp936::fromUtf8("上传失败：" + why));
    };
    const std::string account = fieldOf(request, "account");
    if (!validLogin(account, fieldOf(request, "password"))) return refuse("账号或密码错误");
    if (fieldOf(request, "filepath") != "UserFile") return refuse("目录错误");
    MultipartPart* file = nullptr;
    for (auto& part : request.parts)
      if (part.name == "file1" && !part.fileName.empty()) file = &part;
    if (!file) return refuse("没有文件");
    const std::string name = cp936::toUtf8(file->fileName);
    if (name != account + "data.txt") return refuse("文件名与账号不符");
    {
      std::lock_guard lock(m);
      hostedFiles["UserFile/" + name] = std::make_shared<const std::string>(std::move(file->content));
    }
    return FakeReply::raw(cp936::fromUtf8("<html>文件上传成功</html>"));
  }

  // UserFile/<name>: a kept file, to the account it belongs to.
  FakeReply download(const RecordedRequest& request, const std::string& path) {
    const std::string authorization = request.header("Authorization");
    // Without a "Basic " prefix the login is empty, no colon is found, and the reply is 401. The
    // split is at the first colon, so a password may itself contain colons.
    const std::string login =
        authorization.rfind("Basic ", 0) == 0 ? cp936::toUtf8(decodeBase64(authorization.substr(6))) : "";
    const auto colon = login.find(':');
    const std::string account = login.substr(0, colon);
    if (colon == std::string::npos || !validLogin(account, login.substr(colon + 1))) {
      FakeReply reply = FakeReply::withStatus(401);
      reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"UserFile\"");
      return reply;
    }
    // The path is unescaped without treating '+' as a space and then converted to UTF-8. Another
    // account's file gets 403 even when it is kept.
    const std::string name = cp936::toUtf8(unescape(path, false, nullptr));
    if (name != "UserFile/" + account + "data.txt") return FakeReply::withStatus(403);
    std::lock_guard lock(m);
    const auto it = hostedFiles.find(name);
    if (it == hostedFiles.end()) return FakeReply::withStatus(404);
    FakeReply reply;
    // The reply shares the kept bytes, so a later hostFile() for the same path replaces the map
    // entry without touching a reply already being sent.
    reply.file = it->second;
    reply.contentType = "text/plain";
    return reply;
  }
  std::shared_ptr<FakeAccount> account;

  // A script with an exhausted queue and neither a handler nor a fixed reply falls through to the
  // account model. The handler and the model run after the lock is released, so they may call back
  // into the service.
  FakeReply replyFor(const RecordedRequest& request) {
    Handler handler;
    std::shared_ptr<FakeAccount> model;
    {
      std::lock_guard lock(m);
      auto it = scripts.find(lowered(request.page));
      if (it != scripts.end()) {
        Script& script = it->second;
        if (!script.queued.empty()) {
          FakeReply next = std::move(script.queued.front());
          script.queued.pop_front();
          return next;
        }
        if (script.handler) {
          handler = script.handler;
        } else if (script.fixed) {
          return *script.fixed;
        }
      }
      model = account;
    }
    if (handler) return handler(request);
    if (model) {
      if (auto answer = model->answer(request)) return *std::move(answer);
    }
    return FakeReply::raw("errcode=0&codetext=ok");
  }

  void serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest request = loopback::record(req);
    request.page = pageOf(req.path);
    // A release counts for every request that had arrived by then, so a
    // test that saw the request may release it before the stall begins.
    std::uint64_t seen;
    {
      std::lock_guard lock(m);
      seen = releases;
      // With recording off the request is not stored, but the release count is still noted.
      if (recording) recorded.push_back(request);
    }
    // Wakes waitForRequests callers so they can count the new record.
    changed.notify_all();

    // The file host's pages, unless the test scripts them itself.
    std::string path = request.target.substr(0, request.target.find('?'));
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    FakeReply reply;
    if (path == "upfile.asp" && req.method == "POST" && !scripted(request.page))
      reply = upload(request);
    else if (path.rfind("UserFile/", 0) == 0 && req.method == "GET" && !scripted(request.page))
      reply = download(request, path);
    else
      reply = replyFor(request);
    // The wait ends on stop() or on any release() after the request was recorded. With stallFor
    // set, the scripted reply is sent anyway once that time passes.
    if (reply.kind == FakeReply::Kind::Stall) {
      std::unique_lock lock(m);
      const auto done = [&] { return stopping || releases != seen; };
      if (reply.stallFor.count() > 0)
        changed.wait_for(lock, reply.stallFor, done);
      else
        changed.wait(lock, done);
    }
    res.status = reply.status;
    for (const auto& [key, value] : reply.headers) res.set_header(key.c_str(), value);
    if (reply.kind == FakeReply::Kind::CloseMidReply) {
      // The full length is announced but only half is written before false aborts the connection.
      // An empty body is replaced by 64 'x' bytes, so 32 bytes go out.
      auto body = std::make_shared<std::string>(reply.body.empty() ? std::string(64, 'x') : reply.body);
      res.set_content_provider(body->size(), reply.contentType.c_str(),
                               [body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write(body->data(), body->size() / 2);
                                 return false;
                               });
      return;
    }
    if (reply.kind == FakeReply::Kind::Hold) {
      auto body = std::make_shared<std::string>(reply.body);
      // The first call writes the body. Later calls, or the first one when the body is empty, poll
      // every 20 ms until stop() or until the client is gone, then return false.
      res.set_content_provider(static_cast<std::size_t>(reply.announced), reply.contentType.c_str(),
                               [this, body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset == 0 && !body->empty())
                                   return sink.write(body->data(), body->size());
                                 std::unique_lock lock(m);
                                 while (!stopping && sink.is_writable())
                                   changed.wait_for(lock, std::chrono::milliseconds(20));
                                 return false;
                               });
      return;
    }
    if (reply.kind == FakeReply::Kind::Endless) {
      auto chunk = std::make_shared<std::string>(reply.body);
      // The same chunk is written on every call until stop() sets stopping.
      res.set_chunked_content_provider(reply.contentType.c_str(),
                                       [this, chunk](std::size_t, httplib::DataSink& sink) {
                                         {
                                           std::lock_guard lock(m);
                                           if (stopping) return false;
                                         }
                                         return sink.write(chunk->data(), chunk->size());
                                       });
      return;
    }
    if (reply.kind == FakeReply::Kind::Trickle) {
      // The sent counter walks the body byte by byte modulo its size. An empty body is replaced by
      // "x" so the modulo never divides by zero.
      auto body = std::make_shared<std::string>(reply.body.empty() ? std::string("x") : reply.body);
      auto sent = std::make_shared<std::size_t>(0);
      res.set_chunked_content_provider(reply.contentType.c_str(), [this, body, sent, every = reply.every](
                                                                      std::size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(every);
        {
          std::lock_guard lock(m);
          if (stopping) return false;
        }
        return sink.write(body->data() + (*sent)++ % body->size(), 1);
      });
      return;
    }
    if (reply.file) {
      res.set_content_provider(
          reply.file->size(), reply.contentType.c_str(),
          [file = reply.file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Each write is capped at 4 << 20 = 4194304 bytes.
            return sink.write(file->data() + offset, std::min<std::size_t>(length, 4 << 20));
          });
      return;
    }
    // A non-200 reply with an empty body gets no content set, so only its status and headers are
    // sent.
    if (!reply.body.empty() || reply.status == 200) res.set_content(reply.body, reply.contentType.c_str());
  }
};

FakeService::FakeService() : d(std::make_unique<Impl>()) {}

FakeService::~FakeService() { stop(); }

void FakeService::start() {
  if (d->thread.joinable()) return;
  d->port =
      loopback::start(d->server, d->thread,
                      [this](const httplib::Request& req, httplib::Response& res) { d->serve(req, res); });
}

// stopping is set and waiters are notified before the server stops, so stalled handlers and Hold,
// Endless and Trickle providers return and their connections can close.
void FakeService::stop() {
  {
    std::lock_guard lock(d->m);
    d->stopping = true;
  }
  d->changed.notify_all();
  loopback::stop(d->server, d->thread);
}

int FakeService::port() const { return d->port; }

std::string FakeService::baseAddress() const { return "http://127.0.0.1:" + std::to_string(d->port) + "/"; }

std::string FakeService::url(const std::string& page) const { return baseAddress() + page; }

void FakeService::reply(const std::string& page, const StringList& utf8Pairs) {
  reply(page, FakeReply::pairs(utf8Pairs));
}

// Setting a fixed reply clears any handler but leaves queued replies in place.
void FakeService::reply(const std::string& page, FakeReply reply) {
  std::lock_guard lock(d->m);
  auto& script = d->scripts[lowered(page)];
  script.fixed = std::move(reply);
  script.handler = nullptr;
}

void FakeService::queue(const std::string& page, FakeReply reply) {
  std::lock_guard lock(d->m);
  d->scripts[lowered(page)].queued.push_back(std::move(reply));
}

// A handler takes precedence over the fixed reply until reply() clears it.
void FakeService::handle(const std::string& page, Handler handler) {
  std::lock_guard lock(d->m);
  d->scripts[lowered(page)].handler = std::move(handler);
}

// The default duration of 0 stalls until release() or stop().
void FakeService::stall(const std::string& page, std::chrono::milliseconds duration) {
  FakeReply stalled = FakeReply::raw("errcode=0&codetext=ok");
  stalled.kind = FakeReply::Kind::Stall;
  stalled.stallFor = duration;
  reply(page, std::move(stalled));
}

void FakeService::closeMidReply(const std::string& page) {
  FakeReply broken = FakeReply::raw("errcode=0&codetext=this+reply+is+cut+short+on+purpose");
  broken.kind = FakeReply::Kind::CloseMidReply;
  reply(page, std::move(broken));
}

void FakeService::endless(const std::string& page) {
  std::string chunk;
  // The chunk holds 4096 pairs, "codetext=0&" up to "codetext=4095&".
  for (int i = 0; i < 4096; ++i) chunk += "codetext=" + std::to_string(i) + "&";
  FakeReply forever = FakeReply::raw(std::move(chunk));
  forever.kind = FakeReply::Kind::Endless;
  reply(page, std::move(forever));
}

void FakeService::trickle(const std::string& page, std::chrono::milliseconds every) {
  FakeReply slow = FakeReply::raw("errcode=0&codetext=slow&");
  slow.kind = FakeReply::Kind::Trickle;
  slow.every = every;
  reply(page, std::move(slow));
}

void FakeService::release() {
  {
    std::lock_guard lock(d->m);
    ++d->releases;
  }
  d->changed.notify_all();
}

std::vector<RecordedRequest> FakeService::requests(const std::string& page) const {
  std::lock_guard lock(d->m);
  std::vector<RecordedRequest> out;
  for (const auto& r : d->recorded)
    if (sameText(r.page, page)) out.push_back(r);
  return out;
}

std::vector<RecordedRequest> FakeService::allRequests() const {
  std::lock_guard lock(d->m);
  return d->recorded;
}

std::size_t FakeService::requestCount(const std::string& page) const {
  std::lock_guard lock(d->m);
  return static_cast<std::size_t>(std::count_if(d->recorded.begin(), d->recorded.end(),
                                                [&](const auto& r) { return sameText(r.page, page); }));
}

// The predicate is rechecked on each notification from serve(). The function returns false if the
// count is not reached before the timeout.
bool FakeService::waitForRequests(const std::string& page, std::size_t count,
                                  std::chrono::milliseconds timeout) const {
  std::unique_lock lock(d->m);
  return d->changed.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(d->recorded.begin(), d->recorded.end(), [&](const auto& r) {
             return sameText(r.page, page);
           })) >= count;
  });
}

void FakeService::clearRequests() {
  std::lock_guard lock(d->m);
  d->recorded.clear();
}

void FakeService::setRecording(bool on) {
  std::lock_guard lock(d->m);
  d->recording = on;
}

void FakeService::fileHostAccount(const std::string& account, const std::string& password) {
  std::lock_guard lock(d->m);
  d->fileHostLogins[account] = password;
}

void FakeService::hostFile(const std::string& path, std::string bytes) {
  std::lock_guard lock(d->m);
  d->hostedFiles[path] = std::make_shared<const std::string>(std::move(bytes));
}

std::optional<std::string> FakeService::hostedFile(const std::string& path) const {
  std::lock_guard lock(d->m);
  const auto it = d->hostedFiles.find(path);
  if (it == d->hostedFiles.end()) return std::nullopt;
  return *it->second;
}

// The service keeps the model through a shared pointer, and replyFor copies that pointer, so an
// answer already under way finishes with the account that was replaced.
FakeAccount& FakeService::account(const std::string& name, const std::string& password) {
  auto model = std::make_shared<FakeAccount>(name, password);
  std::lock_guard lock(d->m);
  d->account = model;
  return *model;
}

// Binds an ephemeral loopback port, reads its number and closes the socket without listening, so
// connecting there is refused. Port 1 is used if any step fails.
std::string FakeService::refusedAddress() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 1;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (fd >= 0) ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

}  // namespace velqa::test
