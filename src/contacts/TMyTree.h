#pragma once

#include <cstdint>
#include <string>

namespace velqa {

// What one node of a contact-group tree carries. The view draws every node
// alike and reads only Caption and Id; ImageIndex, CheckType and CheckState
// keep the record whole under the names the group commands know it by, each
// holding what every node is given.
struct TMyTree {
  std::string Caption;
  std::int32_t ImageIndex = 0;
  // The group id (membertype.lbid) as decimal text; "0" on the root.
  std::string Id;
  std::uint8_t CheckType = 1;
  std::uint8_t CheckState = 0;
};

}  // namespace velqa
