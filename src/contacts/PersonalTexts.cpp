/*
 * Builds one personalised text per phone number from a template with brace placeholders. parse
 * rewrites the Chinese labels into column placeholders and cuts the template once into literal
 * pieces and column references. Build then reads those columns for matching contacts, block by
 * block with bound numbers, and assembles each text from the pieces. A NumberIndex maps a result
 * row's number back to its place in the block, and repeated numbers copy their first occurrence's
 * text at the end. A last pass gives unfilled numbers the template and records the first text
 * holding a character the service cannot carry.
 */
#include "contacts/PersonalTexts.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "contacts/MemberFieldLabels.h"
#include "data/DatabaseError.h"
#include "data/MyADO.h"
#include "gateway/SmsSendUnit.h"
#include "platform/Cp936.h"
#include "sending/MessageCount.h"

namespace velqa {

namespace {

// The search resumes past the inserted text, so a replacement that contains `from` is not replaced
// again.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string placeholder(std::string_view column) {
  std::string text;
  text.reserve(column.size() + 2);
  text += '{';
  text += column;
  text += '}';
  return text;
}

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

// std::string::find is case-sensitive, so a column takes part only when its exact placeholder
// occurs; the scan below then matches any letter case. Example: "Hi {name}!" with column name
// gives the pieces "Hi ", column 0 and "!".
Template parse(const std::string& templateText, const StringList& tableColumns) {
  std::string text = templateText;
  for (const auto& [chinese, column] : PersonalTexts::ChinesePlaceholders())
    replaceAll(text, chinese, column);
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
        // The bound keeps the closing brace's index inside the text; among the columns that take
        // part, the first in table order that fits wins.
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

// The numbers of one block by their text: an open-addressed table of their
// places in the list, made once per block without an allocation per number.
class NumberIndex {
 public:
  // The table size is the first power of two from 16 up that is at least twice capacity (32768 for
  // 10000). This makes the mask in slotOf valid and keeps an empty slot for probing to stop at.
  NumberIndex(const StringList& numbers, std::size_t capacity) : numbers_(numbers) {
    std::size_t size = 16;
    while (size < capacity * 2) size *= 2;
    slots_.assign(size, kEmpty);
  }
  void clear() { std::fill(slots_.begin(), slots_.end(), kEmpty); }
  // Adds number i; returns the place of an earlier equal number, or i.
  std::size_t add(std::size_t i) {
    const std::string_view key = numbers_[i];
    for (std::size_t s = slotOf(key);; s = (s + 1) & (slots_.size() - 1)) {
      if (slots_[s] == kEmpty) {
        slots_[s] = i;
        return i;
      }
      // Numbers compare by exact text; the slot keeps the first index added with that text.
      if (numbers_[slots_[s]] == key) return slots_[s];
    }
  }
  std::optional<std::size_t> find(std::string_view key) const {
    for (std::size_t s = slotOf(key);; s = (s + 1) & (slots_.size() - 1)) {
      if (slots_[s] == kEmpty) return std::nullopt;
      if (numbers_[slots_[s]] == key) return slots_[s];
    }
  }

 private:
  static constexpr std::size_t kEmpty = std::numeric_limits<std::size_t>::max();
  std::size_t slotOf(std::string_view key) const {
    return std::hash<std::string_view>{}(key) & (slots_.size() - 1);
  }

  // Only a reference is held, so the list must outlive the index, as Build's numbers do.
  const StringList& numbers_;
  std::vector<std::size_t> slots_;
};

}  // namespace

// Built on first call only; each standard column's "{label}" maps to "{column}".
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

PersonalTexts::Texts PersonalTexts::Build(TMyADO& db, const std::string& templateText,
                                          const StringList& numbers, const TaskProgress& progress) {
  Texts result;
  if (numbers.empty()) return result;
  StringList tableColumns;
  db.GetFieldNames("member", tableColumns);
  const Template t = parse(templateText, tableColumns);
  std::vector<std::string>& texts = result.texts.lines();
  // Texts start empty; any still empty after the reads take the template.
  texts.resize(numbers.count());
  const auto unsendable = [](std::string_view text) {
    return !cp936::isAscii(text) && MessageCount::unsendableCharacter(text).has_value();
  };
  // Per number: whether the values filled into its text hold a character the
  // service cannot carry. Only values are checked row by row: the template's
  // own pieces are the same in every text.
  std::vector<std::uint8_t> badValues(numbers.count(), 0);

  if (!t.columns.empty()) {
    std::string select = "select id, mobilephone";
    for (const std::string& column : t.columns) select += ", " + TMyADO::QuoteName(column);
    select += " from member where mobilephone in (";
    // The values start after id and mobilephone in the select list.
    constexpr std::size_t kFirstValue = 2;

    // Per number: the id of the contact whose text it holds so far.
    std::vector<std::int64_t> bestId(numbers.count(), std::numeric_limits<std::int64_t>::max());
    // The index is cleared for each block, so repeats are matched only within one block, and each
    // block's query fills its own places.
    NumberIndex place(numbers, std::min(numbers.count(), MaxNumbersPerQuery));
    std::vector<std::pair<std::size_t, std::size_t>> repeats;  // (index, index of its first)
    std::vector<std::string_view> values(t.columns.size());    // of the row at hand
    SqlParams params;
    std::string sql;
    std::size_t sqlBlock = 0;

    for (std::size_t first = 0; first < numbers.count(); first += MaxNumbersPerQuery) {
      if (progress.cancelled()) return result;
      const std::size_t last = std::min(numbers.count(), first + MaxNumbersPerQuery);
      place.clear();
      params.clear();
      for (std::size_t i = first; i < last; ++i) {
        // Only a number's first place is in the index, so result rows land there. Later equal
        // numbers are recorded and copied from it after all blocks.
        if (const std::size_t earlier = place.add(i); earlier != i) repeats.emplace_back(i, earlier);
        params.emplace_back(numbers[i]);
      }
      // The placeholder list is rebuilt only when the block length changes, which is typically
      // just the last, shorter block.
      if (sqlBlock != last - first) {
        sqlBlock = last - first;
        sql = select;
        for (std::size_t i = 0; i < sqlBlock; ++i) sql += i ? ",?" : "?";
        sql += ")";
      }
      db.ForEachRecordView(
          sql,
          [&](const std::vector<std::string>&, const RecordView& row) {
            // A row whose stored number is not, byte for byte, one of the block's numbers is
            // ignored.
            const auto at = place.find(row.text(1));
            if (!at) return false;
            const std::int64_t id = row.integer(0);
            // Keeps the lowest id whatever order rows arrive in: a row whose id is not below the
            // current best is skipped.
            if (id >= bestId[*at]) return false;
            std::uint8_t bad = 0;
            for (std::size_t c = 0; c < values.size(); ++c) {
              // A contact with NULL in any column that takes part is passed over entirely. bestId
              // stays unchanged, so another contact holding the number can still fill it.
              if (row.isNull(kFirstValue + c)) return false;  // this contact gives no text
              values[c] = row.text(kFirstValue + c);
              bad |= unsendable(values[c]);
            }
            bestId[*at] = id;
            badValues[*at] = bad;
            const auto part = [&](const Piece& piece) {
              return piece.column < 0 ? std::string_view(piece.text)
                                      : values[static_cast<std::size_t>(piece.column)];
            };
            // The length is summed first, so each text is allocated once.
            std::size_t length = 0;
            for (const Piece& piece : t.pieces) length += part(piece).size();
            std::string& text = texts[*at];
            text.clear();
            text.reserve(length);
            for (const Piece& piece : t.pieces) text += part(piece);
            return false;
          },
          params);
    }
    for (const auto& [index, firstIndex] : repeats) {
      texts[index] = texts[firstIndex];
      badValues[index] = badValues[firstIndex];
    }
  }

  bool badPieces = false;
  // Literal pieces are the same in every filled text, so they are checked once here.
  for (const Piece& piece : t.pieces) badPieces = badPieces || (piece.column < 0 && unsendable(piece.text));
  const bool badTemplate = unsendable(templateText);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const bool filled = !texts[i].empty();
    if (!filled) texts[i] = templateText;
    // Only the first offending text is recorded. Filled texts are judged by their pieces and
    // values, unfilled ones by the template.
    if (result.unsendable || !(filled ? badPieces || badValues[i] : badTemplate)) continue;
    result.unsendable = Unsendable{i, MessageCount::unsendableCharacter(texts[i]).value_or(std::string())};
  }
  return result;
}

PersonalTexts::Texts PersonalTexts::ForSend(const TSmsSend& sender, const std::string& databasePath,
                                            StringList& numbers, const TaskProgress& progress) {
  numbers = sender.snapshot(ListNumbers);
  const std::string text = sender.snapshot(ListSettings).value(SettingContent);
  if (numbers.empty()) return {};
  // Each call opens its own connection; OpenResult throws when the open failed.
  TMyADO db(databasePath);
  db.OpenResult().throwIfFailed();
  return Build(db, text, numbers, progress);
}

void PersonalTexts::FillSend(TSmsSend& sender, const std::string& databasePath) {
  {
    const auto lock = sender.lockLists();
    sender.GetList(ListContents)->clear();
  }
  StringList numbers;
  Texts built = ForSend(sender, databasePath, numbers);
  if (const auto& bad = built.unsendable)
    throw std::runtime_error("发给 " + numbers[bad->index] + " 的短信中有无法发送的字符“" + bad->character +
                             "”（来自联系人资料），请修改后再发送。本次没有发送任何短信。");
  // The lists are locked only to install the result, not while the database is read.
  const auto lock = sender.lockLists();
  *sender.GetList(ListContents) = std::move(built.texts);
}

}  // namespace velqa
