/*
 * Tests file compression, inflation and byte masking against zlib itself. A seeded generator makes
 * repeatable, partly compressible input, and compress2Level9 makes the reference stream that
 * CompressFile must equal byte for byte and that the failure cases cut, extend or damage. Each
 * test writes into its own scratch directory through the fixture's path helper and reads results
 * back whole. The masking tests pin a 32-entry mask table per key, applied by position, and check
 * that masking twice restores the input and that split calls continue from their offset.
 */
#include "maintenance/CompressUnit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "maintenance/InflateStream.h"
#include "support/ScratchDir.h"

namespace velqa {
namespace {

namespace fs = std::filesystem;

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that compress somewhat, as a database does.
std::string sample(std::size_t size) {
  // Seeding with the size makes equal sizes give equal bytes, so a failure repeats exactly.
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  // Each byte is one of eight letters, raised by up to 99 about once in fifty draws, so the data
  // repeats enough to compress.
  for (auto& b : bytes)
    b = static_cast<char>("abcdefgh"[random() % 8] + (random() % 50 == 0 ? random() % 100 : 0));
  return bytes;
}

std::string compress2Level9(const std::string& bytes) {
  // compressBound is zlib's worst case for this length; compress2 writes the real length back into
  // size, which the resize then keeps.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  // EXPECT, not ASSERT: gtest's fatal assertions only work in functions returning void.
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

class CompressUnitTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir.file(name); }
  test::ScratchDir dir;
};

// Around the chunk size: no remainder, a remainder only, one byte over; the
// stream is exactly what zlib makes of the whole at level 9, and inflates
// back to the source.
TEST_F(CompressUnitTest, StreamEqualsCompress2AtLevel9AndInflatesBack) {
  // Zero is an empty source; the chunk-size neighbours give a partial last chunk, an exact fit and
  // one spare byte.
  for (const std::size_t size : {std::size_t{0}, kCompressChunk - 1, kCompressChunk, kCompressChunk + 1,
                                 3 * kCompressChunk + 7, std::size_t{600000}}) {
    SCOPED_TRACE(size);
    const std::string bytes = sample(size);
    writeFile(path("source"), bytes);
    ASSERT_TRUE(CompressFile(path("source"), path("stream")).ok());
    // Byte equality means the chunked output must match one-shot compress2 at level 9, not just
    // inflate to the same data.
    EXPECT_EQ(test::readFile(path("stream")), compress2Level9(bytes));
    ASSERT_TRUE(DecompressFile(path("stream"), path("back")).ok());
    EXPECT_EQ(test::readFile(path("back")), bytes);
  }
}

TEST_F(CompressUnitTest, MissingSourceDoesNothing) {
  writeFile(path("dest"), "kept");
  EXPECT_EQ(CompressFile(path("none"), path("dest")).status, FileStepResult::Status::NoSource);
  EXPECT_EQ(DecompressFile(path("none"), path("dest")).status, FileStepResult::Status::NoSource);
  EXPECT_EQ(test::readFile(path("dest")), "kept");
}

// Every stream that is not exactly one whole zlib stream fails with its
// reason and leaves the destination as it was.
TEST_F(CompressUnitTest, BadStreamsFailAndLeaveTheDestinationAlone) {
  const std::string good = compress2Level9(sample(100000));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The empty file and both cuts expect one reason; trailing bytes and a second stream expect
  // another.
  const Case cases[] = {
      {"not zlib", "SQLite format 3 and more bytes that are no stream", "incorrect header check"},
      {"empty", "", "文件被截断"},
      {"truncated", good.substr(0, good.size() / 2), "文件被截断"},
      {"trailer cut", good.substr(0, good.size() - 1), "文件被截断"},
      {"bytes after the end", good + "x", "多余的数据"},
      {"two streams", good + good, "多余的数据"},
      {"damaged",
       [&] {
         std::string b = good;
         // XOR with 0x55 over bytes 100 to 139 flips bits in the deflate data. Its reason is
         // empty, and find of an empty string returns 0, so this case checks only the status, a
         // non-empty error and the untouched destination.
         for (std::size_t i = 100; i < 140; ++i) b[i] = static_cast<char>(b[i] ^ 0x55);
         return b;
       }(),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path("stream"), c.bytes);
    writeFile(path("dest"), "earlier");
    const FileStepResult result = DecompressFile(path("stream"), path("dest"));
    EXPECT_EQ(result.status, FileStepResult::Status::Failed);
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(test::readFile(path("dest")), "earlier");
  }
  // The message is a fixed header, a newline, then the reason.
  EXPECT_EQ(CompressMessage(kDecompressFailed, "incorrect header check"),
            "解压文件时出现内部错误:\nincorrect header check");
}

// A download is unmasked and inflated as it arrives, in whatever pieces the
// network hands over; a stream cut short or followed by more bytes fails.
TEST_F(CompressUnitTest, MaskedStreamInflatesInPiecesOfAnySize) {
  const std::string bytes = sample(200000);
  std::string masked = compress2Level9(bytes);
  ScrambleBytes(reinterpret_cast<unsigned char*>(masked.data()), masked.size(), 0, ScrambleKey);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{31}, std::size_t{33}, kCompressChunk, masked.size()}) {
    SCOPED_TRACE(piece);
    InflateStream stream(path("out"), kMaxInflatedBytes, ScrambleKey);
    for (std::size_t at = 0; at < masked.size(); at += piece)
      stream.feed(masked.data() + at, std::min(piece, masked.size() - at));
    stream.finish();
    EXPECT_EQ(test::readFile(path("out")), bytes);
  }
  {
    // Scoped so the stream is destroyed before the check below: a stream that failed leaves no
    // output file.
    InflateStream cut(path("cut"), kMaxInflatedBytes, ScrambleKey);
    cut.feed(masked.data(), masked.size() - 10);
    EXPECT_THROW(cut.finish(), InflateError);
  }
  EXPECT_FALSE(fs::exists(path("cut")));
  InflateStream longer(path("longer"), kMaxInflatedBytes, ScrambleKey);
  longer.feed(masked.data(), masked.size());
  // A byte past the end of the stream throws at feed time, before finish is called.
  EXPECT_THROW(longer.feed("x", 1), InflateError);
}

