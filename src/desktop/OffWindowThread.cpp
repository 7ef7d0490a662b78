#include "desktop/OffWindowThread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <thread>

namespace velqa {

void RunOffWindowThread(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // Queued: the loop may not be running yet, and it lives until join().
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace velqa
