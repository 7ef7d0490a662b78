// The package file: its layout byte for byte, the parts and the SMIL preview
// it gives, and the packages a reader refuses.
#include <gmock/gmock.h>

#include "MmsFixture.h"
#include "messages/MmsPackage.h"
#include "platform/Base64.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;

// Helpers for reading back what a package writes: whole files up to 1 << 20 bytes, far above the
// 700-byte largest file made here, and the tempmms folder under the program folder where decoded
// parts and the SMIL preview land.
class MmsPackageTest : public MmsFixture {
 protected:
  std::string read(const std::string& path) const { return readFileBytes(path, 1 << 20); }
  std::string parts() const { return home() + "tempmms/"; }
};

// The XML has no whitespace between elements, the subject is escaped, and a frame's dur is its
// Seconds text followed by "000ms": empty Seconds gives 120000ms, and "abc" is kept as "abc000ms"
// without a digit check.
TEST_F(MmsPackageTest, IsWrittenWithoutWhitespaceAndEmptySecondsBecome120) {
  TMMs mms;
  mms.New();
  // The <, > and & here come out as &lt;, &gt; and &amp; inside subject.
  mms.Title = "周末 <特价> & more";
  mms.Current() = {"abc", "", "", ""};
  mms.AddFrame();
  mms.Current().Seconds = "abc";
  // "abc" becomes YWJj under src ".txt"; the second frame has no parts, so its par closes itself.
  const std::string xml = MmsPackage::Of(mms).ToXml();
  EXPECT_EQ(
      xml,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><pakeage64><subject>周末 &lt;特价&gt; &amp; more</subject>"
      "<par dur=\"120000ms\"><text src=\".txt\">YWJj</text></par><par dur=\"abc000ms\"/></pakeage64>");
}

TEST_F(MmsPackageTest, RoundTripGivesTheChosenBytesAndTheSmilLines) {
  const std::string jpg = file("photo.JPG", 700);
  const std::string picture = file("noext", 300);
  const std::string music = file("tune", 200);
  TMMs mms;
  mms.New();
  mms.Title = "标题";
  mms.Current() = {"abc", jpg, "", ""};
  mms.AddFrame();
  mms.Current() = {"你好\r\n再见", picture, music, "15"};
  mms.AddFrame();
  mms.Current() = {"", "", "", "abc"};
  mms.FrameCount = 3;
  mms.Frames.resize(3);
  // An empty frame cannot be followed by another through the window, but a
  // package may hold one anywhere.
  std::swap(mms.Frames[1], mms.Frames[2]);

  const MmsPackage written = MmsPackage::Of(mms);
  // Parsing the written XML must give a package equal to the one written, frame order and all.
  const MmsPackage back = MmsPackage::Parse(written.ToXml());
  EXPECT_EQ(back, written);
  ASSERT_EQ(back.Frames.size(), 3u);
  EXPECT_EQ(back.Frames[0].dur, "120000ms");
  EXPECT_EQ(back.Frames[1].dur, "abc000ms");
  EXPECT_TRUE(back.Frames[1].parts.empty());
  EXPECT_EQ(back.Frames[2].dur, "15000ms");
  EXPECT_EQ(back.Frames[2].parts[0].bytes, cp936::fromUtf8("你好\r\n再见"));  // 10 bytes
  // Under CP936 each of the four Chinese characters takes two bytes, plus CR and LF: 4 + 2 + 4 =
  // 10.
  EXPECT_EQ(back.Frames[2].parts[0].bytes.size(), 10u);

  // Each part is written to tempmms as stamp, frame index and the src extension, plus one
  // stamp.smil listing every frame.
  back.WritePreview(kStamp);
  const std::string stem = parts() + kStamp;
  EXPECT_EQ(read(stem + "0.txt"), "abc");
  EXPECT_EQ(read(stem + "0.JPG"), read(jpg));
  EXPECT_EQ(read(stem + "2.txt").size(), 10u);
  // Picture and music without an extension decode to one name: the music,
  // later in the frame, stays.
  EXPECT_EQ(read(stem + "2"), read(music));
  // Frames with no parts still get a par with their dur; within a par, text comes first, then img,
  // then audio.
  EXPECT_EQ(read(stem + ".smil"),
            "<smil>\r\n<head>\r\n<layout>\r\n<root-layout width=\"640px\" height=\"480px\"/>\r\n"
            "<region id=\"Image\" width=\"100%\" height=\"90%\" left=\"0\" top=\"0\" fit=\"meet\"/>\r\n"
            "<region id=\"Text\" width=\"100%\" height=\"100%\" left=\"0\" top=\"90%\" fit=\"hidden\"/>\r\n"
            "</layout>\r\n</head>\r\n<body>\r\n"
            "  <par dur=\"120000ms\">\r\n"
            "<text src='20261214150000"
            "0.txt region=\"Text\" />\r\n"
            "<img src='20261214150000"
            "0.JPG region=\"Image\" />\r\n"
            "</par>\r\n"
            "  <par dur=\"abc000ms\">\r\n</par>\r\n"
            "  <par dur=\"15000ms\">\r\n"
            "<text src='20261214150000"
            "2.txt region=\"Text\" />\r\n"
            "<img src='20261214150000"
            "2 region=\"Image\" />\r\n"
            "<audio src='20261214150000"
            "2 />\r\n"
            "</par>\r\n</body>\r\n</smil>\r\n");

  // Reading back points the frame files at the preview names and turns each dur back into Seconds
  // by dropping "000ms".
  TMMs reopened;
  back.ReadInto(reopened, kStamp);
  EXPECT_EQ(reopened.Title, "标题");
  EXPECT_EQ(reopened.FrameCount, 3);
  EXPECT_EQ(reopened.CurrentFrame, 1);
  ASSERT_EQ(reopened.Frames.size(), 3u);
  EXPECT_EQ(reopened.Frames[0].Text, "abc");
  EXPECT_EQ(reopened.Frames[0].ImageFile, stem + "0.JPG");
  EXPECT_EQ(reopened.Frames[0].Seconds, "120");
  EXPECT_EQ(reopened.Frames[1].Seconds, "abc");
  EXPECT_EQ(reopened.Frames[1].Text, "");
  EXPECT_EQ(reopened.Frames[2].Text, "你好\r\n再见");
  EXPECT_EQ(reopened.Frames[2].ImageFile, stem + "2");
  EXPECT_EQ(reopened.Frames[2].MusicFile, stem + "2");
  EXPECT_EQ(reopened.Frames[2].Seconds, "15");
}

