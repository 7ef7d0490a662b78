#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace velqa {

// One value bound into a statement. Everything that comes from outside the
// program (typed text, file contents, service replies) reaches SQL this way,
// never by splicing it into the statement text.
class SqlValue {
 public:
  enum class Kind { Null, Integer, Real, Text };

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(std::string text) : kind_(Kind::Text), text_(std::move(text)) {}
  SqlValue(std::string_view text) : kind_(Kind::Text), text_(text) {}
  SqlValue(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
  // An empty optional binds NULL.
  SqlValue(const std::optional<std::string>& text) {
    if (text) *this = SqlValue(*text);
  }
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) SqlValue(T value)
      : kind_(Kind::Integer), integer_(static_cast<std::int64_t>(value)) {}
  SqlValue(double value) : kind_(Kind::Real), real_(value) {}

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  const std::string& text() const { return text_; }
  std::int64_t integer() const { return integer_; }
  double real() const { return real_; }

 private:
  Kind kind_ = Kind::Null;
  std::string text_;
  std::int64_t integer_ = 0;
  double real_ = 0;
};

}  // namespace velqa
