#pragma once

#include <functional>

class QObject;

namespace velqa {

// A parameterless method (a thread body).
using TThreadMethod = std::function<void()>;
// A notify event: called only when set, with its sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// One call packaged so that it can be carried to the window thread. The
// program's workers post through WindowPost; the wrappers stay as the thread
// design's named unit of one carried call (run once, freed also when it
// raises).
class TUTMethodWrapper {
 public:
  virtual ~TUTMethodWrapper() = default;
  virtual void Execute() {}
};

// Runs wrapper->Execute() and frees the wrapper, also when Execute raises; the
// error then passes on to the caller.
void RunWrapperAndFree(TUTMethodWrapper* wrapper);

// Whether the calling thread is the window (application) thread.
bool IsWindowThread();

}  // namespace velqa
