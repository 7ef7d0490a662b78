// A dialog that wires two handlers bare and others as it should.
Bare::Bare() {
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->cb_Sheets, qOverload<int>(&QComboBox::activated), this, &Bare::cb_SheetsChange);
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { RunCommand([this] { Button2Click(); }); });
  connect(ui_->editphone, &QLineEdit::textChanged, this, [this] { editphoneChange(); });
  connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
  connect(ui_->Button3, &QPushButton::clicked, this, [this] { showPage(1); });
}
