#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace velqa {

// The element's own text: its text and CDATA children joined (the text of
// elements below it is not its own).
std::string textOf(const pugi::xml_node& element);

// The document as one line of UTF-8 without a declaration, as the service's
// envelope and the package file carry it.
std::string rawXml(const pugi::xml_document& doc);

// A qualified name without its prefix ("soap:Body" -> "Body").
inline std::string_view localName(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

}  // namespace velqa
