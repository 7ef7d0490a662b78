/*
 * Checks MemberExport::Write by writing real .xlsx files into a scratch folder and reading them
 * back with test::readWorkbook, cell for cell. Each test gets a fresh account database and scratch
 * directory. readBack turns each sheet's sparse cells into dense rows with empty strings in the
 * gaps. The tests cover spreading contacts over sheets by a row limit, a book without contacts,
 * failures and cancels that leave no file behind, and the name SaveRequest proposes.
 */
#include "contacts/MemberExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "data/MyADO.h"
#include "support/ContactBook.h"
#include "support/ScratchDir.h"
#include "support/TempHome.h"
#include "support/WorkbookCells.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

class MemberExportTest : public testing::Test {
 protected:
  // Each sheet as rows of cells, an empty cell as "".
  static std::vector<std::vector<std::vector<std::string>>> readBack(const std::string& path,
                                                                     std::vector<std::string>& names) {
    const Workbook book = test::readWorkbook(path);
    // EXPECT rather than ASSERT, so the test goes on to compare whatever sheets did come back.
    EXPECT_EQ(book.error, "");
    std::vector<std::vector<std::vector<std::string>>> sheets;
    for (const auto& sheet : book.sheets) {
      names.push_back(sheet.name);
      auto& rows = sheets.emplace_back();
      for (const auto& cell : sheet.cells) {
        // Cells may skip positions, so rows and columns grow on demand. A missing cell reads "",
        // and a row ends at its last present cell, which is why expected rows can be shorter than
        // the header.
        if (rows.size() <= cell.row) rows.resize(cell.row + 1);
        if (rows[cell.row].size() <= cell.col) rows[cell.row].resize(cell.col + 1);
        rows[cell.row][cell.col] = cell.text;
      }
    }
    return sheets;
  }

  test::TempHome home_;
  TMyADO db_{home_.newAccount("a")};
  test::ScratchDir dir_;
};

TEST_F(MemberExportTest, EveryContactReadsBackCellForCellAcrossSheets) {
  ASSERT_TRUE(db_.ExecSQL("alter table member add column 籍贯 text"));
  const auto group = test::addGroup(db_, "客户", 0);
  ASSERT_TRUE(
      db_.ExecSQL("insert into member(id,name,mobilephone,phone,lb,籍贯) values(1,'张三','13800000001',"
                  "'01012345678',?,'广州')",
                  {group}));
  ASSERT_TRUE(
      db_.ExecSQL("insert into member(id,name,mobilephone,demo,lb) values(2,'O''Brien <&>','',"
                  "'第一行\n第二行',0)"));
  for (int id = 3; id <= 5; ++id)
    ASSERT_TRUE(db_.ExecSQL("insert into member(id,mobilephone,lb) values(?,?,?)",
                            {id, "0" + std::to_string(id), group}));
  const std::string path = dir_.file("book.xlsx");
  // Three rows a sheet: the header and two contacts.
  EXPECT_EQ(MemberExport::Write(db_, path, 3), 5u);

  std::vector<std::string> names;
  const auto sheets = readBack(path, names);
  ASSERT_EQ(names, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  const std::vector<std::string> header{"id",         "name",     "mobilephone", "phone", "address",
                                        "demo",       "birthday", "sex",         "email", "addtime",
                                        "updatetime", "lb",       "xb",          "籍贯"};
  // Every sheet repeats the header, in table column order with the added 籍贯 last.
  for (const auto& sheet : sheets) EXPECT_EQ(sheet.at(0), header);
  const auto g = std::to_string(group);
  using Row = std::vector<std::string>;
  EXPECT_EQ(sheets[0].at(1),
            (Row{"1", "张三", "13800000001", "01012345678", "", "", "", "", "", "", "", g, "", "广州"}));
  // An empty text and a NULL both leave the cell empty; the columns after them stay in place.
  EXPECT_EQ(sheets[0].at(2),
            (Row{"2", "O'Brien <&>", "", "", "", "第一行\n第二行", "", "", "", "", "", "0"}));
  EXPECT_EQ(sheets[1].at(1), (Row{"3", "", "03", "", "", "", "", "", "", "", "", g}));
  EXPECT_EQ(sheets[1].at(2).at(2), "04");
  // The last sheet holds the header and the single fifth contact.
  EXPECT_EQ(sheets[2].size(), 2u);
  EXPECT_EQ(sheets[2].at(1).at(2), "05");
}

TEST_F(MemberExportTest, ABookWithoutContactsHasItsHeader) {
  const std::string path = dir_.file("empty.xlsx");
  EXPECT_EQ(MemberExport::Write(db_, path), 0u);
  std::vector<std::string> names;
  const auto sheets = readBack(path, names);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].size(), 1u);
  EXPECT_EQ(sheets[0][0].at(2), "mobilephone");
}

TEST_F(MemberExportTest, AFailureOrACancelLeavesNoFileAndAnEarlierOneAsItWas) {
  test::addMember(db_, 0, "张三", "13800000001");
  // 40000 characters exceeds the 32767 limit the error message must name.
  ASSERT_TRUE(db_.ExecSQL("update member set demo=?", {std::string(40000, 'x')}));
  const std::string path = dir_.write("old.xlsx", "earlier");
  try {
    MemberExport::Write(db_, path);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // F2 is the demo column of the first contact's row, below the header.
    EXPECT_NE(std::string(e.what()).find("F2"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("32767"), std::string::npos) << e.what();
  }
  std::ifstream in(path);
  // The file that existed before keeps its content after the failed write.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");

  ASSERT_TRUE(db_.ExecSQL("update member set demo=null"));
  // A path inside a folder that does not exist makes Write throw.
  EXPECT_THROW(MemberExport::Write(db_, dir_.file("missing/book.xlsx")), std::runtime_error);

  // With the first contact this makes 5001, the total the callback must report.
  for (int i = 0; i < 5000; ++i) test::addMember(db_, 0, "x", "13800000002");
  std::size_t seen = 0, of = 0;
  EXPECT_THROW(MemberExport::Write(db_, dir_.file("stopped.xlsx"), MemberExport::kSheetRows,
                                   [&](std::size_t done, std::size_t total) {
                                     seen = done;
                                     of = total;
                                     // Returning false from the progress callback stops the
                                     // export, which throws Cancelled.
                                     return false;
                                   }),
               MemberExport::Cancelled);
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(of, 5001u);
  // Nothing is left behind in the folder, no part of a book either.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"old.xlsx"});
}

TEST(MemberExportRequest, ProposesAWorkbookNamedByTheTimeInTheProgramDirectory) {
  // The proposed file name is the given time's digits, year to second, followed by .xlsx. The
  // directory is kept as given, trailing slash included.
  const auto request = MemberExport::SaveRequest("/home/a/velqa/", localTime(2024, 5, 6, 7, 8, 9));
  EXPECT_EQ(request.fileName, "20240506070809.xlsx");
  EXPECT_EQ(request.directory, "/home/a/velqa/");
  EXPECT_EQ(request.filter, "Excel文件(.xlsx) (*.xlsx)");
}

}  // namespace
}  // namespace velqa
