#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QTreeView;

namespace Ui {
class TMoveGroup;
}

namespace velqa {

class GroupTreeModel;
class TMyADO;

// Lets the operator pick a target group in a tree of all groups (names
// without counts); after OK the hidden editsjid holds its id ("0": the root).
class TMoveGroup : public QDialog {
  Q_OBJECT

 public:
  // Builds the tree from the database (raises DatabaseError).
  explicit TMoveGroup(TMyADO& db, QWidget* parent = nullptr);
  ~TMoveGroup() override;

  QTreeView* vstreemember() const;
  QLineEdit* editsjid() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;

  void InitTree();
  void Button1Click();

 private:
  TMyADO& db_;
  std::unique_ptr<Ui::TMoveGroup> ui_;
  GroupTreeModel* model_;
};

}  // namespace velqa
