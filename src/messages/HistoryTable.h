#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "messages/RecordStore.h"

namespace velqa {

// The statements of one history list: which table, which rows between two
// dates, newest first, and how its filter edit narrows them. Dates compare as
// the stored texts do: the start text "yyyy-mm-dd " (with its blank) lets in
// every time of the start day, the end text "yyyy-mm-dd" lets in no time of
// the end day, so a query covers the start day up to the day before the end.
class HistoryTable {
 public:
  enum class Filter {
    None,      // no filter edit
    Exact,     // the column equals the typed text
    Contains,  // the typed text anywhere in the column
  };

  // One column of a list: its caption, the SQL that reads it, and its width
  // in the window; the id the list keeps for deletes is read but not shown.
  static constexpr int NotShown = -1;
  struct Column {
    std::string caption;
    std::string sql;
    int width;
  };

  // The SMS outbox, the SMS inbox, the sent MMS and the MMS drafts.
  static const HistoryTable& outbox();
  static const HistoryTable& inbox();
  static const HistoryTable& sentMms();
  static const HistoryTable& drafts();

  // "yyyy-mm-dd " and "yyyy-mm-dd" of a calendar day.
  static std::string StartText(int year, int month, int day);
  static std::string EndText(int year, int month, int day);

  // Every row from the start day on, later times included.
  RecordQuery firstLoad(const std::string& startText) const;
  // The rows between the two texts; an empty filter text does not filter.
  RecordQuery query(const std::string& startText, const std::string& endText,
                    const std::string& filterText = {}) const;

  Filter filter() const { return filter_; }

  // The captions and widths the window shows, in its own order.
  std::vector<std::string> shownLabels() const;
  std::vector<int> shownWidths() const;

  // `shownOrder` lists the shown columns by their place in `columns` when the
  // window orders them otherwise than the query; empty keeps the query's order.
  HistoryTable(std::string table, std::string idColumn, std::string timeColumn, std::vector<Column> columns,
               Filter filter, std::string filterColumn, std::vector<std::size_t> shownOrder = {});

 private:
  RecordQuery base() const;

  std::string table_;
  std::string idColumn_;
  std::string timeColumn_;
  std::vector<const Column*> shown() const;

  std::vector<Column> columns_;
  Filter filter_;
  std::string filterColumn_;
  std::vector<std::size_t> shownOrder_;
};

}  // namespace velqa
