/*
 * Runs one carried call and frees it, and tells whether the caller is on the application's thread.
 */
#include "desktop/UTMethodWrapper.h"

#include <QCoreApplication>
#include <QThread>
#include <memory>

namespace velqa {

void RunWrapperAndFree(TUTMethodWrapper* wrapper) {
  const std::unique_ptr<TUTMethodWrapper> owned(wrapper);
  if (owned) owned->Execute();
}

bool IsWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // With no application object yet, every thread counts as the window thread.
  return !app || QThread::currentThread() == app->thread();
}

}  // namespace velqa
