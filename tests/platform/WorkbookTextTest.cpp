#include "platform/WorkbookText.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <string>

#include "support/ScratchDir.h"
#include "support/XlsFixture.h"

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
            "手机,姓名\r\n13800138000,张三\r\n13900139000\r\n,,1.5\r\n13700137000\r\n"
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

TEST(WorkbookTextFormat, NumbersAsPlainDigits) {
  EXPECT_EQ(WorkbookText::formatNumber(13800138000.0), "13800138000");
  EXPECT_EQ(WorkbookText::formatNumber(-0.0), "0");
  EXPECT_EQ(WorkbookText::formatNumber(2.25), "2.25");
  EXPECT_EQ(WorkbookText::formatNumber(1e20), "1e+20");
}

}  // namespace
}  // namespace velqa
