#include "desktop/QtPromptService.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <string>

#include "support/OnModal.h"

namespace velqa {
namespace {

// A message naming a long path (an account name of hundreds of characters)
// shows whole, in a box that stays on the screen.
TEST(QtPromptService, ALongPathShowsWholeInABoxOnTheScreen) {
  const std::string text =
      "找不到账户数据库文件：/home/operator/.local/share/velqa/DataBase/" + std::string(300, 'q') + ".mdb";
  QtPromptService prompts;
  QObject watchers;
  bool shown = false;
  test::onModal<QMessageBox>(&watchers, [&](QMessageBox& box) {
    shown = true;
    const auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_TRUE(label);
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.geometry())) << box.width();
    EXPECT_LE(label->sizeHint().width(), label->width());
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    // Broken into lines, never shortened.
    EXPECT_EQ(box.text().remove('\n').toStdString(), text);
    box.accept();
  });
  prompts.warning(text);
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace velqa
