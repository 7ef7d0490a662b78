#pragma once

#include <QAbstractItemView>
#include <utility>

namespace velqa {

// A flat list view whose rows all have one height. The send list may hold a
// million numbers and grows one typed number at a time: a row appended or
// removed costs the same however long the list is, because nothing is laid
// out per row; a row's place is its number times the row height, and only the
// rows in sight are painted. Column 0 of the model's top level is shown.
class SendListView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit SendListView(QWidget* parent = nullptr);

  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  void setModel(QAbstractItemModel* model) override;

  // The height of every row, in pixels.
  int rowHeight() const;

 protected:
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;
  void updateGeometries() override;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void reset() override;

 private:
  int rowCount() const;
  // Rows [first, last] touching the vertical span [top, bottom] of the viewport.
  std::pair<int, int> rowsIn(int top, int bottom) const;
  void rowsChanged();

  mutable int rowHeight_ = 0;  // measured on first need, again after a font change
};

}  // namespace velqa
