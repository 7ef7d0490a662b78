/*
 * Tests that readFileBytes returns a file's exact bytes within a byte bound and refuses larger
 * files, and that failures are std::system_error values carrying the errno and the path, while
 * readableFileSize gives no size for what cannot be read.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "platform/FileBytes.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

TEST(FileBytes, ReadsWholeFilesUpToTheBound) {
  test::ScratchDir dir;
  const std::string path = dir.write("a.bin", std::string("a\0b\r\n", 5));
  EXPECT_EQ(readFileBytes(path, 5), std::string("a\0b\r\n", 5));
  // Five bytes against a bound of four: a single byte over the bound is refused.
  EXPECT_THROW(readFileBytes(path, 4), FileTooLarge);
  EXPECT_EQ(readableFileSize(path), 5u);
  EXPECT_EQ(readFileBytes(dir.write("empty", ""), 0), "");
}

TEST(FileBytes, AFileThatCannotBeReadIsNamedNotSized) {
  test::ScratchDir dir;
  const std::string missing = dir.file("missing.jpg");
  EXPECT_EQ(readableFileSize(missing), std::nullopt);
  // A directory has no size here, though it exists.
  EXPECT_EQ(readableFileSize(dir.path()), std::nullopt);
  try {
    readFileBytes(missing, 100);
    FAIL() << "read a missing file";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  }
  EXPECT_THROW(readFileBytes(dir.path(), 100), std::system_error);
  // Root can still read a file with mode 0, so this case runs only for other users.
  if (::geteuid() != 0) {
    const std::string locked = dir.write("locked", "x");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(readableFileSize(locked), std::nullopt);
  }
}

}  // namespace
}  // namespace velqa
