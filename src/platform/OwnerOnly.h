#pragma once

#include <sys/types.h>

#include <string>

namespace velqa {

// What the program makes holds the operator's contacts and records: it is the
// operator's alone, whatever umask the program was started with. The folders
// it makes are 0700 and the files 0600, set exactly after they are made (a
// umask can only take bits away, and a wider one gives them all). Every folder
// and file of the program is made here; the whole-file writes take their
// temporary file from here too (AtomicFileWriter), and the database engine
// gives the logs it makes the mode of their database (DatabaseFiles).
class OwnerOnly {
 public:
  OwnerOnly() = delete;

  static constexpr mode_t FileMode = 0600;
  static constexpr mode_t FolderMode = 0700;

  // What becomes of a folder that is already there.
  enum class Existing {
    // The operator's own choice (the program directory they named) stays as
    // they made it.
    Leave,
    // One of the program's own folders, perhaps made by an earlier version
    // under a wide umask: it loses its group and other bits.
    Narrow,
  };

  // Makes the folder and every missing folder above it, each 0700. True when
  // the folder is there afterwards.
  static bool makeFolder(const std::string& path, Existing existing);

  // Creates the file `path`, which must not exist, 0600 (unless told
  // otherwise) and open for writing. The descriptor, or -1 with errno set and
  // nothing left behind.
  static int createFile(const std::string& path, mode_t mode = FileMode);
  // The same for a new temporary file named after `pattern`, whose last six
  // characters "XXXXXX" are replaced by the name chosen.
  static int createTemporary(std::string& pattern, mode_t mode = FileMode);

  // A file or folder of the program's that has group or other bits loses
  // them, as files made by an earlier version may have; one already kept so,
  // or narrower, or someone else's, is left as it is.
  static void narrow(const std::string& path);
};

}  // namespace velqa
