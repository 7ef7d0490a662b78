/*
 * Builds the outbox list window on TRecordListForm from the outbox history table and wires seven
 * popup commands to click handlers. Checking by result reads the 发送结果 column of every stored row.
 * It checks the rows whose text does, or does not, contain 成功, then shows how many rows were
 * checked.
 */
#include "messages/TTSendForm.h"

#include <QLabel>
#include <QMenu>

#include "desktop/WindowCommand.h"

namespace velqa {

TTSendForm::TTSendForm(std::shared_ptr<Clipboard> clipboard, QWidget* parent)
    : TRecordListForm(HistoryTable::outbox(),
                      {.caption = "发件箱", .size = {608, 325}, .filterLabel = "号码：", .showCount = true},
                      std::move(clipboard), parent) {
  QMenu& menu = addPopup(false);
  AddCommand(menu, "N1", "全选", [this] { N1Click(); });
  AddCommand(menu, "N2", "反选", [this] { N2Click(); });
  AddCommand(menu, "N3", "成功", [this] { N3Click(); });
  AddCommand(menu, "N4", "失败", [this] { N4Click(); });
  AddCommand(menu, "N5", "删除", [this] { N5Click(); });
  AddCommand(menu, "N6", "发短信", [this] { N6Click(); });
  AddCommand(menu, "N7", "复制内容", [this] { N7Click(); });
}

// Indices are store positions 0..count-1, so result i belongs to row i. For example, results {成功,
// 失败, 发送成功} with succeeded=true check rows 0 and 2, because the test is a substring match.
void TTSendForm::checkByResult(bool succeeded) {
  RecordModel& model = rows();
  std::vector<std::size_t> all(model.store().count());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const auto results = model.store().values("发送结果", all);
  std::vector<std::size_t> matching;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if ((results[i].find("成功") != std::string::npos) == succeeded) matching.push_back(i);
  }
  model.checkRows(matching);
  labNum()->setText(QString("成功记录:%1").arg(matching.size()));
}

void TTSendForm::N3Click() { checkByResult(true); }
void TTSendForm::N4Click() { checkByResult(false); }
void TTSendForm::N6Click() { pickNumbers(); }
void TTSendForm::N7Click() { copyFocused("发送内容"); }

}  // namespace velqa
