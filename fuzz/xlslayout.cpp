// The reading of an .xls file's layout (its compound file, its sheets' stated
// sizes and their cells' reach) on any bytes: it ends with a layout or a
// message, never a crash, and the file it fits reads again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/workbook/XlsLayout.h"

using velqa::workbookreader::XlsLayout;
namespace fuzz = velqa::fuzz;

namespace {

XlsLayout scan(const std::string& file) {
  return XlsLayout::scan(file.size(), [&](std::uint64_t at, char* buffer, std::size_t size) {
    if (at >= file.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(size, file.size() - at);
    std::memcpy(buffer, file.data() + at, n);
    return n;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  const XlsLayout layout = scan(file);
  if (!layout.error.empty()) {
    fuzz::check(layout.cells() == 0 && !layout.needsFitting());
    return 0;
  }
  if (!layout.needsFitting()) return 0;
  layout.fitting([&](std::uint64_t at, char byte) {
    fuzz::check(at < file.size());
    file[at] = byte;
  });
  // Fitted, the file reads again (its fields may lie anywhere, even in its
  // own tables, so no more is asked of it).
  scan(file);
  return 0;
}
