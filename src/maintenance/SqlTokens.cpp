/*
 * Tokenises one SQL statement in a single forward pass, keeping each token's byte span in the
 * original text. It then locates the first "(" and its matching ")" to split the parenthesised
 * body into comma-separated definitions. head, definitions and tail are all ranges over the same
 * token vector, and text() maps a range back to the original bytes.
 */
#include "maintenance/SqlTokens.h"

namespace velqa {

namespace {

using Kind = SqlTokens::Token::Kind;

// Vertical tab is not treated as space and becomes a Symbol.
bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Letters, digits, "_", "$" and every byte of a multi-byte character, as the
// engine reads names.
bool wordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

SqlTokens::SqlTokens(std::string sql) : sql_(std::move(sql)) {
  const std::string& s = sql_;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t begin = i;
    if (space(c)) {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      // The comment runs to the end of the line, newline included; without a newline it runs to
      // the end of the text.
      const auto end = s.find('\n', i);
      i = end == std::string::npos ? n : end + 1;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const auto end = s.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      // A doubled quote inside stands for itself; "[" ends at the first "]".
      const char close = c == '[' ? ']' : static_cast<char>(c);
      std::string inside;
      ++i;
      while (i < n) {
        if (s[i] == close) {
          // Doubling does not apply to "]": in [a]]b] the name is "a", and "]" and "b]" follow as
          // further tokens.
          if (c != '[' && i + 1 < n && s[i + 1] == close) {
            inside.push_back(close);
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        inside.push_back(s[i++]);
      }
      if (c == '\'')
        tokens_.push_back({Kind::String, s.substr(begin, i - begin), begin, i});
      else
        tokens_.push_back({Kind::Name, lowered(std::move(inside)), begin, i});
    } else if (wordByte(c)) {
      while (i < n && wordByte(static_cast<unsigned char>(s[i]))) ++i;
      // A run of word bytes is one token, so 12abc is one Word, while 1.5 becomes Word, Symbol
      // ".", Word.
      tokens_.push_back({Kind::Word, lowered(s.substr(begin, i - begin)), begin, i});
    } else {
      ++i;
      // Multi-character operators such as "<=" become one Symbol per byte.
      tokens_.push_back({Kind::Symbol, std::string(1, static_cast<char>(c)), begin, i});
    }
  }

  const auto symbol = [this](std::size_t at, char c) {
    return tokens_[at].kind == Kind::Symbol && tokens_[at].text[0] == c;
  };
  open_ = 0;
  while (open_ < tokens_.size() && !symbol(open_, '(')) ++open_;
  close_ = tokens_.size();
  // With no "(", head covers every token and tail is empty.
  if (open_ == tokens_.size()) return;
  close_ = open_;
  int depth = 0;
  std::size_t start = open_ + 1;
  // In "create table t(a int, b numeric(10,2))" the comma inside numeric sits at depth 2, so the
  // definitions are "a int" and "b numeric(10,2)". An empty "()" yields one empty range.
  for (std::size_t at = open_; at < tokens_.size(); ++at) {
    if (symbol(at, '(')) {
      ++depth;
    } else if (symbol(at, ')') && --depth == 0) {
      definitions_.push_back({start, at});
      close_ = at + 1;
      return;
    } else if (depth == 1 && symbol(at, ',')) {
      definitions_.push_back({start, at});
      start = at + 1;
    }
  }
  // Never closed: nothing of it counts as definitions.
  definitions_.clear();
}

std::string SqlTokens::text(Range range) const {
  if (range.first >= range.last) return {};
  // The span runs from the first token's start to the last token's end, so spaces and comments
  // between them are kept as written.
  return sql_.substr(tokens_[range.first].begin, tokens_[range.last - 1].end - tokens_[range.first].begin);
}

bool SqlTokens::same(Range range, const SqlTokens& other, Range otherRange) const {
  if (range.size() != otherRange.size()) return false;
  for (std::size_t i = 0; i < range.size(); ++i)
    if (!(tokens_[range.first + i] == other.tokens_[otherRange.first + i])) return false;
  return true;
}

}  // namespace velqa
