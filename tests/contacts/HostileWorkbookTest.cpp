// Small workbooks that unpack to far more than they weigh, read by the two
// imports that take every cell (the send list's and the contact import's
// text page): the program holds a cell at a time, not the workbook, and a
// read past the limits ends with one message naming the file.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velqa
