/*
 * Checks account names and maps them to file paths under the program's database folder.
 */
#include "data/LoginRules.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "platform/Cp936.h"

namespace velqa {

bool LoginRules::IsValidAccountName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : name) {
    // Reading the bytes as unsigned lets UTF-8 bytes of 0x80 and up pass here, to be judged by the
    // code page 936 check.
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ']') return false;
  }
  return !cp936::firstUnrepresentable(name).has_value();
}

bool LoginRules::IsTooLongAccountName(std::string_view name) {
  // The longest name beside the database is the engine's rollback journal.
  return name.size() + std::string_view(".mdb-journal").size() > NAME_MAX;
}

bool LoginRules::IsTemplateAccount(std::string_view name) {
  const std::string_view file(TemplateName);
  // The template's file name without its extension, compared in any letter case.
  return sameText(name, file.substr(0, file.rfind('.')));
}

std::string LoginRules::DatabasePath(const std::string& programDir, std::string_view account) {
  namespace fs = std::filesystem;
  const std::string folder = programDir + DatabaseFolder;
  const std::string wanted = std::string(account) + ".mdb";
  std::error_code ec;
  // The exact name is tried first, so the folder is walked only when that file is missing; if the
  // folder cannot be read, the walk stops and the typed name's path is returned.
  if (fs::exists(folder + wanted, ec)) return folder + wanted;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (sameText(name, wanted)) return folder + name;
  }
  return folder + wanted;
}

std::string LoginRules::TemplatePath(const std::string& programDir) {
  return programDir + DatabaseFolder + TemplateName;
}

}  // namespace velqa
