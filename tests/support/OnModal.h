#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace velqa::test {

// Runs `step` on the next modal dialog of type T as soon as it is shown
// (polling the event loop, at most `within`: a few seconds unless told). The watcher dies with
// `owner`, so one a test left unused cannot act on the next test's windows.
template <typename T>
void onModal(QObject* owner, std::function<void(T&)> step, int within = 5000) {
  auto* timer = new QTimer(owner);
  auto elapsed = std::make_shared<QElapsedTimer>();
  elapsed->start();
  QObject::connect(timer, &QTimer::timeout, [timer, elapsed, step, within] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      step(*dialog);
      return;
    }
    if (elapsed->elapsed() > within) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no " << T::staticMetaObject.className() << " was shown";
    }
  });
  timer->start(5);
}

}  // namespace velqa::test
