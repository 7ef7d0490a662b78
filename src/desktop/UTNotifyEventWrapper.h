#pragma once

#include "desktop/UTMethodWrapper.h"

namespace velqa {

// Carries one notify event and its sender to the window thread.
class TUTNotifyEventWrapper : public TUTMethodWrapper {
 public:
  TUTNotifyEventWrapper(QObject* Sender, TNotifyEvent Event);
  void Execute() override;

  TNotifyEvent FEvent;
  QObject* FSender;
};

// A handler that touches windows calls this with itself: on the window thread
// the event runs at once; elsewhere it is wrapped, run on the window thread
// while the caller waits, and the wrapper freed.
void SynchronizeEvent(QObject* Sender, const TNotifyEvent& Event);

}  // namespace velqa
