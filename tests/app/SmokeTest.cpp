/*
 * Checks that tests run inside a Qt application using the offscreen platform.
 */
#include <gtest/gtest.h>

#include <QApplication>

TEST(QtApp, RunsOffscreen) {
  ASSERT_NE(qApp, nullptr);
  EXPECT_EQ(QApplication::platformName(), "offscreen");
}
