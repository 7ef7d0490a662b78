/*
 * Checks that a TMyThread runs its callable exactly once on a thread other than the window thread
 * and then deletes itself, even when the callable throws or is null. It also checks that a
 * TMyThreadList runs its methods and then its events in order, passes itself as sender and stops
 * at the first error, and that a TUTNotifyEventWrapper carried to the window thread runs once and
 * is freed. Each test holds its thread only through a QPointer, which turns null when the object
 * is destroyed, so waitGone is how a test learns that the thread ended and freed itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTest>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "desktop/MyThread.h"

namespace velqa {
namespace {

// Ten seconds: a thread that never frees itself fails the test instead of hanging it.
constexpr int kWaitMs = 10000;

bool waitGone(const QPointer<QThread>& thread) {
  // qWaitFor keeps handling events while it polls, and returns false on timeout.
  return QTest::qWaitFor([&] { return thread.isNull(); }, kWaitMs);
}

TEST(MyThread, RunsTheMethodOnceOffTheWindowThreadAndFreesItself) {
  std::atomic<int> runs = 0;
  std::atomic<bool> onWindowThread = true;
  // The test never calls start: constructing the thread is enough for it to run.
  QPointer<QThread> thread = new TMyThread([&] {
    ++runs;
    // These are atomics because the worker writes them and the test thread reads them.
    onWindowThread = IsWindowThread();
  });
  ASSERT_TRUE(waitGone(thread));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(onWindowThread);
}

TEST(MyThread, AnErrorEndsTheThreadQuietly) {
  QPointer<QThread> thread = new TMyThread([] { throw std::runtime_error("boom"); });
  EXPECT_TRUE(waitGone(thread));
  QPointer<QThread> unset = new TMyThread(nullptr);
  EXPECT_TRUE(waitGone(unset));
}

TEST(MyThreadList, RunsMethodsThenEventsInOrderSkippingUnsetOnes) {
  std::vector<std::string> calls;  // written by the worker only, read after it is gone
  QObject* sender = nullptr;
  auto* list = new TMyThreadList({[&] { calls.push_back("m1"); }, nullptr, [&] { calls.push_back("m2"); }},
                                 {nullptr,
                                  [&](QObject* s) {
                                    calls.push_back("e1");
                                    sender = s;
                                  }},
                                 true);
  QPointer<QThread> thread = list;
  EXPECT_TRUE(list->coInitialize());
  ASSERT_TRUE(waitGone(thread));
  // The two null entries are skipped, and both methods run before the event.
  EXPECT_EQ(calls, (std::vector<std::string>{"m1", "m2", "e1"}));
  EXPECT_EQ(sender, static_cast<QObject*>(list));  // compared as an address only: it is freed
}

TEST(MyThreadList, EmptyOrFailingListsStillFreeThemselves) {
  QPointer<QThread> empty = new TMyThreadList({}, {}, false);
  std::atomic<bool> afterError = false;
  QPointer<QThread> failing = new TMyThreadList({[] { throw 1; }, [&] { afterError = true; }},
                                                {[&](QObject*) { afterError = true; }}, false);
  EXPECT_TRUE(waitGone(empty));
  EXPECT_TRUE(waitGone(failing));
  // The first method's throw stops the list: neither the second method nor the event runs.
  EXPECT_FALSE(afterError);
}

// Counts its own deletion.
class CountedWrapper : public TUTNotifyEventWrapper {
 public:
  CountedWrapper(QObject* sender, TNotifyEvent event, std::atomic<int>& freed)
      : TUTNotifyEventWrapper(sender, std::move(event)), freed_(freed) {}
  ~CountedWrapper() override { ++freed_; }

 private:
  std::atomic<int>& freed_;
};

TEST(NotifyEventWrapper, RunsOnceOnTheThreadItIsCarriedToAndIsFreed) {
  QObject sender;
  std::atomic<int> calls = 0, freed = 0;
  std::atomic<bool> onWindowThread = false;
  std::atomic<QObject*> seenSender = nullptr;
  std::atomic<bool> errorPassedOn = false;
  const TNotifyEvent handler = [&](QObject* s) {
    ++calls;
    onWindowThread = IsWindowThread();
    seenSender = s;
  };
  // BlockingQueuedConnection holds the worker until the call has returned on the application's
  // thread, so each wrapper is used up before the next one is made.
  const auto carry = [](const std::function<void()>& call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
  };
  QPointer<QThread> thread = new TMyThread([&] {
    auto* wrapper = new CountedWrapper(&sender, handler, freed);
    // The wrapper is made on the worker but run and freed on the window thread.
    carry([wrapper] { RunWrapperAndFree(wrapper); });
    // A failing call frees its wrapper too and its error passes on.
    auto* failing = new CountedWrapper(
        &sender, [](QObject*) { throw std::runtime_error("x"); }, freed);
    carry([failing, &errorPassedOn] {
      try {
        RunWrapperAndFree(failing);
      } catch (const std::runtime_error&) {
        errorPassedOn = true;
      }
    });
  });
  ASSERT_TRUE(waitGone(thread));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onWindowThread);
  EXPECT_EQ(seenSender.load(), &sender);
  // Both wrappers were deleted, the failing one included.
  EXPECT_EQ(freed, 2);
  EXPECT_TRUE(errorPassedOn);
}

}  // namespace
}  // namespace velqa
