// Opening a workbook in the contact import wizard (its sheets, the first rows
// of each and the size of each, through the reading process, as the page
// "选择要导入的文件" does on 打开): a 1,000,000-row workbook against a
// 1,000-row one of the same columns. What is shown is the same five rows, so
// the larger file should cost little more. Two kinds of file: as a
// spreadsheet program writes one (texts in the shared strings), and as one is
// written row by row (texts in the cells). Each file is opened several times
// in a fresh wizard, the two files in turn, and the medians are compared.
#include <xlsxwriter.h>

#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Median.h"
#include "contacts/TTImportForm.h"
#include "data/MyADO.h"
#include "support/BenchBook.h"
#include "support/MemberFill.h"

namespace {

using bench::median;

constexpr int kOpens = 21;

// A sheet "联系人" of n rows: a mobile number (a number cell), a name, an
// address and a note (texts); sharedStrings: as a spreadsheet program keeps
// texts, else in the cells.
void writeWorkbook(const std::string& path, std::size_t n, bool sharedStrings) {
  lxw_workbook_options options{};
  options.constant_memory = sharedStrings ? LXW_FALSE : LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "联系人");
  std::mt19937_64 rng(20260105);
  const char* streets[] = {"中关村大街", "建国路", "人民南路", "解放北路", "长江中路"};
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = static_cast<lxw_row_t>(i);
    worksheet_write_number(sheet, r, 0, std::strtod(velqa::test::randomMobile(rng).c_str(), nullptr),
                           nullptr);
    worksheet_write_string(sheet, r, 1, ("联系人" + std::to_string(i)).c_str(), nullptr);
    worksheet_write_string(
        sheet, r, 2, (std::string(streets[rng() % 5]) + std::to_string(rng() % 999) + "号").c_str(), nullptr);
    worksheet_write_string(sheet, r, 3, ("备注" + std::to_string(rng() % 100)).c_str(), nullptr);
  }
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("cannot write " + path);
}

// The time to open the file in a fresh wizard, checked to show its five rows.
double openInWizard(velqa::TMyADO& db, const std::string& path) {
  velqa::TTImportForm wizard(db);
  const auto start = std::chrono::steady_clock::now();
  wizard.OpenWorkbook(path);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (wizard.cb_Sheets()->count() != 1 || wizard.lv_SrcData()->rowCount() != 5)
    throw std::runtime_error("the wizard did not show the first rows of " + path);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  try {
    velqa::test::BenchBook book("preview", 7, 0);
    velqa::TMyADO db(book.path());
    for (const bool shared : {true, false}) {
      const char* kind = shared ? "shared strings" : "texts in the cells";
      const std::string small = book.file(shared ? "small-shared.xlsx" : "small-inline.xlsx");
      const std::string large = book.file(shared ? "large-shared.xlsx" : "large-inline.xlsx");
      writeWorkbook(small, 1000, shared);
      writeWorkbook(large, 1000000, shared);
      // The two files take turns, so that both meet the same state of the machine.
      std::vector<double> smallTimes, largeTimes;
      for (int i = 0; i < kOpens; ++i) {
        smallTimes.push_back(openInWizard(db, small));
        largeTimes.push_back(openInWizard(db, large));
      }
      const double smallTime = median(smallTimes);
      const double largeTime = median(largeTimes);
      std::printf("%s: 1,000 rows opened in %.1f ms, 1,000,000 rows in %.1f ms (median of %d)\n", kind,
                  smallTime * 1000, largeTime * 1000, kOpens);
      std::printf("ratio %s: %.2f (target <= 1.5)\n",
                  shared ? "import_preview" : "import_preview_inline_texts", largeTime / smallTime);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
