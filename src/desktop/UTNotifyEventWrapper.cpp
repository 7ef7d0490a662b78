#include "desktop/UTNotifyEventWrapper.h"

#include <utility>

namespace velqa {

TUTNotifyEventWrapper::TUTNotifyEventWrapper(QObject* Sender, TNotifyEvent Event)
    : FEvent(std::move(Event)), FSender(Sender) {}

void TUTNotifyEventWrapper::Execute() {
  if (FEvent) FEvent(FSender);
}

void SynchronizeEvent(QObject* Sender, const TNotifyEvent& Event) {
  if (!Event) return;
  if (IsWindowThread()) {
    Event(Sender);
    return;
  }
  auto* wrapper = new TUTNotifyEventWrapper(Sender, Event);
  Synchronize([wrapper] { RunWrapperAndFree(wrapper); });
}

}  // namespace velqa
