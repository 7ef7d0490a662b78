// The composition's frame commands and its size, without a window.
#include <gtest/gtest.h>

#include "MmsFixture.h"
#include "messages/TMMs.h"

namespace velqa::test {
namespace {

// Three frames whose texts name them, frame `current` current.
TMMs threeFrames(int current) {
  // New starts the MMS; the frame array, count and current frame are then overwritten by hand.
  TMMs mms;
  mms.New();
  // The fields are Text, ImageFile, MusicFile and Seconds, in that order.
  mms.Frames = {{"one", "", "", "5"}, {"two", "", "", ""}, {"three", "", "", ""}};
  mms.FrameCount = 3;
  mms.CurrentFrame = current;
  return mms;
}

std::string texts(const TMMs& mms) {
  // Only the first FrameCount frames are listed, because Frames can hold more, as it does after
  // Clear.
  std::string out;
  for (int i = 0; i < mms.FrameCount; ++i)
    out += (i ? "," : "") + mms.Frames[static_cast<std::size_t>(i)].Text;
  return out + " @" + std::to_string(mms.CurrentFrame);
}

TEST(TMMs, FrameCommands) {
  struct Case {
    const char* what;
    TMMs before;
    std::function<void(TMMs&)> command;
    std::string after;  // texts of the frames and the current frame
  };
  const Case cases[] = {
      {"add from frame 1 of 3", threeFrames(1),
       [](TMMs& m) { EXPECT_EQ(m.AddFrame(), TMMs::AddResult::Added); }, "one,two,three, @4"},
      {"delete the last of 3", threeFrames(3),
       [](TMMs& m) { EXPECT_EQ(m.DeleteFrame(), TMMs::DeleteResult::Deleted); }, "one,two @2"},
      {"delete the first of 3", threeFrames(1),
       [](TMMs& m) { EXPECT_EQ(m.DeleteFrame(), TMMs::DeleteResult::Deleted); }, "two,three @1"},
      {"delete the middle of 3", threeFrames(2),
       [](TMMs& m) { EXPECT_EQ(m.DeleteFrame(), TMMs::DeleteResult::Deleted); }, "one,three @2"},
      {"previous on frame 1", threeFrames(1), [](TMMs& m) { EXPECT_FALSE(m.Previous()); },
       "one,two,three @1"},
      {"next on the last frame", threeFrames(3), [](TMMs& m) { EXPECT_FALSE(m.Next()); }, "one,two,three @3"},
      {"next from frame 2", threeFrames(2), [](TMMs& m) { EXPECT_TRUE(m.Next()); }, "one,two,three @3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMMs mms = c.before;
    c.command(mms);
    EXPECT_EQ(texts(mms), c.after);
    // After each of these commands the array holds exactly FrameCount frames.
    EXPECT_EQ(mms.Frames.size(), static_cast<std::size_t>(mms.FrameCount));
  }
}

TEST(TMMs, AddingNeedsAnMmsAndACurrentFrameWithSomething) {
  TMMs none;
  // Without New there is no MMS; after New its single frame is empty.
  EXPECT_EQ(none.AddFrame(), TMMs::AddResult::NoMms);
  TMMs empty;
  empty.New();
  EXPECT_EQ(empty.AddFrame(), TMMs::AddResult::CurrentEmpty);
  // Each of the three fields alone is enough for the frame to count as filled.
  for (auto fill : {&MyMmsRecord::Text, &MyMmsRecord::ImageFile, &MyMmsRecord::MusicFile}) {
    TMMs mms;
    mms.New();
    mms.Current().*fill = "x";
    EXPECT_EQ(mms.AddFrame(), TMMs::AddResult::Added);
  }
}

TEST(TMMs, DeletingTheOnlyFrameIsLeftToTheClearAndAClearKeepsTheArray) {
  TMMs mms = threeFrames(2);
  mms.Title = "t";
  mms.PackageFile = "/p.xml";
  TMMs one;
  one.New();
  // A single frame is never deleted here, and the count stays 1.
  EXPECT_EQ(one.DeleteFrame(), TMMs::DeleteResult::OnlyFrame);
  EXPECT_EQ(one.FrameCount, 1);
  EXPECT_EQ(TMMs{}.DeleteFrame(), TMMs::DeleteResult::NoFrame);

  // Clear zeroes the count, the current frame, the title and the package, but keeps three emptied
  // records in the array.
  mms.Clear();
  EXPECT_EQ(mms.FrameCount, 0);
  EXPECT_EQ(mms.CurrentFrame, 0);
  EXPECT_EQ(mms.Title, "");
  EXPECT_EQ(mms.PackageFile, "");
  ASSERT_EQ(mms.Frames.size(), 3u);
  EXPECT_EQ(mms.Frames[0].Seconds, "");
  EXPECT_EQ(mms.Frames[2].Text, "");
}

class MmsSizeTest : public MmsFixture {};

TEST_F(MmsSizeTest, CountsFilesAndCodePage936TextInTenThousandthsOfAKilobyte) {
  struct Case {
    const char* what;
    std::size_t picture;  // bytes of the picture file, 0 for none
    std::string text;
    const char* shown;
  };
  // Each shown value is bytes / 1024 rounded to four decimals with trailing zeros dropped. For
  // example, 49153 bytes give 48.000977, shown as 48.001, and 1002 bytes give 0.9785.
  const Case cases[] = {
      {"nothing", 0, "", "0"},
      {"32 bytes of text", 0, std::string(32, 'a'), "0.0312"},  // 0.03125: a half, to the even neighbour
      {"96 bytes of text", 0, std::string(96, 'a'), "0.0938"},  // 0.09375: a half, up to the even neighbour
      {"a picture of 5000 bytes", 5000, "", "4.8828"},
      {"exactly 48 K", 49152, "", "48"},
      {"one byte more", 49153, "", "48.001"},
      {"two Chinese characters", 0, "中文", "0.0039"},  // 4 bytes
      {"a line break", 0, "a\r\nb", "0.0039"},          // 4 bytes
      {"picture and text", 1000, "中", "0.9785"},       // 1002 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMMs mms;
    mms.New();
    mms.Current().Text = c.text;
    if (c.picture) mms.Current().ImageFile = file("picture.jpg", c.picture);
    const MmsSize size = MmsSize::Of(mms);
    EXPECT_EQ(MmsSize::Format(MmsSize::TenThousandthsOfKb(size.bytes)), c.shown);
    EXPECT_TRUE(size.unreadable.empty());
  }
  // The limit lies between 49152 and 49153 bytes, so exactly 48 K passes.
  EXPECT_LE(MmsSize::TenThousandthsOfKb(49152), MmsSize::MaxTenThousandths);
  EXPECT_GT(MmsSize::TenThousandthsOfKb(49153), MmsSize::MaxTenThousandths);
}

TEST_F(MmsSizeTest, EveryFrameCountsAndAFileThatCannotBeOpenedIsListed) {
  TMMs mms;
  mms.New();
  mms.Current() = {"ab", file("a.jpg", 100), file("a.mid", 20), ""};
  mms.AddFrame();
  // A picture that does not exist adds no bytes and is listed as unreadable.
  mms.Current() = {"", home() + "gone.gif", "", ""};
  mms.AddFrame();
  mms.Current().Text = "中";
  const MmsSize size = MmsSize::Of(mms);
  // "ab" is 2 bytes, the picture 100, the music 20, and 中 is 2 bytes in code page 936.
  EXPECT_EQ(size.bytes, 2u + 100 + 20 + 2);
  EXPECT_EQ(size.unreadable, (std::vector<std::string>{home() + "gone.gif"}));
  // Frames past the count are not part of the MMS.
  mms.FrameCount = 1;
  // Only frame 1 counts: 2 + 100 + 20 = 122.
  EXPECT_EQ(MmsSize::Of(mms).bytes, 122u);
}

TEST(MmsText, KeepsLineBreaksAsCrLfAndCountsCodePage936Bytes) {
  // Every CR, LF or CR LF becomes CR LF, while WithLf turns each of them into LF.
  EXPECT_EQ(WithCrLf("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
  EXPECT_EQ(WithLf("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(MmsSize::TextBytes("€"), 1u);   // code page 936 holds it in one byte
  EXPECT_EQ(MmsSize::TextBytes("😀a"), 3u);  // outside the code page: counted as two
}

}  // namespace
}  // namespace velqa::test
