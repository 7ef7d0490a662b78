/*
 * Tests WorkbookText, which reads .xls and .xlsx workbooks into cells of text through a separate
 * helper program named velqa-workbook. Workbooks are built with libxlsxwriter, with hand-written
 * XML parts or with an .xls fixture, then read through test::readWorkbook and compared as the text
 * test::workbookText makes of their cells. The tests cover cell kinds, position limits, dates and
 * the first-rows preview. They also cover how a failing, hanging or flooding helper is reported,
 * where the helper is looked for, that it ends with its parent, and the workbookwire encoding of a
 * Workbook.
 */
#include "platform/WorkbookText.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/Processes.h"
#include "support/ScratchDir.h"
#include "support/WorkbookCells.h"
#include "support/XlsFixture.h"
#include "support/XlsxFixture.h"

namespace velqa {
namespace {

class WorkbookTextTest : public testing::Test {
 protected:
  test::ScratchDir dir_;
};

TEST_F(WorkbookTextTest, XlsxEverySheetEveryCellNumbersAsDigits) {
  const std::string path = dir_.file("book.XLSX");
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* first = workbook_add_worksheet(wb, "号码");
  worksheet_write_string(first, 0, 0, "手机", nullptr);  // the first row counts like any other
  worksheet_write_string(first, 0, 1, "姓名", nullptr);
  // Numbers come out as plain digits with no exponent: 13800138000.0 reads as 13800138000.
  worksheet_write_number(first, 1, 0, 13800138000.0, nullptr);
  worksheet_write_string(first, 1, 1, "张三", nullptr);
  worksheet_write_string(first, 2, 0, "13900139000", nullptr);
  worksheet_write_number(first, 3, 2, 1.5, nullptr);
  // A formula cell reads as its stored result, not as its formula text.
  worksheet_write_formula_num(first, 4, 0, "=13700137000", nullptr, 13700137000.0);
  // The second sheet's rows follow the first sheet's rows in the text.
  lxw_worksheet* second = workbook_add_worksheet(wb, "Sheet2");
  worksheet_write_number(second, 0, 0, 15000150000.0, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  // The extension is written in capitals and the file still counts as a workbook.
  ASSERT_TRUE(WorkbookText::isWorkbook(path));
  const Workbook book = test::readWorkbook(path);
  EXPECT_EQ(book.error, "");
  EXPECT_EQ(test::workbookText(book),
            "手机,姓名\r\n13800138000,张三\r\n13900139000\r\n,1.5\r\n13700137000\r\n"
            "15000150000\r\n");
}

TEST_F(WorkbookTextTest, XlsEverySheetEveryCellNumbersAsDigits) {
  const std::string path = dir_.file("book.xls");
  test::writeXlsFixture(path, {{{"手机", "13800138000"}, {"13900139000"}}, {{"15000150000"}}});
  const Workbook book = test::readWorkbook(path);
  EXPECT_EQ(book.error, "");
  EXPECT_EQ(test::workbookText(book), "手机,13800138000\r\n13900139000\r\n15000150000\r\n");
}

TEST_F(WorkbookTextTest, UnreadableWorkbookIsReported) {
  // Text that is no workbook and a path that does not exist each give a non-empty error.
  EXPECT_NE(test::readWorkbook(dir_.write("broken.xlsx", "not a workbook")).error, "");
  EXPECT_NE(test::readWorkbook(dir_.file("missing.xls")).error, "");
}

TEST_F(WorkbookTextTest, CellsOfEveryKindAndAnAbsoluteTargetReadRight) {
  const std::string path = dir_.file("kinds.xlsx");
  // C1 and D1 are formulas with no cached value and give no text. E1 gives its string result and
  // F1 gives TRUE. G1 gives shared string 0 with its character reference and &amp; decoded. The
  // rPh phonetic run of B1 is left out, and the error cell of the second row keeps its #N/A text.
  test::writeXlsx(
      path,
      test::xlsxParts(
          "<row r=\"1\">"
          "<c r=\"A1\" t=\"inlineStr\"><is><t>13800138000</t></is></c>"
          "<c r=\"B1\" t=\"inlineStr\"><is><r><t>张</t></r><r><t>三</t></r><rPh><t>zhang</t></rPh></is></c>"
          "<c r=\"C1\"><f>A1*2</f><v></v></c>"
          "<c r=\"D1\"><f>A1*2</f></c>"
          "<c r=\"E1\" t=\"str\"><f>A1</f><v>text</v></c>"
          "<c r=\"F1\" t=\"b\"><v>1</v></c>"
          "<c r=\"G1\" t=\"s\"><v>0</v></c>"
          "</row>"
          "<row><c><v>13700137000</v></c><c t=\"e\"><v>#N/A</v></c></row>"
          "<row r=\"5\"><c r=\"XFD5\"><v>2.5</v></c></row>",
          "<si><t>&#20013;&amp;</t></si>", "/xl/worksheets/sheet1.xml"));
  const Workbook book = test::readWorkbook(path);
  EXPECT_EQ(book.error, "");
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "号码");
  EXPECT_EQ(test::workbookText(book), "13800138000,张三,text,TRUE,中&\r\n13700137000,#N/A\r\n,2.5\r\n");
  // Rows and columns count from zero, so row 5 is 4 and XFD, the format's last column, is 16383.
  EXPECT_EQ(book.sheets[0].cells.back().row, 4u);
  EXPECT_EQ(book.sheets[0].cells.back().col, 16383u);
}

TEST_F(WorkbookTextTest, PositionsBeyondTheFormatAreRefused) {
  // XFE is one column past XFD and 1048577 one row past the last row; the other two overflow any
  // count.
  for (const char* ref : {"XFE1", "A1048577", "AAAAAAA1", "A99999999999999999999999"}) {
    SCOPED_TRACE(ref);
    const std::string path = dir_.file("far.xlsx");
    test::writeXlsx(path, test::xlsxParts("<row><c r=\"A1\"><v>1</v></c><c r=\"" + std::string(ref) +
                                          "\"><v>2</v></c></row>"));
    const Workbook book = test::readWorkbook(path);
    // The error holds both the out-of-range message and the workbook's path.
    EXPECT_NE(book.error.find("工作簿中的单元格位置超出范围"), std::string::npos) << book.error;
    EXPECT_NE(book.error.find(path), std::string::npos);
    EXPECT_EQ(test::workbookText(book), "1\r\n");  // what was read before stays
  }
}

// The reading process fails in every way it can; the program gets one message.
TEST_F(WorkbookTextTest, AReaderThatCrashesHangsOrFloodsIsOneMessage) {
  const std::string book = dir_.write("book.xlsx", "whatever");
  // Sound records without end: an empty cell, again and again.
  std::string flood = "VWB1\nS";
  // There are 200000 records of 13 bytes each, about 2.6 MB, which is past the 1 MiB output limit
  // set below.
  flood.append(4, '\0');
  for (int i = 0; i < 200000; ++i) (flood += 'C').append(12, '\0');
  const std::string floodFile = dir_.write("flood.bin", flood);
  // The cases are a helper killed by a signal, one that stops partway, one that pours out bytes
  // that form no records, one that sleeps past the time limit and one whose output passes the size
  // limit.
  struct Case {
    std::string script;
    const char* message;
  } const cases[] = {
      {"kill -SEGV $$", "读取工作簿时出错"},         {"printf 'VWB1\\nS'", "读取工作簿时出错"},
      {"exec cat /dev/zero", "读取工作簿时出错"},    {"exec sleep 30", "读取工作簿超时"},
      {"exec cat " + floodFile, "工作簿的内容过多"},
  };
  // The build supplies the helper path in this variable; it is put back after the loop.
  const std::string built = std::getenv("VELQA_WORKBOOK_HELPER");
  // The limits are a 1.5 second wait and 1 MiB (1 << 20 bytes) of output; setLimits({}) at the end
  // clears them again.
  WorkbookText::setLimits({std::chrono::milliseconds(1500), std::size_t{1} << 20});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Each case points VELQA_WORKBOOK_HELPER at a shell script, which is run in place of the built
    // reader.
    const std::string helper = dir_.write("helper.sh", "#!/bin/sh\n" + c.script + "\n");
    ::chmod(helper.c_str(), 0700);
    setenv("VELQA_WORKBOOK_HELPER", helper.c_str(), 1);
    const std::string error = test::readWorkbook(book).error;
    // rfind(message, 0) == 0 means the error begins with the message; the book's path must appear
    // in it too.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_NE(error.find(book), std::string::npos);
  }
  setenv("VELQA_WORKBOOK_HELPER", built.c_str(), 1);
  WorkbookText::setLimits({});
}

// Number cells shown in a date format: dates up to 9999-12-31 as the
// calendar has them, later ones as their number.
TEST_F(WorkbookTextTest, DatesToTheLastDayOf9999AndNumbersPastIt) {
  struct Case {
    const char* serial;
    const char* xlsx;  // as an .xlsx reads it
    const char* xls;   // as an .xls reads it (its date format shows no time)
  } const cases[] = {
      {"45000.5", "2023-03-15 12:00:00", "2023-03-15"},
      {"73110", "2100-03-01", "2100-03-01"},
      {"2958465", "9999-12-31", "9999-12-31"},
      {"2958465.9999999", "2958465.9999999", "9999-12-31"},
      {"2958466", "2958466", "2958466"},
      {"3000000", "3000000", "3000000"},
  };
  std::string data, xlsText, xlsxText;
  test::XlsSheet xls(1);
  // Each serial goes to its own column, A onward, with style 1. The styles part below maps style 1
  // to built-in number format 14, a date format.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    data += "<c r=\"" + std::string(1, static_cast<char>('A' + i)) + "1\" s=\"1\"><v>" + cases[i].serial +
            "</v></c>";
    // The "date:" prefix asks the .xls fixture for a date-formatted number cell.
    xls[0].push_back(std::string("date:") + cases[i].serial);
    xlsxText += (i ? "," : "") + std::string(cases[i].xlsx);
    xlsText += (i ? "," : "") + std::string(cases[i].xls);
  }
  test::XlsxParts parts = test::xlsxParts("<row r=\"1\">" + data + "</row>");
  const std::string ns = "http://schemas.openxmlformats.org/";
  for (auto& [name, text] : parts) {
    // The styles part is listed in the workbook's relationships so the reader finds it.
    if (name == "xl/_rels/workbook.xml.rels")
      text.insert(text.rfind("</Relationships>"), "<Relationship Id=\"rId3\" Type=\"" + ns +
                                                      "officeDocument/2006/relationships/styles\" "
                                                      "Target=\"styles.xml\"/>");
  }
  // The first cellXfs entry is the general format, and the second, which s="1" points at, is
  // format 14.
  parts.emplace_back("xl/styles.xml", "<styleSheet xmlns=\"" + ns +
                                          "spreadsheetml/2006/main\"><cellXfs><xf numFmtId=\"0\"/>"
                                          "<xf numFmtId=\"14\"/></cellXfs></styleSheet>");
  test::writeXlsx(dir_.file("dates.xlsx"), parts);
  test::writeXlsFixture(dir_.file("dates.xls"), {xls});
  EXPECT_EQ(test::workbookText(test::readWorkbook(dir_.file("dates.xlsx"))), xlsxText + "\r\n");
  EXPECT_EQ(test::workbookText(test::readWorkbook(dir_.file("dates.xls"))), xlsText + "\r\n");
}

