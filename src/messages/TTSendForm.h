#pragma once

#include "messages/TRecordListForm.h"

namespace velqa {

// The SMS outbox ("发件箱"): the rows of `send`, filtered by an exact number.
// "发短信" hands the checked numbers back through GPickedNumbers.
class TTSendForm : public TRecordListForm {
  Q_OBJECT

 public:
  explicit TTSendForm(std::shared_ptr<Clipboard> clipboard, QWidget* parent = nullptr);

  // N3 «成功»: checks the rows whose result says they were sent.
  void N3Click();
  // N4 «失败»: checks the rows whose result does not.
  void N4Click();
  // N6 «发短信»: hands the checked numbers back for a new message.
  void N6Click();
  // N7 «复制内容»: copies the focused row's text.
  void N7Click();

 private:
  void checkByResult(bool succeeded);
};

}  // namespace velqa
