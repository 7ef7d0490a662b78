#include "platform/AppPath.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/FileBytes.h"
#include "platform/OwnerOnly.h"

#ifndef VELQA_RESOURCE_DIR
#define VELQA_RESOURCE_DIR ""
#endif

namespace fs = std::filesystem;

namespace velqa {

namespace {

std::mutex gMutex;
std::string gPath;

std::string withSlash(std::string p) {
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

// The installed files the program directory starts from, copied where they
// are missing; a copy an earlier version made readable to others is narrowed.
void seed(const fs::path& home) {
  const fs::path res = resourcePath();
  if (res.empty()) return;
  for (const char* name : {"DataBase/smsdata.mdb", "pop.bmp"}) {
    const fs::path from = res / name;
    const fs::path to = home / name;
    std::error_code ec;
    if (fs::exists(to, ec)) {
      OwnerOnly::narrow(to.string());
      continue;
    }
    if (!fs::exists(from, ec)) continue;
    try {
      copyFileBytes(from.string(), to.string(), AtomicFileWriter::Existing::Keep,
                    AtomicFileWriter::Flush::ToDisk);
    } catch (const std::exception&) {
      // Made meanwhile by another copy of the program, or not to be read:
      // whoever needs the file says so.
    }
  }
}

// The account databases are the operator's records: their folder and the
// folders in it are the owner's alone, also those made by an earlier version.
void keepDatabaseFolderPrivate(const fs::path& folder) {
  OwnerOnly::makeFolder(folder.string(), OwnerOnly::Existing::Narrow);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_directory(ec) && !entry.is_symlink(ec))
      OwnerOnly::makeFolder(entry.path().string(), OwnerOnly::Existing::Narrow);
}

}  // namespace

std::string resourcePath() {
  if (const char* env = std::getenv("VELQA_RESOURCES"); env && *env) return withSlash(env);
  return std::string(VELQA_RESOURCE_DIR).empty() ? std::string() : withSlash(VELQA_RESOURCE_DIR);
}

std::string appPath() {
  std::lock_guard lock(gMutex);
  if (!gPath.empty()) return gPath;
  std::string home;
  if (const char* env = std::getenv("VELQA_HOME"); env && *env) {
    home = env;
  } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    home = std::string(xdg) + "/velqa";
  } else {
    const char* user = std::getenv("HOME");
    home = std::string(user ? user : ".") + "/.local/share/velqa";
  }
  home = withSlash(home);
  // A folder the operator made keeps the mode they gave it; one the program
  // makes (and any missing above it) is theirs alone.
  OwnerOnly::makeFolder(home, OwnerOnly::Existing::Leave);
  keepDatabaseFolderPrivate(fs::path(home) / "DataBase");
  seed(home);
  gPath = home;
  return gPath;
}

void resetAppPath() {
  std::lock_guard lock(gMutex);
  gPath.clear();
}

}  // namespace velqa
