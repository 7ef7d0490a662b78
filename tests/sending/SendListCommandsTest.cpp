/*
 * Exercises SendListCommands, which edits a shared SendList through typed numbers, file and
 * workbook imports, pasting, deleting by carrier kind, picking and finding. Each test installs a
 * ScriptedPrompt as the prompt service, so it can check that no command shows anything itself.
 * commands() builds the commands over list_ with a blacklist loader that holds one number and
 * counts its calls. Imports are checked for content, order and sorting state, for memory that
 * follows the numbers found rather than the file's size, and for damaged files that must end in an
 * error naming the file with the list untouched.
 */
#include "sending/SendListCommands.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/Cp936.h"
#include "platform/ScriptedPrompt.h"
#include "sending/NumberScan.h"
#include "support/Processes.h"
#include "support/ScratchDir.h"
#include "support/XlsFixture.h"
#include "support/XlsxFixture.h"

namespace velqa {
namespace {

using Typed = SendListCommands::Typed;

class SendListCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    prompt_ = std::make_shared<ScriptedPrompt>();
    // Installed before each test and removed after it, so no prompt outlives its test.
    setPromptService(prompt_);
  }
  void TearDown() override { setPromptService(nullptr); }
  SendListCommands commands() {
    // The loader is called on demand, and blacklistReads_ shows how often; one file import calls
    // it once.
    return SendListCommands(list_, [this] {
      ++blacklistReads_;
      SendList b;
      b.add("13900139000");
      return b;
    });
  }

  std::shared_ptr<ScriptedPrompt> prompt_;
  test::ScratchDir dir_;
  SendList list_;
  int blacklistReads_ = 0;
};

TEST_F(SendListCommandsTest, TypedNumbersFollowTheirTriggers) {
  auto c = commands();
  // A mobile is taken while typing once the trimmed edit holds eleven valid characters, so ten are
  // ignored and surrounding spaces do not matter.
  EXPECT_EQ(c.typedOnChange("1380013800"), Typed::Ignored);  // ten characters so far
  EXPECT_EQ(c.typedOnChange(" 13800138000 "), Typed::Added);
  EXPECT_EQ(c.typedOnChange("13800138000"), Typed::Present);
  EXPECT_TRUE(SendListCommands::clearsEdit(Typed::Present));
  // Numbers starting with 0 are only taken on Enter, and on Enter a mobile number is ignored.
  EXPECT_EQ(c.typedOnChange("010123456789"), Typed::Ignored);  // fixed lines wait for Enter
  EXPECT_EQ(c.typedOnEnter("13700137000"), Typed::Ignored);    // and mobiles do not need it
  EXPECT_EQ(c.typedOnEnter("010123456789"), Typed::Added);
  EXPECT_EQ(c.typedOnEnter("01012345678"), Typed::Added);
  // Length is counted in characters, not bytes.
  EXPECT_EQ(c.typedOnChange("13812345中"), Typed::Ignored);   // nine characters, eleven bytes
  EXPECT_EQ(c.typedOnEnter("0101234567中"), Typed::Invalid);  // eleven characters

  // Eleven characters with a refused prefix are Invalid, and so is a twelve-digit entry that is
  // not a fixed line.
  EXPECT_EQ(c.typedOnChange("16612345678"), Typed::Invalid);
  EXPECT_EQ(c.typedOnEnter("001234567890"), Typed::Invalid);
  EXPECT_FALSE(SendListCommands::clearsEdit(Typed::Invalid));
  EXPECT_EQ(SendListCommands::NotANumber, std::string("不是有效号码"));
  // The window tells; the command shows nothing.
  EXPECT_TRUE(prompt_->shown().empty());
  // Typed numbers are appended, so the list keeps the order they were typed in.
  EXPECT_EQ(list_.toStringList(), (StringList{"13800138000", "010123456789", "01012345678"}));
}

TEST_F(SendListCommandsTest, ABlacklistedTypedNumberWaitsForTheOperatorsYes) {
  auto c = commands();
  // A blacklisted number is not added and the edit keeps it; the window asks the question using
  // these texts and calls again with the operator's answer.
  EXPECT_EQ(c.typedOnChange("13900139000"), Typed::Blacklisted);
  EXPECT_FALSE(SendListCommands::clearsEdit(Typed::Blacklisted));
  EXPECT_TRUE(list_.empty());
  EXPECT_EQ(SendListCommands::BlacklistedQuestion, std::string("此号码在黑名单中,是否还要发送？"));
  EXPECT_EQ(SendListCommands::BlacklistedCaption, std::string("黑名单"));

  // The second argument adds the number despite the blacklist, still without any prompt from the
  // command.
  EXPECT_EQ(c.typedOnChange("13900139000", true), Typed::Added);
  EXPECT_EQ(list_.count(), 1u);
  EXPECT_TRUE(prompt_->shown().empty());
}

