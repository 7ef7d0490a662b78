/*
 * Gives one test a program folder of its own: a mkdtemp directory that VELQA_HOME names while the
 * object lives, with the program's path lookup reset after each change of the variable.
 */
#include "support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/AppPath.h"

namespace fs = std::filesystem;

namespace velqa::test {

TempHome::TempHome() {
  std::string pattern = (fs::temp_directory_path() / "velqa-data-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
  setenv("VELQA_HOME", path_.c_str(), 1);
  resetAppPath();
  // Construction fails unless appPath now returns this folder and the template database is in it.
  if (appPath() != path_) throw std::runtime_error("VELQA_HOME not taken");
  if (!fs::exists(path_ + "DataBase/smsdata.mdb")) throw std::runtime_error("template database not seeded");
}

TempHome::~TempHome() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
  unsetenv("VELQA_HOME");
  resetAppPath();
}

std::string TempHome::newAccount(const std::string& account) const {
  const std::string target = path_ + "DataBase/" + account + ".mdb";
  fs::copy_file(path_ + "DataBase/smsdata.mdb", target);
  return target;
}

std::string TempHome::writeFile(const std::string& name, const std::string& bytes) const {
  const std::string target = path_ + name;
  std::ofstream(target, std::ios::binary) << bytes;
  return target;
}

}  // namespace velqa::test
