/*
 * Fetches the update description from the update server, writes it under the program directory,
 * and reads back its three keys. It then compares softversion with the built-in SoftVersion part
 * by part, as decimal numbers. A failed fetch or failed write returns the Result untouched, with
 * no description and its default outcome.
 */
#include "maintenance/UpdateCheck.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "gateway/HttpFileTransfer.h"
#include "gateway/SmsSendUnit.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

namespace velqa {

namespace {

// The parts of a version without leading zeros; nothing when it is not one.
std::optional<std::vector<std::string_view>> parts(std::string_view version) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = version.find('.', start);
    std::string_view part =
        version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty part rejects the whole version, so "", "1.", ".1" and "1..2" all give nothing.
    if (part.empty()) return std::nullopt;
    for (const char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    while (part.size() > 1 && part.front() == '0') part.remove_prefix(1);
    out.push_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

UpdateCheck::Description UpdateCheck::Read(const std::string& iniPath) {
  const IniFile ini(iniPath);
  const Description defaults;
  Description d;
  d.softversion = ini.readString("update", "softversion", defaults.softversion);
  d.updatesoftversion = ini.readString("update", "updatesoftversion", defaults.updatesoftversion);
  d.publicdate = ini.readString("update", "publicdate", defaults.publicdate);
  return d;
}

std::optional<int> UpdateCheck::CompareVersions(std::string_view a, std::string_view b) {
  const auto pa = parts(a);
  const auto pb = parts(b);
  if (!pa || !pb) return std::nullopt;
  const std::size_t n = std::max(pa->size(), pb->size());
  for (std::size_t i = 0; i < n; ++i) {
    // A missing part counts as 0: 2 and 2.0 are the same version.
    const std::string_view x = i < pa->size() ? (*pa)[i] : "0";
    const std::string_view y = i < pb->size() ? (*pb)[i] : "0";
    // Numbers of any length: the longer is the larger, else the digits decide.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (const int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

bool UpdateCheck::IsNewer(std::string_view candidate, std::string_view current) {
  const auto c = CompareVersions(candidate, current);
  // An unreadable version on either side counts as not newer, so the operator is never asked to
  // update.
  return c && *c > 0;
}

std::string UpdateCheck::Question(const std::string& publicdate) {
  return "发现新版本软件，发布日期" + publicdate + ",更新软件将会先关掉本软件是否继续?";
}

std::string UpdateCheck::DownloadPage(const std::string& updateServer) {
  return updateServer + DownloadPagePath;
}

UpdateCheck::Result UpdateCheck::Run(const std::string& updateServer, const std::string& appPath,
                                     TaskProgress& progress) {
  Result result;
  progress.stage("正在检查更新…");
  // The body is capped at MaxDescriptionBytes; any failed reply leaves the Result as it was.
  const auto reply = HttpFileTransfer::Get(updateServer + DescriptionPath, MaxDescriptionBytes, progress);
  if (!reply.ok()) return result;
  const std::string iniPath = appPath + DescriptionFile;
  try {
    writeFileAtomically(iniPath, reply.body);
  } catch (const std::system_error&) {
    return result;
  }
  // The values are read back from the file just written, not from the reply body.
  result.description = Read(iniPath);
  result.outcome = IsNewer(result.description.softversion, SoftVersion) ? Result::Outcome::NewVersion
                                                                        : Result::Outcome::UpToDate;
  return result;
}

}  // namespace velqa
