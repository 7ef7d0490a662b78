#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velqa {

// The rows behind a long list, kept compact: one shared header of the names a
// row answers to, each row's cells packed one after another in large buffers
// (a cell's end in one, two or four bytes, as the row's length needs), and
// one tick bit per row. A list of a million contacts takes little more memory
// than its text. The buffers are whole pages taken from the operating system
// and given back to it when no load needs them, so a list loaded again and
// again holds what its first load held, whatever the allocator keeps.
class PackedRows {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  PackedRows();
  ~PackedRows();
  PackedRows(PackedRows&&) noexcept;
  PackedRows& operator=(PackedRows&&) noexcept;

  // Starts a load: drops every row and sets the header. A row answers to
  // `names` (matched ignoring ASCII letter case, the first of a name winning);
  // name i reads cell cellOf[i] (several names may read one cell), npos for a
  // name that reads nothing; each row holds `cells` cells. The buffers of the
  // dropped rows are used again for the new ones.
  void reset(std::vector<std::string> names, std::vector<std::size_t> cellOf, std::size_t cells);
  // No header, no rows, no buffers.
  void clear();

  // Appends one row; `cells` holds exactly cells() texts.
  void append(std::span<const std::string_view> cells);
  // Ends a load: gives back what the load did not fill.
  void shrinkToFit();

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  std::size_t cells() const { return cells_; }
  const std::vector<std::string>& names() const { return names_; }
  // The cell a name reads, or npos when no name of the header matches.
  std::size_t cellOf(std::string_view name) const;
  std::string_view cell(std::size_t row, std::size_t cell) const;
  // The row's value of a name; empty when the row has no such name.
  std::string_view value(std::size_t row, std::string_view name) const;

  bool checked(std::size_t row) const { return (ticks_[row / 64] >> (row % 64)) & 1u; }
  void setChecked(std::size_t row, bool checked);
  void setAllChecked(bool checked);
  void invertChecked();
  std::size_t checkedCount() const;
  // Drops every ticked row, keeping the others in order; returns how many went.
  std::size_t removeChecked();

  // Memory held for the rows (buffers, positions, ticks), and the bytes of
  // the cell texts held.
  std::size_t bytes() const;
  std::size_t textBytes() const { return textBytes_; }

 private:
  // Pages of the operating system's, mapped for this buffer alone.
  class Buffer {
   public:
    Buffer() = default;
    // Throws std::bad_alloc.
    explicit Buffer(std::size_t bytes);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer();
    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Gives back the whole pages past the first `bytes`.
    void shrink(std::size_t bytes);

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
  };
  // Large vectors of row positions and ticks get pages of their own too, so
  // that growing and shrinking them leaves nothing behind in the allocator.
  static void* mapPages(std::size_t bytes);
  static void unmapPages(void* at, std::size_t bytes);
  template <class T>
  struct PageAllocator {
    using value_type = T;
    static constexpr std::size_t kMapped = std::size_t{64} << 10;
    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) {}
    T* allocate(std::size_t n) {
      if (n * sizeof(T) < kMapped) return std::allocator<T>().allocate(n);
      return static_cast<T*>(mapPages(n * sizeof(T)));
    }
    void deallocate(T* at, std::size_t n) {
      if (n * sizeof(T) < kMapped) return std::allocator<T>().deallocate(at, n);
      unmapPages(at, n * sizeof(T));
    }
    bool operator==(const PageAllocator&) const { return true; }
  };
  using Words = std::vector<std::uint64_t, PageAllocator<std::uint64_t>>;

  struct Chunk {
    Buffer data;
    std::uint32_t used = 0;
    std::uint32_t capacity = 0;
  };
  class Supply;
  char* reserve(std::size_t bytes);
  std::string_view rowText(std::size_t row, std::size_t& width, const unsigned char*& ends) const;

  std::vector<std::string> names_;
  std::vector<std::size_t> cellOf_;
  std::size_t cells_ = 0;
  std::vector<Chunk> chunks_;
  // While a load runs: the buffers of the rows it replaced, and the buffers
  // made ready ahead of a long load.
  std::vector<Buffer> spare_;
  std::unique_ptr<Supply> supply_;
  // Chunk index in the high half, offset in the low half.
  Words rows_;
  Words ticks_;
  std::size_t textBytes_ = 0;
};

}  // namespace velqa
