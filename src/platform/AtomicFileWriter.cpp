#include "platform/AtomicFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/DatabaseFiles.h"
#include "platform/OwnerOnly.h"

namespace velqa {

namespace {

// Pieces smaller than this are gathered before they are written.
constexpr std::size_t kGather = 1 << 20;

[[noreturn]] void fail(int error, const std::string& path) {
  throw std::system_error(error, std::generic_category(), path);
}

// Renames without ever replacing a file at `to`. Where the file system cannot
// rename that way (some network and removable file systems), a hard link does
// the same; where neither is possible, a look just before the rename is the
// best left.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path, mode_t mode, Flush flush)
    : path_(std::move(path)), flush_(flush) {
  temp_ = path_ + ".XXXXXX";
  fd_ = OwnerOnly::createTemporary(temp_, mode);
  if (fd_ < 0) fail(errno, path_);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFileWriter::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  if (pending_.size() + size > kGather) drain();
  if (size >= kGather) {
    writeOut(bytes, size);
    return;
  }
  pending_.append(bytes, size);
}

void AtomicFileWriter::drain() {
  writeOut(pending_.data(), pending_.size());
  pending_.clear();
}

void AtomicFileWriter::writeOut(const char* bytes, std::size_t size) {
  if (fd_ < 0) fail(EBADF, path_);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno, path_);
    if (n == 0) fail(EIO, path_);
    done += static_cast<std::size_t>(n);
  }
}

void AtomicFileWriter::commit(Existing existing) {
  // Never in place of a database that a connection of the process has open:
  // its later writes would go to a file that no longer has a name.
  if (DatabaseFiles::isHeld(path_)) fail(EBUSY, path_);
  drain();
  int error = flush_ == Flush::NotNeeded || ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0) {
    if (existing == Existing::Keep)
      error = renameNoReplace(temp_, path_);
    else if (::rename(temp_.c_str(), path_.c_str()) != 0)
      error = errno;
  }
  if (error != 0) fail(error, path_);
  committed_ = true;
}

}  // namespace velqa
