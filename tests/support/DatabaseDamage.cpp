#include "support/DatabaseDamage.h"

#include <fstream>
#include <stdexcept>

namespace velqa::test {

void damagePage(const std::string& path, unsigned page) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  unsigned char header[18] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header))
    throw std::runtime_error("not a database file");
  unsigned size = header[16] << 8 | header[17];
  if (size == 1) size = 65536;
  file.seekp(static_cast<std::streamoff>(page - 1) * size);
  // The page's own header: a page type that does not exist, and nonsense counts.
  const std::string garbage(64, '\xEE');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  if (!file) throw std::runtime_error("cannot damage " + path);
}

}  // namespace velqa::test
