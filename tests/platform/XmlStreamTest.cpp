/*
 * Drives XmlStream over sheet XML handed over in pieces of a chosen size and records each event
 * its handler receives as one string, so equal strings across piece sizes show that splitting the
 * input never changes what is parsed. Log turns start, end and text calls into text; events()
 * feeds the reader callback from a string, at most `step` bytes per call, and runs the stream to
 * the end. error() runs a document in 3-byte pieces and returns the XmlError message, or "(read)"
 * when nothing is thrown.
 */
#include "platform/workbook/XmlStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace velqa::workbookreader {
namespace {

// Writes what the stream hands on as one line of text.
class Log final : public XmlStream::Handler {
 public:
  void start(std::string_view name, const std::vector<XmlStream::Attribute>& attributes) override {
    out += "<" + std::string(name);
    for (const auto& a : attributes) out += " " + std::string(a.name) + "=" + std::string(a.value);
    out += ">";
    // textWanted comes from the handler base. Clearing it on a skip element is what drops "hidden"
    // from the expected output, and the next start, the nested t, sets it again, so "shown" stays.
    textWanted = name != "skip";
  }
  void end() override {
    // Every end, named or self-closing, writes a bare slash, so <e/> appears as "<e>/".
    out += "/";
    textWanted = true;
  }
  void text(std::string_view piece) override { out += std::string(piece); }
  std::string out;
};

// The part handed over in pieces of `step` bytes.
std::string events(const std::string& xml, std::size_t step) {
  Log log;
  std::size_t at = 0;
  XmlStream stream(
      [&](char* buffer, std::size_t size) {
        // Never more than step bytes or the buffer's size, and 0 once the whole string has been
        // handed over.
        const std::size_t n = std::min({step, size, xml.size() - at});
        std::memcpy(buffer, xml.data() + at, n);
        at += n;
        return n;
      },
      log, "xl/worksheets/sheet1.xml");
  stream.run();
  return log.out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string error(const std::string& xml) {
  try {
    // Three-byte pieces split most tokens, so each error is also met across piece boundaries.
    events(xml, 3);
  } catch (const XmlError& e) {
    return e.what();
  }
  // "(read)" starts with none of the expected messages, so a damaged document that is accepted
  // fails its case.
  return "(read)";
}

TEST(XmlStream, SameEventsWhateverThePiecesAndEveryFormResolved) {
  const std::string xml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE x [<!ENTITY e \"]>\">]>"
      "<x:ws xmlns:x=\"u\"><!-- a -- comment --->"
      "<row r='1' x:spans=\"1&#x3a;2\"><c r=\"A1\"><v>a&lt;&#20013;&amp;\r\nb\rc</v></c>"
      "<c><is><t><![CDATA[<&]]]]></t><skip>hidden<t>shown</t></skip></is></c><e/></row>"
      "</x:ws>";
  // The BOM, declaration, DOCTYPE (whose entity holds "]>") and comments leave no trace. Prefixes
  // go from element and attribute names, so xmlns:x becomes x=u. &#x3a; becomes ':', &#20013;
  // becomes 中, CRLF and a lone CR become LF, and CDATA is kept as written, "]]" included.
  const std::string want =
      "<ws x=u><row r=1 spans=1:2><c r=A1><v>a<中&\nb\nc//<c><is><t><&]]/<skip><t>shown////<e>///";
  // The last size hands the whole document over in one call.
  for (const std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20}) {
    SCOPED_TRACE(step);
    EXPECT_EQ(events(xml, step), want);
  }
}

TEST(XmlStream, DamagedPartsAreRefusedNamingThePart) {
  const std::string invalidReference = "工作簿文件已损坏（xl/worksheets/sheet1.xml 中有无效的字符引用）";
  const struct {
    std::string xml;
    std::string message;  // the start of the message
  } cases[] = {
      {"<a>&#0;</a>", invalidReference},
      {"<a>&#-1;</a>", invalidReference},
      {"<a>&#99999999;</a>", invalidReference},
      {"<a b=\"&bogus;\"/>", invalidReference},
      {"<a>&amp</a>", invalidReference},
      {"<a><b></a>", "工作簿文件已损坏（xl/worksheets/sheet1.xml：开始和结束标记不一致"},
      {"<a><b>", "工作簿文件已损坏（xl/worksheets/sheet1.xml：文件意外结束"},
      {"<a><![CDATA[x", "工作簿文件已损坏（xl/worksheets/sheet1.xml：文件意外结束"},
      {"<a><!-- x", "工作簿文件已损坏（xl/worksheets/sheet1.xml：文件意外结束"},
      {"", "工作簿文件已损坏（xl/worksheets/sheet1.xml：没有根元素"},
      {"</a>", "工作簿文件已损坏（xl/worksheets/sheet1.xml：开始和结束标记不一致"},
      {"<a b=c/>", "工作簿文件已损坏（xl/worksheets/sheet1.xml：属性值缺少引号"},
      {std::string("<\0a/>", 5), "工作簿文件已损坏（xl/worksheets/sheet1.xml：不支持的编码"},
      {"\xFF\xFE<\0a\0/\0>\0", "工作簿文件已损坏（xl/worksheets/sheet1.xml：不支持的编码"},
      {repeat("<a>", 300), "工作簿文件已损坏（xl/worksheets/sheet1.xml：元素嵌套过深"},
      {"<a b=\"" + std::string(XmlStream::MaxTagBytes, 'x') + "\"/>",
       "工作簿文件已损坏（xl/worksheets/sheet1.xml：标记过长"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml.substr(0, 40));
    // Only the start is compared, since a message may go on after it.
    EXPECT_EQ(error(c.xml).substr(0, c.message.size()), c.message);
  }
}

}  // namespace
}  // namespace velqa::workbookreader
