#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/DatabaseFiles.h"
#include "platform/OwnerOnly.h"

namespace velqa {

namespace {

[[noreturn]] void fail(int error, const std::string& path) {
  throw std::system_error(error, std::generic_category(), path);
}

// A file opened for reading: never one that a database connection of the
// process has open (closing this handle would drop that connection's locks),
// never a folder.
class Source {
 public:
  explicit Source(const std::string& path) : path_(path) {
    DatabaseFiles::refuseHeld(path);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(errno, path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno, path);
    if (S_ISDIR(st.st_mode)) fail(EISDIR, path);
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~Source() { ::close(fd_); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  std::uint64_t size() const { return size_; }
  // The next piece into buffer; 0 at the end.
  std::size_t read(char* buffer, std::size_t size) {
    while (true) {
      const ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) fail(errno, path_);
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

std::string readFileBytes(const std::string& path, std::size_t maxBytes) {
  Source in(path);
  if (in.size() > maxBytes) throw FileTooLarge(path);
  std::string bytes;
  char buffer[65536];
  while (const std::size_t n = in.read(buffer, sizeof buffer)) {
    // The file may grow while it is read.
    if (n > maxBytes - bytes.size()) throw FileTooLarge(path);
    bytes.append(buffer, n);
  }
  return bytes;
}

std::optional<std::uint64_t> readableFileSize(const std::string& path) {
  try {
    return Source(path).size();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void copyFileBytes(const std::string& from, const std::string& to, AtomicFileWriter::Existing existing,
                   AtomicFileWriter::Flush flush) {
  Source in(from);
  AtomicFileWriter out(to, OwnerOnly::FileMode, flush);
  char buffer[65536];
  while (const std::size_t n = in.read(buffer, sizeof buffer)) out.write(buffer, n);
  out.commit(existing);
}

}  // namespace velqa
