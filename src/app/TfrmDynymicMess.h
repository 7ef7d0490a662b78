#pragma once

#include <QDialog>
#include <memory>

class QTableView;

namespace Ui {
class TfrmDynymicMess;
}

namespace velqa {

class DynamicTextsModel;
class TSmsSend;

// "动态短信预览": every number of a personalised send beside the text it
// would get, read from the lists of the gateway client it is given.
class TfrmDynymicMess : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDynymicMess(QWidget* parent = nullptr);
  ~TfrmDynymicMess() override;

  // Set by the opener before the window is shown; its numbers ("发送号码")
  // and texts ("内容列表") are the rows.
  TSmsSend* FSmsSend = nullptr;

  QTableView* listviewMb() const;
  DynamicTextsModel& rows() { return *rows_; }

  // The rows from FSmsSend's lists.
  void FormActivate();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<Ui::TfrmDynymicMess> ui_;
  DynamicTextsModel* rows_;
};

}  // namespace velqa
