#pragma once

#include <atomic>
#include <functional>

namespace velqa {

// Runs one service request on a worker thread while the window thread keeps
// handling its events, so the window answers and its cancel or quit can end
// the request. Made and used on the window thread.
class ServiceCall {
 public:
  // Runs request (which must not touch widgets) and returns once it has
  // ended. True when it ran to its end without being cancelled. An error the
  // request raises is raised here again.
  bool run(const std::function<void()>& request);
  // Asks the running request to end now (its exchange fails at once); run()
  // then returns false. Called from an event handler while run() waits.
  void cancel() { cancel_ = true; }
  bool running() const { return running_; }

 private:
  std::atomic<bool> cancel_{false};
  bool running_ = false;
};

}  // namespace velqa