// Root children are frames whatever their element names, and a part's kind decides its slot: movie
// fills the picture slot and audio the music slot.
TEST_F(MmsPackageTest, AnyElementIsReadAsItsPlace) {
  const MmsPackage p = MmsPackage::Parse(
      "<?xml version=\"1.0\"?>\n<pakeage64>\n  <title>T</title>\n"
      "  <frame dur=\"7s\"><movie src=\".3gp\">AAE=</movie><audio>Ag==</audio><audio "
      "src=\".mid\">Aw==</audio>"
      "<text src=\".txt\">\r\n YQ==\r\n</text></frame>\n"
      "  <par><img src=\".gif\" /></par>\n</pakeage64>");
  EXPECT_EQ(p.Title, "T");
  ASSERT_EQ(p.Frames.size(), 2u);
  EXPECT_EQ(p.Frames[0].dur, "7s");
  EXPECT_EQ(p.Frames[1].dur, "");           // no "dur"
  EXPECT_EQ(p.Frames[0].parts[1].src, "");  // no "src"
  TMMs mms;
  p.ReadInto(mms, "s");
  // Seconds is empty because "7s" does not end in "000ms".
  EXPECT_EQ(mms.Frames[0].Seconds, "");  // no "000ms" in "7s"
  EXPECT_EQ(mms.Frames[0].ImageFile, parts() + "s0.3gp");
  EXPECT_EQ(mms.Frames[0].MusicFile, parts() + "s0.mid");  // the later part of a kind replaces the earlier
  // Whitespace and CR LF around the base64 body are ignored, so "YQ==" decodes to "a".
  EXPECT_EQ(mms.Frames[0].Text, "a");
  EXPECT_EQ(mms.Frames[1].ImageFile, parts() + "s1.gif");
}

// A package of `frames` frames, each holding `partsEach` one-byte pictures.
std::string packageOf(std::size_t frames, std::size_t partsEach) {
  // Each "AA==" decodes to a single zero byte, keeping large packages small.
  std::string xml = "<pakeage64><subject>t</subject>";
  for (std::size_t i = 0; i < frames; ++i) {
    xml += "<par dur=\"1000ms\">";
    for (std::size_t j = 0; j < partsEach; ++j) xml += "<img src=\".jpg\">AA==</img>";
    xml += "</par>";
  }
  return xml + "</pakeage64>";
}

