#include "support/markupnames.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QToolTip>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace tvxtest {

TMarkupBait::TMarkupBait() : fifo_(dir_.filePath(QStringLiteral("i"))) {
  ::mkfifo(fifo_.toLocal8Bit().constData(), 0600);
  watcher_ = std::thread([this] {
    const QByteArray path = fifo_.toLocal8Bit();
    while (!stop_.load()) {
      // Opening the writing end without waiting succeeds only while a reader has the FIFO open
      // (or waits in its open): that reader is counted and gets the end of the file.
      const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        ++opens_;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

TMarkupBait::~TMarkupBait() {
  stop_ = true;
  watcher_.join();
}

QString ShownText(QLabel* Label) {
  Label->adjustSize();
  Label->grab();
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(Label);
  return read ? read->text(QAccessible::Name) : QString();
}

QString ShownToolTip(QWidget* Widget) {
  QToolTip::showText(Widget->mapToGlobal(QPoint(1, 1)), Widget->toolTip(), Widget);
  QString shown;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* tip = qobject_cast<QLabel*>(top);
        tip && tip->objectName() == QLatin1String("qtooltip_label") && tip->isVisible())
      shown = ShownText(tip);
  QToolTip::hideText();
  return shown;
}

}  // namespace tvxtest
