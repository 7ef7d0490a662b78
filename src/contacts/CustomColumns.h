#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/ExecResult.h"

namespace velqa {

class TMyADO;

// The operator's own contact fields: columns of member beyond the standard
// ones, added as TEXT, dropped and renamed in one statement each. Names are
// checked before any statement and always quoted. The changes give back
// their failure for the window to show (a standard column to drop or rename
// fails before any statement); the reads raise DatabaseError.
class CustomColumns {
 public:
  CustomColumns() = delete;

  // One column of member as the table holds it.
  struct Column {
    std::string name;
    bool custom;  // the operator's own, not a standard one
  };
  // Every column of member in table order: an upgraded file may hold a
  // standard column after the operator's own. Raises DatabaseError.
  static std::vector<Column> Columns(TMyADO& db);

  // Every column of member that is not a standard one, in table order,
  // names a statement cannot take included (the field manager tells why
  // they cannot be changed). Raises DatabaseError.
  static std::vector<std::string> List(TMyADO& db);
  // The operator's own columns a statement can name: the ones a contact's
  // dialog and an import fill. Raises DatabaseError.
  static std::vector<std::string> Fillable(TMyADO& db);

  // Why `name` cannot be a new column's name: a name the database cannot be
  // given safely, one that is already a column (a standard one included, in
  // any letter case), or one that code page 936 cannot hold (the shown-columns
  // key in login.ini must store it). Nothing when it can be used. For a
  // rename, `renamed` is the column's present name, which the new one may
  // spell in other letter case. Raises DatabaseError.
  static std::optional<std::string> RefuseName(TMyADO& db, const std::string& name,
                                               const std::string& renamed = {});

  static ExecResult Add(TMyADO& db, const std::string& name);
  static ExecResult Drop(TMyADO& db, const std::string& name);
  // One statement: atomic, every row's value and the column's place kept.
  static ExecResult Rename(TMyADO& db, const std::string& from, const std::string& to);
};

}  // namespace velqa
