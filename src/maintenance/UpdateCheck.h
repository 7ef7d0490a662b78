#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/TaskProgress.h"

namespace velqa {

// The update check: the update server's description of the newest version,
// fetched into "update.ini" in the program directory and compared with this
// program's version. Versions compare as numbers (dot-separated parts), so 10
// is newer than 9. No program is ever fetched or started: a newer version is
// offered through the server's download page, which the operator's browser
// opens.
class UpdateCheck {
 public:
  UpdateCheck() = delete;

  static constexpr const char* DescriptionPath = "update/update.txt";
  static constexpr const char* DownloadPagePath = "update/download.aspx";
  static constexpr const char* DescriptionFile = "update.ini";
  static constexpr std::size_t MaxDescriptionBytes = 64 * 1024;

  static constexpr const char* FetchFailed = "下载更新文件不成功!";
  static constexpr const char* UpToDate = "当前版本已经是最新版本";
  static constexpr const char* QuestionCaption = "更新提示";

  // Section "update" of the description, with the defaults of a key that is absent.
  struct Description {
    std::string softversion = "0";
    std::string updatesoftversion = "0";
    std::string publicdate = "2010-07-01";
  };
  static Description Read(const std::string& iniPath);

  // <0, 0 or >0 as a is older than, the same as or newer than b; nothing when
  // either is not a version (digits, parts separated by single dots).
  static std::optional<int> CompareVersions(std::string_view a, std::string_view b);
  // True only when candidate is a version newer than current.
  static bool IsNewer(std::string_view candidate, std::string_view current);

  // "发现新版本软件，发布日期<publicdate>,更新软件将会先关掉本软件是否继续?"
  static std::string Question(const std::string& publicdate);
  static std::string DownloadPage(const std::string& updateServer);

  struct Result {
    enum class Outcome { FetchFailed, UpToDate, NewVersion };
    Outcome outcome = Outcome::FetchFailed;
    Description description;
  };
  // Fetches the description from updateServer (ending in "/") into
  // appPath + "update.ini" and compares it with SoftVersion.
  static Result Run(const std::string& updateServer, const std::string& appPath, TaskProgress& progress);
};

}  // namespace velqa
