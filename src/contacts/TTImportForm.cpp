/*
 * A wizard that imports contacts into group_ from a workbook sheet or from a text file of numbers.
 * On the workbook path, OpenWorkbook reads only the first kPreviewRows rows into book_ for
 * preview. showSheet takes the chosen sheet's columns into FSheetColumns and rebuilds the previews
 * and the vle grid. The grid has one editable combo per contact field. Button7Click maps the
 * grid's choices through MemberImport and imports the whole sheet from bookPath_ on a separate
 * connection inside runBeside. Progress is queued to the bar, and stop requests pass through
 * cancel_ while running_ is set. Button12Click imports a number file inside a ModalTask without a
 * cancel option.
 */
#include "contacts/TTImportForm.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringListModel>
#include <QTableWidget>
#include <algorithm>
#include <map>

#include "data/MyADO.h"
#include "desktop/ModalTask.h"
#include "desktop/ServiceCall.h"
#include "desktop/WindowCommand.h"
#include "platform/Clock.h"
#include "platform/PromptService.h"
#include "platform/WorkbookText.h"
#include "ui_TTImportForm.h"

namespace velqa {

namespace {

constexpr char kStartImport[] = "开始导入";
constexpr char kFinishClose[] = "完成关闭";
// The rows read from a workbook when it is opened and shown in each preview list.
constexpr int kPreviewRows = 5;
// The rows a list shows at the least; the others scroll.
constexpr int kLeastPreviewRows = 2;
constexpr int kLeastGridRows = 3;

std::string now() { return formatLocal(clock().now(), "yyyy-mm-dd hh:nn:ss"); }

QString text(const std::string& s) { return QString::fromStdString(s); }

// A preview list: one column per sheet column (as far as the preview keeps
// them), the sheet's first rows.
void fillPreview(QTableWidget& list, const std::vector<std::string>& sheetColumns,
                 const WorkbookSheet* sheet) {
  // Sheet columns past WorkbookText::PreviewColumns are left out of the previews.
  const std::vector<std::string> columns(
      sheetColumns.begin(),
      sheetColumns.begin() + std::min<std::size_t>(sheetColumns.size(), WorkbookText::PreviewColumns));
  list.clear();
  list.setColumnCount(static_cast<int>(columns.size()));
  QStringList captions;
  for (const auto& c : columns) captions << text(c);
  list.setHorizontalHeaderLabels(captions);
  // Row numbers present in the cells are mapped to consecutive indexes in ascending order, so gaps
  // in the sheet close up: cells in rows 0, 2 and 7 land in list rows 0, 1 and 2.
  std::map<std::uint32_t, int> rowOf;
  if (sheet) {
    for (const auto& cell : sheet->cells) rowOf.emplace(cell.row, 0);
  }
  int next = 0;
  for (auto& [row, index] : rowOf) index = next++;
  // At most five rows show; with no sheet the list is left with headers and no rows.
  list.setRowCount(std::min(next, kPreviewRows));
  if (!sheet) return;
  for (const auto& cell : sheet->cells) {
    const int row = rowOf[cell.row];
    // Cells past the fifth row kept or past the kept columns are dropped.
    if (row < kPreviewRows && cell.col < columns.size())
      list.setItem(row, static_cast<int>(cell.col), new QTableWidgetItem(text(cell.text)));
  }
}

// The height that shows `rows` rows of a list whole, with its header and,
// where it may have one, a horizontal scroll bar. A header without columns
// yet is taken as high as a row.
int heightFor(const QTableWidget& list, int rows) {
  const int row = list.verticalHeader()->defaultSectionSize();
  // With a frame of 1, a header hint of 0 and rows of 24, the header counts as 24, giving 2 + 24.
  int height = 2 * list.frameWidth() + std::max(list.horizontalHeader()->sizeHint().height(), row);
  if (list.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
    height += list.horizontalScrollBar()->sizeHint().height();
  // Example: 3 rows of 24, a frame of 1, a header of 24 and no scroll bar give 2 + 24 + 72 = 98.
  return height + rows * row;
}

}  // namespace

TTImportForm::TTImportForm(TMyADO& db, QWidget* parent)
    : QDialog(parent), db_(db), ui_(std::make_unique<Ui::TTImportForm>()) {
  ui_->setupUi(this);
  // The grid's rows are kept low so that most fields show at once; the value
  // column takes what width is left.
  ui_->vle->setColumnWidth(0, 150);
  ui_->vle->horizontalHeader()->setStretchLastSection(true);
  ui_->vle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui_->vle->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ui_->vle->verticalHeader()->setDefaultSectionSize(ui_->vle->fontMetrics().height() + 8);
  // Cells take no typing; the values are chosen in combo boxes that fillGrid places in column 1.
  ui_->vle->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (QTableWidget* list : {ui_->lv_SrcData, ui_->ListView1}) {
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 8);
  }
  // The wizard keeps its size on every page, whatever the sheet or the
  // contact columns hold, so that its buttons stay on a small screen: the
  // lists ask for a few rows and scroll through the rest.
  ui_->vle->setMinimumHeight(heightFor(*ui_->vle, kLeastGridRows));
  for (QTableWidget* list : {ui_->lv_SrcData, ui_->ListView1})
    list->setMinimumHeight(heightFor(*list, kLeastPreviewRows));
  showPage(SourcePage);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button4, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->RadioButton1, &QRadioButton::toggled, this,
          [this](bool on) { ui_->RadioButton2->setChecked(!on); });
  OnClick(*ui_->Button5, [this] { Button5Click(); });
  // activated fires only on the operator's choice, not when code changes the index, so
  // OpenWorkbook calls showSheet itself.
  connect(ui_->cb_Sheets, qOverload<int>(&QComboBox::activated), this,
          [this] { RunCommand([this] { cb_SheetsChange(); }); });
  OnClick(*ui_->Button2, [this] { showPage(SourcePage); });
  OnClick(*ui_->Button3, [this] { Button3Click(); });
  OnClick(*ui_->Button6, [this] { showPage(WorkbookPage); });
  OnClick(*ui_->Button7, [this] { Button7Click(); });
  connect(ui_->btnfinish, &QPushButton::clicked, this, &QDialog::accept);
  OnClick(*ui_->Button8, [this] { Button8Click(); });
  OnClick(*ui_->Button11, [this] { showPage(SourcePage); });
  OnClick(*ui_->Button13, [this] { Button13Click(); });
  OnClick(*ui_->Button12, [this] { Button12Click(); });
}

