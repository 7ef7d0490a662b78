#pragma once

#include <pugixml.hpp>

#include <string>

namespace velqa {

// The element's own text: its text and CDATA children joined (the text of
// elements below it is not its own).
std::string textOf(const pugi::xml_node& element);

// The document as one line of UTF-8 without a declaration, as the service's
// envelope and the package file carry it.
std::string rawXml(const pugi::xml_document& doc);

}  // namespace velqa