TEST_F(SendListCommandsTest, TextFileImportSortsWholeListAndSkipsBlacklist) {
  // Added before the import, this number is still sorted into place, since the import sorts the
  // whole list.
  list_.addNumber("18600186000");
  // Code page 936 text: not valid UTF-8, decoded before the scan.
  const std::string text =
      cp936::fromUtf8("张三,13800138000\r\n李四 13900139000\n13700137000;13800138000\r\n");
  ASSERT_FALSE(cp936::isValidUtf8(text));
  auto c = commands();
  // Two added: 13800138000 appears twice and 13900139000 is blacklisted.
  EXPECT_EQ(c.importFile(dir_.write("numbers.txt", text)).added, 2u);
  EXPECT_EQ(blacklistReads_, 1);
  EXPECT_TRUE(list_.sorted());
  EXPECT_EQ(list_.toStringList(), (StringList{"13700137000", "13800138000", "18600186000"}));

  // An addition outside a bulk one switches sorting off.
  c.typedOnChange("13000130000");  // typed after a bulk addition: appended
  EXPECT_EQ(list_[3], "13000130000");
  EXPECT_FALSE(list_.sorted());
}

TEST_F(SendListCommandsTest, LargeTextFileFindsWhatTheWholeTextHolds) {
  // Files are read in blocks: numbers and multi-byte characters cut by a
  // block's end, at every offset, must come out as from the whole text.
  for (std::size_t shift = 0; shift < 16; ++shift) {
    // The BOM and 0 to 15 bytes of padding move every block boundary by one byte more each round,
    // so each number and each '中' is cut at every offset.
    std::string text = "\xEF\xBB\xBF" + std::string(shift, 'x');
    for (long i = 0; text.size() < 70000; ++i) {
      // Numbers step by 7; a comma after every third, and "00" after every fifth makes a
      // thirteen-digit run from which only the first eleven count.
      text += "中" + std::to_string(13800000000L + i * 7);
      if (i % 3 == 0) text += ",";
      if (i % 5 == 0) text += "00";
    }
    // Ends with a blacklisted number and a ten-digit run that must not be taken.
    text += "13900139000 1380013800";
    for (const bool utf8 : {true, false}) {
      // The lone 0xD6 makes the bytes invalid UTF-8, so they are decoded as code page 936 text.
      const std::string bytes = utf8 ? text : text + "\xD6";  // a lone byte: code page 936
      SendList expected;
      // The expected list is built as a bulk import builds it: a sorted update over the whole
      // decoded text without the blacklisted number.
      expected.beginUpdate();
      expected.setSorted(true);
      NumberScan::scan(cp936::decodeText(bytes), [&](std::string_view n) {
        if (n != "13900139000") expected.add(n);
      });
      expected.endUpdate();

      list_.clear();
      auto c = commands();
      EXPECT_EQ(c.importFile(dir_.write("numbers.txt", bytes)).added, expected.count()) << shift;
      // Comparing text() checks order as well as content.
      ASSERT_EQ(list_.text(), expected.text()) << shift << (utf8 ? " UTF-8" : " code page 936");
    }
  }
}

