/*
 * Runs the carried notify event with its sender.
 */
#include "desktop/UTNotifyEventWrapper.h"

#include <utility>

namespace velqa {

TUTNotifyEventWrapper::TUTNotifyEventWrapper(QObject* Sender, TNotifyEvent Event)
    : FEvent(std::move(Event)), FSender(Sender) {}

void TUTNotifyEventWrapper::Execute() {
  // An unset event does nothing.
  if (FEvent) FEvent(FSender);
}

}  // namespace velqa
