// Every handler through RunCommand; Qt's own slots and closing are no handlers.
Wrapped::Wrapped() {
  connect(timer, &QTimer::timeout, this, [this] { RunCommand([this] { timeremaindTimer(); }); });
  connect(ui_->memo, &QPlainTextEdit::textChanged, this, [this] { RunCommand([this] { memoChange(); }); });
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  connect(ui_->Button2, &QPushButton::clicked, this, &Wrapped::reject);
  if (model()) disconnect(model(), &QAbstractItemModel::rowsRemoved, this, &Wrapped::rowsChanged);
}
