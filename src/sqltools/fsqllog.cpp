/*
 * Shows the SQL history in a modal dialog, where the user previews, searches, reorders and deletes
 * entries and picks one. A row number of lstSQL is at the same time the index into SQLHistoryList,
 * so deleting and moving have to change both. Texts are not kept with the rows: EntryText reads an
 * entry's file again for the list, the preview and the search. ShowWindow fills the list, runs the
 * dialog and returns the row left current, or -1 for none; done goes through FormClose first,
 * which settles that row.
 */
#include "sqltools/fsqllog.h"

#include "controls/commandtoolbar.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "platform/exceptions.h"
#include "platform/formatsettings.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "platform/ui/textfile.h"
#include "services/qoreg.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_sqlhistory.h"
#include "workspace/displayoptions.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString kSettings = QStringLiteral("SQLLOG");
constexpr int kMarkRole = Qt::UserRole + 1;

// Upper case of the ASCII letters only, as the search compares.
QString AsciiUpper(const QString& Text) {
  QString upper = Text;
  for (QChar& c : upper)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 'a' + 'A');
  return upper;
}

// A time in the run-time formats of the list.
QString TimeText(const QDateTime& Time) {
  return Time.toString(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat);
}

// The text of entry Index; nothing when its file cannot be read.
std::optional<QString> EntryText(int Index) {
  const QString path = SQLHistoryFilePath(Index);
  if (path.isEmpty()) return std::nullopt;
  // One unreadable file must not stop the list from filling, so the error becomes an absent text.
  try {
    return ReadTextFile(path, GetFileEncoding());
  } catch (const Exception&) {
    return std::nullopt;
  }
}

}  // namespace

// The form lives on the stack, so the row is taken after exec and before the form goes. By then
// done has run FormClose, which has either kept the current row or cleared it.
int TfrmSQLLog::ShowWindow(TqoForm* AOwner) {
  TfrmSQLLog form(AOwner);
  if (AOwner) {
    form.setWindowIcon(AOwner->windowIcon());
    const QPoint origin = AOwner->mapToGlobal(QPoint(0, 0));
    form.move(origin.x() + form.style()->pixelMetric(QStyle::PM_TitleBarHeight), origin.y());
  }
  form.FillList();
  form.LoadWindowSettings();
  form.exec();
  const int chosen = form.lstSQL->currentRow();
  form.SaveWindowSettings();
  return chosen;
}

