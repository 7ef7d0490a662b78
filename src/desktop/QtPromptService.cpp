#include "desktop/QtPromptService.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>

namespace velqa {

namespace {

bool onWindowThread() { return qApp && QThread::currentThread() == qApp->thread(); }

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

PromptService::Answer QtPromptService::message(const std::string& text, const std::string& caption,
                                               Buttons buttons, Icon icon) {
  const Answer negative = buttons == Buttons::Ok      ? Answer::Ok
                          : buttons == Buttons::YesNo ? Answer::No
                                                      : Answer::Cancel;
  if (!onWindowThread()) return negative;
  QMessageBox box(QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(q(caption));
  box.setText(q(text));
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
  switch (box.exec()) {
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
  if (!onWindowThread()) return std::nullopt;
  const QString dir = r.fileName.empty() ? q(r.directory) : q(r.directory) + "/" + q(r.fileName);
  const QString path =
      QFileDialog::getOpenFileName(QApplication::activeWindow(), q(r.caption), dir, q(r.filter));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}

std::optional<std::string> QtPromptService::saveFile(const FileRequest& r) {
  if (!onWindowThread()) return std::nullopt;
  const QString dir = r.fileName.empty() ? q(r.directory) : q(r.directory) + "/" + q(r.fileName);
  const QFileDialog::Options options =
      r.confirmOverwrite ? QFileDialog::Options() : QFileDialog::Options(QFileDialog::DontConfirmOverwrite);
  const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), q(r.caption), dir,
                                                    q(r.filter), nullptr, options);
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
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
