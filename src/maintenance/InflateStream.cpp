/*
 * Inflates one zlib stream fed in pieces of any size, unmasking each piece first when a key is
 * set. Every inflated buffer passes the optional check, then the size limit, then goes to the
 * AtomicFileWriter. State keeps the z_stream, the byte counts and the end flag between feed calls.
 * finish commits dest only once inflate has reported the stream's end.
 */
#include "maintenance/InflateStream.h"

#include <zlib.h>

#include <vector>

#include "maintenance/CompressUnit.h"
#include "platform/AtomicFileWriter.h"

namespace velqa {

struct InflateStream::State {
  State(const std::string& dest, std::uint64_t max, std::optional<std::uint16_t> key, Check c)
      : out(dest, 0600, AtomicFileWriter::Flush::NotNeeded),
        maxBytes(max),
        maskKey(key),
        check(std::move(c)) {}

  AtomicFileWriter out;
  std::uint64_t maxBytes;
  std::optional<std::uint16_t> maskKey;
  Check check;
  z_stream z{};
  bool started = false;
  bool ended = false;
  std::uint64_t fed = 0;
  std::uint64_t written = 0;
  // Sixty-four pieces of kCompressChunk at a time: written out in one go,
  // without a copy. Left uninitialised: a short stream touches only the
  // pages it fills.
  static constexpr std::size_t kPiece = 64 * kCompressChunk;
  std::unique_ptr<unsigned char[]> piece = std::make_unique_for_overwrite<unsigned char[]>(kPiece);
  std::vector<unsigned char> unmasked;

  [[noreturn]] void fail(int rc) const { throw InflateError(z.msg ? z.msg : zError(rc)); }
};

InflateStream::InflateStream(const std::string& dest, std::uint64_t maxBytes,
                             std::optional<std::uint16_t> maskKey, Check check)
    : d(std::make_unique<State>(dest, maxBytes, maskKey, std::move(check))) {
  if (const int rc = inflateInit(&d->z); rc != Z_OK) d->fail(rc);
  d->started = true;
}

InflateStream::~InflateStream() {
  if (d->started) inflateEnd(&d->z);
}

void InflateStream::feed(const void* data, std::size_t size) {
  State& s = *d;
  if (size == 0) return;
  if (s.ended) throw InflateError("数据流结束后还有多余的数据");
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (s.maskKey) {
    s.unmasked.assign(bytes, bytes + size);
    // `fed` counts the masked bytes already received, so each piece is unmasked from its true file
    // offset.
    ScrambleBytes(s.unmasked.data(), size, s.fed, *s.maskKey);
    bytes = s.unmasked.data();
  }
  s.fed += size;
  s.z.next_in = const_cast<unsigned char*>(bytes);
  s.z.avail_in = static_cast<uInt>(size);
  // Inflated bytes a buffer at a time, until the input is used up or the
  // stream ends.
  while (s.z.avail_in > 0 || s.z.avail_out == 0) {
    s.z.next_out = s.piece.get();
    s.z.avail_out = static_cast<uInt>(State::kPiece);
    const int rc = inflate(&s.z, Z_NO_FLUSH);
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
      s.fail(rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
    const std::size_t n = State::kPiece - s.z.avail_out;
    if (s.check && n > 0) s.check(s.piece.get(), n);
    s.written += n;
    // Counted before writing: with a limit of 100, inflated pieces of 60 and 60 raise on the
    // second, which is never written.
    if (s.written > s.maxBytes) throw InflateError("解压后的数据超过了允许的大小");
    s.out.write(s.piece.get(), n);
    if (rc == Z_STREAM_END) {
      s.ended = true;
      if (s.z.avail_in > 0) throw InflateError("数据流结束后还有多余的数据");
      break;
    }
    // Z_BUF_ERROR means no progress was possible; with no input left that only means more is
    // needed, otherwise the stream cannot go on.
    if (rc == Z_BUF_ERROR) {
      if (s.z.avail_in == 0) break;
      s.fail(rc);
    }
  }
}

void InflateStream::finish() {
  if (!d->ended) throw InflateError("数据流不完整（文件被截断）");
  d->out.commit();
}

}  // namespace velqa
