#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velqa::test {

// An .xlsx package written part by part, so a test controls every byte of
// every part (relationship targets, cell types, damage).
using XlsxParts = std::vector<std::pair<std::string, std::string>>;

// A workbook of one sheet "号码": the sheet's <sheetData> content and the
// shared strings' <si> items given; the workbook's relationship to the sheet
// is sheetTarget (relative to xl/ unless it begins with "/").
XlsxParts xlsxParts(const std::string& sheetData, const std::string& sharedItems = {},
                    const std::string& sheetTarget = "worksheets/sheet1.xml");
void writeXlsx(const std::string& path, const XlsxParts& parts);
// The same part with its text replaced (for damage).
void replacePart(XlsxParts& parts, const std::string& name, const std::string& text);

}  // namespace velqa::test
