// The online backup file as the restore reads a download: the mask is undone
// byte for byte, and the stream inflates exactly when it is one whole zlib
// stream with nothing after it and within the limit, to what zlib itself
// makes of it; a refused stream leaves no file behind.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "maintenance/CompressUnit.h"

using namespace velqa;

namespace {

constexpr std::uint64_t kLimit = 64 * 1024;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string scratch(const char* name) {
  return "/dev/shm/velqa-fuzz-backup-" + std::to_string(getpid()) + "-" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string download = scratch("download"), stream = scratch("stream"),
                    database = scratch("database");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(download, std::ios::binary | std::ios::trunc) << bytes;

  fuzz::check(ScrambleFile(download, stream, ScrambleKey).ok());
  std::string unmasked = bytes;
  ScrambleBytes(reinterpret_cast<unsigned char*>(unmasked.data()), unmasked.size(), 0, ScrambleKey);
  fuzz::check(readFile(stream) == unmasked);

  std::remove(database.c_str());
  const FileStepResult result = DecompressFile(stream, database, TaskProgress::none(), kLimit);

  std::string expected(kLimit + 1, '\0');
  uLongf produced = static_cast<uLongf>(expected.size());
  uLong consumed = static_cast<uLong>(unmasked.size());
  const int rc = uncompress2(reinterpret_cast<Bytef*>(expected.data()), &produced,
                             reinterpret_cast<const Bytef*>(unmasked.data()), &consumed);
  const bool whole = rc == Z_OK && consumed == unmasked.size() && produced <= kLimit;
  fuzz::check(result.ok() == whole);
  if (whole) {
    expected.resize(produced);
    fuzz::check(readFile(database) == expected);
  } else {
    fuzz::check(result.status == FileStepResult::Status::Failed && !result.error.empty());
    fuzz::check(access(database.c_str(), F_OK) != 0);
  }
  for (const auto& path : {download, stream, database}) std::remove(path.c_str());
  return 0;
}
