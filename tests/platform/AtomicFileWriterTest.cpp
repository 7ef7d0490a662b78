/*
 * Checks AtomicFileWriter: bytes go to a temporary file, and the target appears only when commit
 * runs; a writer dropped without a commit leaves nothing behind, the mode given is applied, Keep
 * refuses to replace an existing file, and a missing folder makes the constructor throw.
 */
#include "platform/AtomicFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/AtomicFile.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

std::size_t entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFileWriter, TheFileAppearsOnlyWhenCommitted) {
  test::ScratchDir dir;
  const std::string target = dir.file("out");
  {
    AtomicFileWriter file(target);
    file.write("half", 4);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::exists(file.tempPath()));
  }
  EXPECT_FALSE(fs::exists(target));
  // No entries remain, so dropping the uncommitted writer also removed its temporary file.
  EXPECT_EQ(entries(dir.path()), 0u);

  AtomicFileWriter file(target, 0640);
  file.write("whole", 5);
  file.commit();
  EXPECT_EQ(test::readFile(target), "whole");
  // 0640 comes out as owner read and write plus group read, with no other bits set.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Small pieces are gathered, large ones written at once: the bytes arrive in
// order whatever the mix.
TEST(AtomicFileWriter, PiecesOfEverySizeArriveInOrder) {
  test::ScratchDir dir;
  std::string expected;
  AtomicFileWriter file(dir.file("out"), 0600, AtomicFileWriter::Flush::NotNeeded);
  for (const std::size_t size :
       {std::size_t{3}, std::size_t{16534}, std::size_t{1} << 20, std::size_t{7}, (std::size_t{1} << 20) - 5,
        std::size_t{3} << 20, std::size_t{0}, std::size_t{11}}) {
    std::string piece(size, '\0');
    // Each byte comes from its offset in the whole stream (offset 1 gives 31), so a piece lost,
    // repeated or out of order changes the result.
    for (std::size_t i = 0; i < size; ++i) piece[i] = static_cast<char>((expected.size() + i) * 31);
    file.write(piece.data(), piece.size());
    expected += piece;
  }
  file.commit();
  EXPECT_EQ(test::readFile(dir.file("out")), expected);
}

TEST(AtomicFileWriter, KeepNeverReplacesAFile) {
  test::ScratchDir dir;
  const std::string target = dir.write("out", "earlier");
  AtomicFileWriter file(target);
  file.write("new", 3);
  try {
    file.commit(AtomicFileWriter::Existing::Keep);
    ADD_FAILURE() << "replaced";
  } catch (const std::system_error& e) {
    // The refusal is reported as file_exists, and the earlier content stays in place.
    EXPECT_EQ(e.code(), std::errc::file_exists);
  }
  EXPECT_EQ(test::readFile(target), "earlier");
  // Without Keep the helper replaces the existing file.
  writeFileAtomically(target, "replaced");
  EXPECT_EQ(test::readFile(target), "replaced");
}

TEST(AtomicFileWriter, AFolderThatDoesNotExistRaises) {
  test::ScratchDir dir;
  // The constructor throws at once, before any write.
  EXPECT_THROW(AtomicFileWriter(dir.file("none/out")), std::system_error);
}

}  // namespace
}  // namespace velqa
