#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velqa {

// An ordered list of text lines, most of them of the form name=value. Every
// row handed between layers (query rows, request fields, service replies,
// settings) travels as one of these, so the lookup rules live here once:
// names match ignoring ASCII letter case, the first line of a name wins, and
// assigning an empty value removes the line.
class StringList {
 public:
  StringList() = default;
  StringList(std::initializer_list<std::string> lines) : lines_(lines) {}

  std::size_t count() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  void clear() { lines_.clear(); }
  void add(std::string line) { lines_.push_back(std::move(line)); }
  void insert(std::size_t index, std::string line);
  void remove(std::size_t index);
  const std::string& operator[](std::size_t index) const { return lines_[index]; }
  std::string& operator[](std::size_t index) { return lines_[index]; }
  const std::vector<std::string>& lines() const { return lines_; }
  std::vector<std::string>& lines() { return lines_; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  // Index of the first line equal to text ignoring letter case, or -1.
  long indexOf(std::string_view text) const;
  // Index of the first line whose name matches, or -1.
  long indexOfName(std::string_view name) const;
  // The part before the first "="; a line without one has no name.
  std::string name(std::size_t index) const;
  std::string valueFromIndex(std::size_t index) const;

  // Value of the first line named `name`, empty when there is none.
  std::string value(std::string_view name) const;
  // Replaces the first line of that name, appends one when there is none, and
  // removes the line when value is empty.
  void setValue(std::string_view name, std::string_view value);

  // Lines joined by CR LF with a trailing CR LF; reading splits on CR LF, CR or LF.
  std::string text() const;
  void setText(std::string_view text);

  // The comma form: see commaText() in the implementation for the quoting rules.
  std::string commaText() const;
  void setCommaText(std::string_view text) { setDelimitedText(text, ','); }
  // The same reading with another delimiter; the text ends at a zero byte.
  void setDelimitedText(std::string_view text, char delimiter);

  bool operator==(const StringList& other) const = default;

  // Many setValue calls in a row in linear time: the names are indexed once,
  // and removed lines are dropped in one pass at the end (also when the
  // assigner goes out of scope through an exception). Each call has exactly
  // the effect of setValue; the list must not be touched otherwise meanwhile.
  class Assigner {
   public:
    explicit Assigner(StringList& list);
    ~Assigner();
    Assigner(const Assigner&) = delete;
    Assigner& operator=(const Assigner&) = delete;
    void setValue(std::string_view name, std::string_view value);

   private:
    void commit();
    static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
    // The live lines of a name, in order, as a chain through next_: a name
    // costs two indexes, whatever the reply (a list per name would cost a
    // block of memory per name, gigabytes for a reply of a million names).
    struct Chain {
      std::size_t first = kNoLine;
      std::size_t last = kNoLine;
    };
    StringList& list_;
    std::unordered_map<std::string, Chain> live_;  // folded name -> its live lines
    std::vector<std::size_t> next_;                // line -> the next line of its name
    std::vector<bool> removed_;
    bool committed_ = false;
  };

 private:
  std::vector<std::string> lines_;
};

// Case-insensitive comparison of ASCII letters; other bytes compare exactly.
bool sameText(std::string_view a, std::string_view b);

}  // namespace velqa
