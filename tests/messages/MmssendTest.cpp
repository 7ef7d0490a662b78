// The composer window: its boxes and their change handlers, the frame
// commands, the pickers, generation and drafts, and reopening a package.
#include <gmock/gmock.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "MmsFixture.h"
#include "data/MyADO.h"
#include "messages/MmsPackage.h"
#include "messages/Mmssend.h"
#include "messages/Tfrmmmslist.h"
#include "messages/Tfrmmmstemp.h"
#include "platform/Clipboard.h"
#include "platform/Cp936.h"
#include "platform/FileBytes.h"
#include "sending/SendList.h"

namespace velqa::test {
namespace {

using testing::HasSubstr;

class MmssendTest : public MmsFixture {
 protected:
  // Each test gets a fresh window over a memory clipboard. The composition that mms() reads is not
  // created by the window: several tests reset it with TMMs{} before building a second window, and
  // it survives window_.reset().
  void SetUp() override {
    MmsFixture::SetUp();
    window_ = std::make_unique<Tformmmssend>(Clipboard::memory());
  }
  void TearDown() override {
    // The window is destroyed before the fixture tears down, because destroying it still changes
    // the composition: it empties PackageFile, as the last test shows.
    window_.reset();
    MmsFixture::TearDown();
  }

  template <typename T>
  T* child(const char* name) const {
    // Widgets are found by object name. A missing one throws with its name, so a renamed widget
    // fails the test clearly instead of being dereferenced as null.
    T* found = window_->findChild<T*>(name);
    if (!found) throw std::runtime_error(std::string("no ") + name);
    return found;
  }
  QLineEdit* subject() const { return child<QLineEdit>("editsubject"); }
  QPlainTextEdit* text() const { return child<QPlainTextEdit>("mmsmemo"); }
  // The label shows kilobytes rounded to four decimals, with trailing zeros dropped. For example,
  // 5000 bytes / 1024 = 4.8828, and 2 bytes give 0.00195, shown as 0.002.
  QString size() const { return child<QLabel>("labsize")->text(); }
  void click(const char* button) const { child<QPushButton>(button)->click(); }
  TMMs& mms() const { return CurrentMms(); }

  // A composition as the operator makes it: a title and one text frame.
  void compose(const std::string& title, const std::string& frameText) {
    subject()->setText(QString::fromStdString(title));
    text()->setPlainText(QString::fromStdString(frameText));
  }
  // Picks a file with the picture (4) or music (5) picker.
  void pick(const char* button, const std::optional<std::string>& path) {
    // nextFile queues the answer for the next file chooser; std::nullopt makes that chooser a
    // cancel.
    prompt_->nextFile(path);
    click(button);
  }
  // The package that generation writes goes in the workmms folder under home and is named by the
  // fixture's kStamp.
  std::string package() const { return home() + "workmms/" + kStamp + ".xml"; }