TEST_F(CompressUnitTest, InflatingBeyondTheLimitFails) {
  // 2^20 copies of one letter give a small stream, so only the 1000-byte limit can stop it, and
  // then no destination is created.
  writeFile(path("stream"), compress2Level9(std::string(1 << 20, 'a')));
  const FileStepResult result = DecompressFile(path("stream"), path("dest"), TaskProgress::none(), 1000);
  EXPECT_EQ(result.status, FileStepResult::Status::Failed);
  EXPECT_FALSE(fs::exists(path("dest")));
}

TEST_F(CompressUnitTest, AnUnwritableDestinationIsAFailureWithItsReason) {
  writeFile(path("source"), "bytes");
  // The missing folders make the destination unopenable; the error must carry its path.
  const FileStepResult result = CompressFile(path("source"), path("no/such/folder/dest"));
  EXPECT_EQ(result.status, FileStepResult::Status::Failed);
  EXPECT_NE(result.error.find("no/such/folder/dest"), std::string::npos);
  EXPECT_EQ(CompressMessage(kCompressFailed, "x"), "压缩文件时出现内部错误:\nx");
}

// The masks of one run of 32 bytes for the program's key and for two others:
// the first 16 follow the key's bits, the last 16 invert.
TEST_F(CompressUnitTest, MaskTable) {
  // Key 0x5A3C is pinned as a literal table whose last 16 entries are 0xFF.
  const auto masks = ScrambleMasks(0x5A3C);
  const unsigned char expected[32] = {0xC3, 0xE1, 0x70, 0xB8, 0x5C, 0x2E, 0x97, 0x4B, 0xA5, 0xD2, 0xE9,
                                      0xF4, 0xFA, 0xFD, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(masks[i], expected[i]) << i;
  // For key 0 every early mask is ~0 = 0xFF; for 0xFFFF, n = 0 gives ~0xFF = 0x00 and n = 9 gives
  // ~0x7F = 0x80.
  for (const std::uint16_t key : {std::uint16_t{0}, std::uint16_t{0xFFFF}}) {
    const auto m = ScrambleMasks(key);
    for (std::size_t n = 0; n < 16; ++n)
      EXPECT_EQ(m[n], static_cast<unsigned char>(~((key >> n) & 0xFF))) << n;
    for (std::size_t n = 16; n < 32; ++n) EXPECT_EQ(m[n], 0xFF) << n;
  }
}

// A fixed file scrambled with the program's key: the bytes every existing
// online backup was masked with, so a change of key or of the mask is caught.
TEST_F(CompressUnitTest, PinnedScrambledFixture) {
  std::string bytes;
  // Forty bytes i*7, wrapping past 255, so the fixture needs no stored input.
  for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>(i * 7));
  writeFile(path("plain"), bytes);
  ASSERT_TRUE(ScrambleFile(path("plain"), path("masked"), ScrambleKey).ok());
  const std::string masked = test::readFile(path("masked"));
  static const char* const hex =
      "c3e67ead400dbd7a9dedafb9aea69c968f88817a736c655e575049423b342d2623069e4da02d9d5a";
  std::string expected;
  for (std::size_t i = 0; i < 80; i += 2)
    expected.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  EXPECT_EQ(masked, expected);
  ASSERT_TRUE(ScrambleFile(path("masked"), path("back"), ScrambleKey).ok());
  EXPECT_EQ(test::readFile(path("back")), bytes);
}

