#include "fakes/LoopbackServer.h"

#include <chrono>
#include <stdexcept>

namespace velqa::test::loopback {

namespace {

// The parts of the multipart body being answered on this thread, in wire
// order (the parsed request keeps them sorted by name only); the record of
// the request takes them over.
thread_local std::vector<MultipartPart>* tParts = nullptr;

}  // namespace

int start(httplib::Server& server, std::thread& thread, const httplib::Server::Handler& handler) {
  // Without it keep-alive answers come 44 ms late.
  server.set_tcp_nodelay(true);
  server.Post(".*", [handler](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& content) {
    httplib::Request full = req;
    if (!req.is_multipart_form_data()) {
      content([&full](const char* data, std::size_t n) {
        full.body.append(data, n);
        return true;
      });
      handler(full, res);
      return;
    }
    std::vector<MultipartPart> parts;
    content(
        [&parts](const httplib::MultipartFormData& header) {
          parts.push_back({header.name, header.filename, header.content_type, {}});
          return true;
        },
        [&parts](const char* data, std::size_t n) {
          parts.back().content.append(data, n);
          return true;
        });
    struct Forget {
      ~Forget() { tParts = nullptr; }
    } forget;
    tParts = &parts;
    handler(full, res);
  });
  server.Get(".*", handler);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("a fake cannot bind 127.0.0.1");
  thread = std::thread([&server] { server.listen_after_bind(); });
  // stop() only reaches a server that already runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port;
}

void stop(httplib::Server& server, std::thread& thread) {
  if (!thread.joinable()) return;
  server.stop();
  thread.join();
}

RecordedRequest record(const httplib::Request& req) {
  RecordedRequest request;
  request.method = req.method;
  request.target = req.target.empty() ? req.path : req.target;
  request.rawBody = req.body;
  for (const auto& [key, value] : req.headers) request.headers.emplace_back(key, value);
  if (tParts) {
    request.parts = std::move(*tParts);
  } else {
    request.fields = decodeFormBody(req.body, &request.malformedBody);
  }
  return request;
}

}  // namespace velqa::test::loopback
