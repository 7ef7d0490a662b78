#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TAddMbForm;
}

namespace velqa {

// Adds templates to a chosen category, one per "添加", and stays open for the
// next; or, after editTemplate(), changes the text of that template (the
// hidden Edit1 and Edit2 show its id and the mode "修改").
class TAddMbForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAddMbForm(QWidget* parent = nullptr);
  ~TAddMbForm() override;

  QComboBox* ComboBox1() const;
  QPlainTextEdit* Memo1() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;
  // The template id when editing, the category id while adding.
  QLineEdit* Edit1() const;
  // The mode: "修改" edits, empty adds.
  QLineEdit* Edit2() const;

  // The text the window starts with.
  void setTemplateText(const QString& text);
  // Presets the window to change template `id` with its text.
  void editTemplate(std::int64_t id, const QString& text);

  // Button1 «添加» / «修改»: stores the text as a new template, or as the edited one's.
  void Button1Click();

 private:
  void FormCreate();

  std::unique_ptr<Ui::TAddMbForm> ui_;
  std::optional<std::int64_t> editedId_;
};

}  // namespace velqa
