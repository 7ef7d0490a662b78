#include "desktop/ServiceCall.h"

#include "desktop/OffWindowThread.h"
#include "gateway/HttpClient.h"

namespace velqa {

bool ServiceCall::run(const std::function<void()>& request) {
  cancel_ = false;
  running_ = true;
  try {
    RunOffWindowThread([&] {
      const HttpClient::CancelScope scope(cancel_);
      request();
    });
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
  return !cancel_;
}

}  // namespace velqa
