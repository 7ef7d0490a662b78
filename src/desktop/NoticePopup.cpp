/*
 * Builds the corner notice: the constructor lays out a bold title over a word-wrapped text in a
 * fixed 260 by 150 window and wires a single-shot timer to hide it. showNotice fills the labels,
 * loads the background picture, places the window on its owner's screen, shows it and restarts the
 * timer, so a notice that replaces another gets the full time again. paintEvent draws the picture
 * or the tool-tip colour, then a one-pixel border.
 */
#include "desktop/NoticePopup.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace velqa {

namespace {

constexpr int kWidth = 260;
constexpr int kHeight = 150;
constexpr int kMargin = 8;

QPixmap readPicture(const QString& path) {
  const QFileInfo file(path);
  // The size is checked before decoding; an empty path, a directory, a missing or too large file,
  // or one that does not decode gives a null pixmap and so the plain background.
  if (!file.isFile() || file.size() > NoticePopup::MaxPictureBytes) return {};
  QImageReader reader(path);
  const QImage image = reader.read();
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

}  // namespace

NoticePopup::NoticePopup(QWidget* owner)
    // A tool tip's kind of window: never activated, whatever the window
    // system, so the operator's typing goes on where it was.
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus),
      title_(new QLabel(this)),
      text_(new QLabel(this)) {
  setObjectName("PopUp");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kWidth, kHeight);
  title_->setObjectName("PopUpTitle");
  text_->setObjectName("PopUpText");
  for (QLabel* label : {title_, text_}) {
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
  }
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->addWidget(title_);
  // Stretch 1 gives the text label all the height the title leaves.
  layout->addWidget(text_, 1);
  hideTimer_.setSingleShot(true);
  hideTimer_.setInterval(ShowMs);
  connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void NoticePopup::showNotice(const QString& title, const QString& text, const QString& picturePath) {
  title_->setText(title);
  text_->setText(text);
  background_ = readPicture(picturePath);
  placeInCorner();
  show();
  raise();
  // Repaints for the new background also when the window was already shown.
  update();
  hideTimer_.start();
  emit noticeShown();
}

QString NoticePopup::title() const { return title_->text(); }
QString NoticePopup::text() const { return text_->text(); }

void NoticePopup::placeInCorner() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // right() is the last pixel column: on an area 0 to 1919 wide, x is 1919 - 260 - 8 = 1651.
  move(area.right() - kWidth - kMargin, area.bottom() - kHeight - kMargin);
}

void NoticePopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!background_.isNull())
    painter.drawPixmap(rect(), background_);
  else
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
  painter.setPen(palette().color(QPalette::Mid));
  // Shrunk by one so the right and bottom edges fall inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void NoticePopup::mousePressEvent(QMouseEvent*) {
  // Stopping the timer keeps a pending timeout from acting on a later notice.
  hideTimer_.stop();
  hide();
}

}  // namespace velqa
