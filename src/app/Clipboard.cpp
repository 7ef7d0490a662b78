/*
 * Provides two Clipboard implementations through factories: one forwards each call to the Qt
 * application clipboard, converting std::string to and from QString; the other keeps the text in a
 * member.
 */
#include "app/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velqa {

namespace {

class SystemClipboard : public Clipboard {
 public:
  std::string text() const override { return QGuiApplication::clipboard()->text().toStdString(); }
  void setText(const std::string& text) override {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  }
  void clear() override { QGuiApplication::clipboard()->clear(); }
};

class MemoryClipboard : public Clipboard {
 public:
  std::string text() const override { return text_; }
  void setText(const std::string& text) override { text_ = text; }
  void clear() override { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace

std::shared_ptr<Clipboard> Clipboard::system() { return std::make_shared<SystemClipboard>(); }
// Each call builds a new object, so memory clipboards from separate calls share no text.
std::shared_ptr<Clipboard> Clipboard::memory() { return std::make_shared<MemoryClipboard>(); }

}  // namespace velqa
