#pragma once

#include <string>
#include <vector>

#include "maintenance/TemplateSchema.h"

namespace velqa {

// What a database that is to be restored may hold: the program's own tables
// and indexes as the template defines them (those the upgrade adds may be
// missing), and the columns the operator added to member, each a name with
// at most a type. Anything else would go on acting inside the account
// database once restored: a trigger runs with the program's own statements
// (one on send can empty the contact book), a view or virtual table answers
// in a table's place, a default, check or conflict clause changes what a
// write stores. Such a file is refused.
class BackupSchema {
 public:
  BackupSchema() = delete;

  // The empty text when every object is the program's own; else the first
  // one that is not, in words for the operator (without the file's name).
  static std::string Foreign(const std::vector<SchemaObject>& objects);

  // Reads the schema of the database file at `path` through the engine and
  // checks it: the empty text, or the reason followed by the file's name.
  static std::string Check(const std::string& path);
};

}  // namespace velqa
