/*
 * Builds one personal text per send number from a template whose {column} placeholders name
 * columns of the member table. Chinese label placeholders are first rewritten to column
 * placeholders. The template is then cut once into literal and column pieces. The numbers are
 * looked up in blocks of at most MaxNumbersPerQuery, passed as bound parameters. When several
 * contacts hold one number, the contact with the lowest id supplies its text, and numbers that get
 * no text keep the template as written.
 */
#include "app/PersonalTexts.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "contacts/MemberFieldLabels.h"
#include "data/MyADO.h"
#include "platform/Cp936.h"
#include "sending/MessageCount.h"

namespace velqa {

namespace {

// The search resumes after the inserted text, so a replacement that itself contains from is not
// replaced again and the loop ends.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string placeholder(std::string_view column) { return "{" + std::string(column) + "}"; }

// The template cut once into its pieces: text as written, or the value of one
// of the columns that take part.
struct Piece {
  std::string text;
  int column = -1;
};

struct Template {
  std::vector<std::string> columns;  // the columns that take part, in table order
  std::vector<Piece> pieces;
};

// Only table columns whose placeholder occurs in the text take part; with none, no pieces are made
// and Build never queries. At each brace the columns are tried in table order, and the first one
// followed by a closing brace wins; any other byte is copied as it is. For "Hi {name}!" with name
// taking part, the pieces are "Hi ", column 0 and "!".
Template parse(const std::string& templateText, const StringList& tableColumns) {
  std::string text = templateText;
  for (const auto& [chinese, column] : PersonalTexts::ChinesePlaceholders()) replaceAll(text, chinese, column);
  Template t;
  for (const std::string& column : tableColumns)
    if (text.find(placeholder(column)) != std::string::npos) t.columns.push_back(column);
  if (t.columns.empty()) return t;

  Piece literal;
  for (std::size_t i = 0; i < text.size();) {
    int found = -1;
    if (text[i] == '{') {
      for (std::size_t c = 0; c < t.columns.size() && found < 0; ++c) {
        const std::string_view column = t.columns[c];
        // The closing brace must lie inside the text, so a placeholder cut off at the very end
        // stays literal.
        if (i + column.size() + 1 < text.size() && text[i + column.size() + 1] == '}' &&
            sameText(std::string_view(text).substr(i + 1, column.size()), column))
          found = static_cast<int>(c);
      }
    }
    if (found < 0) {
      literal.text.push_back(text[i++]);
      continue;
    }
    if (!literal.text.empty()) t.pieces.push_back(std::move(literal));
    literal = Piece();
    t.pieces.push_back(Piece{{}, found});
    i += t.columns[static_cast<std::size_t>(found)].size() + 2;
  }
  if (!literal.text.empty()) t.pieces.push_back(std::move(literal));
  return t;
}

// If the text does not parse, id stays at the maximum, which the >= test against bestId then
// always rejects.
std::int64_t idOf(std::string_view text) {
  std::int64_t id = std::numeric_limits<std::int64_t>::max();
  std::from_chars(text.data(), text.data() + text.size(), id);
  return id;
}

}  // namespace

// Built once on first use: each member label maps to a placeholder for the column it names, except
// the id column.
const std::vector<std::pair<std::string, std::string>>& PersonalTexts::ChinesePlaceholders() {
  static const std::vector<std::pair<std::string, std::string>> pairs = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const MemberFieldLabel& label : MemberFieldLabels()) {
      if (std::string_view(label.column) == "id") continue;  // no placeholder stands for the id
      out.emplace_back(placeholder(label.label), placeholder(label.column));
    }
    return out;
  }();
  return pairs;
}

