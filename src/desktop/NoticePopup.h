#pragma once

#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace velqa {

// The small frameless notice that rises in the corner of the screen above the
// task bar (the welcome, new messages). One serves every notice of its owner:
// a new notice takes the place of the one shown. It never takes the focus from
// what the operator is typing, shows its texts as plain text, hides itself
// after a while and at a click.
class NoticePopup : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ShowMs = 10000;
  // The background picture is read only when its file is no larger.
  static constexpr qint64 MaxPictureBytes = 8 << 20;

  explicit NoticePopup(QWidget* owner);

  // Shows a notice over the picture in picturePath (a plain background when
  // that file is missing or not a picture).
  void showNotice(const QString& title, const QString& text, const QString& picturePath);

  QString title() const;
  QString text() const;
  bool hasPicture() const { return !background_.isNull(); }

 signals:
  void noticeShown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void placeInCorner();

  QLabel* title_;
  QLabel* text_;
  QPixmap background_;
  QTimer hideTimer_;
};

}  // namespace velqa
