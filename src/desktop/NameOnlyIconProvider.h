#pragma once

#include <QFileIconProvider>

namespace velqa {

// The icons and type names of a file chooser, told from the file's name
// alone. Qt's own provider reads a file whose name it does not know to guess
// its type, such as the -wal and -shm beside an account database; closing
// that handle would drop the locks of the program's connections on them.
class NameOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override;
  QString type(const QFileInfo& info) const override;
};

}  // namespace velqa
