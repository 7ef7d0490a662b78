#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contacts/MemberImport.h"
#include "platform/WorkbookWire.h"

class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QLabel;
class QStringListModel;

namespace Ui {
class TTImportForm;
}

namespace velqa {

class TMyADO;

// The contact import wizard: contacts into the group the caller sets with
// setGroup() (the root unless set; the hidden Edit1 shows it), from one sheet
// of a workbook (columns mapped to contact fields, optionally sorted into
// subgroups by a group-name column) or from the mobile numbers of a text
// file. The imports run beside the window thread: the window keeps painting,
// the progress moves, and 取消 on the progress page stops an import with
// nothing written. Ends with OK through 完成关闭, so that the caller rebuilds
// its tree and list.
class TTImportForm : public QDialog {
  Q_OBJECT

 public:
  // 下一步 on the workbook page with a workbook that holds no sheet.
  static constexpr char kNoSheets[] = "该文件中没有可导入的表单，请选择其他文件";

  explicit TTImportForm(TMyADO& db, QWidget* parent = nullptr);
  ~TTImportForm() override;

  QStackedWidget* PageControl1() const;
  QLineEdit* Edit1() const;
  QLineEdit* editfilename() const;
  QLineEdit* Edit2() const;
  QComboBox* cb_Sheets() const;
  QTableWidget* lv_SrcData() const;
  QTableWidget* ListView1() const;
  QTableWidget* vle() const;
  QProgressBar* ProgressBar1() const;
  QLabel* Label6() const;
  QRadioButton* RadioButton1() const;
  QRadioButton* RadioButton2() const;
  QPushButton* button(const char* name) const;

  // The group the contacts go into.
  void setGroup(std::int64_t id);

  // The grid's value for the row of `label` (the first row of that label):
  // the sheet column's name, as chosen or typed.
  void setColumnFor(const QString& label, const QString& sheetColumn);

  // Button1 «下一步» (first page): on to the workbook or the text-file page.
  void Button1Click();
  // Button5 «打开»: picks a workbook and reads its sheets.
  void Button5Click();
  void OpenWorkbook(const std::string& path);
  // cb_Sheets, on choosing: previews the sheet and lists its columns for the mapping.
  void cb_SheetsChange();
  // Button3 «下一步» (workbook page): on to the mapping of the sheet's columns.
  void Button3Click();
  // Button7 «下一步» (mapping page): imports the sheet's rows into the group.
  void Button7Click();
  // Button8 «取消» (progress page): stops the import, or goes back to the mapping.
  void Button8Click();
  // Button13 «打开»: picks the text file of numbers.
  void Button13Click();
  // Button12 «开始导入» / «完成关闭»: imports the file's numbers, then closes with OK.
  void Button12Click();

 public slots:
  void reject() override;

 private:
  enum Page { SourcePage, WorkbookPage, MappingPage, ProgressPage, TextPage };
  void showPage(Page page);
  // Preview lists and grid for the chosen sheet.
  void showSheet();
  void fillGrid();
  std::vector<std::string> gridValues() const;
  // Runs work beside the window thread while the window keeps handling its
  // events; raises what the work raised.
  void runBeside(const std::function<void()>& work);

  TMyADO& db_;
  std::unique_ptr<Ui::TTImportForm> ui_;
  std::int64_t group_ = 0;
  // The workbook's sheets with their first rows, and the chosen sheet's
  // column names.
  Workbook book_;
  std::string bookPath_;
  std::vector<std::string> FSheetColumns;
  std::vector<MemberImport::Field> fields_;
  QStringListModel* columnChoices_ = nullptr;  // the grid's drop-down list
  bool running_ = false;
  std::atomic<bool> cancel_{false};
};

}  // namespace velqa
