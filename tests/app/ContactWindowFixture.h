// The main window logged in with a small contact book, and the helpers that
// read its group tree and contact list as the operator sees them.
#pragma once

#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <functional>

#include "MainWindowFixture.h"
#include "contacts/MemberListModel.h"
#include "data/PublicOperate.h"
#include "support/ContactBook.h"

namespace velqa::test {

class ContactWindowFixture : public MainWindowFixture {
 protected:
  void TearDown() override {
    window_.reset();
    MainWindowFixture::TearDown();
  }

  // Logs in as `account`, writes a small book (客户 with 北京 below it,
  // 供应商 beside it, contacts in each and one in the root) and shows it.
  void open(const std::string& account = "alice") {
    window_ = openAs(account);
    TMyADO& db = GMyADO();
    customers_ = addGroup(db, "客户", 0, 1);
    beijing_ = addGroup(db, "北京", customers_, 1);
    suppliers_ = addGroup(db, "供应商", 0, 2);
    addMember(db, customers_, "张三", "13800000003");
    addMember(db, customers_, "李四", "13800000001");
    addMember(db, customers_, "王五", "13800000002");
    addMember(db, beijing_, "赵六", "13900000000");
    addMember(db, 0, "钱七", "13700000000");
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    trigger(*window_, "N43");
  }

  QTreeView* tree() const { return child<QTreeView>(*window_, "vstreemember"); }
  QTableView* list() const { return child<QTableView>(*window_, "listMember"); }
  MemberListModel& rows() const { return window_->memberRows(); }

  // The tree's captions, one a line, two blanks deeper per level (expanded or not).
  QString drawn() const {
    QString out;
    const std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& at, int depth) {
      out += QString(2 * depth, ' ') + at.data().toString() + "\n";
      for (int r = 0; r < tree()->model()->rowCount(at); ++r)
        walk(tree()->model()->index(r, 0, at), depth + 1);
    };
    if (tree()->model()->rowCount() > 0) walk(tree()->model()->index(0, 0), 0);
    return out;
  }
  QModelIndex node(const QString& caption) const {
    const auto found = tree()->model()->match(tree()->model()->index(0, 0), Qt::DisplayRole, caption, 1,
                                              Qt::MatchStartsWith | Qt::MatchRecursive);
    if (found.isEmpty()) throw std::runtime_error("no node " + caption.toStdString());
    return found.first();
  }
  // A click as the operator makes it (it selects the node and lists its contacts).
  void clickGroup(const QString& caption) {
    const QModelIndex at = node(caption);
    tree()->scrollTo(at);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(at).center());
  }
  void clickHeader(int column) {
    QHeaderView* header = list()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  }
  QStringList column(int c) const {
    QStringList out;
    for (int r = 0; r < rows().rowCount(); ++r) out << rows().index(r, c).data().toString();
    return out;
  }
  QStringList headers() const {
    QStringList out;
    for (int c = 0; c < rows().columnCount(); ++c) out << rows().headerData(c, Qt::Horizontal).toString();
    return out;
  }

  std::unique_ptr<TMainFrom> window_;
  std::int64_t customers_ = 0, beijing_ = 0, suppliers_ = 0;
};

}  // namespace velqa::test
