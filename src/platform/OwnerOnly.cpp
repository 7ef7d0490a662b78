/*
 * Makes the program's folders and files with exact owner-only modes, whatever the umask.
 * makeFolder climbs from the path to the nearest existing folder, then creates the missing ones
 * from the outermost in. createFile and createTemporary open a new file and pass its descriptor
 * through owned(), which sets the mode and removes the file if that fails. narrow strips group and
 * other bits from a folder or file that is already there.
 */
#include "platform/OwnerOnly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace velqa {

namespace {

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives a file just made its exact mode; -1 with errno set, the file removed,
// when it cannot be given.
int owned(int fd, const std::string& path, mode_t mode) {
  // A failed open (fd < 0) passes through with its own errno; fchmod sets the mode exactly,
  // because the mode given to open was cut by the umask.
  if (fd < 0 || ::fchmod(fd, mode) == 0) return fd;
  // Saved because close and unlink may overwrite errno before the caller reads it.
  const int error = errno;
  ::close(fd);
  ::unlink(path.c_str());
  errno = error;
  return -1;
}

}  // namespace

bool OwnerOnly::makeFolder(const std::string& path, Existing existing) {
  namespace fs = std::filesystem;
  if (isFolder(path)) {
    if (existing == Existing::Narrow) narrow(path);
    return true;
  }
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  // The missing folders, made from the outermost in, each 0700.
  std::vector<std::string> missing;
  // For "/a/b/c" where only "/a" exists, this collects "/a/b/c" then "/a/b"; the root is its own
  // parent, so the break ends the climb there.
  for (fs::path at(name); !at.empty() && !isFolder(at.string()); at = at.parent_path()) {
    missing.push_back(at.string());
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // mkdir's mode is cut by the umask, hence the chmod; EEXIST means another process made the
    // folder meanwhile.
    if (::mkdir(it->c_str(), FolderMode) == 0)
      ::chmod(it->c_str(), FolderMode);
    else if (errno != EEXIST)
      return false;
  }
  // Checked again because EEXIST may have come from a non-folder at the path.
  return isFolder(path);
}

int OwnerOnly::createFile(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  return owned(fd, path, mode);
}

int OwnerOnly::createTemporary(std::string& pattern, mode_t mode) {
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  return owned(fd, pattern, mode);
}

void OwnerOnly::narrow(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return;
  // The AND keeps only owner bits that were already set, so a narrower mode stays narrower;
  // anything other than a folder or regular file is left alone.
  if (S_ISDIR(st.st_mode))
    ::chmod(path.c_str(), static_cast<mode_t>(st.st_mode & FolderMode));
  else if (S_ISREG(st.st_mode))
    ::chmod(path.c_str(), static_cast<mode_t>(st.st_mode & FileMode));
}

}  // namespace velqa
