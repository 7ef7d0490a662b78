#pragma once

#include <QDialog>
#include <QSize>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messages/HistoryTable.h"
#include "messages/RecordModel.h"
#include "platform/Clipboard.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace Ui {
class TRecordListForm;
}

namespace velqa {

// The one design of the history lists (outbox, inbox, sent MMS, MMS drafts):
// two date pickers, an optional filter edit, the list of one table's rows
// between the dates, newest first, with checks, and the commands every member
// shares. Each member is a thin class that gives its words, sizes, columns,
// statements and its own commands.
//
// Opening contract: the opener creates the window, runs exec() and, on
// Accepted, reads the hand-back (TakeGPickedNumbers() for the SMS lists,
// chosenText() for the MMS lists).
class TRecordListForm : public QDialog {
  Q_OBJECT

 public:
  ~TRecordListForm() override;

  QDateEdit* DateTimePicker1() const;
  QDateEdit* DateTimePicker2() const;
  QLineEdit* editphone() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;
  QPushButton* Button3() const;
  QLabel* labNum() const;
  // The hidden edit that shows the MMS lists' hand-back.
  QLineEdit* Edit1() const;
  // What chooseFocused() handed back; nothing until a row was chosen.
  const std::optional<std::string>& chosenText() const { return chosen_; }
  QTableView* list() const;
  RecordModel& rows() { return *rows_; }
  const HistoryTable& table() const { return table_; }
  // The popup menu of the member (none for the drafts).
  QMenu* PopupMenu1() const { return popup_; }

  // The texts the statements compare with, from the pickers.
  std::string startText() const;
  std::string endText() const;

  // Button1 «查询» («查看» in the inbox): lists the rows between the picked
  // dates, narrowed by the filter edit when it holds text.
  void Button1Click();
  // Every row replaced by the query's; the outbox shows the count. Raises
  // DatabaseError with the list left empty.
  void LoadSendData(const RecordQuery& query);
  // listMember (ListViewRec in the inbox), on a click (viewport
  // coordinates): left of the check-box edge it inverts the row's check.
  void listMemberClick(const QPoint& at);
  // N1 «全选»: checks every row.
  void N1Click();
  // N2 «反选»: inverts the checks.
  void N2Click();
  // N5 «删除» (and the drafts' Button3 «删除»): deletes the checked rows.
  void N5Click();
  // The delete command of every list of checked records (the template list
  // too): asks, then deletes. Nothing checked: says so and asks nothing. A
  // failure is shown once and leaves table and list alone. True when rows
  // were deleted.
  static bool DeleteChecked(RecordModel& rows);

 protected:
  // What a member gives the design.
  struct Design {
    const char* caption;
    QSize size;
    bool centreOnDesktop = false;
    const char* listName = "listMember";
    const char* filterLabel = nullptr;  // no filter edit when null
    const char* button1 = "查询";
    const char* button2 = nullptr;  // hidden when null
    const char* button3 = nullptr;  // hidden when null
    bool showCount = false;         // labNum: the outbox's record count
  };

  TRecordListForm(const HistoryTable& table, const Design& design, std::shared_ptr<Clipboard> clipboard,
                  QWidget* parent);

  // The member's popup menu, on the list (or on the whole window).
  QMenu& addPopup(bool wholeWindow);

  // The focused row, or none after "请选择一行".
  std::optional<int> focusedRow();
  // The numbers of the checked rows back to the opener (发短信, 回复短信).
  void pickNumbers();
  // The focused row's text of `label` onto the clipboard.
  void copyFocused(const std::string& label);
  // The focused row's text of `label` handed back (chosenText()), and the
  // window closes with OK.
  void chooseFocused(const std::string& label);

  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Dates from the clock and the first load.
  void FormCreate();

  std::unique_ptr<Ui::TRecordListForm> ui_;
  const HistoryTable& table_;
  Design design_;
  std::shared_ptr<Clipboard> clipboard_;
  RecordModel* rows_ = nullptr;
  QMenu* popup_ = nullptr;
  std::optional<std::string> chosen_;
};

}  // namespace velqa
