// A program folder and an account database of their own (shared as
// GMyADO), a scripted operator and a fixed clock, and the small files an MMS
// is made of.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data/PublicOperate.h"
#include "messages/TMMs.h"
#include "platform/Clock.h"
#include "platform/ScriptedPrompt.h"
#include "support/TempHome.h"

namespace velqa::test {

class MmsFixture : public testing::Test {
 public:
  // "Now" of every test: 2026-12-14 15:00:00 local time.
  static Clock::TimePoint now() { return localTime(2026, 12, 14, 15, 0, 0); }
  static constexpr const char* kStamp = "20261214150000";

  void SetUp() override {
    home_ = std::make_unique<TempHome>();
    ResetSharedState();
    database_ = home_->newAccount("alice");
    PointGMyADOAt(database_);
    prompt_ = std::make_shared<ScriptedPrompt>();
    setPromptService(prompt_);
    clock_ = std::make_shared<FixedClock>(now());
    setClock(clock_);
    CurrentMms() = TMMs{};
  }

  void TearDown() override {
    CurrentMms() = TMMs{};
    setClock(std::make_shared<SystemClock>());
    setPromptService(nullptr);
    ResetSharedState();
    home_.reset();
  }

  // A file of `size` bytes (a repeating pattern) in the program folder.
  std::string file(const std::string& name, std::size_t size) const {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    return home_->writeFile(name, bytes);
  }
  std::string home() const { return home_->path(); }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  std::unique_ptr<TempHome> home_;
  std::string database_;
  std::shared_ptr<ScriptedPrompt> prompt_;
  std::shared_ptr<FixedClock> clock_;
};

}  // namespace velqa::test
