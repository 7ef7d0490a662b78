#pragma once

#include <cstddef>
#include <string>

#include "data/ExecResult.h"

namespace velqa {

class TMyADO;

// The rows of the MMS tables: one `mmssend` row per call of the service, one
// `mmstemp` row per saved draft. Every value is bound; a row is one statement.
class MmsRecords {
 public:
  // The text of `sendresult` for a call that the service accepted.
  static constexpr const char* SendSucceeded = "发送成功";

  // The package file name without its folder, as the tables keep it.
  static std::string FileName(const std::string& packageFile);

  // Each writes its row and tells how that went; neither shows anything.
  static ExecResult InsertSent(TMyADO& db, const std::string& phone, std::size_t phoneCount,
                               const std::string& title, const std::string& packageFile,
                               const std::string& sizeText, const std::string& sendResult);
  static ExecResult InsertDraft(TMyADO& db, const std::string& packageFile, const std::string& title,
                                const std::string& sizeText);
};

}  // namespace velqa