// Each case is written to a file and must throw MmsPackageError whose message holds both the
// reason and that file's path.
TEST_F(MmsPackageTest, RefusedPackagesChangeNothing) {
  struct Case {
    const char* what;
    std::string xml;
    const char* reason;
  };
  // The limits: MaxFrames + 1 = 2049 frames, MaxParts + 1 = 1537 parts in one frame, and MaxParts
  // / 2 + 1 = 769 frames of two parts, which makes 1538, so parts count across all frames.
  const Case cases[] = {
      {"more frames than an MMS holds", packageOf(MmsPackage::MaxFrames + 1, 0),
       "2049 帧，一个彩信（48K）最多只能有 2048 帧"},
      {"more parts than an MMS holds", packageOf(1, MmsPackage::MaxParts + 1),
       "1537 个元素，一个彩信（48K）最多只能有 1536 个元素"},
      {"more parts over the frames", packageOf(MmsPackage::MaxParts / 2 + 1, 2), "1538 个元素"},
      {"not XML", "pakeage64", "不是有效的XML文件"},
      {"an empty file", "", "不是有效的XML文件"},
      {"cut short", "<pakeage64><subject>t</subject><par dur=\"1000ms\">", "不是有效的XML文件"},
      {"no frame", "<pakeage64><subject>t</subject></pakeage64>", "没有任何帧"},
      {"nothing in the root", "<pakeage64/>", "没有任何帧"},
      {"bad base64", "<pakeage64><subject/><par><img src=\".jpg\">AAE</img></par></pakeage64>", "base64"},
      {"a folder in src", "<pakeage64><subject/><par><img src=\"/../../x.jpg\">AAE=</img></par></pakeage64>",
       "无效"},
      {"a Windows folder in src", "<pakeage64><subject/><par><img src=\"..\\x\">AAE=</img></par></pakeage64>",
       "无效"},
      {"a control character in src",
       "<pakeage64><subject/><par><img src=\".jpg&#1;\">AAE=</img></par></pakeage64>", "无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The "workmms-" prefix plus the case name gives each case a file of its own, which the
    // message must name.
    const std::string path = home_->writeFile("workmms-" + std::string(c.what), c.xml);
    try {
      MmsPackage::Read(path);
      ADD_FAILURE() << "read";
    } catch (const MmsPackageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.reason));
      EXPECT_THAT(e.what(), HasSubstr(path));
    }
  }
  EXPECT_THROW(MmsPackage::Read(home() + "missing.xml"), MmsPackageError);
  // Refused reads leave no tempmms folder behind.
  EXPECT_FALSE(exists(parts()));
  // As many as an MMS may hold are read.
  EXPECT_EQ(MmsPackage::Parse(packageOf(MmsPackage::MaxFrames, 0)).Frames.size(), MmsPackage::MaxFrames);
  EXPECT_EQ(MmsPackage::Parse(packageOf(1, MmsPackage::MaxParts)).Frames[0].parts.size(),
            MmsPackage::MaxParts);
}

TEST(MmsPackageNames, PlainNamesStemsAndSeconds) {
  // Leading or trailing dots are allowed; empty, "." and "..", either slash and control characters
  // are not.
  for (const char* name : {"20261214150000.xml", "a", "..x", "x.."})
    EXPECT_TRUE(MmsPackage::IsPlainFileName(name));
  for (const char* name : {"", ".", "..", "a/b.xml", "..\\b.xml", "/etc/passwd", "a\nb"})
    EXPECT_FALSE(MmsPackage::IsPlainFileName(name)) << name;
  EXPECT_EQ(MmsPackage::Stem("20261214150000.xml"), "20261214150000");
  // A name with no dot has no stem, so the result is empty.
  EXPECT_EQ(MmsPackage::Stem("abc"), "");
  // SecondsOf only strips a trailing "000ms": "1000000ms" gives "1000", "000ms" gives nothing, and
  // "12s" does not match at all.
  EXPECT_EQ(MmsPackage::SecondsOf("1000000ms"), "1000");
  EXPECT_EQ(MmsPackage::SecondsOf("120000ms"), "120");
  EXPECT_EQ(MmsPackage::SecondsOf("000ms"), "");
  EXPECT_EQ(MmsPackage::SecondsOf("12s"), "");
  // The title is converted to CP936 bytes before base64, as the subject in the XML is.
  EXPECT_EQ(MmsPackage::StrtoBase64("标题"), base64::encode(cp936::fromUtf8("标题")));
}

}  // namespace
}  // namespace velqa::test
