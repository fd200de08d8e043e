#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

QList<int> buttonsFor(int type) {
  // The six standard sets; other values are tested bit by bit in this order and the last test
  // that matches wins, so that a combined value still gives one of the standard sets.
  QList<int> buttons{IDOK};
  if (type & 0x1) buttons = {IDOK, IDCANCEL};
  if (type & 0x2) buttons = {IDABORT, IDRETRY, IDIGNORE};
  if ((type & 0x3) == 0x3) buttons = {IDYES, IDNO, IDCANCEL};
  if (type & 0x4) buttons = {IDYES, IDNO};
  if ((type & 0x5) == 0x5) buttons = {IDRETRY, IDCANCEL};
  return buttons;
}

TPromptIcon iconFor(int flags, bool withChecks) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONSTOP:
      return TPromptIcon::Error;
    case MB_ICONQUESTION:
      return TPromptIcon::Question;
    case MB_ICONWARNING:
      return TPromptIcon::Warning;
    case MB_ICONINFORMATION:
      return TPromptIcon::Information;
    default:
      return withChecks ? TPromptIcon::Information : TPromptIcon::None;
  }
}

QString buttonName(int result) {
  switch (result) {
    case IDOK:
      return QStringLiteral("OK");
    case IDCANCEL:
      return QStringLiteral("Cancel");
    case IDABORT:
      return QStringLiteral("Abort");
    case IDRETRY:
      return QStringLiteral("Retry");
    case IDIGNORE:
      return QStringLiteral("Ignore");
    case IDYES:
      return QStringLiteral("Yes");
    case IDNO:
      return QStringLiteral("No");
  }
  return {};
}

QStyle::StandardPixmap pixmapFor(TPromptIcon icon) {
  switch (icon) {
    case TPromptIcon::Error:
      return QStyle::SP_MessageBoxCritical;
    case TPromptIcon::Question:
      return QStyle::SP_MessageBoxQuestion;
    case TPromptIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

TPrompt promptFor(TPromptKind kind, const QString& caption, const QString& text, int flags,
                  const TMessageLayout& layout) {
  TPrompt prompt;
  prompt.Kind = kind;
  prompt.Caption = caption;
  prompt.Text = text;
  prompt.Flags = flags;
  prompt.Buttons = layout.Buttons;
  prompt.DefaultButton = layout.DefaultButton;
  prompt.TabOrder = layout.TabOrder;
  prompt.Icon = layout.Icon;
  return prompt;
}

}  // namespace

TMessageLayout MessageBoxLayout(int flags, bool withChecks) {
  TMessageLayout layout;
  layout.Buttons = buttonsFor(flags & MB_TYPEMASK);
  layout.Icon = iconFor(flags, withChecks);

  // MB_DEFBUTTONn names the n-th button; a number past the last button keeps the first.
  const int wanted = (flags & 0x300) >> 8;
  if (wanted < layout.Buttons.size()) layout.DefaultButton = wanted;

  // The default button comes first in the tab order and the buttons before it move to the end.
  for (int i = 0; i < layout.Buttons.size(); ++i)
    layout.TabOrder.append((layout.DefaultButton + i) % layout.Buttons.size());

  // Esc and the close button answer Cancel, or OK on a box that has nothing else. A plain
  // question without either (Yes/No, Abort/Retry/Ignore) has no way out but its buttons; the
  // dialog with check boxes can always be closed and then answers 0.
  if (layout.Buttons.contains(IDCANCEL))
    layout.EscapeResult = IDCANCEL;
  else if (layout.Buttons == QList<int>{IDOK})
    layout.EscapeResult = IDOK;
  else
    layout.EscapeResult = withChecks ? 0 : -1;
  return layout;
}

QString MessageButtonCaption(int result) {
  switch (result) {
    case IDOK:
      return QStringLiteral("OK");
    case IDCANCEL:
      return QStringLiteral("キャンセル");
    case IDABORT:
      return QStringLiteral("中止(&A)");
    case IDRETRY:
      return QStringLiteral("再試行(&R)");
    case IDIGNORE:
      return QStringLiteral("無視(&I)");
    case IDYES:
      return QStringLiteral("はい(&Y)");
    case IDNO:
      return QStringLiteral("いいえ(&N)");
  }
  return {};
}

QWidget* ActiveDialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

TMessageDialog::TMessageDialog(const TPrompt& prompt, int escapeResult, QWidget* parent)
    : QDialog(parent), escapeResult_(escapeResult) {
  setWindowTitle(prompt.Caption);
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                 ~Qt::WindowContextHelpButtonHint);
  setModal(true);

  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  grid->setHorizontalSpacing(16);

  if (prompt.Icon != TPromptIcon::None) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    image->setPixmap(style()->standardIcon(pixmapFor(prompt.Icon), nullptr, this).pixmap(size));
    image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(image, 0, 0, 1 + prompt.Checks.size(), 1, Qt::AlignTop);
  }

  auto* message = new QLabel(prompt.Text, this);
  message->setObjectName(QStringLiteral("Message"));
  message->setTextFormat(Qt::PlainText);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Long server messages wrap at a readable width instead of widening the dialog past the screen.
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const int maxWidth = screen ? std::max(320, screen->availableGeometry().width() * 3 / 5) : 640;
  const int natural = message->fontMetrics().boundingRect(QRect(), 0, prompt.Text).width();
  if (natural > maxWidth) {
    message->setWordWrap(true);
    message->setMinimumWidth(maxWidth);
  }
  // A text taller than most of the screen (a server error listing the objects that depend on a
  // role) scrolls, so that the dialog and its buttons stay on the screen.
  const int maxHeight = screen ? std::max(200, screen->availableGeometry().height() * 3 / 5) : 480;
  const int height = message->wordWrap() ? message->heightForWidth(message->minimumWidth())
                                         : message->sizeHint().height();
  if (height > maxHeight) {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MessageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(message);
    scroll->setFixedHeight(maxHeight);
    scroll->setMinimumWidth(std::min(maxWidth, message->sizeHint().width()) +
                            scroll->verticalScrollBar()->sizeHint().width());
    grid->addWidget(scroll, 0, 1);
  } else {
    grid->addWidget(message, 0, 1);
  }

  for (int i = 0; i < prompt.Checks.size(); ++i) {
    auto* box = new QCheckBox(prompt.Checks[i].Caption, this);
    box->setObjectName(QStringLiteral("Check%1").arg(i));
    box->setChecked(prompt.Checks[i].Checked);
    grid->addWidget(box, 1 + i, 1);
    checks_.append(box);
  }

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 8, 0, 0);
  row->addStretch();
  for (int result : prompt.Buttons) {
    auto* button = new QPushButton(MessageButtonCaption(result), this);
    button->setObjectName(buttonName(result));
    button->setMinimumWidth(std::max(75, button->sizeHint().width()));
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    row->addWidget(button);
    buttons_.append(button);
  }
  row->addStretch();
  grid->addLayout(row, 1 + prompt.Checks.size(), 0, 1, 2);

  // Tab order: the buttons in the prompt's order, then the check boxes.
  QList<QWidget*> chain;
  for (int index : prompt.TabOrder) chain.append(buttons_.value(index));
  for (QCheckBox* box : checks_) chain.append(box);
  chain.removeAll(nullptr);
  for (int i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);

  if (QPushButton* def = buttons_.value(prompt.DefaultButton)) {
    def->setDefault(true);
    def->setFocus();
  }
}

