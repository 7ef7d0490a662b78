#include "platform/WorkbookText.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "support/ScratchDir.h"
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
  worksheet_write_number(first, 1, 0, 13800138000.0, nullptr);
  worksheet_write_string(first, 1, 1, "张三", nullptr);
  worksheet_write_string(first, 2, 0, "13900139000", nullptr);
  worksheet_write_number(first, 3, 2, 1.5, nullptr);
  worksheet_write_formula_num(first, 4, 0, "=13700137000", nullptr, 13700137000.0);
  lxw_worksheet* second = workbook_add_worksheet(wb, "Sheet2");
  worksheet_write_number(second, 0, 0, 15000150000.0, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  ASSERT_TRUE(WorkbookText::isWorkbook(path));
  const auto r = WorkbookText::read(path);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text,
            "手机,姓名\r\n13800138000,张三\r\n13900139000\r\n,1.5\r\n13700137000\r\n"
            "15000150000\r\n");
}

TEST_F(WorkbookTextTest, XlsEverySheetEveryCellNumbersAsDigits) {
  const std::string path = dir_.file("book.xls");
  test::writeXlsFixture(path, {{{"手机", "13800138000"}, {"13900139000"}}, {{"15000150000"}}});
  const auto r = WorkbookText::read(path);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.text, "手机,13800138000\r\n13900139000\r\n15000150000\r\n");
}

TEST_F(WorkbookTextTest, UnreadableWorkbookIsReported) {
  EXPECT_NE(WorkbookText::read(dir_.write("broken.xlsx", "not a workbook")).error, "");
  EXPECT_NE(WorkbookText::read(dir_.file("missing.xls")).error, "");
}

TEST_F(WorkbookTextTest, CellsOfEveryKindAndAnAbsoluteTargetReadRight) {
  const std::string path = dir_.file("kinds.xlsx");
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
  const Workbook book = WorkbookText::readCells(path);
  EXPECT_EQ(book.error, "");
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "号码");
  EXPECT_EQ(WorkbookText::toText(book), "13800138000,张三,text,TRUE,中&\r\n13700137000,#N/A\r\n,2.5\r\n");
  EXPECT_EQ(book.sheets[0].cells.back().row, 4u);
  EXPECT_EQ(book.sheets[0].cells.back().col, 16383u);
}

TEST_F(WorkbookTextTest, PositionsBeyondTheFormatAreRefused) {
  for (const char* ref : {"XFE1", "A1048577", "AAAAAAA1", "A99999999999999999999999"}) {
    SCOPED_TRACE(ref);
    const std::string path = dir_.file("far.xlsx");
    test::writeXlsx(path, test::xlsxParts("<row><c r=\"A1\"><v>1</v></c><c r=\"" + std::string(ref) +
                                          "\"><v>2</v></c></row>"));
    const auto r = WorkbookText::read(path);
    EXPECT_NE(r.error.find("工作簿中的单元格位置超出范围"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(path), std::string::npos);
    EXPECT_EQ(r.text, "1\r\n");  // what was read before stays
  }
}

// The reading process fails in every way it can; the program gets one message.
TEST_F(WorkbookTextTest, AReaderThatCrashesHangsOrFloodsIsOneMessage) {
  const std::string book = dir_.write("book.xlsx", "whatever");
  struct Case {
    const char* script;
    const char* message;
  } const cases[] = {
      {"kill -SEGV $$", "读取工作簿时出错"},
      {"printf 'VWB1\\nS'", "读取工作簿时出错"},
      {"exec sleep 30", "读取工作簿超时"},
      {"exec cat /dev/zero", "工作簿的内容过多"},
  };
  WorkbookText::setLimits({std::chrono::milliseconds(1500), std::size_t{1} << 20});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string helper = dir_.write("helper.sh", std::string("#!/bin/sh\n") + c.script + "\n");
    ::chmod(helper.c_str(), 0700);
    setenv("VELQA_WORKBOOK_HELPER", helper.c_str(), 1);
    const auto r = WorkbookText::read(book);
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
    EXPECT_NE(r.error.find(book), std::string::npos);
  }
  unsetenv("VELQA_WORKBOOK_HELPER");
  WorkbookText::setLimits({});
}

TEST(WorkbookWire, WholeOutputDecodesAndACutOneKeepsWhatCame) {
  Workbook book;
  book.sheets = {{"一", {{0, 1, "b"}, {0, 0, "a"}, {0, 1, "B"}}}, {"二", {{3, 2, "x"}}}};
  book.error = "partial";
  const std::string bytes = workbookwire::encode(book);
  Workbook back;
  ASSERT_TRUE(workbookwire::decode(bytes, back));
  EXPECT_EQ(back.error, "partial");
  ASSERT_EQ(back.sheets.size(), 2u);
  EXPECT_EQ(WorkbookText::toText(back), "a,B\r\n,x\r\n");
  Workbook cut;
  EXPECT_FALSE(workbookwire::decode(bytes.substr(0, bytes.size() - 1), cut));
  EXPECT_EQ(cut.sheets.size(), 2u);
}

TEST(WorkbookTextFormat, NumbersAsPlainDigits) {
  EXPECT_EQ(WorkbookText::formatNumber(13800138000.0), "13800138000");
  EXPECT_EQ(WorkbookText::formatNumber(-0.0), "0");
  EXPECT_EQ(WorkbookText::formatNumber(2.25), "2.25");
  EXPECT_EQ(WorkbookText::formatNumber(1e20), "1e+20");
}

}  // namespace
}  // namespace velqa
