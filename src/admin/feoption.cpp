/*
 * Runs the modal editor options dialog on a working copy of the caller's settings. ShowOptions
 * copies the caller's TEditorProp into FSampleProp and fills the controls from it; the handlers
 * write each change into that copy, and ApplySample shows it in the sample editor. Colours take
 * another path: FormShow creates a colour manager that gets pointers to the colour fields inside
 * FSampleProp and reports back through DoColorChange. The reserved words stay plain text in their
 * page until OK. Only btnOkClick writes through FEditorProp, after its checks have passed, so
 * Cancel leaves the caller's settings as they were.
 */
#include "admin/feoption.h"

#include "admin/screenfonts.h"
#include "controls/qostdctl.h"
#include "platform/editor/editor.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_editorsettings.h"
#include "services/qosub_globals.h"
#include "services/qosub_keywords.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

// Shared by the dialog's own help context and the help button, so both lead to the same topic.
constexpr int kHelpContext = 50200;
// Both bounds belong to the size list, which has 43 entries (8 to 50). When the dialog opens, a
// stored size outside them, such as 7 or 60, matches no entry and FormShow falls back to the first
// one, 8.
constexpr int kMinFontSize = 8;
constexpr int kMaxFontSize = 50;

// The colour items of the list, in order: caption, then where its colours live in the settings
// (a mark has no background).
struct TColorItem {
  // UTF-8 bytes, so it has to be read with QString::fromUtf8.
  const char* Caption;
  // Color and BkColor are set together for a text item and are both null for a mark.
  // lstColorsClick applies them without a further test whenever Mark is null, so an entry needs
  // either Mark or this pair.
  TColor TEditorProp::*Color;
  TColor TEditorProp::*BkColor;
  // Non-null makes the entry a mark; this pointer alone decides which way lstColorsClick binds the
  // item.
  TColor TEditorMarkProp::*Mark;
};
// The position here is the row in lstColors, and lstColorsClick uses the row directly as index.
// Keep the array size equal to the number of entries: a missing one would be filled with null
// pointers, its caption included.
const std::array<TColorItem, 10> kColorItems{{
    {"基本色", &TEditorProp::FontColor, &TEditorProp::Color, nullptr},
    {"コメント", &TEditorProp::CommentColor, &TEditorProp::CommentBkColor, nullptr},
    {"リテラル値", &TEditorProp::ConstColor, &TEditorProp::ConstBkColor, nullptr},
    {"予約語", &TEditorProp::ReserveColor, &TEditorProp::ReserveBkColor, nullptr},
    {"EOF記号", nullptr, nullptr, &TEditorMarkProp::EOFColor},
    {"改行記号", nullptr, nullptr, &TEditorMarkProp::CRColor},
    {"半角スペース記号", nullptr, nullptr, &TEditorMarkProp::SemiSpaceColor},
    {"全角スペース記号", nullptr, nullptr, &TEditorMarkProp::SpaceColor},
    {"下線", nullptr, nullptr, &TEditorMarkProp::ULColor},
    {"検索結果", &TEditorProp::SearchColor, &TEditorProp::SearchBkColor, nullptr},
}};

// Holds a block comment, a line comment, a literal, reserved words, a tab and line breaks, so that
// a change to those colours has something to show on.
const QString kSampleText = QStringLiteral(
    "/* 表示サンプル */\n"
    "SELECT COL01, 'ABC' FROM SAMPLE01\n"
    "\tORDER BY 1; -- COL01 でソート");

// "予約語に空白が含まれているため登録できません。" speaks of the blanks a word cannot hold.
bool HasBlank(const QString& Word) {
  // The caller passes a trimmed word, so a blank found here lies inside it: "GROUP BY" is refused,
  // " GROUP " is not. U+3000 is the full-width space. An empty word has no blank.
  for (const QChar c : Word)
    if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000)) return true;
  return false;
}

}  // namespace

