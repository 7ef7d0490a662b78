// The MMS service's SOAP endpoint "mmssend.asmx" on the fake service: its
// service description, its replies (a result, a fault, a bare status) and the
// envelopes it received, read back field by field.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fakes/FakeService.h"

namespace velqa::test {

inline constexpr const char* kMmsPage = "mmssend.asmx";

// One SubmitMms request as the fake read it.
struct SubmitMmsCall {
  bool envelope = false;  // a SOAP 1.1 envelope whose body holds SubmitMms in the service namespace
  std::string soapAction;
  std::string contentType;
  std::string target;
  std::vector<std::string> parameters;  // the operation's child elements, in order
  std::string account, password, phone, mmssubject, sendtime;
  std::string TmsBufferText;  // as sent
  std::string TmsBuffer;      // decoded
};

SubmitMmsCall readSubmitMms(const RecordedRequest& request);

// A 200 reply whose SubmitMmsResult is text.
FakeReply soapResult(const std::string& text);
// A 500 reply carrying a SOAP fault.
FakeReply soapFault(const std::string& faultstring, const std::string& faultcode = "soap:Server");
// The service description; its port "MyWebServericeSoap" of service "Unit2"
// points at endpoint (a SOAP 1.2 port beside it points elsewhere).
std::string mmsDescription(const std::string& endpoint);

// Serves the endpoint on service: a GET with "?wsdl" gets the description
// (pointing at this endpoint, or at describedEndpoint when given), a POST
// gets reply(call), by default a result holding "result=0".
void serveMms(FakeService& service, std::function<FakeReply(const SubmitMmsCall&)> reply = {},
              std::string describedEndpoint = {});

// The calls the endpoint received, in order.
std::vector<SubmitMmsCall> mmsCalls(const FakeService& service);

}  // namespace velqa::test
