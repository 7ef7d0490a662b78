#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace velqa {

// A file that appears under its name only when it is whole: the bytes go to a
// temporary file beside the target (created at once, so another writer, such
// as the database engine, may fill it by its name), which commit() flushes to
// disk and renames to the target. Without commit() the temporary file is
// removed, so a failure never leaves a half-written file under the name.
// Every failure raises std::system_error with the failing call's errno.
class AtomicFileWriter {
 public:
  enum class Existing { Replace, Keep };
  // Whether commit() first waits for the bytes to reach the disk. A working
  // file that no later run reads needs not: after a crash it is made afresh.
  enum class Flush { ToDisk, NotNeeded };

  // The file gets `mode` whatever the umask (OwnerOnly).
  explicit AtomicFileWriter(std::string path, mode_t mode = 0600, Flush flush = Flush::ToDisk);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  const std::string& path() const { return path_; }
  const std::string& tempPath() const { return temp_; }

  // Small pieces are gathered and written in large ones.
  void write(const void* data, std::size_t size);
  // With Existing::Keep a file already at the target is never replaced:
  // commit() then raises EEXIST and removes the temporary file.
  void commit(Existing existing = Existing::Replace);

 private:
  std::string path_;
  std::string temp_;
  void writeOut(const char* bytes, std::size_t size);
  void drain();

  int fd_ = -1;
  Flush flush_;
  std::string pending_;
  bool committed_ = false;
};

}  // namespace velqa
