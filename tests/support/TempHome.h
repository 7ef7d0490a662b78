#pragma once

#include <string>

namespace velqa::test {

// A program directory of its own for one test: VELQA_HOME points at a fresh
// temporary folder (seeded with the template database) until destruction.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The folder, with a trailing "/".
  const std::string& path() const { return path_; }
  // A new account database copied from the template; returns its path.
  std::string newAccount(const std::string& account) const;
  // Writes bytes to a file below the folder; returns its path.
  std::string writeFile(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace velqa::test
