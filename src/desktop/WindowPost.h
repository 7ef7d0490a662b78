#pragma once

#include <QMetaObject>
#include <functional>
#include <mutex>

namespace velqa {

// The way from a worker thread back to one window: each step posted runs on
// the window's thread later, unless the window has detached (it is going) by
// then. The window and its worker share it, so a worker that outlives the
// window finds nothing to post to.
template <class Window>
class WindowPost {
 public:
  explicit WindowPost(Window* window) : window_(window) {}

  void post(std::function<void(Window&)> step) {
    const std::lock_guard lock(mutex_);
    if (!window_) return;
    Window* w = window_;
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
