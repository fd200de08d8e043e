#include "platform/ui/waitcover.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

namespace {

// The cover's panel keeps this far from the window's edges.
constexpr int kCoverMargin = 8;

QString ElapsedText(qint64 milliseconds) {
  const qint64 seconds = milliseconds / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TWaitCover::TWaitCover(QWidget* Host, std::function<void()> Stop)
    : QWidget(Host),
      host_(Host),
      panel_(new QFrame(this)),
      text_(new QLabel(panel_)),
      stop_(new QPushButton(QStringLiteral("中断 (Esc)"), panel_)) {
  setObjectName(QStringLiteral("waitCover"));
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::WaitCursor);
  panel_->setObjectName(QStringLiteral("pnlWait"));
  panel_->setFrameShape(QFrame::StyledPanel);
  panel_->setAutoFillBackground(true);
  panel_->setCursor(Qt::ArrowCursor);
  text_->setObjectName(QStringLiteral("lblWait"));
  stop_->setObjectName(QStringLiteral("btnWaitStop"));
  // The focus stays where the user left it, so that Esc there stops the work as well.
  stop_->setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(panel_);
  layout->setContentsMargins(10, 6, 6, 6);
  layout->setSpacing(12);
  layout->addWidget(text_);
  layout->addWidget(stop_);
  QObject::connect(stop_, &QPushButton::clicked, this, [Stop] {
    if (Stop) Stop();
  });
  elapsed_.start();
  tick_.setInterval(250);
  QObject::connect(&tick_, &QTimer::timeout, this, [this] { ShowElapsed(); });
  tick_.start();
  ShowElapsed();
  Host->installEventFilter(this);
  Place();
  show();
  raise();
}

TWaitCover::~TWaitCover() {
  if (host_) host_->removeEventFilter(this);
}

QString TWaitCover::Text() const {
  return text_->text();
}

void TWaitCover::SetStopping(bool Closing) {
  if (finished_) return;
  stopping_ = true;
  stop_->setEnabled(false);
  text_->setText(Closing ? QStringLiteral("中断しています…　終わるとウィンドウを閉じます")
                         : QStringLiteral("中断しています…"));
  Place();
}

void TWaitCover::SetFinished() {
  finished_ = true;
  tick_.stop();
  stop_->setEnabled(false);
  text_->setText(QStringLiteral("終わりました。ほかのウィンドウの処理が終わるのを待っています"));
  Place();
}

void TWaitCover::SetProgress(const QString& Progress) {
  if (Progress == progress_) return;
  progress_ = Progress;
  // A loop reports every step: the text follows at a pace one can read, not at every step.
  if (!shown_.isValid() || shown_.elapsed() >= 250) ShowElapsed();
}

void TWaitCover::ShowElapsed() {
  if (stopping_ || finished_) return;
  shown_.start();
  QString text = QStringLiteral("実行中です　") + ElapsedText(elapsed_.elapsed());
  if (!progress_.isEmpty()) text += QStringLiteral("　") + progress_;
  if (text == text_->text()) return;
  const bool wider = text.size() > text_->text().size();
  text_->setText(text);
  if (wider) Place();
}

void TWaitCover::Place() {
  setGeometry(host_->rect());
  panel_->adjustSize();
  const QSize size = panel_->sizeHint().boundedTo(rect().size());
  panel_->setGeometry(qMax(0, width() - size.width() - kCoverMargin),
                      qMax(0, height() - size.height() - kCoverMargin), size.width(),
                      size.height());
}

void TWaitCover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The window stays readable; the veil only says that it is not to be used now.
  painter.fillRect(rect(), QColor(96, 96, 96, 48));
}

bool TWaitCover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_) {
    if (event->type() == QEvent::Resize) Place();
    // A control the window adds meanwhile goes under the cover.
    if (event->type() == QEvent::ChildAdded) raise();
  }
  return QWidget::eventFilter(watched, event);
}

// The mouse stops here instead of going on to the window under the veil.
void TWaitCover::mousePressEvent(QMouseEvent* event) {
  event->accept();
}
void TWaitCover::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}
void TWaitCover::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
}
void TWaitCover::wheelEvent(QWheelEvent* event) {
  event->accept();
}
