#pragma once

#include "messages/TRecordListForm.h"

namespace velqa {

// The sent MMS ("彩信发送记录"): the rows of `mmssend`, filtered by a number
// anywhere in a request's number list. "编辑彩信" hands the focused row's
// package file name back (chosenText()).
class Tfrmmmslist : public TRecordListForm {
  Q_OBJECT

 public:
  explicit Tfrmmmslist(std::shared_ptr<Clipboard> clipboard, QWidget* parent = nullptr);

  // N6 «编辑彩信» (and Button2 «编辑选中彩信»): hands the focused row's package back.
  void N6Click();
  // N7 «复制号码»: copies the focused row's numbers.
  void N7Click();
};

}  // namespace velqa
