#pragma once

#include "messages/TRecordListForm.h"

namespace velqa {

// The MMS drafts ("彩信草稿箱"): the rows of `mmstemp`, filtered by a text
// anywhere in the title. "编辑彩信" hands the focused draft's package file
// name back (chosenText()).
class Tfrmmmstemp : public TRecordListForm {
  Q_OBJECT

 public:
  explicit Tfrmmmstemp(std::shared_ptr<Clipboard> clipboard, QWidget* parent = nullptr);

  // Button2 «编辑彩信»: hands the focused draft's package back.
  void Button2Click();
};

}  // namespace velqa
