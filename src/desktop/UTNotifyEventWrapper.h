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

}  // namespace velqa
