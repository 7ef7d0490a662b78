#pragma once

#include <QThread>

#include "desktop/MyThreadList.h"
#include "desktop/UTMethodWrapper.h"
#include "desktop/UTNotifyEventWrapper.h"

namespace velqa {

// Runs one method once on a new thread and frees itself when it has run.
// Create it on the window thread (its deletion is posted there) and keep no
// owning reference; a QPointer tells when it is gone. An error escaping the
// method ends the thread quietly. Bodies never touch widgets: they post such
// work to the window thread through WindowPost.
class TMyThread final : public QThread {
 public:
  explicit TMyThread(TThreadMethod Method);

 protected:
  void run() override;

 private:
  TThreadMethod FMethod;
};

}  // namespace velqa
