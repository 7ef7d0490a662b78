/*
 * Speaks SOAP to the multimedia message service. SubmitMmsEnvelope builds the request,
 * HttpSoapClient posts it with a SOAPAction header, and ReadSubmitMmsReply turns the reply into
 * the result text or a SoapError. When asked to, the client first fetches the service description,
 * finds the endpoint of the named service and port in it, and caches that address for later calls.
 * Elements are matched by local name and by the namespace their prefix resolves to, not by the
 * prefix text. Transfer and SOAP errors leaving SubmitMms pass through Redact, so the password's
 * text is masked in their messages.
 */
#include "gateway/mmsserves.h"

#include <pugixml.hpp>

#include <utility>
#include <vector>

#include "gateway/HttpClient.h"
#include "platform/Base64.h"
#include "platform/WebAddress.h"
#include "platform/XmlText.h"

namespace velqa {

namespace mmsserves {

namespace {

constexpr const char* kWsdlNamespace = "http://schemas.xmlsoap.org/wsdl/";
constexpr const char* kWsdlSoapNamespace = "http://schemas.xmlsoap.org/wsdl/soap/";

// The namespace an element's name is in, from the declarations in scope.
std::string_view namespaceOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  // An unprefixed name looks for the default xmlns, and "soap:Body" looks for xmlns:soap. The
  // search checks the element itself first, then each enclosing element.
  const std::string attribute =
      colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
    if (const pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
  }
  // With no declaration in scope the namespace is empty.
  return {};
}

bool is(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
  // A null node is not of element type, so this is false for it and callers may pass nodes that
  // were not found.
  return node.type() == pugi::node_element && localName(node.name()) == local && namespaceOf(node) == ns;
}

pugi::xml_node firstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) return n;
  return {};
}

pugi::xml_node childNamed(const pugi::xml_node& parent, std::string_view ns, std::string_view local) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
    if (is(n, ns, local)) return n;
  return {};
}

// The element child of a fault without a namespace (faultcode, faultstring).
std::string faultPart(const pugi::xml_node& fault, std::string_view local) {
  for (pugi::xml_node n = fault.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element && localName(n.name()) == local) return textOf(n);
  return {};
}

}  // namespace

std::string Endpoint() { return webAddressFromEnvironment(EndpointVariable, DefaultEndpoint); }

// The description is fetched from the endpoint with ?wsdl appended.
std::string ServiceDescription() { return Endpoint() + "?wsdl"; }

std::string SubmitMmsEnvelope(const std::string& account, const std::string& password,
                              const std::string& phone, const std::string& mmssubject,
                              const std::string& sendtime, std::string_view TmsBuffer) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "utf-8";
  pugi::xml_node envelope = doc.append_child("soap:Envelope");
  // Declares the prefixes used by the names below. SubmitMms takes the service namespace as its
  // default, so its parameter children are in that namespace too.
  envelope.append_attribute("xmlns:soap") = SoapEnvelopeNamespace;
  envelope.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  envelope.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  pugi::xml_node operation = envelope.append_child("soap:Body").append_child("SubmitMms");
  operation.append_attribute("xmlns") = ServiceNamespace;
  // Parameters go out in this fixed order. Only TmsBuffer is Base64-encoded, so any byte in it
  // survives as XML text.
  const std::pair<const char*, std::string> parameters[] = {
      {"account", account},       {"password", password}, {"phone", phone},
      {"mmssubject", mmssubject}, {"sendtime", sendtime}, {"TmsBuffer", base64::encode(TmsBuffer)},
  };
  for (const auto& [name, value] : parameters) operation.append_child(name).text().set(value.c_str());
  return rawXml(doc);
}

std::string ReadSubmitMmsReply(int status, const std::string& statusLine, std::string_view body) {
  // The status is only recorded here. A fault is reported before the status is checked, so a
  // failing reply that carries a fault shows the fault's own text.
  const bool success = status >= 200 && status <= 299;
  pugi::xml_document doc;
  const bool parsed = doc.load_buffer(body.data(), body.size(), pugi::parse_default);
  // An unparsable body leaves every node below null: a non-2xx status still reports the status,
  // and otherwise it ends as the not-an-envelope error.
  const pugi::xml_node envelope = parsed ? doc.document_element() : pugi::xml_node();
  const pugi::xml_node soapBody = is(envelope, SoapEnvelopeNamespace, "Envelope")
                                      ? childNamed(envelope, SoapEnvelopeNamespace, "Body")
                                      : pugi::xml_node();
  const pugi::xml_node response = firstElement(soapBody);
  if (is(response, SoapEnvelopeNamespace, "Fault")) {
    const std::string code = faultPart(response, "faultcode");
    const std::string text = faultPart(response, "faultstring");
    // The message shows faultstring, or faultcode when there is no string. The code is added in
    // parentheses only when both are present, so "bad" and "soap:Client" give "bad（soap:Client）".
    throw SoapError("彩信服务报告错误：" + (text.empty() ? code : text) +
                    (code.empty() || text.empty() ? "" : "（" + code + "）"));
  }
  if (!success) throw SoapError("彩信服务返回错误：" + statusLine);
  if (!soapBody) throw SoapError("彩信服务的回复无法识别（不是SOAP信封）");
  if (!response) throw SoapError("彩信服务的回复中没有结果");
  // The result is the text of the first element inside the response element.
  return textOf(firstElement(response));
}

