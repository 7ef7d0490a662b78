#include "platform/OwnerOnly.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/FileBytes.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

// Under umask 000 (and under the usual 022) what is made is the owner's
// alone: folders 0700, every missing folder above them too, files 0600.
TEST(OwnerOnly, FoldersAndFilesAreTheOwnersAloneWhateverTheUmask) {
  for (const mode_t umask : {mode_t{0}, mode_t{022}}) {
    SCOPED_TRACE(umask);
    const mode_t old = ::umask(umask);
    test::ScratchDir dir;
    EXPECT_TRUE(OwnerOnly::makeFolder(dir.file("a/b/c/"), OwnerOnly::Existing::Leave));
    for (const char* folder : {"a", "a/b", "a/b/c"})
      EXPECT_EQ(test::fileMode(dir.file(folder)), 0700u) << folder;

    const int fd = OwnerOnly::createFile(dir.file("a/new"));
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(test::fileMode(dir.file("a/new")), 0600u);
    EXPECT_EQ(OwnerOnly::createFile(dir.file("a/new")), -1);  // never over a file
    EXPECT_EQ(errno, EEXIST);

    writeFileAtomically(dir.file("a/written"), "bytes");
    copyFileBytes(dir.file("a/written"), dir.file("a/copied"), AtomicFileWriter::Existing::Keep,
                  AtomicFileWriter::Flush::NotNeeded);
    for (const char* file : {"a/written", "a/copied"})
      EXPECT_EQ(test::fileMode(dir.file(file)), 0600u) << file;
    ::umask(old);
  }
}

// A folder that is there already: the operator's own keeps its mode, one of
// the program's loses its group and other bits; a file likewise.
TEST(OwnerOnly, ExistingFoldersAreLeftOrNarrowed) {
  test::ScratchDir dir;
  const std::string theirs = dir.file("theirs");
  const std::string ours = dir.file("DataBase");
  fs::create_directory(theirs);
  fs::create_directory(ours);
  fs::permissions(theirs, fs::perms(0755));
  fs::permissions(ours, fs::perms(0755));
  EXPECT_TRUE(OwnerOnly::makeFolder(theirs, OwnerOnly::Existing::Leave));
  EXPECT_TRUE(OwnerOnly::makeFolder(ours, OwnerOnly::Existing::Narrow));
  EXPECT_EQ(test::fileMode(theirs), 0755u);
  EXPECT_EQ(test::fileMode(ours), 0700u);
  EXPECT_TRUE(OwnerOnly::makeFolder(ours + "/tempdata", OwnerOnly::Existing::Narrow));
  EXPECT_EQ(test::fileMode(ours + "/tempdata"), 0700u);

  const std::string file = dir.write("pop.bmp", "BM");
  ::chmod(file.c_str(), 0644);
  OwnerOnly::narrow(file);
  EXPECT_EQ(test::fileMode(file), 0600u);
  ::chmod(file.c_str(), 0400);  // kept narrower: left so
  OwnerOnly::narrow(file);
  EXPECT_EQ(test::fileMode(file), 0400u);

  // A file in the way of a folder: no folder, and it is said.
  EXPECT_FALSE(OwnerOnly::makeFolder(file + "/inside", OwnerOnly::Existing::Narrow));
}

}  // namespace
}  // namespace velqa
