// Contact groups and contacts written straight into an account database, so
// that tests of the contact book start from a known book.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "data/MyADO.h"

namespace velqa::test {

// A group row as the tree query sees it; returns its id (lbid is given when
// the test needs a particular id, e.g. a parent that sorts after its child).
inline std::int64_t addGroup(TMyADO& db, const std::string& name, std::int64_t sjid, std::int64_t lborder = 1,
                             const std::string& updatetime = "2024-01-01 00:00:00", std::int64_t lbid = 0) {
  const ExecResult ok =
      lbid > 0
          ? db.ExecSQL(
                "insert into membertype(lbid,lbname,lborder,sjid,addtime,updatetime) values(?,?,?,?,?,?)",
                {lbid, name, lborder, sjid, updatetime, updatetime})
          : db.ExecSQL("insert into membertype(lbname,lborder,sjid,addtime,updatetime) values(?,?,?,?,?)",
                       {name, lborder, sjid, updatetime, updatetime});
  ok.throwIfFailed();
  return lbid > 0 ? lbid : std::stoll(db.QueryValue("select max(lbid) from membertype").value_or("0"));
}

inline std::int64_t addMember(TMyADO& db, std::int64_t lb, const std::string& name, const std::string& mobile,
                              const std::string& birthday = "", const std::string& addtime = "2024-01-01") {
  db.ExecSQL("insert into member(name,mobilephone,lb,birthday,sex,addtime,updatetime) values(?,?,?,?,?,?,?)",
             {name, mobile, lb, birthday, "男", addtime, addtime})
      .throwIfFailed();
  return std::stoll(db.QueryValue("select max(id) from member").value_or("0"));
}

// One column of one contact as stored ("<null>" for NULL).
inline std::string memberField(TMyADO& db, std::int64_t id, const std::string& column) {
  return db.QueryValue("select " + TMyADO::QuoteName(column) + " from member where id=?", {id})
      .value_or("<null>");
}

inline std::int64_t count(TMyADO& db, const std::string& sql, const SqlParams& params = {}) {
  return std::stoll(db.QueryValue(sql, params).value_or("0"));
}

}  // namespace velqa::test
