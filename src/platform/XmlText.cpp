/*
 * Collects an element's direct text and CDATA children into one string, and saves a pugixml
 * document as one unindented UTF-8 line by gathering the writer's output into a string.
 */
#include "platform/XmlText.h"

namespace velqa {

std::string textOf(const pugi::xml_node& element) {
  std::string text;
  for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
  return text;
}

namespace {

class StringWriter : public pugi::xml_writer {
 public:
  // Each chunk the saver hands over is appended in order.
  void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  std::string out;
};

}  // namespace

std::string rawXml(const pugi::xml_document& doc) {
  StringWriter writer;
  // format_raw drops indentation and newlines between nodes.
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.out;
}

}  // namespace velqa
