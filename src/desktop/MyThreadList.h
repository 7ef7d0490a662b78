#pragma once

#include <QThread>
#include <vector>

#include "desktop/UTMethodWrapper.h"

namespace velqa {

// Runs a list of methods, then a list of notify events (sender: this thread),
// on a new thread, and frees itself afterwards. Unset entries are skipped; an
// error ends the run quietly. Create it on the window thread.
//
// FCoInitialize is kept for callers that ask for per-thread set-up of the
// database layer; SQLite needs none, so it changes nothing.
class TMyThreadList final : public QThread {
 public:
  TMyThreadList(std::vector<TThreadMethod> Methods, std::vector<TNotifyEvent> Events, bool CoInit);

  bool coInitialize() const { return FCoInitialize; }

 protected:
  void run() override;

 private:
  std::vector<TThreadMethod> FMethods;
  std::vector<TNotifyEvent> FEvents;
  bool FCoInitialize;
};

}  // namespace velqa
