#include "desktop/QtPromptService.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "desktop/NameOnlyIconProvider.h"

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

}  // namespace

PromptService::Answer QtPromptService::message(const std::string& text, const std::string& caption,
                                               Buttons buttons, Icon icon) {
  // Nothing settles a plain message: it stays until answered.
  return messageUntil(text, caption, buttons, icon, {}).value_or(Answer::Cancel);
}

std::optional<PromptService::Answer> QtPromptService::messageUntil(const std::string& text,
                                                                   const std::string& caption,
                                                                   Buttons buttons, Icon icon,
                                                                   const std::function<bool()>& settled) {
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
