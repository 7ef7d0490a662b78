#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "messages/RecordModel.h"
#include "messages/TemplateLibrary.h"

class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class TMbForm;
}

namespace velqa {

// The SMS template library: the category tree on the left, the templates of
// the clicked category (or of a keyword search) on the right. Accepted only
// with a template selected; the opener reads selectedText().
class TMbForm : public QDialog {
  Q_OBJECT

 public:
  explicit TMbForm(QWidget* parent = nullptr);
  ~TMbForm() override;

  QLineEdit* Edit1() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;
  QTreeWidget* vsmbtree() const;
  QTableView* listviewMb() const;
  RecordModel& templates() { return *templates_; }
  QMenu* PopupMenu1() const { return PopupMenu1_; }
  QMenu* PopupMenu2() const { return PopupMenu2_; }

  // The category of a tree node (0 for the root).
  static std::int64_t nodeId(const QTreeWidgetItem& node);
  // The text of the selected template ("" with none).
  std::string selectedText() const;

  void InitTree();
  // vsmbtree, on a click: lists the chosen category's templates.
  void vsmbtreeClick();
  void LoadData(const RecordQuery& query);
  // Button1 «搜索»: lists the templates holding the typed text.
  void Button1Click();
  // Button2 «添加至发送» (and N9 «添加至发送内容»): hands the selected template back.
  void Button2Click();
  // N1 «添加新分组»: adds a category.
  void N1Click();
  // N2 «修改分组»: renames the selected category.
  void N2Click();
  // N3 «删除分组»: deletes the selected category with its templates.
  void N3Click();
  // N10 «刷新»: reloads the category tree.
  void N10Click();
  // N4 «添加»: adds templates.
  void N4Click();
  // N8 «修改»: changes the selected template's text.
  void N8Click();
  // N5 «删除»: deletes the checked templates.
  void N5Click();
  // N6 «全选»: checks every template.
  void N6Click();
  // N7 «反选»: inverts the checks.
  void N7Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The selected template's row, if any.
  int selectedRow() const;

  std::unique_ptr<Ui::TMbForm> ui_;
  RecordModel* templates_ = nullptr;
  QMenu* PopupMenu1_ = nullptr;
  QMenu* PopupMenu2_ = nullptr;
};

}  // namespace velqa
