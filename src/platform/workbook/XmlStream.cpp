#include "platform/workbook/XmlStream.h"

#include <charconv>

#include "platform/XmlText.h"

namespace velqa::workbookreader {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 16;

bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

XmlStream::XmlStream(Source source, Handler& handler, std::string part)
    : source_(std::move(source)), handler_(handler), part_(std::move(part)), buffer_(kPieceBytes) {}

bool XmlStream::fill() {
  consumed_ += len_;
  pos_ = 0;
  len_ = source_(buffer_.data(), buffer_.size());
  if (!started_ && len_ > 0) {
    started_ = true;
    // The first bytes tell the encoding, however small the first pieces are.
    while (len_ < 4) {
      const std::size_t n = source_(buffer_.data() + len_, buffer_.size() - len_);
      if (n == 0) break;
      len_ += n;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
    // Parts are UTF-8; a byte order mark of it is skipped, other encodings refused.
    if (len_ >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
      pos_ = 3;
    } else if (b[0] == 0xFE || b[0] == 0xFF || b[0] == 0 || (len_ >= 2 && b[1] == 0)) {
      fail("不支持的编码");
    }
    if (pos_ == len_) return fill();
  }
  return len_ > 0;
}

int XmlStream::need() {
  const int c = get();
  if (c < 0) fail("文件意外结束");
  return c;
}

void XmlStream::fail(const std::string& reason) const {
  throw XmlError("工作簿文件已损坏（" + part_ + "：" + reason + "，位置 " + std::to_string(consumed_ + pos_) +
                 "）");
}

void XmlStream::run() {
  while (peek() >= 0) {
    if (buffer_[pos_] == '<') {
      ++pos_;
      markup();
    } else {
      text();
    }
  }
  if (!open_.empty()) fail("文件意外结束");
  if (!root_) fail("没有根元素");
}

void XmlStream::emit(std::string_view piece) {
  if (handler_.textWanted && !open_.empty() && !piece.empty()) handler_.text(piece);
}

// Character data up to the next tag.
void XmlStream::text() {
  while (peek() >= 0) {
    std::size_t end = pos_;
    while (end < len_ && buffer_[end] != '<' && buffer_[end] != '&' && buffer_[end] != '\r') ++end;
    emit(std::string_view(buffer_.data() + pos_, end - pos_));
    pos_ = end;
    if (pos_ == len_) continue;
    const char c = buffer_[pos_];
    if (c == '<') return;
    ++pos_;
    if (c == '\r') {
      if (peek() == '\n') ++pos_;
      emit("\n");
    } else {
      piece_.clear();
      reference(piece_);
      emit(piece_);
    }
  }
}

// After "&": a reference to a named entity of XML or to a character of XML.
void XmlStream::reference(std::string& out) {
  char ref[12];
  std::size_t n = 0;
  for (;;) {
    const int c = get();
    if (c == ';') break;
    if (c < 0 || n == sizeof ref - 1) throw XmlError("工作簿文件已损坏（" + part_ + " 中有无效的字符引用）");
    ref[n++] = static_cast<char>(c);
  }
  const auto code = referencedCharacter(std::string_view(ref, n));
  if (!code) throw XmlError("工作簿文件已损坏（" + part_ + " 中有无效的字符引用）");
  appendUtf8(out, *code);
}

std::optional<std::uint32_t> referencedCharacter(std::string_view r) {
  if (r == "lt") return '<';
  if (r == "gt") return '>';
  if (r == "amp") return '&';
  if (r == "quot") return '"';
  if (r == "apos") return '\'';
  if (r.size() < 2 || r[0] != '#') return std::nullopt;
  const bool hex = r[1] == 'x';
  const std::string_view digits = r.substr(hex ? 2 : 1);
  std::uint32_t code = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  const bool character = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
  if (!character) return std::nullopt;
  return code;
}

// After "<".
void XmlStream::markup() {
  const int c = need();
  if (c == '/') return endTag();
  if (c == '?') return skipPast("?>");
  if (c != '!') return startTag(c);
  if (need() == '-') {
    if (need() != '-') fail("注释不完整");
    return skipPast("-->");
  }
  --pos_;  // pos_ > 0: the byte was just read from this buffer
  tag_.clear();
  while (tag_.size() < 7) tag_ += static_cast<char>(need());
  if (tag_ == "[CDATA[") return cdata();
  if (tag_ == "DOCTYPE") return doctype();
  fail("无法识别的标记");
}

void XmlStream::startTag(int first) {
  if (blank(first) || first == '>' || first == '=') fail("元素名称无效");
  tag_.clear();
  ranges_.clear();
  tag_ += static_cast<char>(first);
  const auto grow = [&](int c) {
    if (tag_.size() >= MaxTagBytes) fail("标记过长");
    tag_ += static_cast<char>(c);
  };
  int c;
  while (!blank(c = need()) && c != '/' && c != '>') grow(c);
  const std::size_t nameEnd = tag_.size();
  bool closed = false;
  for (;;) {
    while (blank(c)) c = need();
    if (c == '>') break;
    if (c == '/') {
      if (need() != '>') fail("标记不完整");
      closed = true;
      break;
    }
    const std::size_t nameStart = tag_.size();
    while (!blank(c) && c != '=' && c != '/' && c != '>') {
      grow(c);
      c = need();
    }
    const std::size_t attrNameEnd = tag_.size();
    while (blank(c)) c = need();
    if (c != '=' || attrNameEnd == nameStart) fail("属性无效");
    while (blank(c = need())) {
    }
    if (c != '"' && c != '\'') fail("属性值缺少引号");
    const int quote = c;
    const std::size_t valueStart = tag_.size();
    while ((c = need()) != quote) {
      if (c == '&') {
        reference(tag_);
        if (tag_.size() > MaxTagBytes) fail("标记过长");
      } else {
        grow(blank(c) ? ' ' : c);
      }
    }
    ranges_.emplace_back(nameStart, attrNameEnd);
    ranges_.emplace_back(valueStart, tag_.size());
    c = need();
  }
  attributes_.clear();
  const std::string_view all(tag_);
  for (std::size_t i = 0; i < ranges_.size(); i += 2)
    attributes_.push_back({localName(all.substr(ranges_[i].first, ranges_[i].second - ranges_[i].first)),
                           all.substr(ranges_[i + 1].first, ranges_[i + 1].second - ranges_[i + 1].first)});
  if (open_.size() >= MaxDepth) fail("元素嵌套过深");
  root_ = true;
  handler_.start(localName(all.substr(0, nameEnd)), attributes_);
  if (closed)
    handler_.end();
  else
    open_.emplace_back(all.substr(0, nameEnd));
}

void XmlStream::endTag() {
  tag_.clear();
  int c;
  while (!blank(c = need()) && c != '>') {
    if (tag_.size() >= MaxTagBytes) fail("标记过长");
    tag_ += static_cast<char>(c);
  }
  while (blank(c)) c = need();
  if (c != '>') fail("结束标记不完整");
  if (open_.empty() || open_.back() != tag_) fail("开始和结束标记不一致");
  open_.pop_back();
  handler_.end();
}

// After "<![CDATA[": its bytes are text as they stand.
void XmlStream::cdata() {
  // Only the last two "]" may still begin the end "]]>"; earlier ones of a
  // run are text at once, so a run of any length goes on in pieces.
  std::size_t brackets = 0;
  piece_.clear();
  for (;;) {
    const int c = need();
    if (c == ']') {
      if (brackets < 2)
        ++brackets;
      else
        piece_ += ']';
    } else if (c == '>' && brackets == 2) {
      break;
    } else {
      piece_.append(brackets, ']');
      brackets = 0;
      piece_ += static_cast<char>(c);
    }
    if (piece_.size() >= kPieceBytes) {
      emit(piece_);
      piece_.clear();
    }
  }
  emit(piece_);
}

void XmlStream::skipPast(std::string_view terminator) {
  std::size_t matched = 0;
  while (matched < terminator.size()) {
    const int c = need();
    if (c == terminator[matched]) {
      ++matched;
    } else if (matched > 0 && c == terminator[matched - 1] && terminator[0] == c) {
      // "--->", "??>": the run of the first character goes on.
    } else {
      matched = c == terminator[0] ? 1 : 0;
    }
  }
}

// After "<!DOCTYPE": up to its ">", past quoted text and an internal subset.
void XmlStream::doctype() {
  int quote = 0;
  int depth = 0;
  for (;;) {
    const int c = need();
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      return;
    }
  }
}

}  // namespace velqa::workbookreader
