#pragma once

#include "messages/TRecordListForm.h"

namespace velqa {

// The SMS outbox ("发件箱"): the rows of `send`, filtered by an exact number.
// "发短信" hands the checked numbers back through GPickedNumbers.
class TTSendForm : public TRecordListForm {
  Q_OBJECT

 public:
  explicit TTSendForm(std::shared_ptr<Clipboard> clipboard, QWidget* parent = nullptr);

  void N3Click();  // 成功: check the rows whose result says so
  void N4Click();  // 失败: check the rows whose result does not
  void N6Click();  // 发短信
  void N7Click();  // 复制内容 of the focused row

 private:
  void checkByResult(bool succeeded);
};

}  // namespace velqa
