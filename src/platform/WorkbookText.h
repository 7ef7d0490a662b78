#pragma once

#include <string>

namespace velqa {

// Every sheet of an Excel workbook as plain text, read in memory (no scratch
// files): .xls (BIFF) through FreeXL, .xlsx through liborcus. One line per row
// (CR LF), cells of a row joined by ",", sheets one after the other in their
// order. Numbers are written as plain digits (13800138000, never 1.38e10), so
// the digits of a phone number kept as a number stand together.
class WorkbookText {
 public:
  struct Result {
    std::string text;   // what could be read, also after an error
    std::string error;  // empty when the whole workbook was read
  };

  // True for the file names this class reads (".xls", ".xlsx", any case).
  static bool isWorkbook(const std::string& path);
  static Result read(const std::string& path);
  static Result readXls(const std::string& path);
  static Result readXlsx(const std::string& path);

  // A number cell as text: integral values as plain digits, others in the
  // shortest form that round-trips to 15 significant digits.
  static std::string formatNumber(double value);
};

}  // namespace velqa
