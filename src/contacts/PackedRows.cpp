/*
 * Stores rows of text cells packed into page-mapped 4 MiB buffers, with one 64-bit position per
 * row and one tick bit per row. reset starts a load and keeps the previous full-size buffers as
 * spares. append packs each row through reserve, and shrinkToFit ends the load by dropping the
 * helper supply and trimming the last buffer. A packed row is one width byte, then one cumulative
 * end offset per cell in that width, then the cell texts back to back; rowText and cell decode
 * this layout. During a long load a Supply runs helper threads that map and pre-touch buffers, and
 * it lives from reset until shrinkToFit or clear.
 */
#include "contacts/PackedRows.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/StringList.h"

namespace velqa {

namespace {

// Rows go into buffers of this size; a row longer than that gets one of its own.
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
// A load that fills this many buffers is long: helpers start preparing more.
constexpr std::size_t kLongLoadChunks = 2;
// Cap on buffers prepared ahead, since wanted_ never exceeds it; with 4 MiB buffers that is at
// most 64 MiB waiting.
constexpr std::size_t kMostAhead = 16;
constexpr int kHelpers = 4;

std::size_t pageBytes() {
  // Queried once and cached, so every rounding below uses the same page size.
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192. mmap and munmap both go
// through this, so their lengths agree.
std::size_t wholePages(std::size_t bytes) { return (bytes + pageBytes() - 1) / pageBytes() * pageBytes(); }

// Ends are cumulative, so the largest end is the row's total text length and the width only has to
// hold that; a row with 300 bytes of text gets two-byte ends.
std::size_t widthFor(std::size_t textBytes) {
  if (textBytes <= 0xFF) return 1;
  if (textBytes <= 0xFFFF) return 2;
  return 4;
}

// A row starts at any byte offset in its chunk, so two- and four-byte ends are read through memcpy
// rather than by a cast.
std::uint32_t readEnd(const unsigned char* ends, std::size_t width, std::size_t i) {
  switch (width) {
    case 1:
      return ends[i];
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, ends + 2 * i, 2);
      return v;
    }
    default: {
      std::uint32_t v;
      std::memcpy(&v, ends + 4 * i, 4);
      return v;
    }
  }
}

void writeEnd(unsigned char* ends, std::size_t width, std::size_t i, std::uint32_t end) {
  switch (width) {
    case 1:
      ends[i] = static_cast<unsigned char>(end);
      break;
    case 2: {
      const auto v = static_cast<std::uint16_t>(end);
      std::memcpy(ends + 2 * i, &v, 2);
      break;
    }
    default:
      std::memcpy(ends + 4 * i, &end, 4);
      break;
  }
}

}  // namespace

void* PackedRows::mapPages(std::size_t bytes) {
  // Anonymous private pages come zero-filled and return to the operating system on munmap without
  // passing through the heap. A failed mapping becomes std::bad_alloc.
  void* at = mmap(nullptr, wholePages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  return at;
}

void PackedRows::unmapPages(void* at, std::size_t bytes) { munmap(at, wholePages(bytes)); }

// A zero-byte request is raised to one byte, so a mapping always exists; size_ records the
// page-rounded length actually mapped.
PackedRows::Buffer::Buffer(std::size_t bytes)
    : data_(static_cast<char*>(mapPages(std::max<std::size_t>(bytes, 1)))),
      size_(wholePages(std::max<std::size_t>(bytes, 1))) {}

PackedRows::Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// The old pages move into a local that unmaps them when the block ends, after this has taken
// other's pages.
PackedRows::Buffer& PackedRows::Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    Buffer gone(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PackedRows::Buffer::~Buffer() {
  if (data_) unmapPages(data_, size_);
}

// Only whole trailing pages are unmapped; the kept bytes, rounded up to pages, stay valid. A
// request at or above the current size changes nothing.
void PackedRows::Buffer::shrink(std::size_t bytes) {
  const std::size_t kept = wholePages(std::max<std::size_t>(bytes, 1));
  if (kept >= size_) return;
  munmap(data_ + kept, size_ - kept);
  size_ = kept;
}

// New memory costs the operating system a page fault at its first touch,
// which on some machines takes longer than reading the rows themselves. During
// a long load, helper threads map and first touch the next buffers while the
// loading thread reads, so that this cost is paid beside the load rather
// than within it. A buffer not ready when needed is simply made on the spot.
class PackedRows::Supply {
 public:
  // stop_ is set under the lock, so every waiting helper sees it after the notify. Buffers left in
  // ready_ are unmapped with the deque after the joins.
  ~Supply() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& helper : helpers_) helper.join();
  }

  // The helpers start once, on this Supply's second take, so its first two buffers are made on the
  // spot by the loading thread.
  Buffer take() {
    {
      std::lock_guard lock(mutex_);
      ++taken_;
      // Keep as many ready as were used so far, so that a load that ends soon
      // leaves little prepared for nothing.
      wanted_ = std::min(taken_, kMostAhead);
      if (taken_ == kLongLoadChunks) {
        for (int i = 0; i < kHelpers; ++i) helpers_.emplace_back([this] { work(); });
      }
      if (!ready_.empty()) {
        auto chunk = std::move(ready_.front());
        ready_.pop_front();
        // Taking a buffer leaves room below wanted_, so one helper is woken to replace it.
        wake_.notify_one();
        return chunk;
      }
    }
    // wanted_ may have grown even though nothing was ready, so a helper is woken before this
    // buffer is made here.
    wake_.notify_one();
    return Buffer(kChunkBytes);
  }

 private:
  // Mapping and touching happen outside the lock, so take never waits on page faults. making_
  // counts buffers in progress, so the helpers together do not make more than wanted_.
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || ready_.size() + making_ < wanted_; });
      if (stop_) return;
      ++making_;
      lock.unlock();
      Buffer chunk(kChunkBytes);
      volatile char* touch = chunk.data();
      // One write per page forces each page to be faulted in now; volatile keeps the stores from
      // being removed.
      for (std::size_t at = 0; at < chunk.size(); at += pageBytes()) touch[at] = 0;
      lock.lock();
      --making_;
      if (stop_) return;
      ready_.push_back(std::move(chunk));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Buffer> ready_;
  std::size_t taken_ = 0;
  std::size_t wanted_ = 0;
  std::size_t making_ = 0;
  bool stop_ = false;
  std::vector<std::thread> helpers_;
};

