/*
 * Writes MMS history rows with bound parameters through TMyADO::ExecSQL: a sent row per call and a
 * draft row per saved package, each stamped with the local time and keeping only the FileName part
 * of the path.
 */
#include "messages/MmsRecords.h"

#include "data/MyADO.h"
#include "platform/Clock.h"

namespace velqa {

namespace {

std::string now() { return formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss"); }

}  // namespace

std::string MmsRecords::FileName(const std::string& packageFile) {
  const auto slash = packageFile.find_last_of('/');
  // Only '/' separates folders: "/data/out/a.mms" gives "a.mms", a name without a slash comes back
  // whole, and a path ending in '/' gives an empty name.
  return slash == std::string::npos ? packageFile : packageFile.substr(slash + 1);
}

ExecResult MmsRecords::InsertSent(TMyADO& db, const std::string& phone, std::size_t phoneCount,
                                  const std::string& title, const std::string& packageFile,
                                  const std::string& sizeText, const std::string& sendResult) {
  return db.ExecSQL(
      "insert into mmssend (phone, sendtime,mmstitle,mmsfilename,phonenum,mmssize,sendresult) "
      "values(?, ?, ?, ?, ?,?,?)",
      {phone, now(), title, FileName(packageFile), phoneCount, sizeText, sendResult});
}

ExecResult MmsRecords::InsertDraft(TMyADO& db, const std::string& packageFile, const std::string& title,
                                   const std::string& sizeText) {
  return db.ExecSQL("insert into mmstemp (mmsfilename, createtime,mmstitle,mmssize) values(?, ?, ?, ?)",
                    {FileName(packageFile), now(), title, sizeText});
}

}  // namespace velqa
