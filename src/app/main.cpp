#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velqa");
  QMainWindow window;
  window.setWindowTitle("Velqa");
  window.resize(820, 530);
  window.show();
  return QApplication::exec();
}
