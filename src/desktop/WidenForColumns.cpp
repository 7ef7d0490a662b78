#include "desktop/WidenForColumns.h"

#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace velqa {

namespace {

constexpr int kFrameAllowance = 16;

}  // namespace

void WidenForColumns(QTableView& view) {
  QWidget* window = view.window();
  // The view's share of the window at its present size.
  if (QLayout* layout = window->layout()) layout->activate();
  int needed = 2 * view.frameWidth() + view.verticalScrollBar()->sizeHint().width();
  if (!view.verticalHeader()->isHidden()) needed += view.verticalHeader()->width();
  for (int c = 0; c < view.horizontalHeader()->count(); ++c)
    if (!view.isColumnHidden(c)) needed += view.columnWidth(c);
  const int extra = needed - view.width();
  if (extra <= 0) return;
  int width = window->width() + extra;
  if (const QScreen* screen = window->screen()) {
    // The frame the window system adds comes out of the screen as well; a
    // window not shown yet has none, so room for a common one is kept.
    const int frame = std::max(window->frameGeometry().width() - window->geometry().width(), kFrameAllowance);
    width = std::min(width, screen->availableGeometry().width() - frame);
  }
  window->resize(std::max(width, window->width()), window->height());
}

}  // namespace velqa
