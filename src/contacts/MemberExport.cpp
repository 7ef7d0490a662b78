#include "contacts/MemberExport.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "data/MyADO.h"
#include "platform/Cp936.h"
#include "platform/DatabaseFiles.h"
#include "platform/OwnerOnly.h"

namespace velqa::MemberExport {

namespace fs = std::filesystem;

namespace {

// Integers beyond this lose digits as a number cell; they are written as text.
constexpr std::int64_t kExactInteger = std::int64_t{1} << 53;

std::string cellName(std::size_t row, std::size_t column) {
  std::string letters;
  for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row + 1);
}

// A name beside the target that no other export uses at the same time; the
// workbook is written there and takes the target's name only when complete.
std::string partName(const fs::path& target) {
  static std::atomic<unsigned> counter{0};
  std::string name = ".";
  name += target.filename().string();
  for (const unsigned long long part : {static_cast<unsigned long long>(getpid()), 0ULL + counter++}) {
    name += '.';
    name += std::to_string(part);
  }
  name += ".part";
  return (target.parent_path() / name).string();
}

class Book {
 public:
  Book(const std::string& path, bool zip64) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
    book_ = workbook_new_opt(path.c_str(), &options);
    if (!book_) throw std::runtime_error("无法创建文件：" + path);
  }
  // A book left unclosed (an error, a cancel) is dropped without writing
  // anything: the package is only made by close().
  ~Book() {
    if (book_) lxw_workbook_free(book_);
    // buffers_ goes after this: the scratch files are closed by now.
  }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  lxw_worksheet* addSheet(std::size_t number) {
    const std::string name = "Sheet" + std::to_string(number);
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
    if (!sheet) throw std::runtime_error("无法在工作簿中添加工作表 " + name);
    // The sheet's rows go to a scratch file until the book is packed. Nothing
    // has been written to it yet, so it may still get a larger buffer than
    // the default page: a tenth of the export's time went on small writes.
    if (sheet->optimize_tmpfile) {
      auto& buffer = buffers_.emplace_back(std::make_unique<char[]>(kSheetBuffer));
      std::setvbuf(sheet->optimize_tmpfile, buffer.get(), _IOFBF, kSheetBuffer);
    }
    return sheet;
  }
  lxw_error close() {
    const lxw_error error = workbook_close(book_);
    book_ = nullptr;
    return error;
  }

 private:
  static constexpr std::size_t kSheetBuffer = std::size_t{1} << 20;
  // Declared first, so destroyed last: the book's files use them to the end.
  std::vector<std::unique_ptr<char[]>> buffers_;
  lxw_workbook* book_ = nullptr;
};

void check(lxw_error error, std::size_t sheet, std::size_t row, std::size_t column, const std::string& name) {
  if (error == LXW_NO_ERROR) return;
  std::string why = lxw_strerror(error);
  if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) why = "文字超过了 Excel 单元格能容纳的 32767 个字符";
  throw std::runtime_error("无法写入第 " + std::to_string(sheet) + " 个工作表的单元格 " +
                           cellName(row, column) + "（列 " + name + "）：" + why);
}

// How many contacts go between two reports of progress.
constexpr std::size_t kProgressStep = 4096;

std::size_t writeBook(TMyADO& db, const std::string& path, std::size_t sheetRows, bool zip64,
                      const Progress& progress, lxw_error& closed) {
  StringList columns;
  db.GetFieldNames("member", columns);
  const auto total =
      progress
          ? static_cast<std::size_t>(std::stoll(db.QueryValue("select count(*) from member").value_or("0")))
          : 0;
  Book book(path, zip64);
  std::size_t sheetNumber = 0;
  lxw_worksheet* sheet = nullptr;
  std::size_t row = 0;
  const auto newSheet = [&] {
    sheet = book.addSheet(++sheetNumber);
    for (std::size_t c = 0; c < columns.count(); ++c)
      check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), columns[c].c_str(), nullptr),
            sheetNumber, 0, c, columns[c]);
    row = 1;
  };
  newSheet();
  std::size_t written = 0;
  std::string text;
  db.ForEachRecordView(
      "select * from member", [&](const std::vector<std::string>& names, const RecordView& values) {
        if (names.size() != columns.count())
          throw std::runtime_error("联系人表的列在导出时发生了变化，请重新导出");
        if (row >= sheetRows) newSheet();
        const auto r = static_cast<lxw_row_t>(row);
        for (std::size_t c = 0; c < values.size(); ++c) {
          const auto col = static_cast<lxw_col_t>(c);
          lxw_error error = LXW_NO_ERROR;
          switch (values.kind(c)) {
            case SqlValue::Kind::Null:
              continue;
            case SqlValue::Kind::Integer: {
              const std::int64_t v = values.integer(c);
              if (v > -kExactInteger && v < kExactInteger) {
                error = worksheet_write_number(sheet, r, col, static_cast<double>(v), nullptr);
                break;
              }
              text.assign(values.text(c));
              error = worksheet_write_string(sheet, r, col, text.c_str(), nullptr);
              break;
            }
            case SqlValue::Kind::Real: {
              text.assign(values.text(c));
              const double v = std::strtod(text.c_str(), nullptr);
              error = std::isfinite(v) ? worksheet_write_number(sheet, r, col, v, nullptr)
                                       : worksheet_write_string(sheet, r, col, text.c_str(), nullptr);
              break;
            }
            case SqlValue::Kind::Text: {
              const std::string_view value = values.text(c);
              // Stored text the program did not write may be in code page 936;
              // a NUL would end the cell early.
              if (cp936::isValidUtf8(value) && value.find('\0') == std::string_view::npos) {
                text.assign(value);
              } else {
                text = cp936::decodeText(value);
                std::erase(text, '\0');
              }
              error = worksheet_write_string(sheet, r, col, text.c_str(), nullptr);
              break;
            }
          }
          check(error, sheetNumber, row, c, columns[c]);
        }
        ++row;
        ++written;
        if (progress && written % kProgressStep == 0 && !progress(written, std::max(total, written)))
          throw Cancelled();
        return false;
      });
  // Every contact is in; what is left is making the package.
  if (progress && !progress(written, written)) throw Cancelled();
  closed = book.close();
  return written;
}

}  // namespace

