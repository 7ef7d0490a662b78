// The login window wires its controls directly.
TFormLogin::TFormLogin() { connect(ui_->Button1, &QPushButton::clicked, this, &TFormLogin::Button1Click); }
