#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>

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
// without counts). After OK, chosenGroup() is its id (0: the root); the
// hidden editsjid shows it as text.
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

  // The group chosen with OK; nothing before, or when the dialog was cancelled.
  std::optional<std::int64_t> chosenGroup() const { return chosen_; }

  void InitTree();
  // Button1 «确定»: takes the selected group as the target and closes with OK.
  void Button1Click();

 private:
  TMyADO& db_;
  std::unique_ptr<Ui::TMoveGroup> ui_;
  GroupTreeModel* model_;
  std::optional<std::int64_t> chosen_;
};

}  // namespace velqa
