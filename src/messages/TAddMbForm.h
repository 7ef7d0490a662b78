#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TAddMbForm;
}

namespace velqa {

// Adds templates to a chosen category, one per "添加", and stays open for the
// next; or, with Edit2 "修改", changes the text of template Edit1.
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

  // Presets the window to change template `id` with its text.
  void editTemplate(const QString& id, const QString& text);

  // "添加" / "修改".
  void Button1Click();

 private:
  void FormCreate();

  std::unique_ptr<Ui::TAddMbForm> ui_;
};

}  // namespace velqa
