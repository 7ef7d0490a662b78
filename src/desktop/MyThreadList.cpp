#include "desktop/MyThreadList.h"

#include <utility>

namespace velqa {

TMyThreadList::TMyThreadList(std::vector<TThreadMethod> Methods, std::vector<TNotifyEvent> Events,
                             bool CoInit)
    : FMethods(std::move(Methods)), FEvents(std::move(Events)), FCoInitialize(CoInit) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  start();
}

void TMyThreadList::run() {
  try {
    for (const auto& method : FMethods)
      if (method) method();
    for (const auto& event : FEvents)
      if (event) event(this);
  } catch (...) {
    // Nothing may escape a thread; the bodies report their own failures.
  }
}

}  // namespace velqa
