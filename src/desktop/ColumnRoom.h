#pragma once

#include <QObject>
#include <vector>

class QTableView;

namespace velqa {

// Shares out the room a list has beyond its columns' least widths: first to
// the columns whose texts in view are cut, as far as each needs (in
// proportion to the need when there is not room for all), then what is left
// to the last column. The columns never go below their least widths; the
// list scrolls sideways when even those do not fit. It fits again when the
// list changes size or its rows are loaded, until the operator sizes a
// column by hand. Lives as long as the view.
class ColumnRoom : public QObject {
 public:
  ColumnRoom(QTableView& view, std::vector<int> least);

  void fit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The width column's texts in the rows now in view need.
  int contentWidth(int column) const;

  QTableView& view_;
  QObject* viewport_;
  std::vector<int> least_;
  bool fitting_ = false;
  bool sizedByHand_ = false;
};

}  // namespace velqa