PromptService::FileRequest SaveRequest(const std::string& directory, Clock::TimePoint now) {
  PromptService::FileRequest request;
  request.caption = "导出数据";
  request.filter = "Excel文件(.xlsx) (*.xlsx)";
  request.directory = directory;
  request.fileName = formatLocal(now, "yyyymmddhhnnss") + ".xlsx";
  return request;
}

std::size_t Write(TMyADO& db, const std::string& path, std::size_t sheetRows, const Progress& progress) {
  if (sheetRows < 2) throw std::invalid_argument("a sheet holds its header and at least one contact");
  // The book would take the name of a database the program has open.
  DatabaseFiles::refuseHeld(path);
  const std::string part = partName(path);
  // Made first, so a folder that cannot take the book is told before any
  // contact is read; the operator's alone, as it holds their contacts.
  const int fd = OwnerOnly::createFile(part);
  if (fd < 0) {
    throw std::runtime_error("无法在文件夹 " + fs::path(path).parent_path().string() + " 中创建文件：" +
                             std::strerror(errno));
  }
  ::close(fd);
  std::error_code ignored;
  try {
    lxw_error closed = LXW_NO_ERROR;
    std::size_t written = writeBook(db, part, sheetRows, false, progress, closed);
    // A part of the package beyond 4 GB needs the zip's 64-bit form, which
    // some older readers lack; only such a book gets it.
    if (closed == LXW_ERROR_ZIP_FILE_ADD || closed == LXW_ERROR_ZIP_BAD_ZIP_FILE)
      written = writeBook(db, part, sheetRows, true, progress, closed);
    if (closed != LXW_NO_ERROR)
      throw std::runtime_error(std::string("无法保存工作簿：") + lxw_strerror(closed));
    std::error_code error;
    fs::rename(part, path, error);
    if (error) throw std::runtime_error("无法保存文件 " + path + "：" + error.message());
    return written;
  } catch (...) {
    fs::remove(part, ignored);
    throw;
  }
}

}  // namespace velqa::MemberExport

// The workbook writer packs each part through minizip at zlib's default level
// and offers no way to change it. For a million contacts that deflate was a
// third of the export; at the fastest level the whole export takes two thirds
// of the time for a book a quarter larger, which any reader opens the same.
// Every part the writer opens passes through here with the level lowered;
// nothing else in the program writes zip files through minizip. Where the
// writer carries its own minizip this is simply never called.
extern "C" int zipOpenNewFileInZip4_64(void* file, const char* filename, const void* zipfi,
                                       const void* extrafieldLocal, unsigned sizeExtrafieldLocal,
                                       const void* extrafieldGlobal, unsigned sizeExtrafieldGlobal,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password,
                                       unsigned long crcForCrypting, unsigned long versionMadeBy,
                                       unsigned long flagBase, int zip64) {
  using Open = decltype(&zipOpenNewFileInZip4_64);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
  if (!next) return -104;  // minizip's ZIP_INTERNALERROR
  constexpr int kFastest = 1;
  if (level != 0) level = kFastest;
  return next(file, filename, zipfi, extrafieldLocal, sizeExtrafieldLocal, extrafieldGlobal,
              sizeExtrafieldGlobal, comment, method, level, raw, windowBits, memLevel, strategy, password,
              crcForCrypting, versionMadeBy, flagBase, zip64);
}
