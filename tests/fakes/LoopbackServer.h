#pragma once

#include <httplib.h>

#include <thread>

#include "fakes/FakeService.h"

// What the fake service and the fake proxy share: a cpp-httplib server on
// 127.0.0.1 with an ephemeral port, and the record of one request.
namespace velqa::test::loopback {

// Serves handler for GET and POST on a background thread; returns the port.
int start(httplib::Server& server, std::thread& thread, const httplib::Server::Handler& handler);
void stop(httplib::Server& server, std::thread& thread);
// The request as the fakes record it (page left empty).
RecordedRequest record(const httplib::Request& req);

}  // namespace velqa::test::loopback
