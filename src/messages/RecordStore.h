#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/MyADO.h"

namespace velqa {

// One column a statement delivers: the label it is shown and looked up under,
// and the expression that reads it.
struct RecordColumn {
  std::string label;
  std::string expression;
};

// The rows of one table that a list shows: those `where` selects (with one ?
// per value of `params`), in `order` (empty: the database's order), at most
// `limit` of them. The table, its key and the expressions are the program's
// own words; everything typed goes into `params`.
struct RecordQuery {
  std::string table;
  std::string idColumn;
  std::vector<RecordColumn> columns;
  std::string where;
  SqlParams params;
  std::string order;
  std::optional<std::int64_t> limit;
};

// The rows of a history or template list, kept compactly: the ids and checks
// in query order, and the texts of only the pages of rows that were shown.
// A long history therefore costs one id and one check per row until it is
// looked at. A row whose id the table no longer holds reads as empty texts.
class RecordStore {
 public:
  // Rows read per page.
  static constexpr std::size_t PageRows = 64;

  // `labels`: the list's columns, in column order.
  RecordStore(TMyADO& db, std::vector<std::string> labels);

  const std::vector<std::string>& labels() const { return labels_; }
  // The column of a label; -1 when the list does not show it.
  int column(std::string_view label) const;

  // Replaces every row by those of `query`, checks cleared. Raises
  // DatabaseError, in which case the store holds no rows.
  void load(RecordQuery query);
  const RecordQuery& query() const { return query_; }

  std::size_t count() const { return ids_.size(); }
  std::int64_t id(std::size_t row) const { return ids_[row]; }
  bool checked(std::size_t row) const { return checks_[row] != 0; }
  void setChecked(std::size_t row, bool value) { checks_[row] = value; }
  void checkAll();
  void invertAll();
  std::size_t checkedCount() const;
  std::vector<std::int64_t> checkedIds() const;
  std::vector<std::size_t> checkedRows() const;

  // The text of one cell, its page read when it is not held yet. Raises
  // DatabaseError.
  const std::string& text(std::size_t row, std::size_t column);
  // The values of one label of the query for the given rows, in their order,
  // read in blocks of ids ("编号" is the id itself; a label the query does not
  // deliver gives empty texts). Raises DatabaseError.
  std::vector<std::string> values(std::string_view label, const std::vector<std::size_t>& rows);

  // Deletes the checked rows from the table in one transaction, by the block
  // rule of id lists; raises DatabaseError with nothing deleted. The rows stay
  // listed until removeChecked().
  void deleteChecked();
  // Drops the checked rows from the list in one pass.
  void removeChecked();

 private:
  struct Page {
    std::vector<std::string> texts;  // rows x labels
  };
  // Calls onRow(position in ids, the row: its id, then `columns` in order)
  // for each row of the table whose id is among `ids`.
  template <class OnRow>
  void readByIds(std::span<const std::int64_t> ids, const std::vector<const RecordColumn*>& columns,
                 OnRow onRow);
  Page& page(std::size_t index);

  TMyADO& db_;
  std::vector<std::string> labels_;
  RecordQuery query_;
  std::vector<std::int64_t> ids_;
  std::vector<std::uint8_t> checks_;
  std::unordered_map<std::size_t, Page> pages_;
};

}  // namespace velqa
