#include "desktop/MyThread.h"

#include <utility>

namespace velqa {

TMyThread::TMyThread(TThreadMethod Method) : FMethod(std::move(Method)) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

void TMyThread::run() {
  try {
    if (FMethod) FMethod();
  } catch (...) {
    // Nothing may escape a thread; the body reports its own failures.
  }
}

}  // namespace velqa
