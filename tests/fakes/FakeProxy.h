#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeService.h"

namespace velqa::test {

// An HTTP proxy on 127.0.0.1 for the proxy tests. It records every request
// (with its Proxy-Authorization header) and forwards it to the target when the
// target is on 127.0.0.1, answering 502 otherwise. With requireAuth set it
// answers 407 to requests without those basic credentials.
class FakeProxy {
 public:
  FakeProxy();
  ~FakeProxy();
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  void start();
  void stop();
  int port() const;
  void requireAuth(const std::string& user, const std::string& password);
  std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace velqa::test
