// Renders the login window and the main window as the operator first sees
// them. With VELQA_SCREENS_DIR set (scripts/render-screens.sh) the pictures
// are kept there; otherwise they go to the test's own folder and are only
// checked to be real pictures of the windows.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>

#include "LoginTestSupport.h"
#include "app/MainForm.h"

namespace velqa::test {
namespace {

class MainFormScreensTest : public LoginFixture {
 protected:
  std::string outputDir() const {
    const char* dir = std::getenv("VELQA_SCREENS_DIR");
    return dir && *dir ? std::string(dir) : home_;
  }

  // Saves the widget as it is drawn and checks the picture holds more than
  // one colour.
  static void render(QWidget& widget, const std::string& path) {
    widget.show();
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7) {
      for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != first;
    }
    EXPECT_TRUE(varied) << path;
  }
};

TEST_F(MainFormScreensTest, LoginAndMainWindow) {
  loginAs("demo", "secret", true);
  {
    TFormLogin login;
    render(login, outputDir() + "/login.png");
    ui(login).FlatCheckBox2->click();
    render(login, outputDir() + "/login-advanced.png");
  }
  TMainFrom window;
  accept();
  onLoginWindow([](TFormLogin& form) { ui(form).Button1->click(); });
  ASSERT_TRUE(window.FormCreate());
  window.findChild<QPlainTextEdit*>("mmcontent")
      ->setPlainText("尊敬的客户：您好！本周六上午九点召开年度会员大会，敬请准时参加。");
  render(window, outputDir() + "/main.png");
  EXPECT_EQ(QImage(QString::fromStdString(outputDir() + "/main.png")).size(), QSize(820, 530));
}

}  // namespace
}  // namespace velqa::test
