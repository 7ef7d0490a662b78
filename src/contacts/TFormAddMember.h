#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contacts/MemberRecord.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Ui {
class TFormAddMember;
}

namespace velqa {

class TMyADO;

// Adds contacts to a group, or edits one contact when editMember() was called
// before the dialog is shown (the hidden Edit1 shows its id). It stays open
// after each save (so that several contacts can be added in a row) until it
// is closed.
class TFormAddMember : public QDialog {
  Q_OBJECT

 public:
  // Reads the custom columns of the contacts (raises DatabaseError).
  explicit TFormAddMember(TMyADO& db, QWidget* parent = nullptr);
  ~TFormAddMember() override;

  QLineEdit* editname() const;
  QLineEdit* editmobilephone() const;
  QLineEdit* editaddress() const;
  QLineEdit* editphone() const;
  QLineEdit* editemail() const;
  QLineEdit* editdemo() const;
  QComboBox* cbsex() const;
  QDateEdit* DateTimePicker1() const;
  QComboBox* cbtype() const;
  QCheckBox* FlatCheckBox1() const;
  QTableWidget* ValueListEditor1() const;
  QWidget* Panel1() const;
  QLineEdit* Edit1() const;
  QPushButton* Button1() const;
  QPushButton* Button2() const;

  // The group the contact goes into (cbtype's tag) and the one item shown for it.
  void setGroup(std::int64_t id, const QString& caption);
  std::int64_t groupId() const { return cbtypeTag_; }
  // Edits contact `id` instead of adding: its fields are read when the dialog
  // is shown.
  void editMember(std::int64_t id);
  // The mobile number a new contact starts with.
  void setMobilePhone(const QString& number);

  void FormShow();
  // Button1 «添加» / «修改»: stores the new contact, or the edited one's changes.
  void Button1Click();
  // FlatCheckBox1 «显示其他属性»: folds the custom columns out or in.
  void FlatCheckBox1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool editing() const { return editedId_.has_value(); }
  MemberRecord typed() const;

  TMyADO& db_;
  std::unique_ptr<Ui::TFormAddMember> ui_;
  std::vector<std::string> customColumns_;
  std::int64_t cbtypeTag_ = 0;
  std::optional<std::int64_t> editedId_;
  bool shown_ = false;
  // In edit mode: whether the stored birthday could be shown in the picker,
  // and whether the operator changed the picker since.
  bool birthdayShown_ = false;
  bool birthdayTouched_ = false;
};

}  // namespace velqa
