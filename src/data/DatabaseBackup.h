#pragma once

#include <string>

#include "platform/AtomicFileWriter.h"

namespace velqa {

class DatabaseConnection;

// Whole-file work on account databases that may be open and in use: copies
// are taken and written back through the engine's online backup, never by
// copying or renaming the file under a connection, so a copy is consistent
// whatever journal mode the file uses and whoever else has it open.
//
// Each routine returns the empty text on success, otherwise the reason in
// words the operator can read (the engine's text included); on failure
// nothing outside its own temporary files has changed.
class DatabaseBackup {
 public:
  DatabaseBackup() = delete;

  using Existing = AtomicFileWriter::Existing;

  // A consistent copy of the database at `source` as the file `dest`: taken
  // into a temporary file beside dest, renamed to dest when whole. With
  // Existing::Keep a file already at dest is never replaced. The copy is a
  // self-contained file (never left in WAL mode).
  static std::string Snapshot(const std::string& source, const std::string& dest, Existing existing);
  // The same through a connection the caller holds on the source (a file
  // held alone, ExclusiveDatabase, lets no second connection in).
  static std::string Snapshot(DatabaseConnection& source, const std::string& dest, Existing existing);

  // The engine's own check of every page of the file at `path` (a file of
  // this program's working folder, not one in use).
  static std::string CheckIntegrity(const std::string& path);

  // Writes the database at `source` (a checked working copy, which may be
  // changed to fit) into the database at `target` in one step, while other
  // connections keep `target` open: they see the old contents or the new,
  // never a mix, and a failure leaves the old.
  static std::string RestoreInto(const std::string& source, const std::string& target);
  // The same through a connection the caller holds on the target.
  static std::string RestoreInto(const std::string& source, DatabaseConnection& target);
};

}  // namespace velqa
