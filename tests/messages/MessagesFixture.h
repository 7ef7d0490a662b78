// An account database of its own in a temporary program folder, shared as
// GMyADO, a scripted operator and a fixed clock, for the windows and rules of
// the message library and the history lists.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/PublicOperate.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/ScriptedPrompt.h"
#include "support/OnModal.h"
#include "support/TempHome.h"

namespace velqa::test {

class MessagesFixture : public testing::Test {
 public:
  // "Now" of every test: 2026-12-14 10:00:00 local time.
  static Clock::TimePoint now() { return localTime(2026, 12, 14, 10, 0, 0); }

  void SetUp() override {
    home_ = std::make_unique<TempHome>();
    ResetSharedState();
    PointGMyADOAt(home_->newAccount("alice"));
    prompt_ = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt_);
    clock_ = std::make_shared<FixedClock>(now());
    setClock(clock_);
  }

  void TearDown() override {
    watchers_.reset();
    setClock(nullptr);
    setPromptService(nullptr);
    ResetSharedState();
    home_.reset();
  }

  TMyADO& db() { return GMyADO(); }
  void exec(const std::string& sql, const SqlParams& params = {}) {
    const ExecResult done = db().ExecSQL(sql, params);
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }
  std::string value(const std::string& sql, const SqlParams& params = {}) {
    return db().QueryValue(sql, params).value_or("NULL");
  }
  // The first column of every row, joined by "|".
  std::string column(const std::string& sql) {
    StringList list;
    db().QueryColumn(sql, list);
    std::string out;
    for (std::size_t i = 0; i < list.count(); ++i) out += (i ? "|" : "") + list[i];
    return out;
  }

  template <typename T>
  void onModal(std::function<void(T&)> step, int within = 5000) {
    test::onModal<T>(watchers_.get(), std::move(step), within);
  }

  std::unique_ptr<TempHome> home_;
  std::shared_ptr<ScriptedPrompt> prompt_;
  std::shared_ptr<FixedClock> clock_;
  std::shared_ptr<Clipboard> clipboard_ = Clipboard::memory();
  std::unique_ptr<QObject> watchers_ = std::make_unique<QObject>();
};

}  // namespace velqa::test
