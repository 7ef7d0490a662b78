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
  void vsmbtreeClick();
  void LoadData(const RecordQuery& query);
  void Button1Click();  // 搜索
  void Button2Click();  // 添加至发送 (and N9 添加至发送内容)
  void N1Click();       // 添加新分组
  void N2Click();       // 修改分组
  void N3Click();       // 删除分组
  void N10Click();      // 刷新
  void N4Click();       // 添加
  void N8Click();       // 修改
  void N5Click();       // 删除 the checked templates
  void N6Click();       // 全选
  void N7Click();       // 反选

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
