// The account database a benchmark works on: a fresh copy of the template in
// a scratch folder of its own, filled with contacts, removed at the end.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "data/MyADO.h"
#include "platform/AppPath.h"
#include "support/MemberFill.h"

namespace velqa::test {

class BenchBook {
 public:
  // n contacts in the group (see fillContacts), in "<name>.mdb".
  BenchBook(const std::string& name, std::int64_t group, std::size_t n)
      : dir_(std::filesystem::temp_directory_path() /
             ("velqa-bench-" + name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / (name + ".mdb")).string();
    std::filesystem::copy_file(resourcePath() + "DataBase/smsdata.mdb", path_);
    TMyADO db(path_);
    if (!db.IsOpen()) throw std::runtime_error("cannot open " + path_);
    fillContacts(db, group, n);
  }  // the connection closes: the log is folded into the file
  ~BenchBook() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  BenchBook(const BenchBook&) = delete;
  BenchBook& operator=(const BenchBook&) = delete;

  const std::string& path() const { return path_; }
  // A file beside the database.
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

}  // namespace velqa::test
