/*
 * Dialog that stores template texts through TemplateLibrary: FormCreate fills the category box,
 * and Button1Click either replaces the text of the template set by editTemplate or adds the text
 * under the chosen category. editedId_ alone decides which path is taken.
 */
#include "messages/TAddMbForm.h"

#include "data/ItemList.h"
#include "data/PublicOperate.h"
#include "desktop/ShowFailure.h"
#include "desktop/WindowCommand.h"
#include "messages/TemplateLibrary.h"
#include "platform/PromptService.h"
#include "ui_TAddMbForm.h"

namespace velqa {

namespace {

constexpr const char* kEditMode = "修改";

// Lets the library fill the combo box through the ItemList interface, clearing it and then
// appending names.
class ComboItems : public ItemList {
 public:
  explicit ComboItems(QComboBox& box) : box_(box) {}
  void clear() override { box_.clear(); }
  void addItem(const std::string& text) override { box_.addItem(QString::fromStdString(text)); }

 private:
  QComboBox& box_;
};

}  // namespace

TAddMbForm::TAddMbForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAddMbForm>()) {
  ui_->setupUi(this);
  OnClick(*ui_->Button1, [this] { Button1Click(); });
  connect(ui_->Button2, &QPushButton::clicked, this, &QDialog::reject);
  RunCommand([this] { FormCreate(); });
}

TAddMbForm::~TAddMbForm() = default;

QComboBox* TAddMbForm::ComboBox1() const { return ui_->ComboBox1; }
QPlainTextEdit* TAddMbForm::Memo1() const { return ui_->Memo1; }
QPushButton* TAddMbForm::Button1() const { return ui_->Button1; }
QPushButton* TAddMbForm::Button2() const { return ui_->Button2; }
QLineEdit* TAddMbForm::Edit1() const { return ui_->Edit1; }
QLineEdit* TAddMbForm::Edit2() const { return ui_->Edit2; }

void TAddMbForm::FormCreate() {
  ComboItems items(*ui_->ComboBox1);
  TemplateLibrary(GMyADO()).FillCategoryNames(items);
  // No category is preselected, so the box reads empty until one is chosen or typed.
  ui_->ComboBox1->setCurrentIndex(-1);
}

void TAddMbForm::setTemplateText(const QString& text) { ui_->Memo1->setPlainText(text); }

void TAddMbForm::editTemplate(std::int64_t id, const QString& text) {
  editedId_ = id;
  ui_->Edit1->setText(QString::number(id));
  setTemplateText(text);
  ui_->Edit2->setText(kEditMode);
  ui_->Button1->setText(kEditMode);
}

void TAddMbForm::Button1Click() {
  TemplateLibrary library(GMyADO());
  const std::string text = ui_->Memo1->toPlainText().toStdString();
  // Once editTemplate has set an id, the category box is ignored and only the template's text is
  // replaced.
  if (editedId_) {
    const ExecResult updated = library.UpdateTemplate(*editedId_, text);
    ShowFailure(updated);
    if (updated) prompts().information("修改成功");
    return;
  }
  const std::string category = ui_->ComboBox1->currentText().toStdString();
  // An empty box skips the lookup.
  const auto id = category.empty() ? std::nullopt : library.CategoryId(category);
  // A typed name that no category has would store the template nowhere.
  if (!id) {
    prompts().information("请先选择一个分组!");
    return;
  }
  // While adding, the hidden Edit1 shows the category id; while editing, it shows the template id.
  ui_->Edit1->setText(QString::number(*id));
  const ExecResult added = library.AddTemplate(*id, text);
  ShowFailure(added);
  if (added) prompts().information("添加成功");
}

}  // namespace velqa