TTImportForm::~TTImportForm() = default;

QStackedWidget* TTImportForm::PageControl1() const { return ui_->PageControl1; }
QLineEdit* TTImportForm::Edit1() const { return ui_->Edit1; }
QLineEdit* TTImportForm::editfilename() const { return ui_->editfilename; }
QLineEdit* TTImportForm::Edit2() const { return ui_->Edit2; }
QComboBox* TTImportForm::cb_Sheets() const { return ui_->cb_Sheets; }
QTableWidget* TTImportForm::lv_SrcData() const { return ui_->lv_SrcData; }
QTableWidget* TTImportForm::ListView1() const { return ui_->ListView1; }
QTableWidget* TTImportForm::vle() const { return ui_->vle; }
QProgressBar* TTImportForm::ProgressBar1() const { return ui_->ProgressBar1; }
QLabel* TTImportForm::Label6() const { return ui_->Label6; }
QRadioButton* TTImportForm::RadioButton1() const { return ui_->RadioButton1; }
QRadioButton* TTImportForm::RadioButton2() const { return ui_->RadioButton2; }
// Looks up a push button by object name and returns nullptr when there is none.
QPushButton* TTImportForm::button(const char* name) const { return findChild<QPushButton*>(name); }

void TTImportForm::setGroup(std::int64_t id) {
  group_ = id;
  ui_->Edit1->setText(QString::number(id));
}

void TTImportForm::showPage(Page page) { ui_->PageControl1->setCurrentIndex(page); }

void TTImportForm::Button1Click() { showPage(ui_->RadioButton1->isChecked() ? WorkbookPage : TextPage); }

void TTImportForm::Button5Click() {
  PromptService::FileRequest request;
  request.caption = "打开";
  request.filter = "EXCEL文件 (*.xls *.xlsx *.XLS *.XLSX)";
  const auto path = prompts().openFile(request);
  if (!path) return;
  ui_->editfilename->setText(text(*path));
  OpenWorkbook(*path);
}

void TTImportForm::OpenWorkbook(const std::string& path) {
  // book_ is cleared first, so nothing of the previous file remains if the read throws.
  book_ = Workbook();
  bookPath_ = path;
  ui_->cb_Sheets->clear();
  bool cancelled = false;
  book_ = ModalTask::Run<Workbook>(this, "导入资料向导", [&](TaskProgress& progress) {
    progress.stage("正在读取工作簿...");
    Workbook book = WorkbookText::readFirstRows(path, kPreviewRows, progress);
    // The flag is read inside the task, while progress is still alive.
    cancelled = progress.cancelled();
    return book;
  });
  // A workbook the operator stopped reading is not chosen.
  if (cancelled) bookPath_.clear();
  // The first item added to the emptied combo becomes current, so showSheet shows the first sheet.
  for (const auto& sheet : book_.sheets) ui_->cb_Sheets->addItem(text(sheet.name));
  showSheet();
  // The error is shown after the sheets that were read, so a partial read still fills the combo.
  if (!book_.error.empty()) prompts().error(book_.error);
}

