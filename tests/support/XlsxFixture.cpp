/*
 * Builds the parts of a minimal one-sheet .xlsx package as name/text pairs and writes them into a
 * zip archive with libzip. xlsxParts fills the package around the caller's sheet data, shared
 * string items and sheet target. A test can then change a part's text with replacePart before
 * writeXlsx, so the order is build, edit, then write.
 */
#include "support/XlsxFixture.h"

#include <zip.h>

#include <stdexcept>

namespace velqa::test {

XlsxParts xlsxParts(const std::string& sheetData, const std::string& sharedItems,
                    const std::string& sheetTarget) {
  const std::string ns = "http://schemas.openxmlformats.org/";
  // A leading slash makes the target absolute within the package, so "/x/s.xml" becomes part
  // "x/s.xml", while the default "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml"; the
  // relationship below keeps sheetTarget exactly as given.
  std::string sheetPart = sheetTarget.starts_with('/') ? sheetTarget.substr(1) : "xl/" + sheetTarget;
  return {
      {"[Content_Types].xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + ns +
                                  "package/2006/content-types\"><Default Extension=\"xml\" "
                                  "ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + ns +
                          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                          "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                          "</Relationships>"},
      {"xl/workbook.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns +
           "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
           "officeDocument/2006/relationships\"><sheets><sheet name=\"号码\" sheetId=\"1\" "
           "r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" +
                                         ns +
                                         "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                                         ns + "officeDocument/2006/relationships/worksheet\" Target=\"" +
                                         sheetTarget + "\"/><Relationship Id=\"rId2\" Type=\"" + ns +
                                         "officeDocument/2006/relationships/sharedStrings\" "
                                         "Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + ns +
                                   "spreadsheetml/2006/main\">" + sharedItems + "</sst>"},
      {sheetPart, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                      "spreadsheetml/2006/main\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
  };
}

void writeXlsx(const std::string& path, const XlsxParts& parts) {
  int error = 0;
  // ZIP_TRUNCATE empties any existing file at path, so a rerun never adds to old entries.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, text] : parts) {
    // With freep 0 the source only borrows the text, and libzip reads it at zip_close, so parts
    // must stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add does not take the source when it fails, so it is freed here before the
      // archive is dropped unwritten.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name);
    }
  }
  // A failed zip_close leaves the archive open, so it still has to be discarded.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path);
  }
}

void replacePart(XlsxParts& parts, const std::string& name, const std::string& text) {
  // Every part with that name is replaced; an unknown name changes nothing and adds no part.
  for (auto& [n, t] : parts)
    if (n == name) t = text;
}

}  // namespace velqa::test
