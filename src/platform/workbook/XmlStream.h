#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velqa::workbookreader {

// What a reference ("&...;" without those two) stands for: one of the five
// named entities of XML or a character XML allows; nothing for anything else.
std::optional<std::uint32_t> referencedCharacter(std::string_view reference);

// A damaged part; the message is the operator's, naming the part.
class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads one XML part as it arrives, piece by piece, and hands on its
// elements and their text, so that a sheet of a million rows is never held
// whole: memory stays one piece, one tag and the open elements' names, and
// every byte is looked at a bounded number of times. Comments, processing
// instructions and a document type are skipped; character references are
// resolved and only those naming XML characters are taken; line ends in text
// read as "\n". Raises XmlError for anything else that is not well formed.
class XmlStream {
 public:
  struct Attribute {
    std::string_view name;  // without its namespace prefix
    std::string_view value;
  };
  class Handler {
   public:
    virtual ~Handler() = default;
    // An element begins (name without its namespace prefix); the views live
    // for the call only.
    virtual void start(std::string_view name, const std::vector<Attribute>& attributes) = 0;
    virtual void end() = 0;
    // Character data of the innermost open element, in pieces, while
    // textWanted is true (other text is checked but not decoded for anyone).
    virtual void text(std::string_view piece) = 0;
    bool textWanted = false;
  };
  // Puts the next bytes into buffer and returns how many; 0 at the end.
  using Source = std::function<std::size_t(char* buffer, std::size_t size)>;

  static constexpr std::size_t MaxTagBytes = std::size_t{1} << 20;
  static constexpr std::size_t MaxDepth = 256;

  XmlStream(Source source, Handler& handler, std::string part);
  // Reads the part to its end.
  void run();

 private:
  bool fill();
  int get() { return pos_ < len_ || fill() ? static_cast<unsigned char>(buffer_[pos_++]) : -1; }
  int peek() { return pos_ < len_ || fill() ? static_cast<unsigned char>(buffer_[pos_]) : -1; }
  int need();
  [[noreturn]] void fail(const std::string& reason) const;
  void text();
  void reference(std::string& out);
  void markup();
  void startTag(int first);
  void endTag();
  void cdata();
  void skipPast(std::string_view terminator);
  void doctype();
  void emit(std::string_view piece);

  Source source_;
  Handler& handler_;
  std::string part_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::uint64_t consumed_ = 0;  // bytes before the buffer
  bool started_ = false;
  bool root_ = false;
  std::vector<std::string> open_;
  std::string tag_;
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
  std::vector<Attribute> attributes_;
  std::string piece_;
};

}  // namespace velqa::workbookreader
