#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/StringList.h"

namespace velqa {

// Which columns the contact list shows: the labels of the columns of member
// and how the shown-columns dialog merges its ticks into the stored entries
// (the key 显示属性, whose first entry is the caption column).
class ShownColumns {
 public:
  ShownColumns() = delete;

  // Every column's label, in table order; the id column keeps its name.
  static std::vector<std::string> Labels(const StringList& columns);
  // The labels the dialog offers a box for: every column but id and lb.
  static std::vector<std::string> BoxLabels(const StringList& columns);

  // A box: its label and whether it is ticked.
  using Box = std::pair<std::string, bool>;
  // The entries after 确定: entries that stay ticked keep their places, an
  // unticked box removes its entry, newly ticked boxes are appended in box
  // order, and every entry that is no longer a column's label goes. Labels
  // are compared without letter case.
  static StringList Merge(const StringList& entries, const std::vector<Box>& boxes,
                          const std::vector<std::string>& labels);
};

}  // namespace velqa
