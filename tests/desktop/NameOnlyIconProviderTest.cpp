#include "desktop/NameOnlyIconProvider.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QTimer>
#include <set>
#include <string>

#include "desktop/QtPromptService.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

// The names of the files in a folder that were opened since the last call.
class OpenedFiles {
 public:
  explicit OpenedFiles(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_OPEN);
  }
  ~OpenedFiles() { close(fd_); }
  std::set<std::string> take() {
    std::set<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0) names.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// A file chooser showing the folder of the account databases opens none of
// the files there: the engine's locks on them would go with the handle.
TEST(NameOnlyIconProvider, TellsFilesByTheirNamesWithoutOpeningThem) {
  test::ScratchDir dir;
  const std::vector<std::string> names = {"alice.mdb", "alice.mdb-wal", "alice.mdb-shm", "backup.dbk"};
  for (const auto& name : names) dir.write(name, std::string(4096, '\x01'));
  OpenedFiles opened(dir.path());
  // What Qt does on its own, for a name it does not know.
  QMimeDatabase().mimeTypeForFile(QString::fromStdString(dir.file("alice.mdb-shm")));
  ASSERT_EQ(opened.take(), std::set<std::string>{"alice.mdb-shm"});

  const NameOnlyIconProvider provider;
  for (const auto& name : names) {
    const QFileInfo info(QString::fromStdString(dir.file(name)));
    EXPECT_FALSE(provider.icon(info).isNull()) << name;
    provider.type(info);
  }
  EXPECT_EQ(opened.take(), std::set<std::string>());
  EXPECT_FALSE(provider.type(QFileInfo(QString::fromStdString(dir.file("backup.dbk")))).isEmpty());
}

TEST(NameOnlyIconProvider, TheProgramsFileChoosersUseIt) {
  test::ScratchDir dir;
  QtPromptService prompts;
  for (const bool save : {false, true}) {
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      checked = dynamic_cast<NameOnlyIconProvider*>(dialog->iconProvider()) != nullptr &&
                dialog->testOption(QFileDialog::DontUseNativeDialog);
      dialog->reject();
    });
    PromptService::FileRequest request;
    request.directory = dir.path();
    request.fileName = "20100701080509.dbk";
    EXPECT_EQ(save ? prompts.saveFile(request) : prompts.openFile(request), std::nullopt);
    EXPECT_TRUE(checked) << save;
  }
}

}  // namespace
}  // namespace velqa