TfrmEditorOption::TfrmEditorOption(QWidget* AOwner) : QDialog(AOwner) {
  // Only builds and connects the controls. Their values, the font list and the colour manager come
  // with ShowOptions, so FViewColorManager is still null after construction.
  CreateComponents();
}

// Members are destroyed in reverse order and before the QDialog base deletes the child widgets.
// The colour manager therefore goes before both the colour fields of FSampleProp and the controls
// it was given.
TfrmEditorOption::~TfrmEditorOption() = default;

// The dialog lives for this one call. EditorProp is changed only when the result is true.
bool TfrmEditorOption::ShowWindow(TEditorProp& EditorProp) {
  TfrmEditorOption form(QApplication::activeWindow());
  return form.ShowOptions(EditorProp) == QDialog::Accepted;
}

QStringList TfrmEditorOption::LoadFontNames(const QString& Current) {
  QStringList names;
  for (const QString& name : ScreenFontNames({Current}))
    if (IsFixedPitchFont(name)) names.append(name);
  // Removing the name before appending it puts it in the list exactly once and last, whether or
  // not the fixed-pitch filter let it through: A, MS UI Gothic, B becomes A, B, MS UI Gothic. The
  // result is thus never empty, which FormShow relies on when it falls back to item 0.
  names.removeAll(QStringLiteral("MS UI Gothic"));
  names.append(QStringLiteral("MS UI Gothic"));
  return names;
}

