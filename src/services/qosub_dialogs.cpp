/*
 * Shows the program's modal message boxes and its one-line input box. Message texts are cleaned by
 * prepareText and then go to the platform's MessageDialog or CheckMessageDialog, while the input
 * box is described as a TPrompt and passed to RunPrompt with a callback that builds and runs
 * TInputCheckDialog. Check boxes keep the order of the caller's TCheckList throughout, because
 * promptChecks copies the Booleans in and writeBack copies the states out by position alone.
 */
#include "services/qosub_dialogs.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>

#include <algorithm>

namespace {

// The database driver puts this in front of every error text it passes on.
const QString kDriverPrefix = QStringLiteral("[FireDAC][Phys][PG][libpq] ");

// Every occurrence of the prefix goes, not just a leading one. Because the prefix ends in a space,
// a driver text of prefix plus ": " shrinks to exactly ": ", which is the case replaced here.
QString prepareText(QString text) {
  text.remove(kDriverPrefix);
  if (text == QLatin1String(": ")) text = QStringLiteral("ERROR: SQL構文エラー");
  return text;
}

// n × numerator / denominator, rounded half away from zero.
int mulDiv(int n, int numerator, int denominator) {
  // The product is formed in 64 bits so that it cannot overflow before the division. mulDiv(50, 7,
  // 4) gives (350 + 2) / 4 = 88 for 87.5. The rounding needs a positive denominator; the callers
  // pass 4 or 8.
  const qint64 product = static_cast<qint64>(n) * numerator;
  const qint64 half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

// A null address gives an unchecked box instead of being left out, so positions still match in
// writeBack.
QList<TPromptCheck> promptChecks(const TCheckList& checks) {
  QList<TPromptCheck> list;
  for (const auto& [caption, state] : checks) list.append({caption, state && *state});
  return list;
}

void writeBack(const TCheckList& checks, const QList<bool>& states) {
  for (int i = 0; i < checks.size() && i < states.size(); ++i)
    if (bool* target = checks[i].second) *target = states[i];
}

// The input box, laid out in dialog units of its font like the other dialogs of the program.
class TInputCheckDialog : public QDialog {
 public:
  TInputCheckDialog(const TPrompt& prompt, QWidget* parent) : QDialog(parent) {
    setWindowTitle(prompt.Caption);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    // One horizontal dialog unit is a quarter of the average letter width, one vertical unit an
    // eighth of the text height. With a width of 6, the client area is 270 pixels, the left margin
    // 12 and the field 246, which leaves 12 on the right.
    const QSize unit = GetAveCharSize(fontMetrics());
    const int cx = unit.width();
    const int cy = unit.height();
    const int clientWidth = mulDiv(180, cx, 4);
    const int left = mulDiv(8, cx, 4);
    const int fieldWidth = mulDiv(164, cx, 4);

    auto* label = new QLabel(prompt.Text, this);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setGeometry(left, mulDiv(8, cy, 8), fieldWidth, label->heightForWidth(fieldWidth));

    edit_ = new QLineEdit(prompt.Input, this);
    edit_->setObjectName(QStringLiteral("Edit"));
    if (prompt.Numeric) {
      // Whole numbers only: the numeric edit control lives in the controls library above this
      // one, and the one numeric question (a row count) wants no decimal point.
      edit_->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
    }
    // Set after the initial text, which QLineEdit cuts if it is longer.
    edit_->setMaxLength(prompt.MaxLength);
    // Height 20 as the other dialogs, unless the font needs more.
    edit_->setGeometry(left, label->geometry().bottom() + 1 + 5, fieldWidth,
                       std::max(20, edit_->sizeHint().height()));
    edit_->selectAll();

    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first free row below
    // it.
    int stackBottom = edit_->geometry().bottom() + 1 + 2;
    const int editBottom = stackBottom;
    for (int i = 0; i < prompt.Checks.size(); ++i) {
      auto* box = new QCheckBox(prompt.Checks[i].Caption, this);
      box->setObjectName(QStringLiteral("Check%1").arg(i));
      box->setChecked(prompt.Checks[i].Checked);
      box->setGeometry(left, stackBottom, clientWidth - left, box->sizeHint().height());
      stackBottom = box->geometry().bottom() + 1;
      checks_.append(box);
    }
    // Without boxes the buttons start 16 pixels below the field (2 + 14); with boxes, 5 pixels
    // below the last one (-9 + 14).
    const int buttonTop = (checks_.isEmpty() ? editBottom : stackBottom - 9) + 14;
    const int buttonWidth = mulDiv(50, cx, 4);
    const int buttonHeight = std::max(mulDiv(14, cy, 8), 1);

    auto* ok = new QPushButton(MessageButtonCaption(IDOK), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setGeometry(mulDiv(38, cx, 4), buttonTop, buttonWidth, buttonHeight);
    // done() makes exec() return the ID number itself, which InputBoxCheck compares with IDOK.
    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
    auto* cancel = new QPushButton(MessageButtonCaption(IDCANCEL), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(mulDiv(92, cx, 4), buttonTop, buttonWidth, buttonHeight);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    setFixedSize(clientWidth, buttonTop + buttonHeight + 13);
    edit_->setFocus();
  }

  QString Text() const { return edit_->text(); }
  QList<bool> CheckStates() const {
    QList<bool> states;
    for (const QCheckBox* box : checks_) states.append(box->isChecked());
    return states;
  }

 protected:
  // Escape and the window's close button end here; the base version would return QDialog::Rejected
  // instead of an ID number.
  void reject() override { done(IDCANCEL); }
  void showEvent(QShowEvent* event) override {
    QDialog::showEvent(event);
    // Must follow the base call, which places the dialog itself.
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  }

 private:
  QLineEdit* edit_ = nullptr;
  QList<QCheckBox*> checks_;
};

}  // namespace

int ShowMessageBox(const QString& Text, int Flags) {
  const QString text = prepareText(Text);
  QCoreApplication::processEvents();
  return MessageDialog(ApplicationTitle(), text, Flags);
}

int ShowMessageFmt(const QString& Fmt, const QVariantList& Args, int Flags) {
  return ShowMessageBox(FormatMessageText(Fmt, Args), Flags);
}

int ShowCheckMessageBox(const QString& Text, int Flags, const TCheckList& Checks) {
  // Pending events run before the Booleans are read, so a change made by one of them shows in the
  // boxes.
  QCoreApplication::processEvents();
  const QString text = prepareText(Text);
  QList<TPromptCheck> states = promptChecks(Checks);
  const int result = CheckMessageDialog(ApplicationTitle(), text, Flags, states);
  QList<bool> final;
  for (const TPromptCheck& check : states) final.append(check.Checked);
  writeBack(Checks, final);
  return result >= IDOK && result <= IDNO ? result : 8;
}

bool InputBoxCheck(const QString& Caption, const QString& Prompt, QString& Value, bool Numeric,
                   const TCheckList& Checks) {
  TPrompt prompt;
  prompt.Kind = TPromptKind::InputBox;
  prompt.Caption = Caption;
  prompt.Text = Prompt;
  prompt.Buttons = {IDOK, IDCANCEL};
  prompt.DefaultButton = 0;
  prompt.TabOrder = {0, 1};
  prompt.Checks = promptChecks(Checks);
  prompt.Input = Value;
  prompt.Numeric = Numeric;
  // Nine digits, at most 999999999, fit a 32-bit int. The digit pattern also accepts an empty
  // text.
  prompt.MaxLength = Numeric ? 9 : 255;

  // The dialog lives only inside the callback, so its states and text are copied into the answer
  // before it is destroyed.
  const TPromptAnswer answer = RunPrompt(prompt, [&] {
    TInputCheckDialog dialog(prompt, ActiveDialogParent());
    const int result = dialog.exec();
    return TPromptAnswer{result, dialog.CheckStates(), dialog.Text()};
  });
  if (answer.Result != IDOK) return false;
  if (answer.Input) Value = *answer.Input;
  if (answer.Checks) writeBack(Checks, *answer.Checks);
  return true;
}

// 52 letters measuring 338 pixels together give a width of 6, the half pixel being dropped.
QSize GetAveCharSize(const QFontMetrics& Canvas) {
  QString letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += QLatin1Char(c);
  for (char c = 'a'; c <= 'z'; ++c) letters += QLatin1Char(c);
  return QSize(Canvas.horizontalAdvance(letters) / 52, Canvas.height());
}