  std::unique_ptr<Tformmmssend> window_;
};

TEST_F(MmssendTest, TypingIntoAnEmptyComposerStartsAnMmsAndKeepsWhatWasTyped) {
  QTest::keyClicks(subject(), "Hi");
  EXPECT_EQ(subject()->text(), "Hi");
  EXPECT_EQ(mms().FrameCount, 1);
  EXPECT_EQ(mms().CurrentFrame, 1);
  EXPECT_EQ(mms().Title, "Hi");

  // The composition outlives the window, so it is reset and a new window is built to start again
  // from nothing.
  mms() = TMMs{};
  window_ = std::make_unique<Tformmmssend>(Clipboard::memory());
  QTest::keyClicks(text(), "ab");
  EXPECT_EQ(text()->toPlainText(), "ab");
  EXPECT_EQ(mms().FrameCount, 1);
  EXPECT_EQ(mms().Current().Text, "ab");
  EXPECT_EQ(size(), "0.002");
  // Typing into the text box also refreshes the frame-count label, not only the frame's text and
  // the size.
  EXPECT_EQ(child<QLabel>("labsumcount")->text(), "1");
}

TEST_F(MmssendTest, BlanksAndLineBreaksAtEitherEndVanishAtOnce) {
  QTest::keyClicks(text(), "ab ");
  EXPECT_EQ(text()->toPlainText(), "ab");
  // Return would add a trailing line break, which is trimmed at once, just like the trailing
  // blank.
  QTest::keyClick(text(), Qt::Key_Return);
  EXPECT_EQ(text()->toPlainText(), "ab");
  QTest::keyClick(text(), Qt::Key_Left);
  QTest::keyClicks(text(), " ");
  EXPECT_EQ(text()->toPlainText(), "a b");  // between two characters it stays
  QTest::keyClick(text(), Qt::Key_Home);
  QTest::keyClicks(text(), " ");
  // The leading blank was trimmed with the cursor kept at position 0, so x lands before a.
  QTest::keyClicks(text(), "x");
  EXPECT_EQ(text()->toPlainText(), "xa b");  // the cursor stayed at the start
  // The stored text uses CR LF and loses the final line break, while Memo1 mirrors it with bare
  // LF.
  text()->setPlainText("l1\nl2\n");
  EXPECT_EQ(mms().Current().Text, "l1\r\nl2");
  EXPECT_EQ(child<QPlainTextEdit>("Memo1")->toPlainText(), "l1\nl2");
  EXPECT_EQ(size(), "0.0059");  // 6 bytes, the line break counting 2
}

TEST_F(MmssendTest, AClearEndsInOneOfThreeWays) {
  // The text box held text: one empty frame, size 0.
  compose("T", "abc");
  // The text box changes, so the size is computed again. In the next case only the title box held
  // text, nothing recomputes, and the label keeps its old value.
  click("mmsclearbtn");
  EXPECT_EQ(mms().FrameCount, 1);
  EXPECT_EQ(mms().CurrentFrame, 1);
  EXPECT_EQ(mms().Title, "");
  EXPECT_EQ(size(), "0");

  // Only the title box held text: one empty frame, the size as it was.
  subject()->setText("T");
  // A 5000-byte picture with an empty text box: 5000 / 1024 = 4.8828.
  pick("Button4", file("p.jpg", 5000));
  ASSERT_EQ(size(), "4.8828");
  click("mmsclearbtn");
  EXPECT_EQ(mms().FrameCount, 1);
  EXPECT_EQ(mms().Current().ImageFile, "");
  EXPECT_EQ(size(), "4.8828");

  // Both were empty: no frame at all.
  pick("Button4", file("p.jpg", 5000));
  click("mmsclearbtn");
  EXPECT_EQ(mms().FrameCount, 0);
  EXPECT_EQ(mms().CurrentFrame, 0);
  EXPECT_EQ(child<QLabel>("labsumcount")->text(), "0");

  // Deleting the only frame is a clear.
  compose("T", "abc");
  click("delitembtn");
  EXPECT_EQ(mms().FrameCount, 1);
  EXPECT_EQ(text()->toPlainText(), "");
}

TEST_F(MmssendTest, ATitleOver80CharactersWarnsEveryTimeAndKeepsTheLastOneAccepted) {
  // Exactly 80 characters reach the limit without a warning.
  const QString eighty(80, QChar(0x4E2D));
  subject()->setText(eighty);
  EXPECT_TRUE(prompt_->messages().empty());
  // Each over-long value warns again, and the stored Title stays at the last value that was
  // accepted.
  subject()->setText(eighty + "a");
  subject()->setText(eighty + "ab");
  EXPECT_EQ(prompt_->messages(), (std::vector<std::string>{"主题不能超过80个字", "主题不能超过80个字"}));
  EXPECT_EQ(mms().Title, eighty.toStdString());
  EXPECT_EQ(subject()->text(), eighty + "ab");  // the box keeps what was typed
  // Generation takes the box as typed.
  text()->setPlainText("x");
  subject()->setText(eighty + "ab");
  // Generation takes the title from the box rather than from Title, so the 82-character text goes
  // into the package.
  click("createmmsbtn");
  EXPECT_EQ(mms().Title, (eighty + "ab").toStdString());
  EXPECT_EQ(MmsPackage::Read(package()).Title, (eighty + "ab").toStdString());
}

TEST_F(MmssendTest, FramesOfTheirOwnSecondsAndTheDefault120) {
  compose("T", "one");
  // Typing seconds writes them into the current frame at once.
  child<QLineEdit>("timeedit")->setText("15");
  EXPECT_EQ(mms().Current().Seconds, "15");
  click("newitembtn");
  EXPECT_EQ(child<QLineEdit>("timeedit")->text(), "120");
  EXPECT_EQ(mms().Current().Seconds, "120");  // showing it set the frame's seconds
  text()->setPlainText("two");
  click("newitembtn");
  text()->setPlainText("three");
  // Button12 steps back one frame. Two steps from frame 3 reach frame 1, and that frame's text and
  // seconds return to the boxes.
  click("Button12");
  click("Button12");
  EXPECT_EQ(text()->toPlainText(), "one");
  EXPECT_EQ(child<QLineEdit>("timeedit")->text(), "15");
  click("Button12");  // on frame 1: nothing
  EXPECT_EQ(child<QLabel>("labcurrent")->text(), "1");
  click("newitembtn");  // from frame 1 of 3: a fourth, at the end
  EXPECT_EQ(child<QLabel>("labsumcount")->text(), "4");
  EXPECT_EQ(child<QLabel>("labcurrent")->text(), "4");
  // Frame 4 is empty, so adding another frame is refused.
  click("newitembtn");
  EXPECT_EQ(prompt_->lastMessage(), "当前帧不能所有元素都为空!");
  // The first clear finds only the title box filled and leaves one empty frame; the second finds
  // both boxes empty and leaves no frame.
  click("mmsclearbtn");
  click("mmsclearbtn");
  ASSERT_EQ(mms().FrameCount, 0);
  click("newitembtn");
  EXPECT_EQ(prompt_->lastMessage(), "请先建立一个彩信");
}

TEST_F(MmssendTest, Pickers) {
  // With no frame, both pickers refuse before opening a chooser. Their messages differ only in the
  // final exclamation mark.
  click("Button4");
  EXPECT_EQ(prompt_->lastMessage(), "请先建立一个帧!");
  click("Button5");
  EXPECT_EQ(prompt_->lastMessage(), "请先建立一个帧");
  EXPECT_TRUE(prompt_->shown().size() == 2u);  // no chooser was opened
  // A new MMS shows 0.0, which is not the 0 that a computed empty size gives.
  click("mmsnewbtn");
  ASSERT_EQ(size(), "0.0");
  pick("Button5", std::nullopt);  // a cancelled music picker changes nothing
  EXPECT_EQ(size(), "0.0");
  pick("Button4", std::nullopt);  // a cancelled picture picker still computes the size
  EXPECT_EQ(size(), "0");
  child<QLineEdit>("timeedit")->setText("9");
  // Two files of 1024 bytes each make 2048 bytes, shown as exactly 2.
  pick("Button4", file("p.jpg", 1024));
  pick("Button5", file("m.mid", 1024));
  EXPECT_EQ(mms().Current().ImageFile, home() + "p.jpg");
  EXPECT_EQ(mms().Current().MusicFile, home() + "m.mid");
  EXPECT_EQ(child<QLineEdit>("picedit")->text().toStdString(), home() + "p.jpg");
  EXPECT_EQ(size(), "2");
  EXPECT_THAT(prompt_->shown().back().text, HasSubstr("*.mid"));

  // A text file in code page 936 with bare line feeds and blanks around.
  prompt_->nextFile(home_->writeFile("t.txt", cp936::fromUtf8("  你好\n世界 \n")));
  click("Button6");
  EXPECT_EQ(mms().Current().Text, "你好\r\n世界");
  EXPECT_EQ(mms().Current().Seconds, "9");
  EXPECT_EQ(size(), "2.0098");  // 2048 + 10 bytes
  // A text file that is not there is reported with its path.
  prompt_->nextFile(home() + "missing.txt");
  click("Button6");
  EXPECT_THAT(prompt_->lastMessage(), HasSubstr("missing.txt"));

  // The removal menu.
  child<QAction>("tu1")->trigger();
  // N1 drops both the picture and the music of the current frame, leaving the 10 text bytes
  // (0.0098); N2 then drops the text.
  child<QAction>("N1")->trigger();
  EXPECT_EQ(mms().Current().ImageFile, "");
  EXPECT_EQ(mms().Current().MusicFile, "");
  EXPECT_EQ(size(), "0.0098");
  child<QAction>("N2")->trigger();
  EXPECT_EQ(mms().Current().Text, "");
  EXPECT_EQ(size(), "0");
}

TEST_F(MmssendTest, GenerationRefusesWithAMessageAndWritesNothing) {
  // Each case builds a composition that generation must refuse, together with a piece of the
  // expected message.
  struct Case {
    const char* what;
    std::function<void()> compose;
    const char* message;
  };
  const Case cases[] = {
      {"no frame", [] {}, "帧的个数为0,无法生成!"},
      {"no title", [this] { text()->setPlainText("x"); }, "彩信标题不能为空!"},
      {"over 48 K",
       [this] {
         compose("T", "");
         // 49153 bytes is one byte more than 48 K (49152).
         pick("Button4", file("big.jpg", 49153));
       },
       "彩信大小不能超过48K"},
      {"nothing in it", [this] { subject()->setText("T"); }, "彩信所有元素不能为空!"},
      {"a file gone since it was chosen",
       [this] {
         compose("T", "");
         pick("Button4", file("gone.jpg", 10));
         // The file exists when it is picked and is removed before generation, so only generation
         // can notice it is gone.
         std::filesystem::remove(home() + "gone.jpg");
       },
       "gone.jpg"},
      {"a title outside code page 936", [this] { compose("T😀", "x"); }, "彩信标题中的字符“😀”无法发送"},
      {"a text outside code page 936", [this] { compose("T", "x😀"); }, "第1帧的文本中的字符“😀”无法发送"},
      {"more frames than an MMS holds",
       [this] {
         compose("T", "x");
         // Frames are added directly on the composition, bypassing the window, until the count
         // passes MmsPackage::MaxFrames.
         while (mms().FrameCount <= static_cast<int>(MmsPackage::MaxFrames)) {
           mms().AddFrame();
           mms().Current().Text = "x";
         }
       },
       "最多只能有 2048 帧"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty composition and a fresh window.
    mms() = TMMs{};
    window_ = std::make_unique<Tformmmssend>(Clipboard::memory());
    c.compose();
    click("createmmsbtn");
    EXPECT_THAT(prompt_->lastMessage(), HasSubstr(c.message));
    // A refusal leaves no package name, no package file and no tempmms folder.
    EXPECT_EQ(mms().PackageFile, "");
    EXPECT_FALSE(exists(package()));
    EXPECT_FALSE(exists(home() + "tempmms"));
  }
}

TEST_F(MmssendTest, GenerationComputesTheSizeAgainBeforeJudgingIt) {
  compose("T", "");
  // Frame 1 holds the 49153-byte picture plus 4 text bytes and frame 2 holds 4 text bytes. That
  // makes 49161 / 1024 = 48.0088, over the limit.
  pick("Button4", file("big.jpg", 49153));
  text()->setPlainText("same");
  click("newitembtn");
  text()->setPlainText("same");
  click("Button12");
  ASSERT_EQ(size(), "48.0088");
  // The big frame goes; the text box shows the same text, so nothing
  // computes the size again.
  click("delitembtn");
  ASSERT_EQ(size(), "48.0088");
  // Generation computes the size again. Only frame 2's 4 bytes remain (0.0039), which is within
  // the limit, so generation succeeds.
  click("createmmsbtn");
  EXPECT_EQ(prompt_->lastMessage(), "生成成功!");
  EXPECT_EQ(size(), "0.0039");
  EXPECT_EQ(mms().PackageFile, package());
  EXPECT_TRUE(exists(package()));
  // Generation writes each frame's text and a SMIL file into tempmms, named by kStamp and, for the
  // text, the frame index.
  EXPECT_TRUE(exists(home() + "tempmms/" + kStamp + "0.txt"));
  EXPECT_TRUE(exists(home() + "tempmms/" + kStamp + ".smil"));
  // Seconds that were left empty are written back as the default 120.
  EXPECT_EQ(mms().Frames[0].Seconds, "120");
}

TEST_F(MmssendTest, SendAndDraftWantAGeneratedPackage) {
  // Send checks the title first, then that a package was generated, and only then the numbers.
  click("Button10");
  EXPECT_EQ(prompt_->lastMessage(), "彩信标题不能为空!");
  compose("T", "abc");
  click("Button10");
  EXPECT_EQ(prompt_->lastMessage(), "请先点击生成彩信!");
  click("Button3");
  EXPECT_EQ(prompt_->lastMessage(), "请先点击生成彩信,然后再保存!");
  click("createmmsbtn");
  click("Button10");
  EXPECT_EQ(prompt_->lastMessage(), "发送号码不能为空!");
  SendList numbers;
  numbers.add("13800000000");
  // The window is given only a pointer to the number list.
  window_->MmsPhoneList = &numbers;
  // At send time the title is checked again against code page 936, and sending does not start.
  subject()->setText("T😀");
  click("Button10");  // the title travels in code page 936
  EXPECT_EQ(prompt_->lastMessage(), "彩信标题中的字符“😀”无法发送，请删除后再试。");
  EXPECT_FALSE(window_->sending());
  subject()->setText("T");

  // The draft records the label's text as the size rather than a new computation, so a value set
  // by hand shows up in the row.
  child<QLabel>("labsize")->setText("0.0029");
  click("Button3");
  EXPECT_EQ(prompt_->lastMessage(), "保存成功!");
  // A saved draft empties PackageFile, which is why the second save is refused.
  EXPECT_EQ(mms().PackageFile, "");
  EXPECT_EQ(
      GMyADO().QueryValue("select mmsfilename || '|' || createtime || '|' || mmstitle || '|' || mmssize "
                          "from mmstemp"),
      std::string(kStamp) + ".xml|2026-12-14 15:00:00|T|0.0029");
  click("Button3");
  EXPECT_EQ(prompt_->lastMessage(), "请先点击生成彩信,然后再保存!");
}

// The database's failure is told once, in its own words, and not as a save.
TEST_F(MmssendTest, AFailedDraftIsToldOnceAndKeepsThePackagePending) {
  compose("T", "abc");
  click("createmmsbtn");
  // Dropping the table makes the draft's insert fail.
  ASSERT_TRUE(GMyADO().ExecSQL("drop table mmstemp"));
  prompt_->clear();
  click("Button3");
  EXPECT_EQ(prompt_->messages(),
            (std::vector<std::string>{"GetExecuteNoQuery method error", "no such table: mmstemp"}));
  for (const auto& shown : prompt_->shown()) EXPECT_EQ(shown.caption, "Velqa");
  // The package stays pending, since only a successful save empties PackageFile.
  EXPECT_EQ(mms().PackageFile, package());
}

TEST_F(MmssendTest, AReopenedPackageReplacesTheCompositionAtFrame1) {
  compose("周末", "one");
  // The upper-case extension is carried through to the unpacked copy.
  pick("Button4", file("p.JPG", 100));
  click("newitembtn");
  text()->setPlainText("two");
  click("createmmsbtn");
  const std::string name = std::string(kStamp) + ".xml";
  // The composition is replaced first, so reopening has to bring back the package's own content.
  click("mmsclearbtn");
  compose("other", "other");

  // OpenPackage takes the bare file name and looks it up under workmms.
  window_->OpenPackage(name);
  EXPECT_EQ(mms().FrameCount, 2);
  EXPECT_EQ(mms().CurrentFrame, 1);
  EXPECT_EQ(mms().Title, "周末");
  EXPECT_EQ(mms().PackageFile, "");  // generate again before sending
  EXPECT_EQ(subject()->text(), "周末");
  EXPECT_EQ(text()->toPlainText(), "one");
  // The picture is unpacked into tempmms as kStamp, frame index 0 and the picked extension, with
  // the same bytes as the picked file.
  EXPECT_EQ(mms().Current().ImageFile, home() + "tempmms/" + kStamp + "0.JPG");
  EXPECT_EQ(readFileBytes(mms().Current().ImageFile, 1000), readFileBytes(home() + "p.JPG", 1000));
  EXPECT_EQ(child<QLabel>("labcurrent")->text(), "1");
}

TEST_F(MmssendTest, ADraftPickedInTheDraftsListOpensAtFrame1) {
  compose("周末", "one");
  click("newitembtn");
  text()->setPlainText("two");
  click("newitembtn");
  text()->setPlainText("three");
  click("createmmsbtn");
  click("Button3");
  ASSERT_EQ(prompt_->lastMessage(), "保存成功!");

  // onModal sets what the next drafts dialog does. Rejecting it must leave the composition and its
  // current frame untouched.
  onModal<Tfrmmmstemp>([](Tfrmmmstemp& drafts) { drafts.reject(); });
  click("Button2");  // 草稿箱, closed without a choice
  EXPECT_EQ(mms().CurrentFrame, 3);
  EXPECT_EQ(text()->toPlainText(), "three");

  onModal<Tfrmmmstemp>([](Tfrmmmstemp& drafts) {
    // Selecting the first row and editing it opens that draft at frame 1.
    drafts.list()->setCurrentIndex(drafts.rows().index(0, 0));
    drafts.Button2()->click();  // 编辑彩信
  });
  click("Button2");
  EXPECT_EQ(mms().FrameCount, 3);
  EXPECT_EQ(mms().CurrentFrame, 1);
  EXPECT_EQ(text()->toPlainText(), "one");
  EXPECT_EQ(subject()->text(), "周末");
  EXPECT_EQ(child<QLabel>("labcurrent")->text(), "1");
}

TEST_F(MmssendTest, ASentMmsPickedInTheSentListOpens) {
  compose("sent", "hello");
  click("createmmsbtn");
  // A sent-list row pointing at the generated package, inserted directly into mmssend.
  exec(
      "insert into mmssend (phone, sendtime, mmstitle, mmsfilename, phonenum, mmssize, sendresult) "
      "values ('13800000000', '2026-12-14 15:00:00', 'sent', ?, 1, '0.0049', '发送成功')",
      {std::string(kStamp) + ".xml"});
  // Clearing first shows that the title and text come from the reopened package.
  click("mmsclearbtn");
  onModal<Tfrmmmslist>([](Tfrmmmslist& sent) {
    sent.list()->setCurrentIndex(sent.rows().index(0, 0));
    sent.Button2()->click();  // 编辑选中彩信
  });
  click("Button1");  // 发件箱
  EXPECT_EQ(mms().Title, "sent");
  EXPECT_EQ(text()->toPlainText(), "hello");
}

TEST_F(MmssendTest, APackageThatCannotBeReadLeavesTheCompositionAsItWas) {
  compose("kept", "kept");
  // PackageDir is called before any file is written into workmms.
  MmsPackage::PackageDir();
  home_->writeFile("workmms/broken.xml", "<pakeage64><subject>x</subject></pakeage64>");
  // A small file of far more frames than an MMS holds.
  std::string flood = "<pakeage64><subject>x</subject>";
  // Each par is one text frame, so the frame count is what must be refused, not the file size.
  for (int i = 0; i < 100000; ++i) flood += "<par><text src=\".txt\">YQ==</text></par>";
  home_->writeFile("workmms/flood.xml", flood + "</pakeage64>");
  const std::string outside = home() + "outside.xml";
  // Besides the unreadable files, the names include a missing file, paths leading out of workmms,
  // and an empty name. Each must give exactly one message and leave the composition as it was.
  for (const std::string name : {"flood.xml", "broken.xml", "missing.xml", "../outside.xml", "..", ""}) {
    SCOPED_TRACE(name);
    prompt_->clear();
    window_->OpenPackage(name);
    EXPECT_EQ(prompt_->messages().size(), 1u);
    EXPECT_EQ(mms().Title, "kept");
    EXPECT_EQ(mms().Current().Text, "kept");
    EXPECT_EQ(text()->toPlainText(), "kept");
    if (name == "broken.xml") {
      EXPECT_THAT(prompt_->lastMessage(), HasSubstr("没有任何帧"));
    }
    if (name == "flood.xml") {
      EXPECT_THAT(prompt_->lastMessage(), HasSubstr(home() + "workmms/flood.xml"));
      EXPECT_THAT(prompt_->lastMessage(), HasSubstr("有 100000 帧"));
    }
  }
  // The last name tried is the empty one, and it is reported as invalid.
  EXPECT_THAT(prompt_->lastMessage(), HasSubstr("无效"));
  // No attempt unpacked anything into tempmms.
  EXPECT_FALSE(exists(home() + "tempmms"));
}

TEST_F(MmssendTest, TheCompositionOutlivesTheWindowButItsPackageDoesNot) {
  compose("T", "abc");
  pick("Button4", file("p.jpg", 100));
  click("newitembtn");
  pick("Button4", file("q.jpg", 100));
  click("createmmsbtn");
  ASSERT_FALSE(mms().PackageFile.empty());
  // Destroying the window drops the package name but keeps the frames.
  window_.reset();
  EXPECT_EQ(mms().PackageFile, "");
  EXPECT_EQ(mms().FrameCount, 2);

  // A new window shows the surviving composition at its current frame, frame 2.
  window_ = std::make_unique<Tformmmssend>(Clipboard::memory());
  EXPECT_EQ(subject()->text(), "T");
  EXPECT_EQ(child<QLabel>("labsumcount")->text(), "2");
  EXPECT_EQ(child<QLabel>("labcurrent")->text(), "2");
  EXPECT_EQ(child<QLineEdit>("picedit")->text().toStdString(), home() + "q.jpg");
  EXPECT_EQ(size(), "0.0");  // the current frame has no text, so nothing computed it
}

}  // namespace
}  // namespace velqa::test
