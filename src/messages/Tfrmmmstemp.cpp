/*
 * Builds the MMS drafts window on the drafts history table with no popup, only two buttons.
 * Button2 hands back the focused draft's 彩信文件名字 value and Button3 runs N5Click, the delete the
 * other lists use.
 */
#include "messages/Tfrmmmstemp.h"

#include <QPushButton>

#include "desktop/WindowCommand.h"

namespace velqa {

Tfrmmmstemp::Tfrmmmstemp(std::shared_ptr<Clipboard> clipboard, QWidget* parent)
    : TRecordListForm(HistoryTable::drafts(),
                      {.caption = "彩信草稿箱",
                       .size = {738, 352},
                       .filterLabel = "彩信标题：",
                       .button2 = "编辑彩信",
                       .button3 = "删除"},
                      std::move(clipboard), parent) {
  OnClick(*Button2(), [this] { Button2Click(); });
  OnClick(*Button3(), [this] { N5Click(); });
}

void Tfrmmmstemp::Button2Click() { chooseFocused("彩信文件名字"); }

}  // namespace velqa
