#include "messages/TReceiveListForm.h"

#include <QMenu>
#include <QPushButton>

#include "desktop/WindowCommand.h"

namespace velqa {

TReceiveListForm::TReceiveListForm(std::shared_ptr<Clipboard> clipboard, QWidget* parent)
    : TRecordListForm(HistoryTable::inbox(),
                      {.caption = "收件箱",
                       .size = {662, 307},
                       .centreOnDesktop = true,
                       .listName = "ListViewRec",
                       .button1 = "查看",
                       .button2 = "手动收信",
                       .labels = {"手机号码", "短信内容", "发送时间"},
                       .widths = {184, 198, 207}},
                      std::move(clipboard), parent) {
  Button2()->setEnabled(false);
  QMenu& menu = addPopup(false);
  AddCommand(menu, "N1", "全选", [this] { N1Click(); });
  AddCommand(menu, "N2", "反选", [this] { N2Click(); });
  AddCommand(menu, "N5", "删除", [this] { N5Click(); });
  AddCommand(menu, "N6", "回复短信", [this] { N6Click(); });
}

void TReceiveListForm::N6Click() { pickNumbers(); }

}  // namespace velqa
