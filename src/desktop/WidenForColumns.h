#pragma once

class QTableView;

namespace velqa {

// Widens the window that holds view, at its opening size, until each of the
// view's columns shows whole beside the list's frame and a vertical scroll
// bar, but never beyond the screen. Call once the columns have their widths.
void WidenForColumns(QTableView& view);

}  // namespace velqa
