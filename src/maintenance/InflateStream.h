#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velqa {

// Raised by InflateStream with the reason in the words of zlib or of the
// stream's own check.
class InflateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Inflates one zlib stream that arrives in pieces of any size (a file read,
// or a download as it comes in) into `dest`. With a mask key the pieces are unmasked first (as ScrambleFile
// masked them, counted from the first byte fed). dest appears only when
// finish() found the stream whole: one cut short, one with bytes after its
// end, a damaged one or one that inflates beyond maxBytes raises and leaves
// nothing under that name, as does one that `check` stops.
class InflateStream {
 public:
  // Sees each inflated piece, in order, before it is written; what it
  // raises ends the stream and is raised by feed().
  using Check = std::function<void(const unsigned char* bytes, std::size_t size)>;

  InflateStream(const std::string& dest, std::uint64_t maxBytes, std::optional<std::uint16_t> maskKey = {},
                Check check = {});
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Raises InflateError, or std::system_error when dest cannot be written.
  void feed(const void* data, std::size_t size);
  void finish();

 private:
  struct State;
  std::unique_ptr<State> d;
};

}  // namespace velqa
