// Every window test needs one QApplication for the whole run, made on the
// main thread before the first test and destroyed after the last, in the
// program's locale. What Qt keeps of its own between runs (the file
// chooser's history, say) goes to a folder of the run's own, never to the
// home of whoever runs the tests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "desktop/QtTranslations.h"

namespace {

class QtAppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "velqa-tests";
    static char* argv[] = {name, nullptr};
    if (config_.isValid()) qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
    velqa::useChineseLocale();
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  QTemporaryDir config_;
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] testing::Environment* const gEnv = testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
