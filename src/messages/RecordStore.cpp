/*
 * Keeps a list's rows as ids plus one check byte each, and reads cell texts only in pages of
 * PageRows rows, when a cell is first asked for. load runs the query for ids alone. text and
 * values then fetch columns by id through readByIds, which maps each returned row back to its
 * position, so rows the table no longer holds stay empty. The ids, checks and cached pages all
 * share row positions. removeChecked therefore compacts ids and drops every page, and load resets
 * all three before it queries.
 */
#include "messages/RecordStore.h"

#include <algorithm>

#include "data/IdBlocks.h"

namespace velqa {

namespace {

// Pages kept before the oldest reads are dropped; a screen needs one or two.
constexpr std::size_t kMaxPages = 256;
const std::string kEmpty;
// A label with this text is filled from the row's id itself, never from the query's columns.
const std::string kIdLabel = "编号";

}  // namespace

RecordStore::RecordStore(TMyADO& db, std::vector<std::string> labels) : db_(db), labels_(std::move(labels)) {}

int RecordStore::column(std::string_view label) const {
  const auto it = std::find(labels_.begin(), labels_.end(), label);
  return it == labels_.end() ? -1 : static_cast<int>(it - labels_.begin());
}

// Everything is cleared before the query, so a failed read leaves no rows, checks or pages; the
// limit is bound as one more parameter after the query's own.
void RecordStore::load(RecordQuery query) {
  ids_.clear();
  checks_.clear();
  pages_.clear();
  query_ = std::move(query);
  std::string sql = "select " + query_.idColumn + " from " + query_.table;
  if (!query_.where.empty()) sql += " where " + query_.where;
  if (!query_.order.empty()) sql += " order by " + query_.order;
  SqlParams params = query_.params;
  if (query_.limit) {
    sql += " limit ?";
    params.emplace_back(*query_.limit);
  }
  try {
    db_.ForEachRecordView(
        sql,
        [this](const auto&, const RecordView& row) {
          ids_.push_back(row.integer(0));
          return false;
        },
        params);
  } catch (...) {
    ids_.clear();
    throw;
  }
  ids_.shrink_to_fit();
  // Every check starts cleared, so checks_ and ids_ always have the same length.
  checks_.assign(ids_.size(), 0);
}

void RecordStore::checkAll() { std::fill(checks_.begin(), checks_.end(), 1); }

void RecordStore::invertAll() {
  for (auto& c : checks_) c = !c;
}

std::size_t RecordStore::checkedCount() const {
  return static_cast<std::size_t>(std::count(checks_.begin(), checks_.end(), std::uint8_t{1}));
}

std::vector<std::size_t> RecordStore::checkedRows() const {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < checks_.size(); ++i)
    if (checks_[i]) rows.push_back(i);
  return rows;
}

std::vector<std::int64_t> RecordStore::checkedIds() const {
  std::vector<std::int64_t> ids;
  for (std::size_t i = 0; i < checks_.size(); ++i)
    if (checks_[i]) ids.push_back(ids_[i]);
  return ids;
}

template <class OnRow>
void RecordStore::readByIds(std::span<const std::int64_t> ids,
                            const std::vector<const RecordColumn*>& columns, OnRow onRow) {
  std::string head = "select " + query_.idColumn;
  for (const RecordColumn* c : columns) head += "," + c->expression;
  head += " from " + query_.table + " where " + query_.idColumn + " in (";
  // Maps each id of the current block to its position in the whole span; a repeated id keeps only
  // its first position, since emplace does not overwrite.
  std::unordered_map<std::int64_t, std::size_t> at;
  std::size_t offset = 0;
  for (const auto block : SplitIdBlocks(ids)) {
    at.clear();
    SqlParams params;
    params.reserve(block.size());
    std::string sql = head;
    for (std::size_t i = 0; i < block.size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      params.emplace_back(block[i]);
      at.emplace(block[i], offset + i);
    }
    sql += ")";
    db_.ForEachRecordView(
        sql,
        [&](const auto&, const RecordView& row) {
          // Rows come back in the database's order, so each is placed by its id; an id the table
          // lacks never reaches onRow, and its texts stay empty.
          if (const auto it = at.find(row.integer(0)); it != at.end()) onRow(it->second, row);
          return false;
        },
        params);
    offset += block.size();
  }
}