void TfrmEditorOption::CreateComponents() {
  setObjectName(QStringLiteral("frmEditorOption"));
  setWindowTitle(QStringLiteral("エディタオプション"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  SetHelpContext(this, kHelpContext);

  pagOption = new QTabWidget(this);
  pagOption->setObjectName(QStringLiteral("pagOption"));

  // ---- 全般 ----
  tabGeneral = new QWidget;
  tabGeneral->setObjectName(QStringLiteral("tabGeneral"));
  grpCaret = new QGroupBox(QStringLiteral("　編集時の動作 "), tabGeneral);
  // Stores the new box in the member passed by reference and also returns it, so that the call can
  // stand inside addWidget. The object name is read as Latin-1, the caption as UTF-8.
  auto makeCheck = [](QWidget* parent, TqoCheckBox*& box, const char* name, const char* caption) {
    box = new TqoCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
  };
  auto* caret = new QVBoxLayout(grpCaret);
  caret->addWidget(makeCheck(grpCaret, chkFreeCaret, "chkFreeCaret",
                             "フリーカーソル ( 改行コードを超えてカーソルを移動できる )"));
  caret->addWidget(makeCheck(grpCaret, chkAutoIndent, "chkAutoIndent", "オートインデント"));
  caret->addWidget(makeCheck(grpCaret, chkBackSpaceUnIndent, "chkBackSpaceUnIndent",
                             "バックスペース アンインデント"));
  caret->addWidget(makeCheck(grpCaret, chkInTab, "chkInTab", "タブ文字上を移動可能にする"));
  caret->addWidget(
      makeCheck(grpCaret, chkNextLine, "chkNextLine", "行末から次行の先頭にカーソルを移動する"));
  caret->addWidget(
      makeCheck(grpCaret, chkTabIndent, "chkTabIndent", "タブ文字を使ってインデントする"));
  caret->addWidget(makeCheck(grpCaret, chkSoftTab, "chkSoftTab", "タブ文字を空白に置き換える"));
  auto* tabSize = new QHBoxLayout;
  auto* lblTabSize = new QLabel(QStringLiteral("タブ文字数"), grpCaret);
  spnTabSize = new QSpinBox(grpCaret);
  spnTabSize->setObjectName(QStringLiteral("spnTabSize"));
  // Starting from 2, the arrows reach 2, 4, 6 and 8. QSpinBox also clamps values set by code, so a
  // stored 16 appears as 8.
  spnTabSize->setRange(2, 8);
  spnTabSize->setSingleStep(2);
  // Chosen with the arrows only.
  if (auto* edit = spnTabSize->findChild<QLineEdit*>()) edit->setReadOnly(true);
  spnTabSize->setFixedWidth(60);
  lblTabSize->setBuddy(spnTabSize);
  tabSize->addWidget(lblTabSize);
  tabSize->addWidget(spnTabSize);
  tabSize->addStretch(1);
  caret->addLayout(tabSize);
  caret->addWidget(
      makeCheck(grpCaret, chkSelMove, "chkSelMove", "選択領域のマウス・ドラッグを許可"));
  auto* general = new QVBoxLayout(tabGeneral);
  general->addWidget(grpCaret);
  general->addStretch(1);
  pagOption->addTab(tabGeneral, QStringLiteral("全般"));

  // ---- 色・フォント ----
  tabColor = new QWidget;
  tabColor->setObjectName(QStringLiteral("tabColor"));
  auto* lblFontName = new QLabel(QStringLiteral("フォント"), tabColor);
  lstFontName = new QListWidget(tabColor);
  lstFontName->setObjectName(QStringLiteral("lstFontName"));
  lblFontName->setBuddy(lstFontName);
  auto* lblFontSize = new QLabel(QStringLiteral("サイズ"), tabColor);
  txtFontSize = new TqoNumEdit(tabColor);
  txtFontSize->setObjectName(QStringLiteral("txtFontSize"));
  // Two digits are enough for each size in the list.
  txtFontSize->setMaxLength(2);
  lblFontSize->setBuddy(txtFontSize);
  lstFontSize = new QListWidget(tabColor);
  lstFontSize->setObjectName(QStringLiteral("lstFontSize"));
  for (int size = kMinFontSize; size <= kMaxFontSize; ++size)
    lstFontSize->addItem(QString::number(size));
  lstFontSize->setFixedWidth(56);
  txtFontSize->setFixedWidth(56);

  lstColors = new QListWidget(tabColor);
  lstColors->setObjectName(QStringLiteral("lstColors"));
  for (const TColorItem& item : kColorItems) lstColors->addItem(QString::fromUtf8(item.Caption));
  grdColors = new TColorGrid(tabColor);
  grdColors->setObjectName(QStringLiteral("grdColors"));
  grdColors->setFixedSize(112, 112);
  pnlColors = new QFrame(tabColor);
  pnlColors->setObjectName(QStringLiteral("pnlColors"));
  pnlColors->setFrameShape(QFrame::Panel);
  pnlColors->setFrameShadow(QFrame::Sunken);
  pnlColors->setFixedSize(112, 26);
  auto* lblNone = new QLabel(QStringLiteral("指定なし"), pnlColors);
  lblFG = new QLabel(QStringLiteral("FG"), pnlColors);
  lblFG->setObjectName(QStringLiteral("lblFG"));
  lblBG = new QLabel(QStringLiteral("BG"), pnlColors);
  lblBG->setObjectName(QStringLiteral("lblBG"));
  auto* none = new QHBoxLayout(pnlColors);
  none->setContentsMargins(4, 0, 4, 0);
  none->addWidget(lblFG);
  none->addStretch(1);
  none->addWidget(lblNone);
  none->addStretch(1);
  none->addWidget(lblBG);
  // A release anywhere on the panel, its texts included, is a release on the panel.
  for (QWidget* w : std::initializer_list<QWidget*>{pnlColors, lblNone, lblFG, lblBG})
    w->installEventFilter(this);

  grpStyle = new QGroupBox(QStringLiteral(" スタイル "), tabColor);
  chkBold = new QCheckBox(QStringLiteral("太字"), grpStyle);
  chkUnderline = new QCheckBox(QStringLiteral("下線"), grpStyle);
  chkItalic = new QCheckBox(QStringLiteral("斜体"), grpStyle);
  auto* style = new QVBoxLayout(grpStyle);
  style->addWidget(chkBold);
  style->addWidget(chkUnderline);
  style->addWidget(chkItalic);
  // The group stays hidden, but its three boxes must exist because FormShow hands them to the
  // colour manager.
  grpStyle->hide();

  makeCheck(tabColor, chkLeftBarVisible, "chkLeftBarVisible", "行番号を表示する");
  makeCheck(tabColor, chkRulerVisible, "chkRulerVisible", "ルーラーを表示する");
  rdoRulerRange = new TRadioGroup(QStringLiteral(" ルーラー単位 "), tabColor);
  rdoRulerRange->setObjectName(QStringLiteral("rdoRulerRange"));
  // The order matters: index 0 is 10 and index 1 is 8, both in ShowOptions and in the OnClick
  // handler.
  rdoRulerRange->SetItems({QStringLiteral("10"), QStringLiteral("8")});
  rdoRulerRange->SetColumns(2);

  auto* fontColumn = new QGridLayout;
  fontColumn->addWidget(lblFontName, 0, 0);
  fontColumn->addWidget(lblFontSize, 0, 1);
  fontColumn->addWidget(lstFontName, 1, 0, 2, 1);
  fontColumn->addWidget(txtFontSize, 1, 1);
  fontColumn->addWidget(lstFontSize, 2, 1);
  fontColumn->setColumnStretch(0, 1);
  auto* colorColumn = new QGridLayout;
  colorColumn->addWidget(lstColors, 0, 0, 3, 1);
  colorColumn->addWidget(grdColors, 0, 1);
  colorColumn->addWidget(pnlColors, 1, 1);
  colorColumn->setRowStretch(2, 1);
  auto* marks = new QHBoxLayout;
  marks->addWidget(chkLeftBarVisible);
  marks->addWidget(chkRulerVisible);
  marks->addWidget(rdoRulerRange);
  marks->addStretch(1);
  auto* colors = new QGridLayout(tabColor);
  colors->addLayout(fontColumn, 0, 0);
  colors->addLayout(colorColumn, 0, 1);
  colors->addLayout(marks, 1, 0, 1, 2);
  colors->setColumnStretch(0, 1);
  colors->setColumnStretch(1, 1);
  pagOption->addTab(tabColor, QStringLiteral("色・フォント"));

  // ---- 予約語 ----
  tabReserve = new QWidget;
  tabReserve->setObjectName(QStringLiteral("tabReserve"));
  txtReserve = new QPlainTextEdit(tabReserve);
  txtReserve->setObjectName(QStringLiteral("txtReserve"));
  txtReserve->setLineWrapMode(QPlainTextEdit::NoWrap);
  btnInitReserveword = new QPushButton(QStringLiteral("初期値"), tabReserve);
  btnInitReserveword->setObjectName(QStringLiteral("btnInitReserveword"));
  auto* reserve = new QHBoxLayout(tabReserve);
  reserve->addWidget(txtReserve, 1);
  reserve->addWidget(btnInitReserveword, 0, Qt::AlignTop);
  pagOption->addTab(tabReserve, QStringLiteral("予約語"));

  // ---- sample and buttons ----
  txtSample = new TEditor(this);
  txtSample->setObjectName(QStringLiteral("txtSample"));
  txtSample->SetReadOnly(true);
  txtSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Shown, not used: it takes no focus and no mouse.
  txtSample->setFocusPolicy(Qt::NoFocus);
  txtSample->setAttribute(Qt::WA_TransparentForMouseEvents);
  txtSample->setFixedHeight(110);

  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnHelp = new QPushButton(QStringLiteral("ヘルプ"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pagOption, 1);
  layout->addWidget(txtSample);
  layout->addLayout(buttons);
  setFixedSize(560, 520);

  // ---- events ----
  connect(btnOk, &QPushButton::clicked, this, Guarded([this](bool) { btnOkClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [](bool) { HelpContext(kHelpContext); });
  connect(btnInitReserveword, &QPushButton::clicked, this,
          Guarded([this](bool) { btnInitReservewordClick(); }));
  // This signal follows the keyboard and calls to setCurrentRow as well as the mouse, so FormShow
  // reaches the handler through it too.
  connect(lstColors, &QListWidget::currentRowChanged, this,
          Guarded([this](int) { lstColorsClick(); }));
  // itemClicked comes from the user's click, not from setCurrentItem. FormShow therefore has to
  // store the font name in FSampleProp itself.
  connect(lstFontName, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    FSampleProp.FontName = item->text();
    ApplySample();
  });
  // A chosen size goes through the text field, whose textChanged then updates the sample. Typed
  // and clicked sizes share that one path.
  connect(lstFontSize, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { txtFontSize->setText(item->text()); });
  connect(txtFontSize, &QLineEdit::textChanged, this, [this] { txtFontSizeChange(); });

  struct TCaretBox {
    TqoCheckBox* box;
    bool TEditorCaretProp::*field;
  };
  // Ties each box to its bool in TEditorCaretProp, so a new caret option needs a row here and a
  // setChecked in ShowOptions. The lambda copies b because the list no longer exists once the loop
  // has ended.
  for (const TCaretBox& b : std::initializer_list<TCaretBox>{
           {chkFreeCaret, &TEditorCaretProp::FreeCaret},
           {chkAutoIndent, &TEditorCaretProp::AutoIndent},
           {chkBackSpaceUnIndent, &TEditorCaretProp::BackSpaceUnIndent},
           {chkInTab, &TEditorCaretProp::InTab},
           {chkNextLine, &TEditorCaretProp::NextLine},
           {chkTabIndent, &TEditorCaretProp::TabIndent},
           {chkSoftTab, &TEditorCaretProp::SoftTab},
           {chkSelMove, &TEditorCaretProp::SelMove}})
    connect(b.box, &TqoCheckBox::Click, this, [this, b] {
      FSampleProp.Caret.*b.field = b.box->isChecked();
      ApplySample();
    });
  // valueChanged also fires when ShowOptions sets the value. The handler then stores the value,
  // clamped if need be, while FShowing keeps the sample from being redrawn.
  connect(spnTabSize, &QSpinBox::valueChanged, this, [this](int value) {
    FSampleProp.Caret.TabSize = value;
    ApplySample();
  });
  connect(chkLeftBarVisible, &TqoCheckBox::Click, this, [this] {
    FSampleProp.ShowRecNo = chkLeftBarVisible->isChecked();
    ApplySample();
  });
  connect(chkRulerVisible, &TqoCheckBox::Click, this, [this] {
    FSampleProp.ShowRuler = chkRulerVisible->isChecked();
    ApplySample();
  });
  rdoRulerRange->OnClick = [this] {
    // Any index other than 1, no selection included, gives 10.
    FSampleProp.RulerSize = rdoRulerRange->ItemIndex() == 1 ? 8 : 10;
    ApplySample();
  };
}

// Handles mouse releases on the "指定なし" panel and on the labels inside it, since a label would
// otherwise receive the event in the panel's place. Until FormShow has created the colour manager,
// events pass on untouched.
bool TfrmEditorOption::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && FViewColorManager &&
      (watched == pnlColors || (watched->parent() == pnlColors && watched->isWidgetType()))) {
    // The cast is valid because the event type was tested above.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    RunGuarded([&] { FViewColorManager->PanelMouseUp(mouse->button()); });
    // Ends the event here, so that a release on a label is not handled a second time by the panel.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmEditorOption::ApplySample() {
  // While ShowOptions fills the controls, their signals land here half-way through. The handlers
  // still write to FSampleProp, and ShowOptions applies the finished settings once at the end.
  if (FShowing) return;
  txtSample->AssignProperties(FSampleProp);
}

int TfrmEditorOption::ShowOptions(TEditorProp& EditorProp) {
  // Only the address is kept and btnOkClick writes through it, so EditorProp must outlive the
  // modal loop.
  FEditorProp = &EditorProp;
  FSampleProp = EditorProp;
  FShowing = true;
  // Called directly because ApplySample does nothing while FShowing is set.
  txtSample->AssignProperties(FSampleProp);
  chkFreeCaret->setChecked(FSampleProp.Caret.FreeCaret);
  chkAutoIndent->setChecked(FSampleProp.Caret.AutoIndent);
  chkBackSpaceUnIndent->setChecked(FSampleProp.Caret.BackSpaceUnIndent);
  chkInTab->setChecked(FSampleProp.Caret.InTab);
  chkNextLine->setChecked(FSampleProp.Caret.NextLine);
  chkTabIndent->setChecked(FSampleProp.Caret.TabIndent);
  chkSoftTab->setChecked(FSampleProp.Caret.SoftTab);
  spnTabSize->setValue(FSampleProp.Caret.TabSize);
  chkSelMove->setChecked(FSampleProp.Caret.SelMove);
  chkRulerVisible->setChecked(FSampleProp.ShowRuler);
  rdoRulerRange->SetItemIndex(FSampleProp.RulerSize == 8 ? 1 : 0);
  chkLeftBarVisible->setChecked(FSampleProp.ShowRecNo);
  // One word per line. Edits to this text do not reach FSampleProp until OK reads them back.
  txtReserve->setPlainText(FSampleProp.ReserveWordList.join(QLatin1Char('\n')));
  pagOption->setCurrentWidget(tabGeneral);
  // Has to run while FShowing is still set, since it triggers the size and colour handlers, and
  // before ApplySample, since it may replace a font name or size that the lists do not offer.
  FormShow();
  FShowing = false;
  ApplySample();
  return exec();
}

void TfrmEditorOption::FormShow() {
  txtSample->Lines().SetText(kSampleText);
  // Must exist before a colour row is selected, because lstColorsClick returns at once without it.
  FViewColorManager = std::make_unique<TEditorColorManager>(grdColors, pnlColors, lblBG, lblFG,
                                                            chkBold, chkUnderline, chkItalic);
  FViewColorManager->OnChange = [this] { DoColorChange(); };

  lstFontName->clear();
  lstFontName->addItems(LoadFontNames(FSampleProp.FontName));
  const QList<QListWidgetItem*> font =
      lstFontName->findItems(FSampleProp.FontName, Qt::MatchExactly);
  // A font missing from the list is replaced by the first entry. The next lines store that name,
  // so the sample uses the font that the list shows as selected.
  QListWidgetItem* fontItem = font.isEmpty() ? lstFontName->item(0) : font.first();
  lstFontName->setCurrentItem(fontItem);
  FSampleProp.FontName = fontItem->text();

  const QList<QListWidgetItem*> size =
      lstFontSize->findItems(QString::number(FSampleProp.FontSize), Qt::MatchExactly);
  QListWidgetItem* sizeItem = size.isEmpty() ? lstFontSize->item(0) : size.first();
  lstFontSize->setCurrentItem(sizeItem);
  // Keeps the setting equal to the selected entry after a fallback: a stored 60 becomes 8 here and
  // in the text field.
  FSampleProp.FontSize = sizeItem->text().toInt();
  txtFontSize->setText(sizeItem->text());

  lstColors->setCurrentRow(0);
  // setCurrentRow emits nothing when row 0 is already current, as on a second showing. The
  // explicit call makes sure the new colour manager is bound to an item.
  lstColorsClick();
}

void TfrmEditorOption::txtFontSizeChange() {
  bool ok = false;
  const int size = txtFontSize->text().trimmed().toInt(&ok);
  // Text that is no number, such as an empty field during typing, shows the sample at size 10; the
  // field itself is left as typed.
  FSampleProp.FontSize = ok ? size : 10;
  ApplySample();
}

// Binds the colour manager to the selected item by passing addresses inside FSampleProp, so its
// choices land there directly. These addresses stay valid because FSampleProp is a member that is
// assigned to, never replaced.
void TfrmEditorOption::lstColorsClick() {
  if (!FViewColorManager) return;
  const int row = lstColors->currentRow();
  // The row is -1 when nothing is selected; the manager is then unbound instead of keeping the
  // previous item.
  if (row < 0 || row >= int(kColorItems.size())) {
    FViewColorManager->Clear();
    return;
  }
  const TColorItem& item = kColorItems[size_t(row)];
  // Row 4, for example, has a Mark and binds Marks.EOFColor alone, while row 1 has none and binds
  // CommentColor with CommentBkColor.
  if (item.Mark)
    FViewColorManager->SetEditorMark(&(FSampleProp.Marks.*item.Mark));
  else
    FViewColorManager->SetFountainColor(&(FSampleProp.*item.Color), &(FSampleProp.*item.BkColor));
}

void TfrmEditorOption::DoColorChange() {
  // The marks are shown exactly when they have a colour; the comment bracket pair is drawn in
  // the comment colours.
  for (TEditorBracket& bracket : FSampleProp.Brackets)
    if (bracket.Start == QLatin1String("/*")) {
      // A bracket pair carries colours of its own, so they are copied again after every change,
      // whichever item was edited. Pairs with another start keep theirs.
      bracket.Color = FSampleProp.CommentColor;
      bracket.BkColor = FSampleProp.CommentBkColor;
    }
  ApplySample();
}

// Replaces only the text of the page after a confirmation; the list takes effect with OK, and
// Cancel drops it.
void TfrmEditorOption::btnInitReservewordClick() {
  if (ShowMessageBox(QStringLiteral("予約語を初期値に戻しますか？"), MB_YESNO | MB_ICONQUESTION) !=
      IDYES)
    return;
  QStringList words;
  GetKeywordList(words);
  SortReserveWords(words);
  txtReserve->setPlainText(words.join(QLatin1Char('\n')));
}

// For example " A ", "", "", "B", "" is joined to A, three breaks, B, one break. The single pass
// turns the three breaks into two, and the final break is dropped, giving "A", "", "B".
QStringList ReserveWordLines(const QStringList& Lines) {
  // The lines keep the order the user gave them: each trimmed, leading empty lines dropped and
  // each pair of line breaks made one in a single pass (a run of empty lines shrinks by half).
  QStringList trimmed;
  // Trimming comes first, so that a line of blanks counts as an empty line in the steps below.
  for (const QString& line : Lines) trimmed.append(line.trimmed());
  QString text = trimmed.join(QLatin1Char('\n'));
  while (text.startsWith(QLatin1Char('\n'))) text.remove(0, 1);
  text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
  // Splitting an empty text would give one empty word instead of no words.
  if (text.isEmpty()) return {};
  QStringList words = text.split(QLatin1Char('\n'));
  // A final line break ends the last line; it starts no further one.
  if (words.size() > 1 && words.last().isEmpty()) words.removeLast();
  return words;
}

// Makes all its checks before it stores anything. A refusal brings up the page concerned, shows a
// message, sets the focus and leaves through Abort(), so accept() is not reached and the dialog
// stays open with nothing handed over.
void TfrmEditorOption::btnOkClick() {
  if (txtFontSize->ValueInt() == 0) {
    // The page has to be in front before the field on it can take the focus.
    pagOption->setCurrentWidget(tabColor);
    ShowMessageBox(QStringLiteral("サイズは1以上の整数で入力して下さい。"), MB_ICONWARNING);
    txtFontSize->setFocus();
    Abort();
  }
  const QStringList lines = txtReserve->toPlainText().split(QLatin1Char('\n'));
  for (const QString& line : lines) {
    // Trimmed as ReserveWordLines does it, so blanks around a word are accepted and only inner
    // ones are refused.
    const QString word = line.trimmed();
    if (HasBlank(word)) {
      pagOption->setCurrentWidget(tabReserve);
      ShowMessageBox(
          QStringLiteral("予約語に空白が含まれているため登録できません。(") + word + u')', MB_OK);
      txtReserve->setFocus();
      Abort();
    }
  }
  const QStringList words = ReserveWordLines(lines);

  FSampleProp.ReserveWordList = words;
  // Besides the caller's settings, the shared list is updated too.
  ReserveWordList = words;
  // Applied directly and then read back from the sample, so the caller receives the properties as
  // the editor holds them, with the new words included.
  txtSample->AssignProperties(FSampleProp);
  *FEditorProp = txtSample->Properties();
  accept();
}