// What the import wizard shows of a workbook: the first rows, the beginning
// of each cell and the sheet's size. A sheet that states its size is read no
// further, and of the shared strings only the first ones are read: damage
// past them is found by the import, not by the preview.
TEST_F(WorkbookTextTest, TheFirstRowsAreReadWithoutTheRest) {
  // The 5000 shared strings are sound, and the damaged variant adds one bad entity only after all
  // of them.
  std::string strings;
  for (int i = 0; i < 5000; ++i) strings += "<si><t>姓名" + std::to_string(i) + "</t></si>";
  const std::string damagedStrings = strings + "<si><t>&bogus;</t></si>";
  // Row 1 takes shared string 1, which is 姓名1. C3 holds PreviewCellBytes - 2 bytes of x and then a
  // three-byte character, one byte over the limit, so the preview drops 中.
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\"><v>13800138000</v></c></row>"
      "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>" +
      std::string(WorkbookText::PreviewCellBytes - 2, 'x') + "中</t></is></c></row>";
  // Row 4 and a broken row 5 follow, past the two rows the preview needs.
  const std::string damagedRows = rows + "<row r=\"4\"><c r=\"A4\"><v>1</v></c></row><row r=\"5\"><bad";
  // A stated size of A1:D1000 gives 1000 rows and 4 columns without counting the rows.
  const std::string dimension = "<dimension ref=\"A1:D1000\"/>";
  struct Case {
    const char* name;
    std::string sheet;   // the worksheet's content
    std::string shared;  // the shared strings
    bool previewDamaged;
    std::uint32_t rows, columns;  // the span the preview gives
  } const cases[] = {
      {"stated size", dimension + "<sheetData>" + damagedRows, damagedStrings, false, 1000, 4},
      {"no stated size", "<sheetData>" + damagedRows, strings, true, 4, 3},
      {"whole", dimension + "<sheetData>" + rows + "</sheetData>", strings, false, 1000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::XlsxParts parts = test::xlsxParts({}, c.shared);
    const std::string ns = "http://schemas.openxmlformats.org/";
    test::replacePart(parts, "xl/worksheets/sheet1.xml",
                      "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\">" + c.sheet +
                          (c.sheet.ends_with("</sheetData>") ? "</worksheet>" : ""));
    const std::string path = dir_.file("preview.xlsx");
    test::writeXlsx(path, parts);
    // Only the first 2 rows of the sheet are read.
    const Workbook preview = WorkbookText::readFirstRows(path, 2);
    EXPECT_EQ(preview.error.empty(), !c.previewDamaged) << preview.error;
    ASSERT_EQ(preview.sheets.size(), 1u);
    const WorkbookSheet& sheet = preview.sheets[0];
    // The cell is cut before the character that would not fit whole.
    EXPECT_EQ(test::workbookText(preview),
              "姓名1,13800138000\r\n," + std::string(WorkbookText::PreviewCellBytes - 2, 'x') + "\r\n");
    if (!c.previewDamaged) {
      EXPECT_EQ(sheet.rows, c.rows);
      EXPECT_EQ(sheet.columns, c.columns);
    }
    // The full read fails on every case whose sheet data is cut off, even where the preview did
    // not.
    EXPECT_EQ(test::readWorkbook(path).error.empty(), c.sheet.ends_with("</sheetData>"));
  }
}

// Only the folder of the program and the variable are looked at: a test
// program stands apart from the reader the build made.
TEST_F(WorkbookTextTest, TheReaderIsNotLookedForWhereTheBuildPutIt) {
  // The built helper must exist and be executable, so an empty search result below comes from the
  // search itself.
  const std::string built = std::getenv("VELQA_WORKBOOK_HELPER");
  ASSERT_EQ(::access(built.c_str(), X_OK), 0);
  unsetenv("VELQA_WORKBOOK_HELPER");
  const std::string found = WorkbookText::helperPath();
  const std::string error = test::readWorkbook(dir_.write("book.xlsx", "x")).error;
  setenv("VELQA_WORKBOOK_HELPER", built.c_str(), 1);
  EXPECT_EQ(found, "");
  // The error begins with the not-found message that names velqa-workbook.
  EXPECT_EQ(error.rfind("找不到读取工作簿的程序 velqa-workbook", 0), 0u) << error;
}

// A reader waiting on a file that never gives anything (a pipe no one writes
// to) ends with the program that started it, also when that is killed.
TEST_F(WorkbookTextTest, TheReaderEndsWhenTheProgramIsKilled) {
  const std::string fifo = dir_.file("book.xls");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The child plays the program: it reads a FIFO that no one writes to, so the reader it starts
  // waits.
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    test::readWorkbook(fifo);
    ::_exit(0);
  }
  std::vector<pid_t> readers;
  const std::string name = "velqa-workbook";
  // The test polls until the child has a velqa-workbook process under it, which gives a reader to
  // watch.
  EXPECT_TRUE(test::waitFor([&] {
    readers = test::childProcesses(program, name);
    return !readers.empty();
  }));
  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  // Once the program is killed, each of its readers must stop on its own; any still running is
  // killed so that none is left behind.
  for (const pid_t reader : readers) {
    EXPECT_TRUE(test::waitFor([&] { return !test::processRuns(reader); })) << "the reader is still running";
    if (test::processRuns(reader)) ::kill(reader, SIGKILL);
  }
}

