/*
 * Writes a buffer through one AtomicFileWriter; a throw before commit leaves the writer's
 * destructor to remove the temporary file.
 */
#include "platform/AtomicFile.h"

#include "platform/AtomicFileWriter.h"

namespace velqa {

void writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  AtomicFileWriter file(path, mode);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace velqa
