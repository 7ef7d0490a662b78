#include "app/TfrmDynymicMess.h"

#include <QHeaderView>

#include "app/DynamicTextsModel.h"
#include "gateway/SmsSendUnit.h"
#include "ui_TfrmDynymicMess.h"

namespace velqa {

TfrmDynymicMess::TfrmDynymicMess(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TfrmDynymicMess>()), rows_(new DynamicTextsModel(this)) {
  ui_->setupUi(this);
  ui_->listviewMb->setModel(rows_);
  ui_->listviewMb->setColumnWidth(0, 148);
  ui_->listviewMb->setColumnWidth(1, 439);
  if (parent) move(parent->geometry().center() - rect().center());
}

TfrmDynymicMess::~TfrmDynymicMess() = default;

QTableView* TfrmDynymicMess::listviewMb() const { return ui_->listviewMb; }

void TfrmDynymicMess::FormActivate() {
  if (!FSmsSend) return;
  rows_->setRows(FSmsSend->snapshot(ListNumbers), FSmsSend->snapshot(ListContents));
}

void TfrmDynymicMess::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

}  // namespace velqa
