#include "fakes/LoopbackServer.h"

#include <chrono>
#include <stdexcept>

namespace velqa::test::loopback {

int start(httplib::Server& server, std::thread& thread, const httplib::Server::Handler& handler) {
  // Without it keep-alive answers come 44 ms late.
  server.set_tcp_nodelay(true);
  server.Post(".*", handler);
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
  request.fields = decodeFormBody(req.body, &request.malformedBody);
  return request;
}

}  // namespace velqa::test::loopback
