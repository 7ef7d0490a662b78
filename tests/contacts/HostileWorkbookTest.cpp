// Small workbooks that unpack to far more than they weigh, read by the two
// imports that take every cell (the send list's and the contact import's
// text page): the program holds a cell at a time, not the workbook, and a
// read past the limits ends with one message naming the file.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "contacts/MemberImport.h"
#include "data/MyADO.h"
#include "platform/ScriptedPrompt.h"
#include "platform/WorkbookText.h"
#include "sending/SendList.h"
#include "sending/SendListCommands.h"
#include "support/ContactBook.h"
#include "support/Processes.h"
#include "support/TempHome.h"
#include "support/XlsFixture.h"
#include "support/XlsxFixture.h"

namespace velqa {
namespace {

// The output a read may take, lowered so that small files pass it.
constexpr std::size_t kLimit = std::size_t{4} << 20;

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

class HostileWorkbookTest : public testing::Test {
 protected:
  void SetUp() override {
    setPromptService(prompt_);
    WorkbookText::setLimits({std::chrono::milliseconds(60'000), kLimit});
    group_ = test::addGroup(db_, "客户组", 0);
  }
  void TearDown() override {
    WorkbookText::setLimits({});
    setPromptService(nullptr);
  }
  std::string workbook(const std::string& name, const std::string& sheetData,
                       const std::string& shared = {}) {
    const std::string path = home_.path() + name;
    test::writeXlsx(path, test::xlsxParts(sheetData, shared));
    return path;
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
  std::shared_ptr<ScriptedPrompt> prompt_ = std::make_shared<ScriptedPrompt>();
  std::int64_t group_ = 0;
};

TEST_F(HostileWorkbookTest, TheProgramHoldsACellAtATimeAndALimitEndsTheReadWithOneMessage) {
  const std::string manyCells = "<row><c><v>13800138000</v></c></row>" +
                                repeat("<row>" + repeat("<c><v>1</v></c>", 1000) + "</row>", 400);
  const std::string bigString = repeat("13900139000,", 25'000);  // 300 KB
  const std::string tooBig = repeat("1", workbookwire::MaxCellBytes + 1);
  const struct Case {
    std::string path;
    const char* message;
    std::size_t numbers;  // those the send list takes from what came before the end
  } cases[] = {
      // 400,000 cells unpack to about 6 MB of output.
      {workbook("many-cells.xlsx", manyCells), "工作簿的内容过多", 1},
      // 40 cells of one 300 KB string: 12 MB of output.
      {workbook("shared-reference.xlsx", repeat("<row><c t=\"s\"><v>0</v></c></row>", 40),
                "<si><t>" + bigString + "</t></si>"),
       "工作簿的内容过多", 1},
      {workbook("shared-too-long.xlsx", "<row><c t=\"s\"><v>0</v></c></row>",
                "<si><t>" + tooBig + "</t></si>"),
       "工作簿中有单元格的内容过长", 0},
      {workbook("cdata-brackets.xlsx",
                "<row><c t=\"inlineStr\"><is><t><![CDATA[" + repeat("]", 3 << 20) + "]]></t></is></c></row>"),
       "工作簿中有单元格的内容过长", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SendList list;
    SendListCommands commands(list, {});
    SendListCommands::Imported imported;
    const long long sendListPeak = test::peakHeapGrowth([&] { imported = commands.importChosen(c.path); });
    EXPECT_EQ(imported.added, c.numbers);
    EXPECT_EQ(list.count(), c.numbers);
    EXPECT_EQ(imported.error.rfind(c.message, 0), 0u) << imported.error;
    EXPECT_NE(imported.error.find(c.path), std::string::npos);

    std::string failure;
    const long long importPeak = test::peakHeapGrowth([&] {
      try {
        MemberImport::ImportNumberFile(db_, c.path, group_, "2024-03-15 09:30:00");
      } catch (const std::runtime_error& e) {
        failure = e.what();
      }
    });
    EXPECT_EQ(failure.rfind(c.message, 0), 0u) << failure;
    EXPECT_EQ(test::count(db_, "select count(*) from member"), 0);

    if (sendListPeak < 0) continue;  // a build that does not count allocations
    EXPECT_LT(sendListPeak, static_cast<long long>(kLimit / 2));
    EXPECT_LT(importPeak, static_cast<long long>(kLimit / 2));
  }
}

// A writer that stores a sheet's last row index where the format wants the
// row after it leaves the last row outside the sheet's stated size: every
// cell is still read, by the send list, the contact import and the wizard.
TEST_F(HostileWorkbookTest, AnXlsWhoseStatedSizeFallsShortOfItsCellsIsReadWhole) {
  const struct Case {
    std::uint32_t rows;
    std::uint16_t columns;
    std::uint32_t statedRows;
    std::uint16_t statedColumns;
  } cases[] = {{1000, 6, 999, 6}, {10, 6, 9, 6}, {1000, 3, 999, 3}, {10, 6, 10, 5}, {10, 6, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns) + " stated " +
                 std::to_string(c.statedRows) + "x" + std::to_string(c.statedColumns));
    test::XlsSheet sheet;
    for (std::uint32_t r = 0; r < c.rows; ++r) {
      sheet.emplace_back();
      for (std::uint32_t col = 0; col < c.columns; ++col)
        sheet.back().push_back(std::to_string(13800000000ULL + r * 10 + col));
    }
    const std::string path = home_.path() + "short.xls";
    test::writeXlsFixture(path, {sheet}, {{c.statedRows, c.statedColumns}});
    const std::size_t numbers = std::size_t{c.rows} * c.columns;

    SendList list;
    SendListCommands commands(list, {});
    const SendListCommands::Imported imported = commands.importChosen(path);
    EXPECT_EQ(imported.added, numbers);
    EXPECT_EQ(list.count(), numbers);
    EXPECT_EQ(imported.error, "");

    db_.ExecSQL("delete from member").throwIfFailed();
    EXPECT_EQ(MemberImport::ImportNumberFile(db_, path, group_, "2024-03-15 09:30:00"), numbers);
    EXPECT_EQ(test::count(db_, "select count(*) from member"), static_cast<long long>(numbers));

    const Workbook preview = WorkbookText::readFirstRows(path, 5);
    EXPECT_EQ(preview.error, "");
    ASSERT_EQ(preview.sheets.size(), 1u);
    EXPECT_EQ(preview.sheets[0].columns, c.columns);
    EXPECT_EQ(preview.sheets[0].rows, c.rows);
    EXPECT_EQ(preview.sheets[0].cells.size(), std::min<std::size_t>(c.rows, 5) * c.columns);
  }
}

// Files whose records a careless first look reads otherwise than the reading
// library does: a record of the globals retyped as BOF (a substream does not
// nest in another), an empty stream named "WORKBOOK" ahead of the workbook
// (the library takes only the name's exact letters), with and without a
// stated size to correct. Every cell the library reads reaches the send list,
// the contact import and the wizard.
TEST_F(HostileWorkbookTest, AnXlsGivesEveryCellTheReadingLibraryReads) {
  test::XlsSheet sheet;
  for (std::uint32_t r = 0; r < 1000; ++r) {
    sheet.emplace_back();
    for (std::uint32_t col = 0; col < 6; ++col)
      sheet.back().push_back(std::to_string(13800000000ULL + r * 10 + col));
  }
  const auto retyped = [](const std::string& path) { test::retypeXlsRecord(path, 0x0042, 0x0809); };
  const auto decoy = [](const std::string& path) { test::putXlsDecoyEntry(path, "WORKBOOK"); };
  const struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
    std::uint32_t statedRows;
  } cases[] = {{"retyped", retyped, 1000},
               {"retyped, stated one row short", retyped, 999},
               {"decoy", decoy, 1000},
               {"decoy, stated one row short", decoy, 999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = home_.path() + "damaged.xls";
    test::writeXlsFixture(path, {sheet}, {{c.statedRows, 6}});
    c.damage(path);

    SendList list;
    SendListCommands commands(list, {});
    const SendListCommands::Imported imported = commands.importChosen(path);
    EXPECT_EQ(imported.error, "");
    EXPECT_EQ(imported.added, 6000u);
    EXPECT_EQ(list.count(), 6000u);

    db_.ExecSQL("delete from member").throwIfFailed();
    EXPECT_EQ(MemberImport::ImportNumberFile(db_, path, group_, "2024-03-15 09:30:00"), 6000u);

    const Workbook preview = WorkbookText::readFirstRows(path, 5);
    EXPECT_EQ(preview.error, "");
    ASSERT_EQ(preview.sheets.size(), 1u);
    EXPECT_EQ(preview.sheets[0].rows, 1000u);
    EXPECT_EQ(preview.sheets[0].columns, 6u);
  }
}

// Files of a few kilobytes that would make a reader hold gigabytes: the
// wizard's first look at them costs what it shows, in the program and in the
// reading process, and a limit is told as a limit.
TEST_F(HostileWorkbookTest, TheFirstLookAtAWorkbookCostsWhatItShowsAndALimitSaysSo) {
  const std::string ns = "http://schemas.openxmlformats.org/";
  const auto withStyles = [&](const std::string& styles) {
    auto parts = test::xlsxParts("<row r=\"1\"><c r=\"A1\"><v>13800138000</v></c></row>");
    for (auto& [name, text] : parts)
      if (name == "xl/_rels/workbook.xml.rels")
        text.insert(text.find("</Relationships>"),
                    "<Relationship Id=\"rId3\" Type=\"" + ns +
                        "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>");
    parts.emplace_back("xl/styles.xml",
                       "<styleSheet xmlns=\"" + ns + "spreadsheetml/2006/main\">" + styles + "</styleSheet>");
    return parts;
  };
  const auto manySheets = [&](std::size_t sheets, std::size_t nameLength) {
    auto parts = test::xlsxParts("<row r=\"1\"><c r=\"A1\"><v>13800138000</v></c></row>");
    std::string list;
    for (std::size_t i = 0; i < sheets; ++i)
      list += "<sheet name=\"" + std::to_string(i) + repeat("表", nameLength) + "\" sheetId=\"" +
              std::to_string(i + 1) + "\" r:id=\"rId1\"/>";
    for (auto& [name, text] : parts)
      if (name == "xl/workbook.xml") {
        const auto from = text.find("<sheets>") + 8;
        text.replace(from, text.find("</sheets>") - from, list);
      }
    return parts;
  };
  const auto write = [&](const std::string& name, const test::XlsxParts& parts) {
    const std::string path = home_.path() + name;
    test::writeXlsx(path, parts);
    return path;
  };
  // 16 sheets of one cell, each stating the format's whole size: read as
  // what they hold.
  const std::string declared = home_.path() + "declared.xls";
  test::writeXlsFixture(declared, std::vector<test::XlsSheet>(16, test::XlsSheet{{"13800138000"}}),
                        std::vector<test::XlsDeclared>(16, {65536, 256}));
  // Three sheets whose two cells span half the format each.
  test::XlsSheet corners(32768);
  corners.front() = {"13800138000"};
  corners.back() = std::vector<std::string>(256, "");
  corners.back().back() = "13800138001";
  const std::string spanned = home_.path() + "spanned.xls";
  test::writeXlsFixture(spanned, std::vector<test::XlsSheet>(3, corners));
  // One cell, then 5 MB of empty substreams (a BOF and an EOF each).
  std::string pair("\x09\x08\x10\x00\x00\x06\x10\x00", 8);
  pair += std::string(12, '\0') + std::string("\x0A\x00\x00\x00", 4);
  const std::string substreams = home_.path() + "substreams.xls";
  test::writeXlsFixture(substreams, {test::XlsSheet{{"13800138000"}}}, {},
                        repeat(pair, (5 << 20) / pair.size()));
  // One sheet of one cell stating the format's whole size: read as what it holds.
  const std::string bloated = home_.path() + "bloated.xls";
  test::writeXlsFixture(bloated, {test::XlsSheet{{"13800138000"}}}, {{65536, 256}});
  const struct Case {
    std::string path;
    const char* message;  // what the error begins with; empty: none
    const char* holds;    // and a part of it
    std::size_t sheets;
    std::uint32_t columns;
    std::size_t cells;  // kept for the preview, in all
  } cases[] = {
      // The first row gives one place two million times.
      {write("one-place.xlsx",
             test::xlsxParts("<row r=\"1\">" + repeat("<c r=\"A1\"><v>1</v></c>", 2'000'000) + "</row>")),
       "工作簿文件已损坏", "第 1 行的单元格多于 16384 个", 1, 0, 1},
      // Five rows as wide as the format allows.
      {write("wide.xlsx",
             test::xlsxParts(repeat("<row>" + repeat("<c><v>13800138000</v></c>", 16384) + "</row>", 5))),
       "", "", 1, 16384, 5 * WorkbookText::PreviewColumns},
      {declared, "", "", 16, 1, 16},
      {spanned, "工作簿的工作表中的单元格共占 25165824 个位置", "超过读取的上限 16777216 个", 0, 0, 0},
      {bloated, "", "", 1, 1, 1},
      {substreams, "", "", 1, 1, 1},
      // Styles of eight million empty elements.
      {write("styles.xlsx", withStyles("<cellXfs>" + repeat("<a/>", 8'000'000) + "</cellXfs>")),
       "工作簿中的部件过大（xl/styles.xml", "超过 2000000 个，超出读取的上限", 0, 0, 0},
      // 200 sheet names of 20,000 characters.
      {write("names.xlsx", manySheets(200, 20'000)), "", "", 200, 1, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Workbook book;
    const long long programPeak =
        test::peakHeapGrowth([&] { book = WorkbookText::readFirstRows(c.path, 5); });
    const long long readerPeak = test::peakReaderMemory([&] { WorkbookText::readFirstRows(c.path, 5); });
    if (*c.message) {
      EXPECT_EQ(book.error.rfind(c.message, 0), 0u) << book.error;
      EXPECT_NE(book.error.find(c.holds), std::string::npos) << book.error;
      EXPECT_NE(book.error.find(c.path), std::string::npos) << book.error;
    } else {
      EXPECT_EQ(book.error, "");
    }
    ASSERT_EQ(book.sheets.size(), c.sheets);
    std::size_t cells = 0;
    for (const auto& sheet : book.sheets) {
      EXPECT_EQ(sheet.columns, c.columns);
      EXPECT_LE(sheet.name.size(), workbookwire::MaxSheetNameBytes);
      cells += sheet.cells.size();
    }
    EXPECT_EQ(cells, c.cells);
    // The program: a few megabytes whatever the file; the reading process:
    // what a small workbook needs (under the sanitizer, which adds its own).
    if (programPeak >= 0) {
      EXPECT_LT(programPeak, 4LL << 20);
    }
    ASSERT_GE(readerPeak, 0);
    EXPECT_LT(readerPeak, 128LL << 20);
    std::printf("%s: program %lld KB, reader %lld KB\n", c.path.c_str(), programPeak >> 10, readerPeak >> 10);
  }
}

}  // namespace
}  // namespace velqa
