#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/TaskProgress.h"

namespace velqa {

// The whole-file steps of the online backup: the zlib stream and the byte
// mask that the backup files on the file host are made of. What they write
// are working files, made afresh by every run: they are not flushed to disk.

// The outcome of one whole-file step of the online backup. `error` holds the
// failure's own words (zlib's, the file system's) for the window to show.
struct FileStepResult {
  enum class Status { Done, NoSource, Failed, Cancelled };
  Status status = Status::Done;
  std::string error;

  bool ok() const { return status == Status::Done; }
  static FileStepResult done() { return {}; }
  static FileStepResult failed(std::string error) { return {Status::Failed, std::move(error)}; }
};

// The size of the pieces the source is read in, as the backup files were
// always made (hexadecimal 4096, not 16384).
inline constexpr std::size_t kCompressChunk = 16534;
// An online backup that inflates beyond this is refused (a crafted stream
// could otherwise fill the disk).
inline constexpr std::uint64_t kMaxInflatedBytes = 16ull << 30;

// The window's words before a failure's own.
inline constexpr const char* kCompressFailed = "压缩文件时出现内部错误:";
inline constexpr const char* kDecompressFailed = "解压文件时出现内部错误:";

// Writes the bytes of `source` to `dest` as one zlib stream (RFC 1950) at
// level 9, reading the source in pieces of kCompressChunk bytes. A missing
// source gives NoSource and leaves dest alone; on any failure dest is left as
// it was (the stream goes to a temporary file renamed when whole).
FileStepResult CompressFile(const std::string& source, const std::string& dest,
                            TaskProgress& progress = TaskProgress::none());

// Inflates the zlib stream in `source` into `dest`. Fails unless the source
// holds exactly one whole stream: one cut short, one with bytes after its
// end, a damaged one or one that inflates beyond maxBytes leaves dest as it
// was. A missing source gives NoSource.
FileStepResult DecompressFile(const std::string& source, const std::string& dest,
                              TaskProgress& progress = TaskProgress::none(),
                              std::uint64_t maxBytes = kMaxInflatedBytes);

// The key every online backup file is masked with. It hides nothing (the
// program holds it, and half of each run of 32 bytes is merely inverted); it
// stays one fixed value so that every backup ever uploaded can be restored.
inline constexpr std::uint16_t ScrambleKey = 0x5A3C;

// The masks of one run of 32 bytes: byte i of a file is XORed with
// mask[i % 32], the complement of the low 8 bits of (key >> (i % 32)).
std::array<unsigned char, 32> ScrambleMasks(std::uint16_t key);

// Masks `size` bytes that start at file offset `offset`, in place.
void ScrambleBytes(unsigned char* bytes, std::size_t size, std::uint64_t offset, std::uint16_t key);

// Writes the masked bytes of `source` to `dest` (created or replaced only
// once every byte is done). The same call with the same key undoes it.
FileStepResult ScrambleFile(const std::string& source, const std::string& dest, std::uint16_t key,
                            TaskProgress& progress = TaskProgress::none());

// kCompressFailed or kDecompressFailed, a line feed, then the reason.
std::string CompressMessage(const char* what, const std::string& reason);

}  // namespace velqa
