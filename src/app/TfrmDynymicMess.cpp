#include "app/TfrmDynymicMess.h"

#include <QHeaderView>
#include <algorithm>

#include "app/DynamicTextsModel.h"
#include "gateway/SmsSendUnit.h"
#include "ui_TfrmDynymicMess.h"

namespace velqa {

namespace {

constexpr int kTextColumnWidth = 439;

}  // namespace

TfrmDynymicMess::TfrmDynymicMess(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TfrmDynymicMess>()), rows_(new DynamicTextsModel(this)) {
  ui_->setupUi(this);
  ui_->listviewMb->setModel(rows_);
  ui_->listviewMb->setColumnWidth(0, 148);
  ui_->listviewMb->setColumnWidth(1, kTextColumnWidth);
  if (parent) move(parent->geometry().center() - rect().center());
}

TfrmDynymicMess::~TfrmDynymicMess() = default;

QTableView* TfrmDynymicMess::listviewMb() const { return ui_->listviewMb; }

void TfrmDynymicMess::FormActivate() {
  if (!FSmsSend) return;
  rows_->setRows(FSmsSend->snapshot(ListNumbers), FSmsSend->snapshot(ListContents));
  // A text is shown whole: its column is as wide as the longest text the view
  // measures (never narrower than drawn), and the list scrolls sideways.
  QTableView& list = *ui_->listviewMb;
  list.resizeColumnToContents(1);
  list.setColumnWidth(1, std::max(list.columnWidth(1), kTextColumnWidth));
}

void TfrmDynymicMess::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

}  // namespace velqa
