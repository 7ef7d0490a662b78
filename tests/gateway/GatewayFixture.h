#pragma once

#include <gtest/gtest.h>

#include "fakes/FakeService.h"
#include "gateway/HttpClient.h"
#include "gateway/SmsSendUnit.h"

namespace velqa::test {

// A running fake service and a fresh HTTP client state for every test.
class GatewayTest : public testing::Test {
 protected:
  void SetUp() override {
    HttpClient::reset();
    HttpClient::setTimeouts({});
    svc.start();
  }
  void TearDown() override {
    svc.stop();
    HttpClient::reset();
    HttpClient::setTimeouts({});
  }

  // One exchange to a page of the fake with the given settings.
  StringList exchange(const std::string& page, const StringList& params, StringList reply = {}) {
    TSmsSend::Request(svc.url(page), params, reply, settings);
    return reply;
  }

  FakeService svc;
  StringList settings;
};

}  // namespace velqa::test

namespace velqa {
// Readable failures: the lines, not the bytes of the object.
inline void PrintTo(const StringList& list, std::ostream* os) {
  *os << "{";
  for (std::size_t i = 0; i < list.count(); ++i) *os << (i ? ", " : "") << '"' << list[i] << '"';
  *os << "}";
}
}  // namespace velqa
