#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tarvenix for Postgres"));
  QMainWindow w;
  w.setWindowTitle(QStringLiteral("Tarvenix for Postgres"));
  w.setCentralWidget(new QMdiArea(&w));
  w.resize(1024, 720);
  w.show();
  return app.exec();
}
