/*
 * Keeps the file chooser from opening files: an icon depends only on whether the entry is a
 * folder, and a file's type name on the MIME type its extension matches.
 */
#include "desktop/NameOnlyIconProvider.h"

#include <QMimeDatabase>

namespace velqa {

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const { return icon(info.isDir() ? Folder : File); }

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
  if (info.isDir()) return QFileIconProvider::type(info);
  return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
}

}  // namespace velqa