PackedRows::PackedRows() = default;
PackedRows::~PackedRows() = default;
PackedRows::PackedRows(PackedRows&&) noexcept = default;
PackedRows& PackedRows::operator=(PackedRows&&) noexcept = default;

// Only full-size chunks become spares. A chunk made for a longer row, or a last chunk trimmed
// below full size, is unmapped by chunks_.clear().
void PackedRows::reset(std::vector<std::string> names, std::vector<std::size_t> cellOf, std::size_t cells) {
  if (cellOf.size() != names.size()) throw std::invalid_argument("PackedRows: one cell per name");
  for (auto& chunk : chunks_) {
    if (chunk.capacity == kChunkBytes) spare_.push_back(std::move(chunk.data));
  }
  chunks_.clear();
  rows_.clear();
  ticks_.clear();
  textBytes_ = 0;
  names_ = std::move(names);
  cellOf_ = std::move(cellOf);
  cells_ = cells;
  if (!supply_) supply_ = std::make_unique<Supply>();
}

void PackedRows::clear() {
  // Destroying the supply first joins its helpers, so none is still filling ready_ while the rest
  // is released.
  supply_.reset();
  names_.clear();
  cellOf_.clear();
  cells_ = 0;
  // Swapped out, so that a large list gives its memory back at once.
  std::vector<Chunk>().swap(chunks_);
  std::vector<Buffer>().swap(spare_);
  Words().swap(rows_);
  Words().swap(ticks_);
  textBytes_ = 0;
}

// When the current chunk cannot hold the row, a new chunk is started and the old one's remaining
// space stays unused. used and capacity are 32-bit, so longer rows are refused.
char* PackedRows::reserve(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("PackedRows: row too long");
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < bytes) {
    Chunk chunk;
    // A row larger than a standard buffer gets an exactly sized chunk of its own. The next row
    // then starts another chunk, because this one is full.
    chunk.capacity = static_cast<std::uint32_t>(std::max(bytes, kChunkBytes));
    if (chunk.capacity != kChunkBytes) {
      chunk.data = Buffer(chunk.capacity);
    } else if (!spare_.empty()) {
      chunk.data = std::move(spare_.back());
      spare_.pop_back();
    } else {
      chunk.data = supply_ ? supply_->take() : Buffer(kChunkBytes);
    }
    chunks_.push_back(std::move(chunk));
  }
  Chunk& chunk = chunks_.back();
  rows_.push_back((static_cast<std::uint64_t>(chunks_.size() - 1) << 32) | chunk.used);
  char* at = chunk.data.data() + chunk.used;
  chunk.used += static_cast<std::uint32_t>(bytes);
  return at;
}

// Example: cells "ab", "", "xyz" give 5 bytes of text and width 1, so 9 bytes are reserved: the
// width byte, then ends 2, 2 and 5, then "abxyz".
void PackedRows::append(std::span<const std::string_view> cells) {
  if (cells.size() != cells_) throw std::invalid_argument("PackedRows: wrong number of cells");
  std::size_t text = 0;
  for (const auto c : cells) text += c.size();
  const std::size_t width = widthFor(text);
  char* at = reserve(1 + width * cells_ + text);
  *at = static_cast<char>(width);
  auto* ends = reinterpret_cast<unsigned char*>(at + 1);
  char* out = at + 1 + width * cells_;
  std::uint32_t end = 0;
  for (std::size_t i = 0; i < cells_; ++i) {
    if (!cells[i].empty()) std::memcpy(out + end, cells[i].data(), cells[i].size());
    end += static_cast<std::uint32_t>(cells[i].size());
    writeEnd(ends, width, i, end);
  }
  // A tick word is added whenever the row count passes a multiple of 64 (at rows 1, 65, 129…), so
  // checked() has a word for every row.
  if (rows_.size() > ticks_.size() * 64) ticks_.push_back(0);
  textBytes_ += text;
}

