#pragma once

#include <cstdint>
#include <string>

namespace velqa {

// What one node of a contact-group tree carries.
struct TMyTree {
  std::string Caption;
  std::int32_t ImageIndex = 0;
  // The group id (membertype.lbid) as decimal text; "0" on the root.
  std::string Id;
  std::uint8_t CheckType = 1;
  std::uint8_t CheckState = 0;
};

}  // namespace velqa
