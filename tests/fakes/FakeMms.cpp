/*
 * Reads and answers the SOAP SubmitMms call of a fake MMS service. serveMms registers one handler
 * on kMmsPage. A GET whose target contains ?wsdl gets a WSDL description naming the chosen
 * endpoint, any other GET gets 404, and every other method is parsed by readSubmitMms into a
 * SubmitMmsCall and answered by the caller's reply function. soapResult and soapFault build the
 * two kinds of reply body. mmsCalls re-parses the POSTs a FakeService recorded, so a test can
 * inspect afterwards what the client sent.
 */
#include "fakes/FakeMms.h"

#include <pugixml.hpp>

#include "platform/Base64.h"

namespace velqa::test {

namespace {

// These are the namespace URIs that the envelope and the operation must resolve to; the prefixes
// themselves are free.
constexpr const char* kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kServiceNs = "http://tempuri.org/";

// Escapes the four characters that would break element text or a double-quoted attribute.
std::string xmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Strips a prefix: soap:Envelope gives Envelope, while Body stays Body.
std::string local(const char* name) {
  const std::string n = name;
  const auto colon = n.find(':');
  return colon == std::string::npos ? n : n.substr(colon + 1);
}

// Resolves the node's prefix to its URI by looking for xmlns:prefix, or for xmlns when there is no
// prefix, on the node and then on its element ancestors. The nearest declaration wins, and an
// undeclared prefix gives an empty string. For soap:Body it finds xmlns:soap on the Envelope.
std::string prefixNs(const pugi::xml_node& node) {
  const std::string n = node.name();
  const auto colon = n.find(':');
  const std::string attr = colon == std::string::npos ? "xmlns" : "xmlns:" + n.substr(0, colon);
  for (pugi::xml_node p = node; p && p.type() == pugi::node_element; p = p.parent())
    if (auto a = p.attribute(attr.c_str())) return a.value();
  return {};
}

}  // namespace

// Any failed check returns early with envelope still false, yet the headers and target are already
// filled in, so a test can still see them.
SubmitMmsCall readSubmitMms(const RecordedRequest& request) {
  SubmitMmsCall call;
  call.soapAction = request.header("SOAPAction");
  call.contentType = request.header("Content-Type");
  call.target = request.target;
  pugi::xml_document doc;
  // parse_ws_pcdata keeps whitespace-only text, so a parameter holding only blanks keeps them as
  // its value.
  if (!doc.load_buffer(request.rawBody.data(), request.rawBody.size(),
                       pugi::parse_default | pugi::parse_ws_pcdata))
    return call;
  const pugi::xml_node envelope = doc.document_element();
  if (local(envelope.name()) != "Envelope" || prefixNs(envelope) != kEnvelopeNs) return call;
  pugi::xml_node body;
  // If several Body elements match, the last one is used; if none matches, body stays null, and
  // the check below fails on its empty name.
  for (pugi::xml_node n = envelope.first_child(); n; n = n.next_sibling())
    if (local(n.name()) == "Body" && prefixNs(n) == kEnvelopeNs) body = n;
  // The operation must be the first child node of Body: with whitespace kept, a text node before
  // it fails the name check.
  const pugi::xml_node operation = body.first_child();
  if (local(operation.name()) != "SubmitMms" || prefixNs(operation) != kServiceNs) return call;
  call.envelope = true;
  // Parameters are recorded by their raw names in document order, unknown and repeated ones
  // included; for a repeated known name, the last value wins.
  for (pugi::xml_node p = operation.first_child(); p; p = p.next_sibling()) {
    if (p.type() != pugi::node_element) continue;
    const std::string name = p.name();
    const std::string value = p.child_value();
    call.parameters.push_back(name);
    if (name == "account") call.account = value;
    if (name == "password") call.password = value;
    if (name == "phone") call.phone = value;
    if (name == "mmssubject") call.mmssubject = value;
    if (name == "sendtime") call.sendtime = value;
    if (name == "TmsBuffer") {
      call.TmsBufferText = value;
      // The raw text stays in TmsBufferText, and text that cannot be decoded leaves a marker in
      // TmsBuffer.
      call.TmsBuffer = base64::decode(value).value_or("<not base64>");
    }
  }
  return call;
}

// The result text is escaped here, so a caller passes the plain string, such as result=0&msgid=1.
FakeReply soapResult(const std::string& text) {
  FakeReply reply = FakeReply::raw(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
      "<soap:Body><SubmitMmsResponse xmlns=\"http://tempuri.org/\"><SubmitMmsResult>" +
      xmlEscape(text) + "</SubmitMmsResult></SubmitMmsResponse></soap:Body></soap:Envelope>");
  reply.contentType = "text/xml; charset=utf-8";
  return reply;
}

// Builds a SOAP fault that is answered with status 500.
FakeReply soapFault(const std::string& faultstring, const std::string& faultcode) {
  FakeReply reply = FakeReply::raw(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
      "<faultcode>" +
          xmlEscape(faultcode) + "</faultcode><faultstring>" + xmlEscape(faultstring) +
          "</faultstring><detail /></soap:Fault></soap:Body></soap:Envelope>",
      500);
  reply.contentType = "text/xml; charset=utf-8";
  return reply;
}

// Only the SOAP 1.1 port carries the given endpoint, escaped for its attribute; the SOAP 1.2 port
// keeps its fixed address.
std::string mmsDescription(const std::string& endpoint) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
         "<wsdl:definitions xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
         "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" xmlns:tns=\"http://tempuri.org/\" "
         "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"http://tempuri.org/\" "
         "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">"
         "<wsdl:types><s:schema elementFormDefault=\"qualified\" targetNamespace=\"http://tempuri.org/\">"
         "<s:element name=\"SubmitMms\"><s:complexType><s:sequence>"
         "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"account\" type=\"s:string\" />"
         "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"password\" type=\"s:string\" />"
         "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"phone\" type=\"s:string\" />"
         "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"mmssubject\" type=\"s:string\" />"
         "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"sendtime\" type=\"s:string\" />"
         "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"TmsBuffer\" type=\"s:base64Binary\" />"
         "</s:sequence></s:complexType></s:element>"
         "<s:element name=\"SubmitMmsResponse\"><s:complexType><s:sequence>"
         "<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"SubmitMmsResult\" type=\"s:string\" />"
         "</s:sequence></s:complexType></s:element></s:schema></wsdl:types>"
         "<wsdl:message name=\"SubmitMmsSoapIn\"><wsdl:part name=\"parameters\" element=\"tns:SubmitMms\" />"
         "</wsdl:message><wsdl:message name=\"SubmitMmsSoapOut\">"
         "<wsdl:part name=\"parameters\" element=\"tns:SubmitMmsResponse\" /></wsdl:message>"
         "<wsdl:portType name=\"MyWebServericeSoap\"><wsdl:operation name=\"SubmitMms\">"
         "<wsdl:input message=\"tns:SubmitMmsSoapIn\" /><wsdl:output message=\"tns:SubmitMmsSoapOut\" />"
         "</wsdl:operation></wsdl:portType>"
         "<wsdl:binding name=\"MyWebServericeSoap\" type=\"tns:MyWebServericeSoap\">"
         "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\" />"
         "<wsdl:operation name=\"SubmitMms\"><soap:operation soapAction=\"http://tempuri.org/SubmitMms\" "
         "style=\"document\" /><wsdl:input><soap:body use=\"literal\" /></wsdl:input>"
         "<wsdl:output><soap:body use=\"literal\" /></wsdl:output></wsdl:operation></wsdl:binding>"
         "<wsdl:service name=\"Unit2\">"
         "<wsdl:port name=\"MyWebServericeSoap12\" binding=\"tns:MyWebServericeSoap12\">"
         "<soap12:address location=\"http://127.0.0.1:1/soap12/mmssend.asmx\" /></wsdl:port>"
         "<wsdl:port name=\"MyWebServericeSoap\" binding=\"tns:MyWebServericeSoap\">"
         "<soap:address location=\"" +
         xmlEscape(endpoint) + "\" /></wsdl:port></wsdl:service></wsdl:definitions>";
}

