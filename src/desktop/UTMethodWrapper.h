#pragma once

#include <functional>

class QObject;

namespace velqa {

// A parameterless method (a thread body).
using TThreadMethod = std::function<void()>;
// A notify event: called only when set, with its sender.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// One call packaged so that it can be carried to the window thread.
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

// Runs method on the window thread while the calling thread waits; on the
// window thread (or without an application) it runs at once. An error raised
// by method passes on to the caller. The window thread must not be blocked
// waiting for the caller meanwhile, or both wait for ever.
void Synchronize(const TThreadMethod& method);

}  // namespace velqa
