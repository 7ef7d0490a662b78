#include "desktop/QtPromptService.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "desktop/NameOnlyIconProvider.h"
#include "platform/Utf8Cut.h"

namespace velqa {

namespace {

bool onWindowThread() { return qApp && QThread::currentThread() == qApp->thread(); }

QString q(const std::string& s) { return QString::fromStdString(s); }

// Qt's own chooser, which shows files by their names alone (the platform's
// choosers, run in this process, read files to guess their types; see
// NameOnlyIconProvider).
std::optional<std::string> chooseFile(const PromptService::FileRequest& r, QFileDialog::AcceptMode mode) {
  if (!onWindowThread()) return std::nullopt;
  QFileDialog dialog(QApplication::activeWindow(), q(r.caption), q(r.directory), q(r.filter));
  NameOnlyIconProvider names;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setIconProvider(&names);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!r.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!r.fileName.empty()) dialog.selectFile(q(r.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

// Qt's box breaks lines only at blanks and beside Chinese characters, and
// grows no wider than the screen: a run with neither (a long path) would run
// off its edge. Such a run is broken where it reaches the given width.
QString breakLongRuns(const QString& text, const QFontMetrics& metrics, int width) {
  QString out;
  out.reserve(text.size());
  int run = 0;
  for (const QChar c : text) {
    if (c.isSpace() || (c.unicode() >= 0x2E80 && !c.isSurrogate())) {
      run = 0;
    } else if (!c.isLowSurrogate()) {
      const int advance = metrics.horizontalAdvance(c);
      if (run > 0 && run + advance > width) {
        out += '\n';
        run = 0;
      }
      run += advance;
    }
    out += c;
  }
  return out;
}

// A box lays out every character it is given on the window thread: a
// service's text of megabytes would hold the window for minutes. What a box
// shows is cut to this many bytes at a character's start.
constexpr std::size_t kMaxBoxBytes = 4096;
constexpr char kCutMark[] = "……";

std::string cutForBox(const std::string& text) {
  const std::size_t keep = utf8Cut(text, kMaxBoxBytes);
  return keep == text.size() ? text : text.substr(0, keep) + kCutMark;
}

// The height the text would take in the box, over-estimated: wrapped at a
// width below any the box gives its label, at words and anywhere alike.
int textHeight(const QFontMetrics& metrics, int width, const QString& text) {
  const QRect area(0, 0, width, 1 << 24);
  return std::max(metrics.boundingRect(area, Qt::TextWordWrap, text).height(),
                  metrics.boundingRect(area, Qt::TextWrapAnywhere, text).height());
}

// Keeps the box within the screen: a text that would make it taller than
// half the screen shows its beginning, and the whole of it goes to the box's
// details, which scroll.
void fitOnScreen(QMessageBox& box, const std::string& text) {
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QFontMetrics metrics(box.font());
  const int width = std::max(100, std::min(available.width() / 2, 500) - 150);
  if (textHeight(metrics, width, q(text)) <= available.height() / 2) return;
  // The longest beginning that fits a third of the screen, cut at a
  // character's start.
  std::size_t fits = 0;
  std::size_t tooLong = text.size();
  while (tooLong - fits > 1) {
    const std::size_t middle = utf8Cut(text, fits + (tooLong - fits) / 2);
    if (middle <= fits) break;
    if (textHeight(metrics, width, q(text.substr(0, middle) + kCutMark)) <= available.height() / 3)
      fits = middle;
    else
      tooLong = middle;
  }
  box.setText(q(text.substr(0, fits) + kCutMark));
  box.setDetailedText(q(text));
}

// The width a window manager's title bar needs to show the caption whole.
// The bar is drawn in the manager's own font, commonly bold and larger than
// the program's, beside the window's icon and its buttons (at most close,
// maximise, minimise and a menu), each about a line high; what does not fit
// is elided. The caption is measured in a font a quarter larger, bold.
int titleBarWidth(const QWidget& window) {
  QFont font = window.font();
  font.setBold(true);
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * 1.25);
  else
    font.setPixelSize(font.pixelSize() * 5 / 4);
  const QFontMetrics metrics(font);
  const int button = metrics.height() + 8;
  return metrics.horizontalAdvance(window.windowTitle()) + 5 * button + 2 * metrics.height();
}

// A box sizes itself for its text when it shows: a short text makes it
// narrower than its caption, a text without blanks as wide as the screen.
// It is made as wide as its caption needs, at most nine tenths of the
// screen's width with the height its text needs there, and stands whole on
// the screen.
class ScreenBoundBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 private:
  // The box sizes itself afresh whenever its font or screen changes, also
  // after it shows: the caption's width is made the least width of its row
  // of buttons, which spans the box, so that every sizing keeps it.
  void keepCaptionWhole() {
    auto* buttons = findChild<QDialogButtonBox*>();
    const QScreen* screen = this->screen();
    if (!buttons || !screen) return;
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int most = screen->availableGeometry().width() * 9 / 10;
    buttons->setMinimumWidth(std::min(titleBarWidth(*this), most) - margins.left() - margins.right());
  }

  // At most nine tenths of the screen wide, and whole on the screen.
  // QMessageBox sizes itself again on events that may come after it shows (a
  // change of font, style or screen), then as wide as a long caption up to
  // the whole screen; each such sizing is a resize, which this follows.
  void keepWithinScreen() {
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const int most = available.width() * 9 / 10;
    if (width() > most) {
      setFixedWidth(most);
      if (layout() && layout()->hasHeightForWidth()) setFixedHeight(layout()->totalHeightForWidth(most));
    }
    const QSize frame = frameGeometry().size().expandedTo(size());
    const QPoint at(std::clamp(pos().x(), available.left(),
                               std::max(available.left(), available.right() + 1 - frame.width())),
                    std::clamp(pos().y(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - frame.height())));
    if (at != pos()) move(at);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    keepCaptionWhole();
    QMessageBox::showEvent(event);
    keepWithinScreen();
  }

  void resizeEvent(QResizeEvent* event) override {
    QMessageBox::resizeEvent(event);
    if (isVisible()) keepWithinScreen();
  }
};

}  // namespace

PromptService::Answer QtPromptService::message(const std::string& text, const std::string& caption,
                                               Buttons buttons, Icon icon,
                                               std::optional<Answer> defaultButton) {
  // Nothing settles a plain message: it stays until answered.
  return show(text, caption, buttons, icon, {}, defaultButton).value_or(Answer::Cancel);
}

std::optional<PromptService::Answer> QtPromptService::messageUntil(const std::string& text,
                                                                   const std::string& caption,
                                                                   Buttons buttons, Icon icon,
                                                                   const std::function<bool()>& settled) {
  return show(text, caption, buttons, icon, settled, std::nullopt);
}

std::optional<PromptService::Answer> QtPromptService::show(const std::string& text,
                                                           const std::string& caption, Buttons buttons,
                                                           Icon icon, const std::function<bool()>& settled,
                                                           std::optional<Answer> defaultButton) {
  const Answer negative = buttons == Buttons::Ok      ? Answer::Ok
                          : buttons == Buttons::YesNo ? Answer::No
                                                      : Answer::Cancel;
  if (!onWindowThread()) return negative;
  ScreenBoundBox box(QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(q(caption));
  const QScreen* screen = box.screen();
  const std::string shown = breakLongRuns(q(cutForBox(text)), box.fontMetrics(),
                                          screen ? screen->availableGeometry().width() / 2 : 400)
                                .toStdString();
  box.setText(q(shown));
  fitOnScreen(box, shown);
  switch (icon) {
    case Icon::None:
      break;
    case Icon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case Icon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case Icon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case Icon::Question:
      box.setIcon(QMessageBox::Question);
      break;
  }
  switch (buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case Buttons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  if (defaultButton) {
    const QMessageBox::StandardButton button = *defaultButton == Answer::Ok    ? QMessageBox::Ok
                                               : *defaultButton == Answer::Yes ? QMessageBox::Yes
                                               : *defaultButton == Answer::No  ? QMessageBox::No
                                                                               : QMessageBox::Cancel;
    if (box.button(button)) box.setDefaultButton(button);
  }
  if (settled && settled()) return std::nullopt;
  bool wentAway = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &box, [&] {
    if (!settled()) return;
    wentAway = true;
    box.done(QMessageBox::Cancel);
  });
  if (settled) watch.start(50);
  const int answer = box.exec();
  if (wentAway) return std::nullopt;
  switch (answer) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      return negative;
  }
}

std::optional<std::string> QtPromptService::openFile(const FileRequest& r) {
  return chooseFile(r, QFileDialog::AcceptOpen);
}

std::optional<std::string> QtPromptService::saveFile(const FileRequest& r) {
  return chooseFile(r, QFileDialog::AcceptSave);
}

std::optional<std::string> QtPromptService::inputText(const std::string& caption, const std::string& label,
                                                      const std::string& initial) {
  if (!onWindowThread()) return std::nullopt;
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), q(caption), q(label),
                                             QLineEdit::Normal, q(initial), &ok);
  if (!ok) return std::nullopt;
  return text.toStdString();
}

}  // namespace velqa
