// What the first look at an .xls file costs, and the copy it makes for the
// reading library when a sheet's stated size must be corrected: both follow
// what the file holds, never its apparent size.
#include "platform/workbook/XlsLayout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/workbook/WorkbookReader.h"
#include "support/ScratchDir.h"
#include "support/XlsFixture.h"

namespace velqa {
namespace {

using workbookreader::XlsLayout;

XlsLayout scanFile(int fd, std::uint64_t size) {
  return XlsLayout::scan(size, [fd](std::uint64_t at, char* buffer, std::size_t bytes) {
    const ssize_t n = ::pread(fd, buffer, bytes, static_cast<off_t>(at));
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0};
  });
}

// A 110 KB workbook, one row short of its cells, made sparse to 4 GB: the
// copy the library reads is of the same apparent size and holds what the
// workbook holds, and every cell is read from it.
TEST(XlsLayoutTest, TheCorrectedCopyOfAFileSparseToGigabytesHoldsWhatTheFileHolds) {
  test::ScratchDir dir;
  const std::string path = dir.file("sparse.xls");
  test::XlsSheet sheet;
  for (std::uint32_t r = 0; r < 1000; ++r) {
    sheet.emplace_back();
    for (std::uint32_t col = 0; col < 6; ++col)
      sheet.back().push_back(std::to_string(13800000000ULL + r * 10 + col));
  }
  test::writeXlsFixture(path, {sheet}, {{999, 6}});
  const std::uint64_t content = std::filesystem::file_size(path);
  const std::uint64_t apparent = std::uint64_t{4} << 30;
  std::filesystem::resize_file(path, apparent);

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const XlsLayout layout = scanFile(fd, apparent);
  EXPECT_EQ(layout.error, "");
  EXPECT_TRUE(layout.needsFitting());
  EXPECT_EQ(layout.cells(), 6000u);
  const int copy = layout.fittedCopy(fd, apparent);
  ::close(fd);
  ASSERT_GE(copy, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(copy, &st), 0);
  ::close(copy);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), apparent);
  const std::uint64_t held = static_cast<std::uint64_t>(st.st_blocks) * 512;
  std::printf("copy of %llu bytes apparent holds %llu bytes (the file's content: %llu)\n",
              static_cast<unsigned long long>(apparent), static_cast<unsigned long long>(held),
              static_cast<unsigned long long>(content));
  EXPECT_LE(held, content + (64 << 10));

  const Workbook book = workbookreader::readFile(path);
  EXPECT_EQ(book.error, "");
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].cells.size(), 6000u);
  EXPECT_EQ(book.sheets[0].rows, 1000u);
}

}  // namespace
}  // namespace velqa
