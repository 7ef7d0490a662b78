#include "desktop/ModalTask.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "desktop/TProgressForm.h"

namespace velqa {
namespace {

// The step runs off the window thread, behind the modal progress window,
// and its result comes back to the caller.
TEST(ModalTask, RunsTheStepOnAWorkerBehindAModalWindow) {
  QThread* stepThread = nullptr;
  bool modal = false;
  const int result = ModalTask::Run<int>(nullptr, "处理", [&](TaskProgress& progress) {
    stepThread = QThread::currentThread();
    progress.stage("第一步");
    progress.percent(50);
    // The window is up while the step runs.
    for (int i = 0; i < 200 && !modal; ++i) {
      QMetaObject::invokeMethod(
          qApp,
          [&modal] { modal = qobject_cast<TProgressForm*>(QApplication::activeModalWidget()) != nullptr; },
          Qt::BlockingQueuedConnection);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_NE(stepThread, QThread::currentThread());
  EXPECT_TRUE(modal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ModalTask, AnErrorOfTheStepIsRaisedOnTheWindowThread) {
  EXPECT_THROW(ModalTask::Run(nullptr, "处理", [](TaskProgress&) { throw std::runtime_error("磁盘已满"); }),
               std::runtime_error);
}

// 取消 (or closing the window) asks the step to stop; the window stays until
// the step has ended.
TEST(ModalTask, CancelAsksTheStepToStopAndWaitsForIt) {
  bool stillShownAfterCancel = false;
  QTimer::singleShot(20, [&] {
    auto* form = qobject_cast<TProgressForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->close();
    stillShownAfterCancel = form->isVisible();
    EXPECT_EQ(form->Label1()->text(), "正在取消…");
    EXPECT_FALSE(form->Button1()->isEnabled());
  });
  const bool sawCancel = ModalTask::Run<bool>(nullptr, "处理", [](TaskProgress& progress) {
    for (int i = 0; i < 1000; ++i) {
      if (progress.cancelled()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  });
  EXPECT_TRUE(sawCancel);
  EXPECT_TRUE(stillShownAfterCancel);
}

TEST(ModalTask, QuittingAsksAStepThatOffersCancelToStop) {
  struct Case {
    ModalTask::Cancel cancel;
    bool stopped;
  };
  for (const Case c : {Case{ModalTask::Cancel::Offered, true}, Case{ModalTask::Cancel::NotOffered, false}}) {
    QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
    const bool stopped = ModalTask::Run<bool>(
        nullptr, "处理",
        [](TaskProgress& progress) {
          // Long enough that only a stop ends it early, short enough to run out.
          for (int i = 0; i < 200; ++i) {
            if (progress.cancelled()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          return false;
        },
        c.cancel);
    EXPECT_EQ(stopped, c.stopped);
  }
}

}  // namespace
}  // namespace velqa
