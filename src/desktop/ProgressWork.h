#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>

class QWidget;

namespace velqa {

// Runs long work on a worker thread while a modal progress box shows how far
// it got: the window keeps painting, and the operator may cancel. Made and
// run on the window thread; the work never touches widgets.
class ProgressWork {
 public:
  // `working` shows while parts are counted; `finishing` once all are done
  // and the work completes what it made (its length unknown).
  ProgressWork(QWidget* parent, QString caption, QString working, QString finishing);

  // Runs work and returns once it has ended; an error it raises is raised
  // here again.
  void run(const std::function<void()>& work);

  // From the work: how many of how many parts are done. False once the
  // operator has cancelled: the work should then stop.
  bool report(std::size_t done, std::size_t total);
  bool cancelled() const { return cancelled_; }

 private:
  QWidget* parent_;
  QString caption_, working_, finishing_;
  std::atomic<std::size_t> done_{0}, total_{0};
  std::atomic<bool> cancelled_{false};
};

}  // namespace velqa
