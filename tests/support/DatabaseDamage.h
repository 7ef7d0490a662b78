#pragma once

#include <string>

namespace velqa::test {

// Overwrites the start of one page (numbered from 1; not the first) of an
// SQLite file with garbage, leaving its header and first page intact: the
// file still opens and lists its tables, and only a check of every page finds
// the damage.
void damagePage(const std::string& path, unsigned page);

}  // namespace velqa::test
