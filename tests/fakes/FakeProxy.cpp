/*
 * A loopback HTTP proxy for tests. serve() runs on the server thread: it records each request
 * under the mutex, compares its Proxy-Authorization with the value set by requireAuth, and
 * forwards accepted requests through a fresh httplib client to an origin on 127.0.0.1. The
 * origin's status, body, Content-Type and two of its headers are copied back. start() and stop()
 * wrap the loopback helpers, and requests() reads the same guarded record.
 */
#include "fakes/FakeProxy.h"

#include "fakes/LoopbackServer.h"

#include <mutex>
#include <thread>

namespace velqa::test {

struct FakeProxy::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex m;
  std::vector<RecordedRequest> recorded;
  std::string expectedAuth;  // the whole Proxy-Authorization value, empty when none is asked

  void serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest request = loopback::record(req);
    std::string expected;
    {
      std::lock_guard lock(m);
      recorded.push_back(request);
      expected = expectedAuth;
    }
    if (!expected.empty() && request.header("Proxy-Authorization") != expected) {
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"fake proxy\"");
      return;
    }
    // Absolute target: http://host:port/path
    const std::string& target = request.target;
    const std::string prefix = "http://";
    const auto hostStart = target.rfind(prefix, 0) == 0 ? prefix.size() : std::string::npos;
    const auto pathStart = hostStart == std::string::npos ? std::string::npos : target.find('/', hostStart);
    const std::string authority =
        hostStart == std::string::npos ? std::string() : target.substr(hostStart, pathStart - hostStart);
    const auto colon = authority.rfind(':');
    const std::string host = authority.substr(0, colon);
    // Without a colon, substr(0, npos) returns the whole authority, so a bare host with no port is
    // refused by the colon test rather than by the host test.
    if (host != "127.0.0.1" || colon == std::string::npos) {
      res.status = 502;
      return;
    }
    httplib::Client origin(host, std::stoi(authority.substr(colon + 1)));
    origin.set_tcp_nodelay(true);
    const std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    httplib::Headers headers;
    // Host and the proxy-only headers are dropped, and so are Content-Type and Content-Length,
    // because Post sets those from its body and content-type arguments.
    for (const auto& [key, value] : req.headers)
      if (!sameText(key, "Proxy-Authorization") && !sameText(key, "Proxy-Connection") &&
          !sameText(key, "Content-Type") && !sameText(key, "Content-Length") && !sameText(key, "Host"))
        headers.emplace(key, value);
    const auto contentType = req.get_header_value("Content-Type");
    // Only POST carries a body onward; every other method is forwarded as a GET.
    auto result = req.method == "POST" ? origin.Post(path.c_str(), headers, req.body, contentType.c_str())
                                       : origin.Get(path.c_str(), headers);
    if (!result) {
      res.status = 502;
      return;
    }
    res.status = result->status;
    for (const auto& [key, value] : result->headers)
      if (sameText(key, "Set-Cookie") || sameText(key, "Location")) res.set_header(key.c_str(), value);
    res.set_content(result->body, result->get_header_value("Content-Type").c_str());
  }
};

FakeProxy::FakeProxy() : d(std::make_unique<Impl>()) {}

FakeProxy::~FakeProxy() { stop(); }

void FakeProxy::start() {
  if (d->thread.joinable()) return;
  d->port =
      loopback::start(d->server, d->thread,
                      [this](const httplib::Request& req, httplib::Response& res) { d->serve(req, res); });
}

void FakeProxy::stop() { loopback::stop(d->server, d->thread); }

int FakeProxy::port() const { return d->port; }

void FakeProxy::requireAuth(const std::string& user, const std::string& password) {
  std::lock_guard lock(d->m);
  d->expectedAuth = httplib::make_basic_authentication_header(user, password, true).second;
}

std::vector<RecordedRequest> FakeProxy::requests() const {
  std::lock_guard lock(d->m);
  return d->recorded;
}

}  // namespace velqa::test
