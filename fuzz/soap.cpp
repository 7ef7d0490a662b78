// The MMS service's replies and descriptions from outside: each gives a text
// (an http or https address for a description) or the call's own error; an
// envelope carries any text value back unchanged.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "gateway/mmsserves.h"
#include "platform/Cp936.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const int status : {200, 500}) {
    try {
      mmsserves::ReadSubmitMmsReply(status, "HTTP/1.1", input);
      fuzz::check(status == 200);
    } catch (const mmsserves::SoapError&) {
    }
  }
  try {
    const std::string address = mmsserves::ReadServiceAddress(input);
    fuzz::check(address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0);
  } catch (const mmsserves::SoapError&) {
  }

  // XML text holds no control character but tab and line breaks, and reading
  // turns every line break into LF: values without those come back as sent.
  bool plain = cp936::isValidUtf8(input);
  for (const char c : input) plain = plain && static_cast<unsigned char>(c) >= 0x20;
  if (plain) {
    const std::string value(input);
    const std::string envelope = mmsserves::SubmitMmsEnvelope(value, value, value, value, value, input);
    pugi::xml_document doc;
    fuzz::check(
        doc.load_buffer(envelope.data(), envelope.size(), pugi::parse_default | pugi::parse_ws_pcdata));
    const pugi::xml_node operation = doc.document_element().first_child().first_child();
    int children = 0;
    for (pugi::xml_node p = operation.first_child(); p; p = p.next_sibling(), ++children)
      if (children < 5) fuzz::check(p.child_value() == value);
    fuzz::check(children == 6);
  }
  return 0;
}
