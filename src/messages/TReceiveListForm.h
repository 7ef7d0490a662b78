#pragma once

#include <string>

#include "messages/TRecordListForm.h"
#include "platform/Clock.h"

namespace velqa {

class AccountPages;

// The SMS inbox ("收件箱"): the rows of `receive`, no filter. "回复短信" hands
// the checked numbers back through GPickedNumbers. Button2 "手动收信" fetches
// the messages that reached the account since its last fetch; the button
// stays disabled until the service has answered.
class TReceiveListForm : public TRecordListForm {
  Q_OBJECT

 public:
  explicit TReceiveListForm(std::shared_ptr<Clipboard> clipboard, QWidget* parent = nullptr);

  // N6 «回复短信»: hands the checked numbers back for a reply.
  void N6Click();
  // Button2 «手动收信»: fetches the messages that arrived since the last fetch.
  void Button2Click();

 private:
  // The fetch's end, on the window thread.
  void fetched(const std::string& account, Clock::TimePoint start, const StringList& reply);

  AccountPages* pages_;
};

}  // namespace velqa
