// The inbox fetch's reading of a service reply: it ends in time linear in the
// reply's length whatever its count says, holds no more messages than the
// reply has lines, keeps none without a number or a time, and agrees with the
// poll on whether messages are waiting.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "gateway/FormCodec.h"
#include "gateway/InboxPage.h"
#include "platform/StringList.h"

using namespace velqa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  StringList reply;
  try {
    formcodec::decodeReply(input, reply);
  } catch (const formcodec::DecodeError&) {
    return 0;
  }
  const InboxPage::Reply read = InboxPage::Read(reply);
  using Kind = InboxPage::Reply::Kind;
  fuzz::check(read.messages.size() + read.refused <= reply.count());
  fuzz::check(read.kind == Kind::Messages || read.messages.empty());
  // Every message kept has its number and its time.
  for (const auto& m : read.messages) fuzz::check(!m.phone.empty() && !m.receivetime.empty());
  if (read.kind == Kind::Messages || read.kind == Kind::Refused) {
    fuzz::check(read.kind == Kind::Messages ? !read.messages.empty() : read.refused > 0);
    fuzz::check(InboxPage::MessagesWaiting(reply));
  }
  if (read.kind == Kind::Nothing) fuzz::check(!InboxPage::MessagesWaiting(reply));
  return 0;
}