void PackedRows::shrinkToFit() {
  supply_.reset();
  std::vector<Buffer>().swap(spare_);
  if (!chunks_.empty()) {
    Chunk& last = chunks_.back();
    last.data.shrink(last.used);
    last.capacity = static_cast<std::uint32_t>(last.data.size());
  }
  chunks_.shrink_to_fit();
  rows_.shrink_to_fit();
  ticks_.shrink_to_fit();
}

std::size_t PackedRows::cellOf(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (sameText(names_[i], name)) return cellOf_[i];
  }
  return npos;
}

// Returns the row's concatenated text, and hands back its width and the start of its ends. The
// text length is the last end, or zero when rows have no cells.
std::string_view PackedRows::rowText(std::size_t row, std::size_t& width, const unsigned char*& ends) const {
  const std::uint64_t pos = rows_[row];
  const char* at = chunks_[pos >> 32].data.data() + (pos & 0xFFFFFFFFu);
  width = static_cast<unsigned char>(*at);
  ends = reinterpret_cast<const unsigned char*>(at + 1);
  const std::size_t length = cells_ == 0 ? 0 : readEnd(ends, width, cells_ - 1);
  return {at + 1 + width * cells_, length};
}

// Cell i runs from end i-1 (0 for the first cell) to end i. With ends 2, 2, 5, cell 1 is empty and
// cell 2 is bytes 2 to 5.
std::string_view PackedRows::cell(std::size_t row, std::size_t cell) const {
  if (row >= rows_.size() || cell >= cells_) return {};
  std::size_t width = 0;
  const unsigned char* ends = nullptr;
  const std::string_view text = rowText(row, width, ends);
  const std::uint32_t begin = cell == 0 ? 0 : readEnd(ends, width, cell - 1);
  return text.substr(begin, readEnd(ends, width, cell) - begin);
}

std::string_view PackedRows::value(std::size_t row, std::string_view name) const {
  const std::size_t c = cellOf(name);
  return c == npos ? std::string_view() : cell(row, c);
}

void PackedRows::setChecked(std::size_t row, bool checked) {
  // No bounds check here: row must be below size().
  const std::uint64_t bit = std::uint64_t{1} << (row % 64);
  if (checked) {
    ticks_[row / 64] |= bit;
  } else {
    ticks_[row / 64] &= ~bit;
  }
}

// With 70 rows, the last word becomes 0x3F, the low six bits.
void PackedRows::setAllChecked(bool checked) {
  std::fill(ticks_.begin(), ticks_.end(), checked ? ~std::uint64_t{0} : 0);
  // Bits past the last row stay clear, so counting needs no mask.
  if (checked && rows_.size() % 64 != 0) ticks_.back() = (std::uint64_t{1} << (rows_.size() % 64)) - 1;
}

// Inverting also sets the unused high bits of the last word, so they are masked off again; with 70
// rows, the mask keeps the low six bits.
void PackedRows::invertChecked() {
  for (auto& word : ticks_) word = ~word;
  if (!ticks_.empty() && rows_.size() % 64 != 0)
    ticks_.back() &= (std::uint64_t{1} << (rows_.size() % 64)) - 1;
}

std::size_t PackedRows::checkedCount() const {
  std::size_t n = 0;
  for (const auto word : ticks_) n += static_cast<std::size_t>(std::popcount(word));
  return n;
}

// Positions are compacted in place, keeping their order. The bytes of removed rows stay in their
// chunks until the next reset or clear; only textBytes_ goes down.
std::size_t PackedRows::removeChecked() {
  std::size_t kept = 0;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (checked(row)) {
      std::size_t width = 0;
      const unsigned char* ends = nullptr;
      textBytes_ -= rowText(row, width, ends).size();
    } else {
      rows_[kept++] = rows_[row];
    }
  }
  const std::size_t removed = rows_.size() - kept;
  rows_.resize(kept);
  // Only unticked rows are left.
  ticks_.assign((kept + 63) / 64, 0);
  return removed;
}

// Counts mapped capacity, not use: each chunk's full capacity, each spare at the standard buffer
// size, the vectors' reserved storage and the name strings.
std::size_t PackedRows::bytes() const {
  std::size_t total = sizeof(*this) + chunks_.capacity() * sizeof(Chunk) +
                      rows_.capacity() * sizeof(std::uint64_t) + ticks_.capacity() * sizeof(std::uint64_t) +
                      cellOf_.capacity() * sizeof(std::size_t) + spare_.capacity() * sizeof(spare_[0]) +
                      spare_.size() * kChunkBytes;
  for (const auto& chunk : chunks_) total += chunk.capacity;
  for (const auto& name : names_) total += sizeof(name) + name.capacity();
  return total;
}

}  // namespace velqa
