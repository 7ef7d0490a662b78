#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace Ui {
class TfrmFieldManager;
}

namespace velqa {

class TMyADO;

// Keeps the operator's own contact fields: lists the custom columns of
// member, adds one under the name in editkey, drops or renames the selected
// one. Every change goes to the database at once.
class TfrmFieldManager : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFieldManager(TMyADO& db, QWidget* parent = nullptr);
  ~TfrmFieldManager() override;

  QLineEdit* editkey() const;
  QListWidget* ListBox1() const;
  QPushButton* Button1() const;
  QPushButton* Button4() const;
  QPushButton* Button5() const;

  void FormCreate();
  // Button4 «添加»: adds a custom contact column named as typed.
  void Button4Click();
  // Button5 «删除»: drops the selected custom column.
  void Button5Click();
  // Button1 «修改»: renames the selected custom column as typed.
  void Button1Click();

 private:
  // The selected column's name, empty when none is selected.
  std::string selected() const;
  // A name the operator typed may be used (as the new name of `renamed`,
  // when given); otherwise says why not.
  bool acceptable(const std::string& name, const std::string& renamed = {});

  TMyADO& db_;
  std::unique_ptr<Ui::TfrmFieldManager> ui_;
};

}  // namespace velqa