StringList PersonalTexts::Build(TMyADO& db, const std::string& templateText, const StringList& numbers,
                                const std::atomic<bool>* stop) {
  StringList result;
  // An empty number list gives an empty result without reading the table's columns.
  if (numbers.empty()) return result;
  StringList tableColumns;
  db.GetFieldNames("member", tableColumns);
  const Template t = parse(templateText, tableColumns);
  std::vector<std::string>& texts = result.lines();
  // Every number gets one slot, in input order, filled by the query or by the template at the end.
  texts.resize(numbers.count());

  if (!t.columns.empty()) {
    std::string select = "select id, mobilephone";
    for (const std::string& column : t.columns) select += ", " + TMyADO::QuoteName(column);
    select += " from member where mobilephone in (";
    // Result columns 0 and 1 are id and mobilephone, so the template's values start at index 2.
    constexpr std::size_t kFirstValue = 2;

    // Per number: the id of the contact whose text it holds so far.
    std::vector<std::int64_t> bestId(numbers.count(), std::numeric_limits<std::int64_t>::max());
    // Keys are views into numbers, which must stay unchanged while they are used. A number seen
    // again in the same block is not queried twice: it goes into repeats and is copied from its
    // first once all blocks are done.
    std::unordered_map<std::string_view, std::size_t> place;
    place.reserve(std::min(numbers.count(), MaxNumbersPerQuery) * 2);
    std::vector<std::pair<std::size_t, std::size_t>> repeats;  // (index, index of its first)
    SqlParams params;
    std::string sql;
    std::size_t sqlBlock = 0;

    for (std::size_t first = 0; first < numbers.count(); first += MaxNumbersPerQuery) {
      // A stop request is checked only between blocks, and the texts built so far are returned at
      // once.
      if (stop && *stop) return result;
      const std::size_t last = std::min(numbers.count(), first + MaxNumbersPerQuery);
      place.clear();
      params.clear();
      for (std::size_t i = first; i < last; ++i) {
        const auto [at, added] = place.emplace(numbers[i], i);
        if (!added) repeats.emplace_back(i, at->second);
        params.emplace_back(numbers[i]);
      }
      // The SQL text depends only on how many placeholders a block needs. With 2500 numbers and a
      // limit of 1000, it is built for the first block and again for the last block of 500.
      if (sqlBlock != last - first) {
        sqlBlock = last - first;
        sql = select;
        for (std::size_t i = 0; i < sqlBlock; ++i) sql += i ? ",?" : "?";
        sql += ")";
      }
      db.ForEachRecordView(
          sql,
          [&](const std::vector<std::string>&, const RecordView& row) {
            const auto at = place.find(row.text(1));
            if (at == place.end()) return false;
            for (std::size_t c = 0; c < t.columns.size(); ++c)
              if (row.isNull(kFirstValue + c)) return false;  // this contact gives no text
            const std::int64_t id = idOf(row.text(0));
            // Rows may arrive in any order; a lower id replaces the text. With ids 9 and then 4
            // for one number, the text of 4 is kept.
            if (id >= bestId[at->second]) return false;
            bestId[at->second] = id;
            std::string& text = texts[at->second];
            text.clear();
            for (const Piece& piece : t.pieces)
              text += piece.column < 0 ? std::string_view(piece.text)
                                       : row.text(kFirstValue + static_cast<std::size_t>(piece.column));
            return false;
          },
          params);
    }
    for (const auto& [index, firstIndex] : repeats) texts[index] = texts[firstIndex];
  }
  // Texts still empty here fall back to the template as written, with its Chinese placeholders
  // unchanged. These are the numbers without a usable contact, or every number when the template
  // names no known column.
  for (std::string& text : texts)
    if (text.empty()) text = templateText;
  return result;
}

std::optional<PersonalTexts::Unsendable> PersonalTexts::FirstUnsendable(const StringList& texts) {
  for (std::size_t i = 0; i < texts.count(); ++i) {
    // Pure ASCII texts skip the per-character check.
    if (cp936::isAscii(texts[i])) continue;
    if (auto character = MessageCount::unsendableCharacter(texts[i])) return Unsendable{i, *character};
  }
  return std::nullopt;
}

}  // namespace velqa