TfrmSQLLog::TfrmSQLLog(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("frmSQLLog"));
  setWindowTitle(QStringLiteral("SQL 一覧"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setSizeGripEnabled(true);
  CreateComponents();
  resize(640, 420);
}

void TfrmSQLLog::CreateComponents() {
  auto button = [this](QToolBar* Bar, const char* name, const QString& caption, int image,
                       void (TfrmSQLLog::*handler)()) {
    auto* b = new QToolButton(Bar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    if (frmMain && frmMain->imgMain) b->setIcon(frmMain->imgMain->Icon(image));
    Bar->addWidget(b);
    connect(b, &QToolButton::clicked, this, Guarded([this, handler](bool) { (this->*handler)(); }));
    return b;
  };
  tolCmd = NewCommandToolBar(this, "tolCmd");
  btnSelect =
      button(tolCmd, "btnSelect", QStringLiteral("選択(&S)"), 15, &TfrmSQLLog::btnSelectClick);
  btnExit = button(tolCmd, "btnExit", QStringLiteral("終了(&X)"), 42, &TfrmSQLLog::btnExitClick);
  tolOption = NewCommandToolBar(this, "tolOption");
  btnUp = button(tolOption, "btnUp", QStringLiteral("上に移動"), 35, &TfrmSQLLog::btnUpClick);
  btnDown = button(tolOption, "btnDown", QStringLiteral("下に移動"), 36, &TfrmSQLLog::btnDownClick);
  btnDel = button(tolOption, "btnDel", QStringLiteral("削除"), 41, &TfrmSQLLog::btnDelClick);
  btnFind = button(tolOption, "btnFind", QStringLiteral("検索"), 23, &TfrmSQLLog::btnFindClick);
  pnlFind = new QWidget(this);
  pnlFind->setObjectName(QStringLiteral("pnlFind"));
  txtFind = new TqoStrEdit(pnlFind);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  txtFind->WantReturns = false;
  auto* find = new QHBoxLayout(pnlFind);
  find->setContentsMargins(2, 0, 2, 0);
  find->addWidget(txtFind);
  txtFind->installEventFilter(this);

  lstSQL = new QListWidget(this);
  lstSQL->setObjectName(QStringLiteral("lstSQL"));
  lstSQL->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstSQL->setUniformItemSizes(true);
  lstSQL->installEventFilter(this);
  // Follows the current row and not clicks, so the preview also changes with the keyboard and when
  // code moves the row.
  connect(lstSQL, &QListWidget::currentRowChanged, this, Guarded([this](int) { lstSQLClick(); }));
  connect(lstSQL, &QListWidget::itemDoubleClicked, this,
          Guarded([this](QListWidgetItem*) { btnSelectClick(); }));

  auto* preview = new QWidget(this);
  lblRun = new QLabel(preview);
  lblRun->setObjectName(QStringLiteral("lblRun"));
  // A connection's name is the user's text: shown as it stands, never as markup.
  lblRun->setTextFormat(Qt::PlainText);
  lblRun->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblRun->setContentsMargins(4, 2, 4, 2);
  txtSQL = new TqoMemo(preview);
  txtSQL->setObjectName(QStringLiteral("txtSQL"));
  ApplyDisplayOptions(txtSQL);
  txtSQL->SetReadOnly(true);
  auto* previewLayout = new QVBoxLayout(preview);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewLayout->setSpacing(0);
  previewLayout->addWidget(lblRun);
  previewLayout->addWidget(txtSQL, 1);

  spl1 = new QSplitter(Qt::Vertical, this);
  spl1->setObjectName(QStringLiteral("spl1"));
  spl1->setChildrenCollapsible(false);
  spl1->addWidget(lstSQL);
  spl1->addWidget(preview);
  spl1->setSizes({220, 160});

  auto* bars = new QHBoxLayout;
  bars->setContentsMargins(0, 0, 0, 0);
  bars->setSpacing(0);
  bars->addWidget(tolCmd);
  bars->addWidget(tolOption);
  bars->addWidget(pnlFind, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bars);
  layout->addWidget(spl1, 1);
}

// Joins the first five lines with blanks to keep the row on one line: "SELECT a" and "FROM t"
// become "SELECT a FROM t", after the file's time and the connection if known. An entry whose file
// or time cannot be read gives an empty text.
QString TfrmSQLLog::ItemText(int Index) {
  const std::optional<QString> text = EntryText(Index);
  if (!text) return QString();
  const QFileInfo info(SQLHistoryFilePath(Index));
  const QDateTime time = info.lastModified();
  if (!time.isValid()) return QString();
  const QStringList lines = SplitLines(*text);
  // Texts of several connections share the list: each says where it ran.
  QString connection;
  if (const std::optional<services::TSQLHistoryRun> run = services::SQLHistoryRunOf(Index);
      run && !run->Connection.isEmpty())
    connection = u'[' + run->Connection + QStringLiteral("]    ");
  return TimeText(time) + QStringLiteral("    ") + connection + lines.mid(0, 5).join(u' ');
}

// There are three cases: without a run record the label stays empty; with an end time it shows the
// end and the result; with a record lacking the end it says that none was recorded, and the result
// is left out.
QString TfrmSQLLog::RunText(int Index) {
  const std::optional<services::TSQLHistoryRun> run = services::SQLHistoryRunOf(Index);
  if (!run) return QString();
  QStringList parts;
  if (!run->Connection.isEmpty()) parts << QStringLiteral("接続: ") + run->Connection;
  if (run->Started.isValid()) parts << QStringLiteral("開始: ") + TimeText(run->Started);
  parts << QStringLiteral("終了: ") + (run->Ended.isValid()
                                           ? TimeText(run->Ended) + QStringLiteral("（") +
                                                 run->Result + QStringLiteral("）")
                                           : QStringLiteral("記録なし"));
  return parts.join(QStringLiteral("　　"));
}

// An unreadable entry still gets its row, an empty one, because skipping it would shift the later
// rows away from their indexes.
void TfrmSQLLog::FillList() {
  lstSQL->clear();
  for (int i = 0; i < SQLHistoryList.size(); ++i) lstSQL->addItem(ItemText(i));
}

bool TfrmSQLLog::Marked(int Row) const {
  const QListWidgetItem* item = lstSQL->item(Row);
  return item && item->data(kMarkRole).toBool();
}

// ---- commands ----

void TfrmSQLLog::btnSelectClick() {
  // Set before done, since FormClose drops the row when the flag is missing. Without a current row
  // the dialog stays open.
  FIsSelect = true;
  if (lstSQL->currentRow() >= 0) done(QDialog::Accepted);
}

void TfrmSQLLog::btnExitClick() {
  lstSQL->setCurrentRow(-1);
  done(QDialog::Rejected);
}

// Escape and the window's close button reach this method too, through reject, so FormClose sees
// these ways of ending the dialog as well, before exec returns.
void TfrmSQLLog::done(int r) {
  FormClose();
  QDialog::done(r);
}

void TfrmSQLLog::FormClose() {
  // A second pass must do nothing: the first one resets FIsSelect, so the second would take a
  // chosen row for a cancelled one and clear it.
  if (FClosed) return;
  FClosed = true;
  if (!FIsSelect) {
    lstSQL->setCurrentRow(-1);
    lstSQL->clear();
  }
  FIsSelect = false;
}

// With no readable entry the memo is emptied. Undo and the modified flag are reset after the text
// is set, so that loading does not count as editing.
void TfrmSQLLog::lstSQLClick() {
  QString text;
  if (const std::optional<QString> entry = EntryText(lstSQL->currentRow())) text = *entry;
  lblRun->setText(RunText(lstSQL->currentRow()));
  txtSQL->Lines().SetText(text);
  txtSQL->ClearUndo();
  txtSQL->SetModified(false);
  txtSQL->SetRowCol(0, 0);
}

void TfrmSQLLog::btnDelClick() {
  // Runs from the bottom so that a removal does not shift rows still to be visited: with rows 1
  // and 3 selected, 3 goes first and 1 keeps its number.
  for (int row = lstSQL->count() - 1; row >= 0; --row) {
    if (!lstSQL->item(row)->isSelected()) continue;
    if (row < SQLHistoryList.size()) SQLHistoryList.removeAt(row);
    delete lstSQL->takeItem(row);
  }
}

void TfrmSQLLog::btnUpClick() {
  MoveSelected(-1);
}

void TfrmSQLLog::btnDownClick() {
  MoveSelected(1);
}

// Moves the one selected row by swapping it with its neighbour: row 2 with Delta -1 swaps entries
// 1 and 2 of the history, then puts the item back at row 1. Swapping equals moving only over a
// distance of one, so Delta has to be -1 or 1.
void TfrmSQLLog::MoveSelected(int Delta) {
  const QList<QListWidgetItem*> selected = lstSQL->selectedItems();
  if (selected.size() > 1) {
    ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"),
                   MB_ICONWARNING);
    return;
  }
  if (selected.size() != 1) return;
  const int row = lstSQL->row(selected.constFirst());
  const int other = row + Delta;
  if (other < 0 || other >= lstSQL->count()) return;
  // The history changes before the list, because a change of the current row makes the preview
  // read an entry by its row number.
  if (qMax(row, other) < SQLHistoryList.size()) SQLHistoryList.swapItemsAt(row, other);
  QListWidgetItem* item = lstSQL->takeItem(row);
  lstSQL->insertItem(other, item);
  lstSQL->setCurrentRow(other);
  item->setSelected(true);
}

// Searches the full texts, not the shortened rows, and colours the hits without hiding the others.
// The word and the text are folded alike, so "Orders" finds "ORDERS"; an empty word leaves the
// marks as they are.
void TfrmSQLLog::btnFindClick() {
  const QString word = AsciiUpper(TrimBlanks(txtFind->text()));
  if (word.isEmpty()) return;
  const TWaitCursor cursor;
  for (int row = 0; row < lstSQL->count(); ++row) {
    const std::optional<QString> text = EntryText(row);
    if (!text) continue;
    QListWidgetItem* item = lstSQL->item(row);
    const bool found = AsciiUpper(*text).contains(word);
    item->setData(kMarkRole, found);
    item->setForeground(found ? QBrush(Qt::blue) : QBrush());
  }
  lstSQL->viewport()->update();
}

// ---- keys, focus and settings ----

bool TfrmSQLLog::eventFilter(QObject* Watched, QEvent* E) {
  if (Watched == txtFind && E->type() == QEvent::FocusIn) {
    txtFind->SetCharCase(AppOption.UseLowerName ? ecNormal : ecLowerCase);
  } else if (E->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(E)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (Watched == txtFind && enter) {
      RunGuarded([this] { btnFindClick(); });
      // Returning true ends the key here, so neither the edit nor the dialog handles it again.
      return true;
    }
    if (Watched == lstSQL && enter) {
      RunGuarded([this] { btnSelectClick(); });
      return true;
    }
    if (Watched == lstSQL && key == Qt::Key_Delete) {
      RunGuarded([this] { btnDelClick(); });
      return true;
    }
  }
  return QDialog::eventFilter(Watched, E);
}

void TfrmSQLLog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (FShown) return;
  FShown = true;
  for (QToolButton* b : {btnSelect, btnExit}) b->setMinimumWidth(78);
}

// The current size serves as the default, so a missing value leaves that side as it is; zero or
// negative sizes are ignored.
void TfrmSQLLog::LoadWindowSettings() {
  if (!AppRegistry || !AppRegistry->OpenKeyReadOnly(TqoForm::WindowSettingsKey(kSettings))) return;
  const int width = AppRegistry->GetInteger(QStringLiteral("Width"), this->width());
  const int height = AppRegistry->GetInteger(QStringLiteral("Height"), this->height());
  AppRegistry->CloseKey();
  if (width > 0 && height > 0) resize(width, height);
}

void TfrmSQLLog::SaveWindowSettings() {
  // A maximised or minimised size is not the one to restore, so the size stored before stays.
  if (!AppRegistry || isMaximized() || isMinimized()) return;
  if (!AppRegistry->OpenKey(TqoForm::WindowSettingsKey(kSettings), true)) return;
  AppRegistry->WriteInteger(QStringLiteral("Width"), width());
  AppRegistry->WriteInteger(QStringLiteral("Height"), height());
  AppRegistry->CloseKey();
}