void TTImportForm::cb_SheetsChange() { showSheet(); }

void TTImportForm::showSheet() {
  const int index = ui_->cb_Sheets->currentIndex();
  const WorkbookSheet* sheet =
      index >= 0 && static_cast<std::size_t>(index) < book_.sheets.size() ? &book_.sheets[index] : nullptr;
  FSheetColumns = sheet ? MemberImport::SheetColumns(*sheet) : std::vector<std::string>();
  for (QTableWidget* list : {ui_->lv_SrcData, ui_->ListView1}) fillPreview(*list, FSheetColumns, sheet);
  fillGrid();
}

void TTImportForm::fillGrid() {
  try {
    // The fields are read again on each sheet change. A DatabaseError leaves the grid empty and is
    // reported.
    fields_ = MemberImport::Fields(db_);
  } catch (const DatabaseError& e) {
    fields_.clear();
    prompts().error(std::string("读取联系人字段失败：") + e.what());
  }
  QTableWidget& grid = *ui_->vle;
  // Dropping to zero rows first discards the old rows before the new count is set.
  grid.setRowCount(0);
  grid.setRowCount(static_cast<int>(fields_.size()));
  QStringList choices;
  // The last column is offered first.
  for (auto it = FSheetColumns.rbegin(); it != FSheetColumns.rend(); ++it) choices << text(*it);
  // One list of the sheet's columns serves every row's drop-down.
  auto* model = new QStringListModel(choices, &grid);
  // The previous list is released with deleteLater rather than at once.
  if (columnChoices_) columnChoices_->deleteLater();
  columnChoices_ = model;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    grid.setItem(static_cast<int>(i), 0, new QTableWidgetItem(text(fields_[i].label)));
    auto* box = new QComboBox(&grid);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // What the operator types is taken as typed: completing it from the
    // list, whose last column comes first, would turn "F1" into "F19".
    box->setCompleter(nullptr);
    box->setModel(model);
    // Each box starts blank, so no field is mapped until the operator chooses or types a column.
    box->setCurrentIndex(-1);
    box->setEditText({});
    grid.setCellWidget(static_cast<int>(i), 1, box);
  }
}

std::vector<std::string> TTImportForm::gridValues() const {
  std::vector<std::string> values;
  for (int row = 0; row < ui_->vle->rowCount(); ++row) {
    const auto* box = qobject_cast<QComboBox*>(ui_->vle->cellWidget(row, 1));
    // A row without a combo yields an empty value, so the result has one entry per grid row.
    values.push_back(box ? box->currentText().toStdString() : std::string());
  }
  return values;
}

// Sets the first row whose label matches exactly; a label found in no row changes nothing.
void TTImportForm::setColumnFor(const QString& label, const QString& sheetColumn) {
  for (int row = 0; row < ui_->vle->rowCount(); ++row) {
    if (ui_->vle->item(row, 0)->text() != label) continue;
    qobject_cast<QComboBox*>(ui_->vle->cellWidget(row, 1))->setEditText(sheetColumn);
    return;
  }
}

void TTImportForm::Button3Click() {
  const std::string path = ui_->editfilename->text().toStdString();
  if (!WorkbookText::isWorkbook(path)) {
    prompts().information("请先选择要导入的文件");
    return;
  }
  // A name typed rather than chosen is read now; the reading reports its own
  // failure.
  const bool readNow = path != bookPath_;
  if (readNow) OpenWorkbook(path);
  if (book_.sheets.empty()) {
    // Nothing to map: say why the page stays.
    if (book_.error.empty())
      prompts().information(kNoSheets);
    else if (!readNow)
      prompts().error(book_.error);
    return;
  }
  showPage(MappingPage);
}

