/*
 * Passes text reads, writes and clearing to the application's clipboard, converting between
 * std::string and QString as UTF-8.
 */
#include "desktop/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace velqa {

std::string SystemClipboard::text() const { return QGuiApplication::clipboard()->text().toStdString(); }

void SystemClipboard::setText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void SystemClipboard::clear() { QGuiApplication::clipboard()->clear(); }

}  // namespace velqa
