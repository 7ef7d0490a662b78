// The message library's fixture at the time an MMS is generated, with no
// composition yet, and the small files an MMS is made of.
#pragma once

#include <filesystem>
#include <string>

#include "MessagesFixture.h"
#include "messages/TMMs.h"

namespace velqa::test {

class MmsFixture : public MessagesFixture {
 public:
  // The package generated now is named after 2026-12-14 15:00:00.
  static constexpr const char* kStamp = "20261214150000";

  void SetUp() override {
    MessagesFixture::SetUp();
    clock_->set(localTime(2026, 12, 14, 15, 0, 0));
    CurrentMms() = TMMs{};
  }
  void TearDown() override {
    CurrentMms() = TMMs{};
    MessagesFixture::TearDown();
  }

  // A file of `size` bytes (a repeating pattern) in the program folder.
  std::string file(const std::string& name, std::size_t size) const {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    return home_->writeFile(name, bytes);
  }
  std::string home() const { return home_->path(); }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }
};

}  // namespace velqa::test