QPushButton* TMessageDialog::Button(int result) const {
  for (QPushButton* button : buttons_)
    if (button->objectName() == buttonName(result)) return button;
  return nullptr;
}

QList<bool> TMessageDialog::CheckStates() const {
  QList<bool> states;
  for (const QCheckBox* box : checks_) states.append(box->isChecked());
  return states;
}

void TMessageDialog::reject() {
  if (escapeResult_ >= 0) done(escapeResult_);
}

void TMessageDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

int MessageDialog(const QString& caption, const QString& text, int flags) {
  const TMessageLayout layout = MessageBoxLayout(flags, false);
  const TPrompt prompt = promptFor(TPromptKind::MessageBox, caption, text, flags, layout);
  const TPromptAnswer answer = RunPrompt(prompt, [&] {
    TMessageDialog dialog(prompt, layout.EscapeResult, ActiveDialogParent());
    return TPromptAnswer{dialog.exec(), std::nullopt, std::nullopt};
  });
  // A box closed without a button answers as Esc would.
  if (answer.Result == 0 && layout.EscapeResult > 0) return layout.EscapeResult;
  return answer.Result;
}

int CheckMessageDialog(const QString& caption, const QString& text, int flags,
                       QList<TPromptCheck>& checks) {
  const TMessageLayout layout = MessageBoxLayout(flags, true);
  TPrompt prompt = promptFor(TPromptKind::CheckMessageBox, caption, text, flags, layout);
  prompt.Checks = checks;
  const TPromptAnswer answer = RunPrompt(prompt, [&] {
    TMessageDialog dialog(prompt, layout.EscapeResult, ActiveDialogParent());
    const int result = dialog.exec();
    return TPromptAnswer{result, dialog.CheckStates(), std::nullopt};
  });
  if (answer.Checks) {
    for (int i = 0; i < checks.size() && i < answer.Checks->size(); ++i)
      checks[i].Checked = answer.Checks->at(i);
  }
  return answer.Result;
}