// Runs work through ServiceCall with running_ set and cancel_ cleared. running_ is also cleared
// before an exception is passed on, so Button8Click and reject go back to their normal behaviour.
void TTImportForm::runBeside(const std::function<void()>& work) {
  running_ = true;
  cancel_ = false;
  ServiceCall call;
  try {
    call.run(work);
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
}

void TTImportForm::Button7Click() {
  const int index = ui_->cb_Sheets->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= book_.sheets.size()) {
    prompts().information("请先选择要导入的文件");
    return;
  }
  const auto values = gridValues();
  const auto columns = static_cast<std::uint32_t>(FSheetColumns.size());
  const auto mapping = MemberImport::Map(fields_, values, columns);
  // Map gives nothing when no column is chosen for the mobile number.
  if (!mapping) {
    prompts().warning(MemberImport::kNoMobileColumn);
    return;
  }
  if (const auto unknown = MemberImport::UnknownColumn(values, columns)) {
    prompts().warning(MemberImport::kNoSuchColumn + *unknown);
    return;
  }
  // The target is fixed before the work starts, so a later setGroup does not affect this import.
  const std::int64_t target = group_;
  // The bar runs to 120, but the work moves it only as far as 100. The last step to 120 is set
  // only after a successful import.
  ui_->ProgressBar1->setRange(0, 120);
  ui_->ProgressBar1->setValue(0);
  ui_->Label6->setText("正在导入，请稍后......");
  ui_->btnfinish->setEnabled(false);
  showPage(ProgressPage);

  // The import reads the sheet again by path and index, because book_ holds only the preview rows.
  const MemberImport::Sheet sheet{bookPath_, static_cast<std::size_t>(index)};
  const std::uint32_t total = book_.sheets[static_cast<std::size_t>(index)].rows;
  // These values are copied on the window's thread before the work begins.
  const std::string databasePath = db_.ConnectionString();
  const std::string time = now();
  QProgressBar* bar = ui_->ProgressBar1;
  std::string failure;
  bool cancelled = false;
  try {
    runBeside([&] {
      // The import writes through a connection of its own.
      TMyADO db(databasePath);
      db.OpenResult().throwIfFailed();
      MemberImport::ImportSheet(db, sheet, *mapping, target, time, [&](std::size_t rows) {
        const int value =
            total == 0 ? 100 : static_cast<int>(std::min<std::size_t>(rows, total) * 100 / total);
        // The update is queued, so the bar is changed only on its own thread.
        QMetaObject::invokeMethod(
            bar, [bar, value] { bar->setValue(value); }, Qt::QueuedConnection);
        // Returning false asks ImportSheet to stop; Button8Click or reject sets cancel_.
        return !cancel_;
      });
    });
  } catch (const MemberImport::Cancelled&) {
    cancelled = true;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The finish button is enabled again in every outcome.
  ui_->btnfinish->setEnabled(true);
  if (cancelled) {
    ui_->ProgressBar1->setValue(0);
    showPage(MappingPage);
    prompts().information("导入已取消，没有导入任何资料");
    return;
  }
  if (!failure.empty()) {
    ui_->ProgressBar1->setValue(0);
    ui_->Label6->setText("导入失败，没有导入任何资料");
    prompts().error("导入失败，没有导入任何资料：" + failure);
    return;
  }
  ui_->ProgressBar1->setValue(120);
  // The message depends on whether the mapping has a group name.
  prompts().information(mapping->groupName ? "导入成功" : "导入完成");
  ui_->Label6->setText("导入完毕，请点完成关闭!");
}

void TTImportForm::Button8Click() {
  // While the import runs, the button asks it to stop instead of going back a page.
  if (running_) {
    cancel_ = true;
    return;
  }
  showPage(MappingPage);
}

void TTImportForm::reject() {
  // An import under way is stopped first; the window closes afterwards.
  if (running_) {
    cancel_ = true;
    return;
  }
  QDialog::reject();
}

void TTImportForm::Button13Click() {
  PromptService::FileRequest request;
  request.caption = "打开";
  request.filter = "文本文件 (*.txt *.TXT)";
  if (const auto path = prompts().openFile(request)) ui_->Edit2->setText(text(*path));
}

void TTImportForm::Button12Click() {
  // The button's text holds the state: after a finished import the same button closes the dialog.
  if (ui_->Button12->text() != kStartImport) {
    accept();
    return;
  }
  const std::int64_t target = group_;
  const std::string path = ui_->Edit2->text().toStdString();
  const std::string databasePath = db_.ConnectionString();
  const std::string time = now();
  try {
    ModalTask::Run(
        this, "导入资料向导",
        [&](TaskProgress& progress) {
          progress.stage("正在导入号码...");
          // The text import also writes through its own connection, opened from the stored
          // connection string.
          TMyADO db(databasePath);
          db.OpenResult().throwIfFailed();
          MemberImport::ImportNumberFile(db, path, target, time);
        },
        ModalTask::Cancel::NotOffered);
  } catch (const DatabaseError& e) {
    prompts().error(std::string("导入失败，没有导入任何资料：") + e.what());
    return;
  }
  ui_->Button12->setText(kFinishClose);
  prompts().information("导入完成");
}

}  // namespace velqa
