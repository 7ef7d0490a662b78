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
// than its text.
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
  struct Chunk {
    std::unique_ptr<char[]> data;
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
  std::vector<std::unique_ptr<char[]>> spare_;
  std::unique_ptr<Supply> supply_;
  // Chunk index in the high half, offset in the low half.
  std::vector<std::uint64_t> rows_;
  std::vector<std::uint64_t> ticks_;
  std::size_t textBytes_ = 0;
};

}  // namespace velqa
