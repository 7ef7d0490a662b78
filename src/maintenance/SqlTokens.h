#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velqa {

// A CREATE statement as the engine keeps it in a database's schema, read
// as SQL tokens (spaces and comments dropped), so that two statements can be
// compared for what they say rather than how they are laid out, and a table's
// column definitions can be taken apart. The text comes from a file: any
// bytes are read in one pass, never beyond the text.
class SqlTokens {
 public:
  struct Token {
    enum class Kind {
      Word,    // a bare word or number, ASCII letters lower-cased (the engine ignores their case)
      Name,    // a quoted name ("x", [x], `x`), unquoted, ASCII letters lower-cased
      String,  // a string literal as written, quotes included
      Symbol   // any other character
    };
    Kind kind;
    std::string text;
    std::size_t begin = 0;  // where it starts and ends in the statement
    std::size_t end = 0;
    bool operator==(const Token& other) const { return kind == other.kind && text == other.text; }
  };
  // Tokens [first, last).
  struct Range {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t size() const { return last - first; }
  };

  explicit SqlTokens(std::string sql);

  const std::vector<Token>& tokens() const { return tokens_; }
  const Token& operator[](std::size_t i) const { return tokens_[i]; }
  std::size_t size() const { return tokens_.size(); }

  // The tokens before the first "(" (for a table: create, table, its name).
  Range head() const { return {0, open_}; }
  // What the outermost parentheses hold, split at the commas that are not
  // inside nested ones: a table's columns and constraints. Empty when the
  // statement has no parentheses.
  const std::vector<Range>& definitions() const { return definitions_; }
  // The tokens after the ")" that closes the first "(" (a table's WITHOUT
  // ROWID or STRICT); all from the "(" on when it is never closed.
  Range tail() const { return {close_, tokens_.size()}; }

  // The statement's own text of a range, as written.
  std::string text(Range range) const;
  // True when the two ranges hold the same tokens.
  bool same(Range range, const SqlTokens& other, Range otherRange) const;

 private:
  std::string sql_;
  std::vector<Token> tokens_;
  std::size_t open_ = 0;
  std::size_t close_ = 0;
  std::vector<Range> definitions_;
};

}  // namespace velqa
