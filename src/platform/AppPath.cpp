#include "platform/AppPath.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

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

void seed(const fs::path& home) {
  const fs::path res = resourcePath();
  if (res.empty()) return;
  for (const char* name : {"DataBase/smsdata.mdb", "pop.bmp"}) {
    const fs::path from = res / name;
    const fs::path to = home / name;
    std::error_code ec;
    if (fs::exists(to, ec) || !fs::exists(from, ec)) continue;
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, ec);
  }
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
  std::error_code ec;
  fs::create_directories(fs::path(home) / "DataBase", ec);
  seed(home);
  gPath = home;
  return gPath;
}

void resetAppPath() {
  std::lock_guard lock(gMutex);
  gPath.clear();
}

}  // namespace velqa