std::string ReadServiceAddress(std::string_view description) {
  pugi::xml_document doc;
  const pugi::xml_node definitions =
      doc.load_buffer(description.data(), description.size(), pugi::parse_default) ? doc.document_element()
                                                                                   : pugi::xml_node();
  // Anything but a WSDL definitions root is refused, including text that does not parse.
  if (!is(definitions, kWsdlNamespace, "definitions"))
    throw SoapError("彩信服务的服务描述无法识别（不是WSDL文档）");
  for (pugi::xml_node service = definitions.first_child(); service; service = service.next_sibling()) {
    if (!is(service, kWsdlNamespace, "service") ||
        std::string_view(service.attribute("name").value()) != ServiceName)
      continue;
    // Only the first port named PortName in a matching service is used, and its soap:address
    // location must pass isWebAddress.
    for (pugi::xml_node port = service.first_child(); port; port = port.next_sibling()) {
      if (!is(port, kWsdlNamespace, "port") || std::string_view(port.attribute("name").value()) != PortName)
        continue;
      const std::string location =
          childNamed(port, kWsdlSoapNamespace, "address").attribute("location").value();
      if (!isWebAddress(location)) throw SoapError("彩信服务的服务描述中的地址无效：" + location);
      return location;
    }
  }
  // Reached when no service and port pair matches.
  throw SoapError(std::string("彩信服务的服务描述中没有服务 ") + ServiceName + " 的端口 " + PortName);
}

std::string Redact(std::string text, std::string_view secret) {
  // An empty secret is returned unchanged; a search for it would match at every position and never
  // advance.
  if (secret.empty()) return text;
  std::string out;
  std::size_t from = 0;
  // Matches are replaced left to right without overlap, so the secret "pw" in "a pw b pw" gives "a
  // ****** b ******".
  for (std::size_t at; (at = text.find(secret, from)) != std::string::npos; from = at + secret.size())
    out.append(text, from, at - from).append("******");
  out.append(text, from);
  return out;
}

}  // namespace mmsserves

namespace {

class HttpSoapClient : public MyWebServericeSoap {
 public:
  HttpSoapClient(bool useWsdl, std::string address) : useWsdl_(useWsdl), address_(std::move(address)) {}

  std::string SubmitMms(const std::string& account, const std::string& password, const std::string& phone,
                        const std::string& mmssubject, const std::string& sendtime,
                        std::string_view TmsBuffer) override {
    try {
      const std::string envelope =
          mmsserves::SubmitMmsEnvelope(account, password, phone, mmssubject, sendtime, TmsBuffer);
      // The SOAPAction header is the service namespace with SubmitMms appended, in double quotes.
      const std::vector<std::string> headers{
          mmsserves::ContentTypeHeader,
          std::string("SOAPAction: \"") + mmsserves::ServiceNamespace + "SubmitMms\""};
      // endpoint() runs inside the try, so errors from reading the description are masked as well.
      const HttpClient::Response reply = HttpClient::Exchange("POST", endpoint(), envelope, headers);
      return mmsserves::ReadSubmitMmsReply(reply.status, reply.statusLine, reply.body);
    } catch (const HttpClient::TransferFailed& e) {
      throw mmsserves::SoapError(mmsserves::Redact(std::string("无法连接彩信服务：") + e.what(), password));
    } catch (const mmsserves::SoapError& e) {
      throw mmsserves::SoapError(mmsserves::Redact(e.what(), password));
    }
  }

 private:
  // The endpoint; through the description, read at the first call.
  const std::string& endpoint() {
    // Without the description, the given address is the endpoint; with it, a cached endpoint is
    // reused once set.
    if (!useWsdl_ || !endpoint_.empty()) return useWsdl_ ? endpoint_ : address_;
    const HttpClient::Response reply = HttpClient::Exchange("GET", address_, {}, {});
    if (reply.status < 200 || reply.status > 299)
      throw mmsserves::SoapError("无法读取彩信服务的服务描述：" + reply.statusLine);
    // The endpoint is stored only after it has been read and checked, so a failed fetch is tried
    // again at the next call.
    endpoint_ = mmsserves::ReadServiceAddress(reply.body);
    return endpoint_;
  }

  const bool useWsdl_;
  const std::string address_;
  std::string endpoint_;
};

}  // namespace

std::shared_ptr<MyWebServericeSoap> GetMyWebServericeSoap(bool UseWSDL, std::string Addr) {
  // An empty address falls back to the description address or the endpoint, depending on UseWSDL.
  if (Addr.empty()) Addr = UseWSDL ? mmsserves::ServiceDescription() : mmsserves::Endpoint();
  return std::make_shared<HttpSoapClient>(UseWSDL, std::move(Addr));
}

}  // namespace velqa
