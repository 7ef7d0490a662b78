#include "desktop/ServiceCall.h"

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <thread>

#include "gateway/HttpClient.h"

namespace velqa {

bool ServiceCall::run(const std::function<void()>& request) {
  cancel_ = false;
  running_ = true;
  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      const HttpClient::CancelScope scope(cancel_);
      request();
    } catch (...) {
      error = std::current_exception();
    }
    // Queued: the loop may not be running yet, and it lives until join().
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  running_ = false;
  if (error) std::rethrow_exception(error);
  return !cancel_;
}

}  // namespace velqa
