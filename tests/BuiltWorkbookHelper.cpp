// The program looks for its workbook reader only beside itself; a test or
// benchmark program stands elsewhere in the build, so it names the reader the
// build made, unless the person starting it named another.
#include <cstdlib>

namespace {

[[maybe_unused]] const int gNamed = setenv("VELQA_WORKBOOK_HELPER", VELQA_WORKBOOK_HELPER_BUILT, 0);

}  // namespace