TEST(WorkbookWire, WholeOutputDecodesAndACutOneKeepsWhatCame) {
  Workbook book;
  // Cells are given as row, column and text. In sheet 一 two cells share row 0, column 1, and the
  // later "B" is the one read back, while "a" comes first whatever the input order.
  book.sheets = {{"一", {{0, 1, "b"}, {0, 0, "a"}, {0, 1, "B"}}}, {"二", {{3, 2, "x"}}}};
  book.error = "partial";
  const std::string bytes = workbookwire::encode(book);
  Workbook back;
  // decode returns true for a whole encoding, and the error text comes back with the sheets.
  ASSERT_TRUE(workbookwire::decode(bytes, back));
  EXPECT_EQ(back.error, "partial");
  ASSERT_EQ(back.sheets.size(), 2u);
  EXPECT_EQ(test::workbookText(back), "a,B\r\n,x\r\n");
  Workbook cut;
  // With one byte cut off, decode returns false but keeps both sheets already read.
  EXPECT_FALSE(workbookwire::decode(bytes.substr(0, bytes.size() - 1), cut));
  EXPECT_EQ(cut.sheets.size(), 2u);
}

TEST(WorkbookTextFormat, NumbersAsPlainDigits) {
  // -0.0 loses its sign, and 1e20 falls back to exponent form.
  EXPECT_EQ(WorkbookText::formatNumber(13800138000.0), "13800138000");
  EXPECT_EQ(WorkbookText::formatNumber(-0.0), "0");
  EXPECT_EQ(WorkbookText::formatNumber(2.25), "2.25");
  EXPECT_EQ(WorkbookText::formatNumber(1e20), "1e+20");
}

}  // namespace
}  // namespace velqa
