/*
 * Checks that ProgressWork::run blocks the caller while its callable runs on another thread,
 * rethrows the callable's exception, and lets a cancel click in the modal progress box make report
 * return false.
 */
#include "desktop/ProgressWork.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace velqa {
namespace {

TEST(ProgressWork, TheWorkRunsOffTheWindowThreadAndItsErrorComesBack) {
  ProgressWork work(nullptr, "导出数据", "正在导出...", "正在保存...");
  std::thread::id ranOn;
  work.run([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_THROW(work.run([] { throw std::runtime_error("磁盘已满"); }), std::runtime_error);
}

TEST(ProgressWork, TheOperatorsCancelReachesTheWorkAndTheWindowKeepsAnswering) {
  ProgressWork work(nullptr, "导出数据", "正在导出...", "正在保存...");
  int ticks = 0;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&] {
    ++ticks;
    // The box shows once the work has lasted a moment; then the operator cancels.
    if (auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
      EXPECT_EQ(box->windowTitle(), "导出数据");
      if (auto* cancel = box->findChild<QPushButton*>()) cancel->click();
    }
  });
  clock.start(20);
  std::size_t done = 0;
  work.run([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With a total of a million and one step per millisecond, the work cannot finish first; the 20
    // s deadline ends the loop if the cancel never arrives.
    while (work.report(++done, 1000000) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_TRUE(work.cancelled());
  // The ticks show that the window thread kept handling events during run.
  EXPECT_GT(ticks, 5);  // events were handled while the work ran
}

}  // namespace
}  // namespace velqa