// Masking in pieces at any offset gives what masking the whole does.
TEST_F(CompressUnitTest, ScrambleOfLargeFilesIsItsOwnInverse) {
  const std::string bytes = sample(300001);
  writeFile(path("plain"), bytes);
  ASSERT_TRUE(ScrambleFile(path("plain"), path("masked"), 0x1234).ok());
  const std::string masked = test::readFile(path("masked"));
  const auto masks = ScrambleMasks(0x1234);
  // Byte i is XORed with mask i mod 32, checked at 0, inside the first period, on either side of
  // 262144 and at the last byte.
  for (const std::size_t i :
       {std::size_t{0}, std::size_t{17}, std::size_t{262143}, std::size_t{262144}, std::size_t{300000}})
    EXPECT_EQ(static_cast<unsigned char>(masked[i]), static_cast<unsigned char>(bytes[i]) ^ masks[i % 32])
        << i;
  std::string pieces = bytes;
  // The second call passes offset 5, so its masks continue at mask 5 rather than restarting at
  // mask 0.
  ScrambleBytes(reinterpret_cast<unsigned char*>(pieces.data()), 5, 0, 0x1234);
  ScrambleBytes(reinterpret_cast<unsigned char*>(pieces.data()) + 5, pieces.size() - 5, 5, 0x1234);
  EXPECT_EQ(pieces, masked);
  ASSERT_TRUE(ScrambleFile(path("masked"), path("back"), 0x1234).ok());
  EXPECT_EQ(test::readFile(path("back")), bytes);

  // An empty source gives an empty file, while a missing one is NoSource.
  writeFile(path("empty"), "");
  ASSERT_TRUE(ScrambleFile(path("empty"), path("empty2"), ScrambleKey).ok());
  EXPECT_EQ(test::readFile(path("empty2")), "");
  EXPECT_EQ(ScrambleFile(path("none"), path("x"), ScrambleKey).status, FileStepResult::Status::NoSource);
}

}  // namespace
}  // namespace velqa