void serveMms(FakeService& service, std::function<FakeReply(const SubmitMmsCall&)> reply,
              std::string describedEndpoint) {
  // A null reply function answers every call with soapResult("result=0&msgid=1"), and an empty
  // endpoint makes the description name this service's own kMmsPage URL.
  if (!reply) reply = [](const SubmitMmsCall&) { return soapResult("result=0&msgid=1"); };
  if (describedEndpoint.empty()) describedEndpoint = service.url(kMmsPage);
  // The lambda copies reply and describedEndpoint, so both outlive this call.
  service.handle(kMmsPage, [reply, describedEndpoint](const RecordedRequest& request) {
    if (request.method == "GET") {
      if (request.target.find("?wsdl") == std::string::npos) return FakeReply::withStatus(404);
      FakeReply description = FakeReply::raw(mmsDescription(describedEndpoint));
      description.contentType = "text/xml; charset=utf-8";
      return description;
    }
    return reply(readSubmitMms(request));
  });
}

// Only POSTs are returned, so fetches of the description are left out.
std::vector<SubmitMmsCall> mmsCalls(const FakeService& service) {
  std::vector<SubmitMmsCall> calls;
  for (const RecordedRequest& r : service.requests(kMmsPage))
    if (r.method == "POST") calls.push_back(readSubmitMms(r));
  return calls;
}

}  // namespace velqa::test
