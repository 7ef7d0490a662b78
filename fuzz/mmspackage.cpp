// MMS package files from outside: each is refused with the package's own
// error or read into no more frames and parts than an MMS holds, whose part
// names stay inside the parts folder; a package read and written again reads
// back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "messages/MmsPackage.h"

using namespace velqa;

namespace {

std::string lineFeeds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  MmsPackage package;
  try {
    package = MmsPackage::Parse(input);
  } catch (const MmsPackageError&) {
    return 0;
  }
  fuzz::check(!package.Frames.empty());
  fuzz::check(package.Frames.size() <= MmsPackage::MaxFrames);
  std::size_t parts = 0;
  for (const auto& frame : package.Frames) {
    parts += frame.parts.size();
    for (const auto& part : frame.parts) fuzz::check(MmsPackage::IsPlainFileName("stem0" + part.src));
  }
  fuzz::check(parts <= MmsPackage::MaxParts);

  const MmsPackage again = MmsPackage::Parse(package.ToXml());
  fuzz::check(lineFeeds(again.Title) == lineFeeds(package.Title));
  fuzz::check(again.Frames == package.Frames);
  return 0;
}
