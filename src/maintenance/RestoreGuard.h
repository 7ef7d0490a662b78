#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "maintenance/CompressUnit.h"
#include "platform/TaskProgress.h"

namespace velqa {

// Raised by RestoreGuard with the reason in words for the operator.
class RestoreRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by RestoreGuard once the operator has cancelled.
class RestoreCancelled {};

// How far an online restore may go in what it writes to disk.
struct RestoreLimits {
  // The largest database a backup may inflate to.
  std::uint64_t maxDatabaseBytes = kMaxInflatedBytes;
  // What the disk keeps free whatever the restore writes: the restore itself
  // still needs room for the safety copy and for writing the database back.
  std::uint64_t freeMargin = 256ull << 20;
  // The bytes free for this process on the file system that holds `folder`;
  // the file system's own figure (statvfs) when left empty.
  std::function<std::uint64_t(const std::string& folder)> freeSpace;
};

// Watches what an online restore writes as it downloads the backup and
// inflates it, and stops it before harm is done: the inflated bytes must
// start with a database header that records the database's size, that size
// must be one the download can hold (zlib inflates at most 1032 bytes from
// one) and fit on the disk with the margin left free, and the stream must
// not inflate past it. Every write first checks the free space and whether
// the operator cancelled. Thread-safe in the one way a restore uses it: the
// download's length may be told from another thread than the writes.
class RestoreGuard {
 public:
  // The most bytes deflate gives back for one byte of stream.
  static constexpr std::uint64_t kMaxInflateRatio = 1032;

  // folder: where the download and the database are written; shown: the
  // backup's name in messages.
  RestoreGuard(std::string folder, std::string shown, RestoreLimits limits, TaskProgress& progress);

  // The download declared its length: it must fit on the disk.
  void downloadLength(std::uint64_t bytes);
  // Before `size` bytes of the download are written.
  void beforeDownloadWrite(std::size_t size);
  // Before each piece of the inflated database is written, in order.
  void beforeDatabaseWrite(const unsigned char* bytes, std::size_t size);
  // Once the stream is whole: it gave the whole database its header declared.
  void finish();

 private:
  void room(std::uint64_t bytes) const;
  void judgeHeader(bool whole);
  void checkCancel() const;

  std::string folder_;
  std::string shown_;
  RestoreLimits limits_;
  TaskProgress& progress_;
  std::atomic<std::uint64_t> downloadLength_{0};
  std::string header_;
  std::uint64_t declared_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace velqa
