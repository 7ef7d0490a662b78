#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velqa {

// The MMS service: one SOAP 1.1 operation, SubmitMms, document/literal, UTF-8.
namespace mmsserves {

// The service's namespace; the SOAPAction is it followed by the operation.
inline constexpr const char* ServiceNamespace = "http://tempuri.org/";
// The service's endpoint; its description is the same followed by "?wsdl".
inline constexpr const char* DefaultEndpoint = "http://127.0.0.1:8080/mmssend.asmx";
// When set to an http or https address, it replaces DefaultEndpoint (a test
// service or a staging service), as VELQA_HOME replaces the program folder.
inline constexpr const char* EndpointVariable = "VELQA_MMS_ENDPOINT";
// Service and port of the description that a client bound through it uses.
inline constexpr const char* ServiceName = "Unit2";
inline constexpr const char* PortName = "MyWebServericeSoap";

inline constexpr const char* SoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* ContentTypeHeader = "Content-Type: text/xml; charset=\"utf-8\"";

// The endpoint in use: the variable's address when it holds one, else DefaultEndpoint.
std::string Endpoint();
// Endpoint() + "?wsdl".
std::string ServiceDescription();

// A call that did not give a reply text: the transport failed, the service
// answered with a SOAP fault or a status outside 2xx, or its reply was not a
// SOAP envelope. The message is meant for the operator.
class SoapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The request body of SubmitMms: the six parameters in order as children of
// the operation's element, every value escaped as XML text, TmsBuffer as
// base64 of its bytes.
std::string SubmitMmsEnvelope(const std::string& account, const std::string& password,
                              const std::string& phone, const std::string& mmssubject,
                              const std::string& sendtime, std::string_view TmsBuffer);
// The reply text: the text of the first child of the response element (the
// body's first element). Raises SoapError for a fault, a status outside 2xx
// or a body that is not a SOAP envelope.
std::string ReadSubmitMmsReply(int status, const std::string& statusLine, std::string_view body);
// The endpoint that a service description gives for ServiceName/PortName (an
// http or https address). Raises SoapError when there is none.
std::string ReadServiceAddress(std::string_view description);

// text with every occurrence of secret replaced, so that a password the
// service echoes never reaches a message or a stored record.
std::string Redact(std::string text, std::string_view secret);

}  // namespace mmsserves

// The service interface. SubmitMms posts one request and returns the
// service's reply text; it raises mmsserves::SoapError when there is none. The
// password never appears in what it raises.
class MyWebServericeSoap {
 public:
  virtual ~MyWebServericeSoap() = default;
  virtual std::string SubmitMms(const std::string& account, const std::string& password,
                                const std::string& phone, const std::string& mmssubject,
                                const std::string& sendtime, std::string_view TmsBuffer) = 0;
};

// A new client bound to Addr: its endpoint, or with UseWSDL its service
// description (fetched at the first call; the endpoint of port
// "MyWebServericeSoap" of service "Unit2" is used). An empty Addr is the
// default endpoint or description. The client keeps no cookies, follows no
// redirect and takes its proxy from libcurl's environment variables.
std::shared_ptr<MyWebServericeSoap> GetMyWebServericeSoap(bool UseWSDL = false, std::string Addr = {});

}  // namespace velqa
