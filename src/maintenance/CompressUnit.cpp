/*
 * Runs the whole-file steps of the online backup: compressing a file into one zlib stream,
 * inflating it back through InflateStream, and XOR-masking it with a pattern derived from a key.
 * Every public step goes through guarded. It answers NoSource for an absent source and turns
 * cancellation, runtime errors and allocation failures into a FileStepResult. Inside a step,
 * Source reads the input and AtomicFileWriter takes the output until commit after the last byte.
 * report updates the percentage and checks for cancellation after each piece.
 */
#include "maintenance/CompressUnit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "maintenance/InflateStream.h"
#include "platform/AtomicFileWriter.h"

namespace velqa {

namespace {

constexpr std::size_t kOutBuffer = 256 * 1024;
constexpr std::size_t kInflateInput = 256 * 1024;

class Failed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Cancelled {};

std::string systemText(int error) { return std::generic_category().message(error); }

// The size is taken once from fstat at opening; it is the progress total and, in CompressFile, the
// exact count of bytes to read.
class Source {
 public:
  explicit Source(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Failed("无法打开文件（" + systemText(errno) + "）：" + path);
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw Failed("无法读取文件（" + systemText(errno) + "）：" + path);
    size_ = static_cast<std::uint64_t>(st.st_size);
    path_ = path;
  }
  ~Source() {
    if (fd_ >= 0) ::close(fd_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  std::uint64_t size() const { return size_; }
  // Reads exactly n bytes unless the file ends first; returns how many.
  std::size_t read(unsigned char* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::read(fd_, into + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw Failed("无法读取文件（" + systemText(errno) + "）：" + path_);
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  }

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string path_;
};

// Only ENOENT counts as missing; any other stat failure lets Source fail later with the system's
// own reason.
bool missing(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

void report(TaskProgress& progress, std::uint64_t done, std::uint64_t total, int& shown) {
  if (total == 0) return;
  // 5000 of 20000 bytes gives 25; percent is called only when that number changes, but
  // cancellation is checked on every call. A zero total skips both.
  const int now = static_cast<int>(done * 100 / total);
  if (now != shown) progress.percent(shown = now);
  if (progress.cancelled()) throw Cancelled();
}

// Filled before it is read: a small file touches only the pages it needs.
std::unique_ptr<unsigned char[]> buffer(std::size_t size) {
  return std::make_unique_for_overwrite<unsigned char[]>(size);
}

std::string zlibText(const z_stream& z, int rc) { return z.msg ? z.msg : zError(rc); }

template <class Step>
FileStepResult guarded(const std::string& source, Step step) {
  if (missing(source)) return {FileStepResult::Status::NoSource, "找不到文件：" + source};
  try {
    // Failed, InflateError and std::system_error all derive from std::runtime_error, so this one
    // handler passes their own text on.
    step();
  } catch (const Cancelled&) {
    return {FileStepResult::Status::Cancelled, "操作已取消"};
  } catch (const std::runtime_error& e) {
    return FileStepResult::failed(e.what());
  } catch (const std::bad_alloc&) {
    return FileStepResult::failed("内存不足");
  }
  return FileStepResult::done();
}

}  // namespace

FileStepResult CompressFile(const std::string& source, const std::string& dest, TaskProgress& progress) {
  return guarded(source, [&] {
    Source in(source);
    AtomicFileWriter out(dest, 0600, AtomicFileWriter::Flush::NotNeeded);
    z_stream z{};
    if (const int rc = deflateInit(&z, Z_BEST_COMPRESSION); rc != Z_OK) throw Failed(zlibText(z, rc));
    // Created only after deflateInit succeeded, so deflateEnd runs on every later exit, thrown or
    // not.
    struct End {
      z_stream& z;
      ~End() { deflateEnd(&z); }
    } end{z};
    std::vector<unsigned char> chunk(kCompressChunk);
    std::vector<unsigned char> buffer(kOutBuffer);
    // Repeats while a call fills the buffer, as deflate may have more output pending; the last rc
    // lets the Z_FINISH call be checked for Z_STREAM_END.
    const auto pump = [&](int flush) {
      int rc;
      do {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) throw Failed(zlibText(z, rc));
        out.write(buffer.data(), buffer.size() - z.avail_out);
      } while (z.avail_out == 0);
      return rc;
    };
    // Whole chunks, then the remainder: exactly the reads the backups were
    // made with.
    const std::uint64_t size = in.size();
    const std::uint64_t whole = size / kCompressChunk;
    const std::size_t rest = static_cast<std::size_t>(size % kCompressChunk);
    std::uint64_t done = 0;
    int shown = -1;
    // For 40000 bytes: whole is 2 and rest is 6932, so two reads of kCompressChunk, then one of
    // 6932; with rest 0 the last pass breaks at once. A short read means the file shrank after
    // opening.
    for (std::uint64_t i = 0; i <= whole; ++i) {
      const std::size_t want = i < whole ? kCompressChunk : rest;
      if (want == 0) break;
      if (in.read(chunk.data(), want) != want) throw Failed("文件在读取时变短了：" + source);
      z.next_in = chunk.data();
      z.avail_in = static_cast<uInt>(want);
      pump(Z_NO_FLUSH);
      done += want;
      report(progress, done, size, shown);
    }
    if (pump(Z_FINISH) != Z_STREAM_END) throw Failed("数据流没有正常结束");
    out.commit();
  });
}

FileStepResult DecompressFile(const std::string& source, const std::string& dest, TaskProgress& progress,
                              std::uint64_t maxBytes) {
  return guarded(source, [&] {
    Source in(source);
    InflateStream out(dest, maxBytes);
    const auto input = buffer(kInflateInput);
    std::uint64_t read = 0;
    int shown = -1;
    // Progress compares bytes read, not bytes inflated, with the source size; finish throws unless
    // the stream ended, so dest is not committed then.
    while (const std::size_t got = in.read(input.get(), kInflateInput)) {
      out.feed(input.get(), got);
      read += got;
      report(progress, read, in.size(), shown);
    }
    out.finish();
  });
}

std::array<unsigned char, 32> ScrambleMasks(std::uint16_t key) {
  std::array<unsigned char, 32> masks{};
  for (unsigned n = 0; n < masks.size(); ++n) {
    // From n = 16 on the 16-bit key has no bits left, so masks 16 to 31 are 0xFF; with key 256, n
    // = 8 gives ~1 & 0xFF = 0xFE.
    const unsigned shifted = n < 16 ? static_cast<unsigned>(key) >> n : 0u;
    masks[n] = static_cast<unsigned char>(~shifted & 0xFFu);
  }
  return masks;
}

void ScrambleBytes(unsigned char* bytes, std::size_t size, std::uint64_t offset, std::uint16_t key) {
  const auto masks = ScrambleMasks(key);
  std::size_t i = 0;
  // Up to the next run of 32, then whole runs.
  for (; i < size && (offset + i) % masks.size() != 0; ++i) bytes[i] ^= masks[(offset + i) % masks.size()];
  for (; i + masks.size() <= size; i += masks.size())
    for (std::size_t j = 0; j < masks.size(); ++j) bytes[i + j] ^= masks[j];
  for (std::size_t j = 0; i < size; ++i, ++j) bytes[i] ^= masks[j];
}

FileStepResult ScrambleFile(const std::string& source, const std::string& dest, std::uint16_t key,
                            TaskProgress& progress) {
  return guarded(source, [&] {
    Source in(source);
    AtomicFileWriter out(dest, 0600, AtomicFileWriter::Flush::NotNeeded);
    const auto bytes = buffer(kOutBuffer);
    std::uint64_t done = 0;
    int shown = -1;
    while (const std::size_t got = in.read(bytes.get(), kOutBuffer)) {
      // `done` is this buffer's file offset, so the pattern runs on across reads; masking twice
      // restores the bytes, as XOR undoes itself.
      ScrambleBytes(bytes.get(), got, done, key);
      out.write(bytes.get(), got);
      done += got;
      report(progress, done, in.size(), shown);
    }
    out.commit();
  });
}

std::string CompressMessage(const char* what, const std::string& reason) {
  return std::string(what) + "\n" + reason;
}

}  // namespace velqa
