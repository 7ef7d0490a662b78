#include "platform/StringList.h"

#include <algorithm>

namespace velqa {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= ' ';
}

}  // namespace

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

void StringList::insert(std::size_t index, std::string line) {
  lines_.insert(lines_.begin() + static_cast<long>(std::min(index, lines_.size())), std::move(line));
}

void StringList::remove(std::size_t index) {
  if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<long>(index));
}

long StringList::indexOf(std::string_view text) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (sameText(lines_[i], text)) return static_cast<long>(i);
  return -1;
}

long StringList::indexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto eq = lines_[i].find('=');
    if (eq != std::string::npos && sameText(std::string_view(lines_[i]).substr(0, eq), name))
      return static_cast<long>(i);
  }
  return -1;
}

std::string StringList::name(std::size_t index) const {
  const auto& line = lines_.at(index);
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string StringList::valueFromIndex(std::size_t index) const {
  const auto& line = lines_.at(index);
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::string StringList::value(std::string_view name) const {
  const long i = indexOfName(name);
  return i < 0 ? std::string() : valueFromIndex(static_cast<std::size_t>(i));
}

void StringList::setValue(std::string_view name, std::string_view value) {
  const long i = indexOfName(name);
  if (value.empty()) {
    if (i >= 0) remove(static_cast<std::size_t>(i));
    return;
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  if (i >= 0)
    lines_[static_cast<std::size_t>(i)] = std::move(line);
  else
    lines_.push_back(std::move(line));
}

namespace {

std::string folded(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = lower(c);
  return key;
}

}  // namespace

StringList::Assigner::Assigner(StringList& list) : list_(list), removed_(list.count(), false) {
  next_.assign(list.count(), kNoLine);
  for (std::size_t i = 0; i < list_.count(); ++i) {
    const auto eq = list_[i].find('=');
    if (eq == std::string::npos) continue;
    Chain& chain = live_[folded(std::string_view(list_[i]).substr(0, eq))];
    if (chain.first == kNoLine)
      chain.first = i;
    else
      next_[chain.last] = i;
    chain.last = i;
  }
}

StringList::Assigner::~Assigner() { commit(); }

void StringList::Assigner::setValue(std::string_view name, std::string_view value) {
  Chain& chain = live_[folded(name)];
  if (value.empty()) {
    if (chain.first != kNoLine) {
      removed_[chain.first] = true;
      chain.first = next_[chain.first];
    }
    return;
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append("=").append(value);
  if (chain.first != kNoLine) {
    list_.lines_[chain.first] = std::move(line);
    return;
  }
  // A new line goes after every other, and no line of its name is left.
  chain.first = chain.last = list_.lines_.size();
  list_.lines_.push_back(std::move(line));
  removed_.push_back(false);
  next_.push_back(kNoLine);
}

void StringList::Assigner::commit() {
  if (committed_) return;
  committed_ = true;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list_.lines_.size(); ++i) {
    if (removed_[i]) continue;
    if (kept != i) list_.lines_[kept] = std::move(list_.lines_[i]);
    ++kept;
  }
  list_.lines_.resize(kept);
}

std::string StringList::text() const {
  std::string out;
  for (const auto& line : lines_) out.append(line).append("\r\n");
  return out;
}

void StringList::setText(std::string_view text) {
  lines_.clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines_.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    start = end;
  }
}

// An item is quoted when it holds a blank or control character, a double quote
// or a comma; inner quotes are doubled. A list of one empty item is written as
// "" so that it reads back as one item rather than as an empty list.
std::string StringList::commaText() const {
  if (lines_.size() == 1 && lines_.front().empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& item = lines_[i];
    if (i) out.push_back(',');
    const bool quote = std::any_of(item.begin(), item.end(),
                                   [](char c) { return c == '\0' || isBlank(c) || c == '"' || c == ','; });
    if (!quote) {
      out += item;
      continue;
    }
    out.push_back('"');
    for (char c : item) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

// Reading: blanks around items are skipped, unquoted blanks also end an item,
// a quoted item runs to its closing quote (a doubled quote stands for one) or
// to the end of the text, and a trailing delimiter adds one empty item.
void StringList::setDelimitedText(std::string_view text, char delimiter) {
  lines_.clear();
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  // Sized for one item per delimiter (blanks may part a few more), so that a
  // long list is not grown step by step.
  lines_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter)) + 1);
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  while (isBlank(at(p))) ++p;
  while (p < text.size()) {
    std::string item;
    if (at(p) == '"') {
      ++p;
      while (p < text.size()) {
        if (text[p] == '"') {
          if (at(p + 1) == '"') {
            item.push_back('"');
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item.push_back(text[p++]);
      }
    } else {
      const std::size_t start = p;
      while (p < text.size() && static_cast<unsigned char>(text[p]) > ' ' && text[p] != delimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    lines_.push_back(std::move(item));
    while (isBlank(at(p))) ++p;
    if (at(p) == delimiter) {
      if (p + 1 >= text.size()) lines_.emplace_back();
      do ++p;
      while (isBlank(at(p)));
    }
  }
}

}  // namespace velqa