RecordStore::Page& RecordStore::page(std::size_t index) {
  if (const auto it = pages_.find(index); it != pages_.end()) return it->second;
  // When the cache is full, every page is dropped at once, not just the oldest.
  if (pages_.size() >= kMaxPages) pages_.clear();
  const std::size_t first = index * PageRows;
  // The last page may be short: with 150 ids, page 2 starts at row 128 and holds min(64, 22) = 22
  // rows.
  const std::size_t rows = std::min(PageRows, ids_.size() - first);
  const std::size_t width = labels_.size();
  // The expressions the list shows, and where each goes in a row.
  std::vector<const RecordColumn*> columns;
  std::vector<std::size_t> targets;
  Page fresh;
  fresh.texts.resize(rows * width);
  for (std::size_t c = 0; c < width; ++c) {
    if (labels_[c] == kIdLabel) {
      for (std::size_t r = 0; r < rows; ++r) fresh.texts[r * width + c] = std::to_string(ids_[first + r]);
      continue;
    }
    const auto it = std::find_if(query_.columns.begin(), query_.columns.end(),
                                 [&](const RecordColumn& q) { return q.label == labels_[c]; });
    if (it != query_.columns.end()) {
      columns.push_back(&*it);
      targets.push_back(c);
    }
  }
  if (!columns.empty()) {
    readByIds(std::span<const std::int64_t>(ids_).subspan(first, rows), columns,
              [&](std::size_t r, const RecordView& row) {
                // Column k + 1 of the result, since column 0 is the id.
                for (std::size_t k = 0; k < targets.size(); ++k)
                  fresh.texts[r * width + targets[k]] = row.text(k + 1);
              });
  }
  return pages_.emplace(index, std::move(fresh)).first->second;
}

const std::string& RecordStore::text(std::size_t row, std::size_t column) {
  if (row >= ids_.size() || column >= labels_.size()) return kEmpty;
  // Row 130 lies in page 130 / 64 = 2, at offset (130 % 64) * width + column, that is 2 * width +
  // column.
  const Page& p = page(row / PageRows);
  return p.texts[(row % PageRows) * labels_.size() + column];
}

std::vector<std::string> RecordStore::values(std::string_view label, const std::vector<std::size_t>& rows) {
  std::vector<std::string> out(rows.size());
  if (label == kIdLabel) {
    for (std::size_t i = 0; i < rows.size(); ++i) out[i] = std::to_string(ids_[rows[i]]);
    return out;
  }
  const auto it = std::find_if(query_.columns.begin(), query_.columns.end(),
                               [&](const RecordColumn& q) { return q.label == label; });
  // A label the query does not deliver gives one empty text per requested row.
  if (it == query_.columns.end()) return out;
  std::vector<std::int64_t> ids(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ids[i] = ids_[rows[i]];
  readByIds(ids, {&*it}, [&](std::size_t i, const RecordView& row) { out[i] = row.text(1); });
  return out;
}

void RecordStore::deleteChecked() {
  const std::vector<std::int64_t> ids = checkedIds();
  // Commit is reached only after the delete has run for every block, so an exception from any
  // block skips it.
  TMyADO::Transaction transaction(db_);
  ExecIdBlocks(db_, "delete from " + query_.table + " where " + query_.idColumn + " in (", ids);
  transaction.Commit();
}

void RecordStore::removeChecked() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    // Kept ids move forward in order, so the list keeps query order; pages are dropped below
    // because row positions shift.
    if (!checks_[i]) ids_[kept++] = ids_[i];
  }
  ids_.resize(kept);
  checks_.assign(kept, 0);
  pages_.clear();
}

}  // namespace velqa
