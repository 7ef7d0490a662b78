/*
 * Enforces the restore's limits while bytes are written. Download writes are checked against free
 * space. The first 100 inflated bytes are gathered across writes until the header gives the
 * database's declared size; after that, writes may not pass that size, and finish() demands
 * exactly that many bytes. The inflation-ratio check applies only if downloadLength was called
 * before the header completed, since a zero length skips it.
 */
#include "maintenance/RestoreGuard.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <limits>

#include "data/AccountDatabase.h"

namespace velqa {

namespace {

// A database header is 100 bytes; the first 20 tell a database from a Jet
// file or anything else.
constexpr std::size_t kHeader = 100;
constexpr std::size_t kKind = 20;

std::uint64_t fileSystemFree(const std::string& folder) {
  struct statvfs st;
  // Unknown: the writes themselves then say what is wrong.
  if (::statvfs(folder.c_str(), &st) != 0) return std::numeric_limits<std::uint64_t>::max();
  // f_bavail counts the blocks free to unprivileged processes, in units of f_frsize.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Rounds up to whole MiB: 1 byte gives "1 MB", 1048577 bytes give "2 MB", 0 gives "0 MB".
std::string megabytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

// Most significant byte first: the bytes 0x10 0x00 read with size 2 give 4096.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

RestoreGuard::RestoreGuard(std::string folder, std::string shown, RestoreLimits limits,
                           TaskProgress& progress)
    : folder_(std::move(folder)), shown_(std::move(shown)), limits_(std::move(limits)), progress_(progress) {
  // When no free-space source is given, the file system's own figure is used.
  if (!limits_.freeSpace) limits_.freeSpace = fileSystemFree;
}

void RestoreGuard::checkCancel() const {
  if (progress_.cancelled()) throw RestoreCancelled();
}

void RestoreGuard::room(std::uint64_t bytes) const {
  const std::uint64_t free = limits_.freeSpace(folder_);
  // The first test keeps the unsigned subtraction from wrapping. With 300 MiB free and a 256 MiB
  // margin, a 50 MiB request is refused because only 44 MiB are left.
  if (free >= limits_.freeMargin && free - limits_.freeMargin >= bytes) return;
  throw RestoreRefused("磁盘空间不足：还原还要写入 " + megabytes(bytes) + "，磁盘只有 " + megabytes(free) +
                       "可用，且须留出 " + megabytes(limits_.freeMargin));
}

void RestoreGuard::downloadLength(std::uint64_t bytes) {
  // Kept for judgeHeader's ratio check; it is atomic because it may be set from another thread
  // than the writes.
  downloadLength_ = bytes;
  room(bytes);
}

void RestoreGuard::beforeDownloadWrite(std::size_t size) {
  checkCancel();
  // Each chunk is checked alone against what is free at that moment, which already reflects
  // earlier chunks.
  room(size);
}

void RestoreGuard::beforeDatabaseWrite(const unsigned char* bytes, std::size_t size) {
  checkCancel();
  // The header may arrive split across pieces, so only the bytes still missing from the first 100
  // are taken, and it is judged after each addition.
  if (header_.size() < kHeader) {
    header_.append(reinterpret_cast<const char*>(bytes), std::min(size, kHeader - header_.size()));
    judgeHeader(false);
  }
  // While declared_ is 0 the size is unknown and there is no bound to check yet.
  if (declared_ != 0 && written_ + size > declared_)
    throw RestoreRefused("备份文件解压后比其中数据库文件头所记的大小（" + std::to_string(declared_) +
                         " 字节）更长：" + shown_);
  room(size);
  written_ += size;
}

void RestoreGuard::judgeHeader(bool whole) {
  // HeaderProblem runs once 20 bytes are known, again on each later call, and at finish() even
  // when the header is shorter.
  if (header_.size() >= kKind || whole) {
    if (std::string problem = AccountDatabase::HeaderProblem(header_, shown_); !problem.empty())
      throw RestoreRefused(problem);
  }
  if (declared_ != 0 || (header_.size() < kHeader && !whole)) return;
  if (header_.size() < kHeader) throw RestoreRefused("备份文件解压后的数据库不完整：" + shown_);

  // The page size (1 standing for 65536) times the page count, valid when
  // the change counter equals the "version valid for" number, as every
  // database the engine has written since 2010 keeps them.
  const std::uint32_t sizeField = bigEndian(header_, 16, 2);
  const std::uint64_t pageSize = sizeField == 1 ? 65536 : sizeField;
  const std::uint32_t pages = bigEndian(header_, 28, 4);
  const bool valid = pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0 && pages > 0 &&
                     bigEndian(header_, 24, 4) == bigEndian(header_, 92, 4);
  if (!valid) throw RestoreRefused("备份文件中的数据库文件头没有记下数据库的大小：" + shown_);
  // For example, a page-size field of 4096 and 250 pages declare 1,024,000 bytes; a field of 1
  // with 2 pages declares 131,072.
  const std::uint64_t declared = pageSize * pages;
  if (declared > limits_.maxDatabaseBytes)
    throw RestoreRefused("备份文件中的数据库有 " + megabytes(declared) + "，超过了允许的 " +
                         megabytes(limits_.maxDatabaseBytes) + "：" + shown_);
  const std::uint64_t stream = downloadLength_;
  // A 1000-byte download can inflate to at most about 1 MB, so a declared 2,000,000 bytes gives
  // 1937 and is refused.
  if (stream != 0 && declared / kMaxInflateRatio > stream)
    throw RestoreRefused("备份文件中的数据库文件头所记的大小（" + megabytes(declared) + "）不可能由 " +
                         std::to_string(stream) + " 字节的备份文件解压得到：" + shown_);
  // The whole declared database must fit, not only the next piece.
  room(declared);
  declared_ = declared;
}

void RestoreGuard::finish() {
  // Also reports a header that never reached 100 bytes, including an empty stream.
  judgeHeader(true);
  if (written_ != declared_)
    throw RestoreRefused("备份文件解压后的数据库不完整（" + std::to_string(written_) +
                         " 字节，其文件头所记的是 " + std::to_string(declared_) + " 字节）：" + shown_);
}

}  // namespace velqa
