#pragma once

#include <QDialog>
#include <memory>

#include "contacts/MemberCommands.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;

namespace Ui {
class Tsearchform;
}

namespace velqa {

// The criteria of the contact search: each check box switches its criterion
// on. The caller reads criteria() after OK.
class Tsearchform : public QDialog {
  Q_OBJECT

 public:
  explicit Tsearchform(QWidget* parent = nullptr);
  ~Tsearchform() override;

  QLineEdit* editphone() const;
  QCheckBox* checkphone() const;
  QLineEdit* editname() const;
  QCheckBox* checkname() const;
  QDateEdit* DateTimePicker1() const;
  QCheckBox* checkbirth() const;

  // The ticked criteria as they stand; the birthday as "mm-dd".
  MemberCommands::SearchCriteria criteria() const;

 private:
  std::unique_ptr<Ui::Tsearchform> ui_;
};

}  // namespace velqa
