#pragma once

#include "messages/TRecordListForm.h"

namespace velqa {

// The SMS inbox ("收件箱"): the rows of `receive`, no filter. "回复短信" hands
// the checked numbers back through GPickedNumbers. Button2 "手动收信" is the
// fetch by hand, which switches the button on when it is connected.
class TReceiveListForm : public TRecordListForm {
  Q_OBJECT

 public:
  explicit TReceiveListForm(std::shared_ptr<Clipboard> clipboard, QWidget* parent = nullptr);

  void N6Click();  // 回复短信
};

}  // namespace velqa