// Files whose size is mostly holes: what the import holds follows the numbers
// found, never the file's apparent size; digits on both sides of a hole are
// not one number (a hole reads as zero bytes).
TEST_F(SendListCommandsTest, SparseFilesCostWhatTheyHold) {
  constexpr off_t GiB = off_t{1} << 30;
  struct Case {
    const char* what;
    off_t size;
    std::vector<std::pair<off_t, std::string>> written;  // (offset, bytes)
    StringList numbers;
  } const cases[] = {
      {"6 GiB with one number in the middle", 6 * GiB, {{3 * GiB, "13800138000"}}, {"13800138000"}},
      {"1 TiB with a number at each end",
       1024 * GiB,
       {{0, "13800138000\n"}, {1024 * GiB - 12, "13900139001\n"}},
       {"13800138000", "13900139001"}},
      {"digits on both sides of a hole",
       2 * GiB,
       {{GiB - 6, "138001"}, {GiB + (64 << 10), "38000 13700137000"}},
       {"13700137000"}},
      {"a number in code page 936 text",
       GiB,
       {{GiB / 2, "\xD6\xD0\xCE\xC4 13600136000 \xB7\xA2"}},
       {"13600136000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.file("sparse.txt");
    {
      const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
      ASSERT_GE(fd, 0);
      // Extending with ftruncate leaves the file's unwritten bytes as holes.
      ASSERT_EQ(::ftruncate(fd, c.size), 0);
      for (const auto& [offset, bytes] : c.written)
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
      ::close(fd);
    }
    list_.clear();
    auto commands = this->commands();
    SendListCommands::Imported imported;
    // The whole import runs inside peakHeapGrowth, which reports the most heap it grew by.
    const long long peak = test::peakHeapGrowth([&] { imported = commands.importFile(path); });
    EXPECT_EQ(imported.added, c.numbers.count());
    EXPECT_EQ(imported.error, "");
    EXPECT_EQ(list_.toStringList(), c.numbers);
    // The 64 KB block and a few numbers; -1 where the build does not count.
    EXPECT_LT(peak, 1 << 20);
    // Nothing is shown even for files of a terabyte.
    EXPECT_TRUE(prompt_->messages().empty());
  }
}

TEST_F(SendListCommandsTest, WorkbookImportsReadEverySheet) {
  const std::string xlsx = dir_.file("book.xlsx");
  lxw_workbook* wb = workbook_new(xlsx.c_str());
  // A numeric cell must still come out as an eleven-digit number.
  worksheet_write_number(workbook_add_worksheet(wb, "A"), 0, 0, 13800138000.0, nullptr);
  // Text around a number in a cell is scanned past.
  worksheet_write_string(workbook_add_worksheet(wb, "B"), 3, 1, "tel:13700137000", nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  const std::string xls = dir_.file("book.xls");
  // The header cell holds no number and adds nothing.
  test::writeXlsFixture(xls, {{{"15000150000"}}, {{"姓名", "18600186000"}}});

  auto c = commands();
  EXPECT_EQ(c.importFile(xlsx).added, 2u);
  EXPECT_EQ(c.importFile(xls).added, 2u);
  // Each workbook import sorts the whole list, including numbers from the earlier one.
  EXPECT_EQ(list_.toStringList(), (StringList{"13700137000", "13800138000", "15000150000", "18600186000"}));
}

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  // Writes v little-endian, the byte order of zip fields.
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The zip records of one part claim it unpacks to about 4 GB.
void claimHugePart(const std::string& path, const std::string& part) {
  std::string bytes = fileBytes(path);
  for (std::size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1)) {
    // The name follows a local header 30 bytes after its signature, and offset 22 holds the
    // uncompressed size; a central directory record puts the name at 46 and that size at 24.
    // Matching the signature at that distance keeps other occurrences of the name untouched.
    if (at >= 30 && bytes.compare(at - 30, 4, "PK\x03\x04") == 0) put32(bytes, at - 30 + 22, 0xFFFFFF00u);
    if (at >= 46 && bytes.compare(at - 46, 4, "PK\x01\x02") == 0) put32(bytes, at - 46 + 24, 0xFFFFFF00u);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// Damaged workbooks made from valid ones by changing the bytes that broke the
// reading libraries: each ends with a message naming the file, and the send
// list keeps the numbers it had.
TEST_F(SendListCommandsTest, DamagedWorkbooksGiveAMessageAndLeaveTheListAlone) {
  // Writes a valid one-sheet workbook and then overwrites bytes at the given offset.
  const auto xls = [this](const char* name, std::size_t at, std::string bytes) {
    const std::string path = dir_.file(name);
    test::writeXlsFixture(path, {{{"13600136000"}}});
    std::string file = fileBytes(path);
    file.replace(at, bytes.size(), bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
    return path;
  };
  const auto xlsx = [this](const char* name, const std::string& sheetData, const std::string& shared = {}) {
    const std::string path = dir_.file(name);
    test::writeXlsx(path, test::xlsxParts(sheetData, shared));
    return path;
  };
  const std::string cell = "<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
  struct Case {
    std::string path;
    const char* message;
  };
  std::vector<Case> cases = {
      // The directory entry of the workbook stream names a length of 0xFF12 bytes.
      {xls("name-length.xls", 1024 + 128 + 64, "\x12\xFF"), "工作簿"},
      // The first sector of the sector table lies far past the end of the file.
      {xls("sector-table.xls", 76, std::string("\x00\x00\x10\x00", 4)), "工作簿"},
      {xlsx("reference-too-large.xlsx", cell, "<si><t>&#99999999;13600136000</t></si>"), "无效的字符引用"},
      {xlsx("reference-negative.xlsx", cell, "<si><t>&#-1;13600136000</t></si>"), "无效的字符引用"},
      {xlsx("open-cdata.xlsx", "<row><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA["), "工作簿文件已损坏"},
      {xlsx("far-column.xlsx", "<row><c r=\"AAAAAAA1\"><v>13600136000</v></c></row>"),
       "工作簿中的单元格位置超出范围"},
      {xlsx("huge-part.xlsx", "<row><c r=\"A1\"><v>13600136000</v></c></row>"), "工作簿中的部件过大"},
  };
  // Only the last workbook gets the huge size claim.
  claimHugePart(cases.back().path, "xl/worksheets/sheet1.xml");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    list_.clear();
    list_.addNumber("13800138000");
    list_.addNumber("13700137000");
    auto commands = this->commands();
    // importChosen is the command used after choosing a file; its error must hold both the reason
    // and the path.
    const auto imported = commands.importChosen(c.path);
    EXPECT_EQ(imported.added, 0u);
    EXPECT_NE(imported.error.find(c.message), std::string::npos) << imported.error;
    EXPECT_NE(imported.error.find(c.path), std::string::npos) << imported.error;
    // The two numbers are still there, in the same order.
    EXPECT_EQ(list_.toStringList(), (StringList{"13800138000", "13700137000"}));
  }
}

TEST_F(SendListCommandsTest, ImportCommandReportsUnreadableFileAndAddsNothing) {
  auto c = commands();
  const auto imported = c.importChosen(dir_.file("missing.txt"));
  EXPECT_EQ(imported.added, 0u);
  EXPECT_NE(imported.error.find("missing.txt"), std::string::npos) << imported.error;
  EXPECT_TRUE(list_.empty());
  EXPECT_TRUE(prompt_->shown().empty());
  // Even a missing file shows no prompt: the error only comes back in imported.error.
  EXPECT_EQ(SendListCommands::importFileRequest().caption, "从文本文件中载入手机号码");
}

// The dialog filters by the pattern in the filter's parentheses: it must let
// a number file without an extension be chosen.
TEST_F(SendListCommandsTest, ImportFilterListsEveryFile) {
  // Everything before the parenthesis is the label; the pattern inside it is what the dialog
  // matches names against.
  const std::string filter = SendListCommands::importFileRequest().filter;
  const auto open = filter.find('(');
  const auto close = filter.find(')', open);
  ASSERT_NE(close, std::string::npos) << filter;
  EXPECT_EQ(filter.substr(0, open), "文本文件");
  const std::string pattern = filter.substr(open + 1, close - open - 1);
  for (const char* name : {"numbers", "numbers.txt", "book.xls"}) {
    // A file with no extension and a workbook must both be choosable.
    EXPECT_EQ(fnmatch(pattern.c_str(), name, 0), 0) << name;
  }
}

TEST_F(SendListCommandsTest, PasteSplitsCommaTextThenScans) {
  auto c = commands();
  // Three added: the quoted spaced number is no number and 13900139000 is blacklisted; the result
  // is sorted like other bulk additions.
  EXPECT_EQ(c.paste("13800138000 13700137000\r\n\"138 0013 8000\",15000150000,13900139000"), 3u);
  EXPECT_EQ(list_.toStringList(), (StringList{"13700137000", "13800138000", "15000150000"}));
}

TEST_F(SendListCommandsTest, DeleteByKindAndPickedNumbers) {
  for (const char* n : {"13800138000", "13000130000", "13300133000", "010123456789", "18900189000"}) {
    list_.addNumber(n);
  }
  auto c = commands();
  // 13300133000 and 18900189000 are ChinaTelecom, 010123456789 is Phs, 13000130000 is ChinaUnicom
  // and 13800138000 is ChinaMobile.
  EXPECT_EQ(c.deleteKind(SendListCommands::Kind::ChinaTelecom), 2u);
  EXPECT_EQ(c.deleteKind(SendListCommands::Kind::Phs), 1u);
  EXPECT_EQ(c.deleteKind(SendListCommands::Kind::Phs), 0u);
  EXPECT_EQ(list_.toStringList(), (StringList{"13800138000", "13000130000"}));
  EXPECT_EQ(c.deleteKind(SendListCommands::Kind::ChinaUnicom), 1u);
  EXPECT_EQ(c.deleteKind(SendListCommands::Kind::ChinaMobile), 1u);
  EXPECT_TRUE(list_.empty());

  list_.beginUpdate();
  list_.setSorted(true);
  list_.add("15000150000");
  list_.endUpdate();
  // Two added, 15000150000 already being there; the picked numbers follow it in the order given,
  // not in sorted places.
  EXPECT_EQ(c.addPicked(StringList{"13800138000", "15000150000", "13000130000"}), 2u);
  EXPECT_EQ(list_.toStringList(), (StringList{"15000150000", "13800138000", "13000130000"}));
}

TEST_F(SendListCommandsTest, FindComparesTheTextAsTyped) {
  list_.addNumber("13800138000");
  list_.addNumber("13700137000");
  auto c = commands();
  bool missing = true;
  // The text must match an entry exactly, so a leading space gives no index and sets missing.
  EXPECT_EQ(c.find("13700137000", missing), std::optional<std::size_t>(1));
  EXPECT_FALSE(missing);
  EXPECT_EQ(c.find(" 13700137000", missing), std::nullopt);
  EXPECT_TRUE(missing);
  EXPECT_EQ(SendListCommands::NotInList, std::string("发送列表中不存在此号码!"));
  EXPECT_TRUE(prompt_->shown().empty());
}

}  // namespace
}  // namespace velqa
