#pragma once

#include <QMetaObject>
#include <functional>
#include <mutex>
#include <utility>

namespace velqa {

// The way back from worker threads to one window: post() runs a step on the
// window's thread later, unless the window has gone by then. The window
// detaches the link first thing in its destructor; a worker holds the link
// (shared) and never the window, so it can outlive the window safely.
template <class Window>
class WindowLink {
 public:
  explicit WindowLink(Window* window) : window_(window) {}

  // From any thread; never waits for the window thread.
  void post(std::function<void(Window&)> step) {
    const std::lock_guard lock(mutex_);
    if (!window_) return;
    Window* w = window_;
    // A step still queued when the window goes is dropped with it.
    QMetaObject::invokeMethod(
        w, [w, step = std::move(step)] { step(*w); }, Qt::QueuedConnection);
  }
  void detach() {
    const std::lock_guard lock(mutex_);
    window_ = nullptr;
  }

 private:
  std::mutex mutex_;
  Window* window_;
};

}  // namespace velqa
