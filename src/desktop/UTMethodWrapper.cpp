#include "desktop/UTMethodWrapper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <memory>
#include <stdexcept>

namespace velqa {

void RunWrapperAndFree(TUTMethodWrapper* wrapper) {
  const std::unique_ptr<TUTMethodWrapper> owned(wrapper);
  if (owned) owned->Execute();
}

bool IsWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void Synchronize(const TThreadMethod& method) {
  if (!method) return;
  if (IsWindowThread()) {
    method();
    return;
  }
  // The event loop must never see an exception: it is caught there and
  // raised again on the waiting thread.
  std::exception_ptr error;
  const bool delivered = QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        try {
          method();
        } catch (...) {
          error = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (!delivered) throw std::runtime_error("the window thread cannot be reached");
  if (error) std::rethrow_exception(error);
}

}  // namespace velqa
