#pragma once

#include <string>

namespace velqa {

// What TMyADO::FillItems fills: a window adapts its combo box to this, so the
// data layer stays free of any widget toolkit.
class ItemList {
 public:
  virtual ~ItemList() = default;
  virtual void clear() = 0;
  virtual void addItem(const std::string& text) = 0;
};

}  // namespace velqa
