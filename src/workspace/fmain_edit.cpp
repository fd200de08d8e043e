// The editor commands of the main window: clipboard, undo, selection, case, indentation,
// comments, keyboard macros, line jump, SQL formatting and renaming in a list. They act on the
// focused control of the active window; most need an SQL editor there.
#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "platform/db/dataset.h"
#include "platform/exceptions.h"
#include "platform/grids/grids.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "platform/ui/messages.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_format.h"
#include "workspace/finddialog.h"
#include "workspace/fmain.h"
#include "workspace/waitcursor.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextEdit>

#include <Qsci/qsciscintilla.h>

namespace {

// The editor commands act on the focused control; one in a window that waits for its work (its
// text being run, its grid being read) is not to be changed under that work.
void RefuseInWaitingWindow(const QWidget* focused) {
  CheckWindowFree(focused);
}

// The line edit behind a focused edit, combo box or spin box.
QLineEdit* LineEditOf(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit;
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
  if (qobject_cast<QAbstractSpinBox*>(w)) return w->findChild<QLineEdit*>();
  return nullptr;
}

// The program's own grids and their cell editors take the clipboard requests as messages;
// Qt's edit controls have them as operations of their own.
bool TakesClipboardMessages(QWidget* w) {
  return dynamic_cast<TCustomGrid*>(w) || dynamic_cast<TInplaceEdit*>(w);
}

// A clipboard or undo request (WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR, WM_UNDO) to a control, as
// the control's kind takes it. Redo asks an SQL editor for its redo (WParam 1).
void EditRequest(QWidget* w, QEvent::Type type, bool redo = false) {
  if (!w) return;
  if (auto* memo = qobject_cast<TqoMemo*>(w); memo && type == WM_UNDO) {
    SendMessage(memo, WM_UNDO, redo ? 1 : 0);
    return;
  }
  if (type != WM_UNDO && TakesClipboardMessages(w)) {
    SendMessage(w, type);
    return;
  }
  if (auto* sci = qobject_cast<QsciScintilla*>(w)) {
    if (type == WM_COPY) sci->copy();
    if (sci->isReadOnly()) return;
    if (type == WM_CUT) sci->cut();
    if (type == WM_PASTE) sci->paste();
    if (type == WM_CLEAR) sci->removeSelectedText();
    if (type == WM_UNDO) {
      // An editor without redo of its own message: its undo list answers.
      if (redo && sci->isRedoAvailable())
        sci->redo();
      else
        sci->undo();
    }
    return;
  }
  if (QLineEdit* edit = LineEditOf(w)) {
    if (type == WM_COPY) edit->copy();
    if (edit->isReadOnly()) return;
    if (type == WM_CUT) edit->cut();
    if (type == WM_PASTE) edit->paste();
    if (type == WM_CLEAR) edit->del();
    if (type == WM_UNDO) {
      // An edit's own undo takes back its last undo first, as a single-step undo does.
      if (redo && edit->isRedoAvailable())
        edit->redo();
      else
        edit->undo();
    }
    return;
  }
  auto textEdit = [&](auto* edit) {
    if (type == WM_COPY) edit->copy();
    if (edit->isReadOnly()) return;
    if (type == WM_CUT) edit->cut();
    if (type == WM_PASTE) edit->paste();
    if (type == WM_CLEAR) edit->textCursor().removeSelectedText();
    if (type == WM_UNDO) {
      if (redo && edit->document()->isRedoAvailable())
        edit->redo();
      else
        edit->undo();
    }
  };
  if (auto* edit = qobject_cast<QTextEdit*>(w)) return textEdit(edit);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return textEdit(edit);
  // Any other control of the program may take the message itself.
  SendMessage(w, type, redo ? 1 : 0);
}

// Every selected range of an editor (the rows of a box, or the one range) replaced by
// Convert of its text, as one undoable edit.
void ReplaceSelections(TqoMemo* memo, const std::function<QString(const QString&)>& Convert) {
  const long count = memo->SendScintilla(QsciScintilla::SCI_GETSELECTIONS);
  if (count <= 1 && memo->SelectionMode() == smLine) {
    memo->SetSelText(Convert(memo->SelText()));
    return;
  }
  memo->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
  const auto end = qScopeGuard([memo] { memo->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION); });
  // Last first, so that the positions of the ranges before stay valid.
  for (long i = count - 1; i >= 0; --i) {
    const long from = memo->SendScintilla(QsciScintilla::SCI_GETSELECTIONNSTART, i);
    const long to = memo->SendScintilla(QsciScintilla::SCI_GETSELECTIONNEND, i);
    if (from >= to) continue;
    const QByteArray with = Convert(memo->text(int(from), int(to))).toUtf8();
    memo->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, from, to);
    memo->SendScintilla(QsciScintilla::SCI_REPLACETARGET, static_cast<uintptr_t>(with.size()),
                        with.constData());
  }
}

// The selection of the focused control in upper or lower case.
void ChangeCase(QWidget* w, TqoMemo* memo, bool upper) {
  const QLocale locale = QLocale::system();
  auto convert = [&locale, upper](const QString& text) {
    return upper ? locale.toUpper(text) : locale.toLower(text);
  };
  if (memo) {
    if (!memo->ReadOnly() && memo->Selected()) ReplaceSelections(memo, convert);
    return;
  }
  if (QLineEdit* edit = LineEditOf(w)) {
    if (!edit->isReadOnly() && edit->hasSelectedText()) edit->insert(convert(edit->selectedText()));
    return;
  }
  if (auto* sci = qobject_cast<QsciScintilla*>(w)) {
    if (!sci->isReadOnly() && sci->hasSelectedText())
      sci->replaceSelectedText(convert(sci->selectedText()));
    return;
  }
  auto textEdit = [&](auto* edit) {
    QTextCursor cursor = edit->textCursor();
    if (edit->isReadOnly() || !cursor.hasSelection()) return;
    // The paragraph separators of a selection are line breaks again in the new text.
    cursor.insertText(convert(cursor.selectedText().replace(QChar::ParagraphSeparator, '\n')));
  };
  if (auto* edit = qobject_cast<QTextEdit*>(w)) return textEdit(edit);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return textEdit(edit);
}

// The record grid a focused control belongs to (the grid itself or its cell editor).
TqoDBGridBase* RecordGridOf(QWidget* w, bool& onEditor) {
  onEditor = false;
  if (auto* grid = dynamic_cast<TqoDBGridBase*>(w)) return grid;
  if (!dynamic_cast<TDBGridInplaceEdit*>(w)) return nullptr;
  onEditor = true;
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* grid = dynamic_cast<TqoDBGridBase*>(p)) return grid;
  return nullptr;
}

// The cell editor has nothing of its own left to select: none is shown, or its whole text is
// selected already. Then select-all posts the edit on its record and selects every record; the
// walk comes back to that record (TqoDBGridBase::SelectAllRecords).
bool CellEditorSelectsAll(TqoDBGridBase* grid) {
  TDBGridInplaceEdit* editor = grid->InplaceEditor();
  if (!editor || !editor->isVisible()) return true;
  if (editor->text().isEmpty()) return true;
  return editor->selectionStart() == 0 && editor->selectedText().size() == editor->text().size();
}

void SelectAllRecords(TqoDBGridBase* grid) {
  TDataSet* data = grid->DataSet();
  if (!data || !data->Active()) return;
  TWaitCursor wait;
  grid->SelectAllRecords();
}

void SelectAllOf(QWidget* w) {
  if (!w) return;
  if (auto* sci = qobject_cast<QsciScintilla*>(w)) return sci->selectAll();
  if (QLineEdit* edit = LineEditOf(w)) return edit->selectAll();
  if (auto* edit = qobject_cast<QTextEdit*>(w)) return edit->selectAll();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->selectAll();
  // A list of the program (the object lists among them) selects all its rows.
  if (auto* list = qobject_cast<TqoListView*>(w)) return list->selectAll();
  // Any other list (a list box with multiple selection, the column lists of the key and index
  // editors among them) selects every line; a list of single selection keeps its choice.
  if (auto* view = qobject_cast<QAbstractItemView*>(w)) return view->selectAll();
}

// Whether any row holds more than a blank.
bool HasText(const TqoMemo* memo) {
  const TEditorStrings& lines = memo->Lines();
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines.Strings(i).trimmed().isEmpty()) return true;
  return false;
}

void Warn(const QString& Text) {
  ShowMessageBox(Text, MB_ICONWARNING);
}

}  // namespace

// ---- The focused control and the enabling rules ----

QWidget* TfrmMain::FocusedControl() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return nullptr;
  for (const TFindDialog* dialog : {dlgFind, dlgReplace})
    if (dialog && (focus == dialog || dialog->isAncestorOf(focus))) return lastFocus_.data();
  return focus;
}

TqoMemo* TfrmMain::FocusedMemo() const {
  for (QWidget* w = FocusedControl(); w; w = w->parentWidget()) {
    if (auto* memo = qobject_cast<TqoMemo*>(w)) return memo;
    if (w->isWindow()) break;
  }
  return nullptr;
}

void TfrmMain::UpdateEditCommands() {
  TqoMemo* memo = FocusedMemo();
  const bool writable = memo && !memo->ReadOnly();
  const bool ruleE = memo != nullptr;
  const bool ruleW = !memo || writable;
  const bool ruleS = !memo || (writable && memo->Selected());
  const bool lineMode = memo && memo->SelectionMode() == smLine;
  const bool ruleC = writable && (lineMode || memo->Selected());
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  const bool clipText = clip && clip->hasText();

  for (QAction* a : {actEditUndo, actEditRedo, actEditCut, actEditDelete}) EnableCommand(a, ruleW);
  EnableCommand(actEditPaste, clipText && ruleW);
  for (QAction* a : {actEditCopy, actEditSelectAll, actEditRename}) EnableCommand(a, true);
  for (QAction* a : {actEditSelectMode, actEditFind, actEditFindNext, actEditFindPrev, actEditJump})
    EnableCommand(a, ruleE);
  actEditSelectMode->setChecked(memo && !lineMode);
  EnableCommand(actEditReplace, writable);
  EnableCommand(actEditFormat, writable && lineMode && HasText(memo));
  EnableCommand(actEditComment, ruleC);
  for (QAction* a :
       {actEditUpperCase, actEditLowerCase, actEditIndentF, actEditIndentR, actEditOpen})
    EnableCommand(a, ruleS);

  const bool recording = MacroList->Status() == msRecording;
  actEditMacroSave->setText(recording ? QStringLiteral("マクロ記録終了")
                                      : QStringLiteral("マクロ記録開始"));
  actEditMacroSave->setToolTip(actEditMacroSave->text());
  actEditMacroSave->setStatusTip(recording
                                     ? QStringLiteral("キーボードマクロの記録を終了します。")
                                     : QStringLiteral("キーボードマクロの記録を開始します。"));
  EnableCommand(actEditMacroSave, writable);
  EnableCommand(actEditMacroExec, writable && MacroList->Status() == msWaiting);
}

void TfrmMain::BindEditCommands() {
  const struct {
    QAction* action;
    void (TfrmMain::*execute)();
  } commands[] = {
      {actEditUndo, &TfrmMain::actEditUndoExecute},
      {actEditRedo, &TfrmMain::actEditRedoExecute},
      {actEditCut, &TfrmMain::actEditCutExecute},
      {actEditCopy, &TfrmMain::actEditCopyExecute},
      {actEditPaste, &TfrmMain::actEditPasteExecute},
      {actEditDelete, &TfrmMain::actEditDeleteExecute},
      {actEditRename, &TfrmMain::actEditRenameExecute},
      {actEditSelectAll, &TfrmMain::actEditSelectAllExecute},
      {actEditSelectMode, &TfrmMain::actEditSelectModeExecute},
      {actEditFind, &TfrmMain::actEditFindExecute},
      {actEditFindPrev, &TfrmMain::actEditFindPrevExecute},
      {actEditReplace, &TfrmMain::actEditReplaceExecute},
      {actEditJump, &TfrmMain::actEditJumpExecute},
      {actEditFormat, &TfrmMain::actEditFormatExecute},
      {actEditComment, &TfrmMain::actEditCommentExecute},
      {actEditUpperCase, &TfrmMain::actEditUpperCaseExecute},
      {actEditLowerCase, &TfrmMain::actEditLowerCaseExecute},
      {actEditIndentF, &TfrmMain::actEditIndentFExecute},
      {actEditIndentR, &TfrmMain::actEditIndentRExecute},
      {actEditMacroSave, &TfrmMain::actEditMacroSaveExecute},
      {actEditMacroExec, &TfrmMain::actEditMacroExecExecute},
      {actEditOpen, &TfrmMain::actEditOpenExecute},
  };
  for (const auto& c : commands) {
    SetCommand(c.action, [this, execute = c.execute] {
      RefuseInWaitingWindow(FocusedControl());
      // The states follow what the command changed, also when it failed.
      const auto update = qScopeGuard([this] { UpdateEditCommands(); });
      (this->*execute)();
    });
  }
  SetCommand(actEditFindNext, [this] {
    RefuseInWaitingWindow(FocusedControl());
    const auto update = qScopeGuard([this] { UpdateEditCommands(); });
    actEditFindNextExecute(nullptr);
  });
  actEditSelectMode->setCheckable(true);

  // The menu item of the macro play and the editor pop-up's definition item carry shortcuts of
  // their own beside the commands' settings.
  auto itemKey = [this](QAction* action, const QKeySequence& key, bool editorOnly) {
    auto* item = new QAction(this);
    item->setShortcut(key);
    item->setShortcutContext(Qt::WindowShortcut);
    addAction(item);
    connect(item, &QAction::triggered, this, Guarded([this, action, editorOnly](bool) {
              UpdateEditCommands();
              if (editorOnly && !FocusedMemo()) return;
              if (action->isEnabled()) action->trigger();
            }));
  };
  itemKey(actEditMacroExec, QKeySequence(Qt::CTRL | Qt::Key_M), false);
  itemKey(actEditOpen, QKeySequence(Qt::CTRL | Qt::Key_O), true);

  for (QMenu* menu : {mnuEdit, popEditor})
    connect(menu, &QMenu::aboutToShow, this, Guarded([this] { UpdateEditCommands(); }));
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          Guarded([this] { UpdateEditCommands(); }));
  connect(qApp, &QApplication::focusChanged, this, Guarded([this](QWidget*, QWidget* now) {
            bool inDialog = false;
            for (const TFindDialog* dialog : {dlgFind, dlgReplace})
              if (dialog && now && (now == dialog || dialog->isAncestorOf(now))) inDialog = true;
            if (now && !inDialog) lastFocus_ = now;
            // The selection of the focused editor decides several rules.
            TqoMemo* memo = FocusedMemo();
            if (static_cast<QObject*>(memo) != watchedMemo_.data()) {
              if (watchedMemo_) disconnect(watchedMemo_, nullptr, this, nullptr);
              watchedMemo_ = memo;
              if (memo)
                connect(memo, &QsciScintilla::selectionChanged, this,
                        Guarded([this] { UpdateEditCommands(); }));
            }
            UpdateEditCommands();
          }));
  UpdateEditCommands();
}

// ---- Clipboard, undo and selection ----

void TfrmMain::actEditUndoExecute() {
  EditRequest(FocusedControl(), WM_UNDO);
}

void TfrmMain::actEditRedoExecute() {
  EditRequest(FocusedControl(), WM_UNDO, true);
}

void TfrmMain::actEditCutExecute() {
  EditRequest(FocusedControl(), WM_CUT);
}

void TfrmMain::actEditCopyExecute() {
  EditRequest(FocusedControl(), WM_COPY);
}

void TfrmMain::actEditPasteExecute() {
  EditRequest(FocusedControl(), WM_PASTE);
}

void TfrmMain::actEditDeleteExecute() {
  EditRequest(FocusedControl(), WM_CLEAR);
}

void TfrmMain::actEditSelectAllExecute() {
  QWidget* w = FocusedControl();
  bool onEditor = false;
  if (TqoDBGridBase* grid = RecordGridOf(w, onEditor); grid && CellEditorSelectsAll(grid)) {
    SelectAllRecords(grid);
    return;
  }
  SelectAllOf(w);
}

void TfrmMain::actEditSelectModeExecute() {
  if (TqoMemo* memo = FocusedMemo())
    memo->SetSelectionMode(memo->SelectionMode() == smLine ? smBox : smLine);
}

// ---- Line jump, case, indentation, comments ----

void TfrmMain::actEditJumpExecute() {
  TqoMemo* memo = FocusedMemo();
  if (!memo) return;
  QString value;
  if (!InputBoxCheck(QStringLiteral("行ジャンプ"), QStringLiteral("指定行"), value, true, {}))
    return;
  const QString typed = value.trimmed();
  bool ok = false;
  const int line = typed.toInt(&ok);
  // Line 0 names no line: refused as a line past the end is.
  if (!ok || line < 1 || line > memo->GetLineNumberCount()) {
    Warn(QStringLiteral("指定行 ") + typed + QStringLiteral(" は見つかりませんでした。"));
    return;
  }
  memo->Jump(line);
}

void TfrmMain::actEditUpperCaseExecute() {
  ChangeCase(FocusedControl(), FocusedMemo(), true);
}

void TfrmMain::actEditLowerCaseExecute() {
  ChangeCase(FocusedControl(), FocusedMemo(), false);
}

void TfrmMain::actEditIndentFExecute() {
  if (TqoMemo* memo = FocusedMemo(); memo && !memo->ReadOnly()) memo->SelIndent();
}

void TfrmMain::actEditIndentRExecute() {
  if (TqoMemo* memo = FocusedMemo(); memo && !memo->ReadOnly()) memo->SelUnIndent();
}

void TfrmMain::actEditCommentExecute() {
  if (TqoMemo* memo = FocusedMemo(); memo && !memo->ReadOnly()) memo->SelCommentOut();
}

// ---- Keyboard macros ----

void TfrmMain::actEditMacroSaveExecute() {
  TqoMemo* memo = FocusedMemo();
  if (!memo) return;
  if (MacroList->Status() == msRecording)
    memo->EndRec();
  else
    memo->BeginRec();
}

void TfrmMain::actEditMacroExecExecute() {
  TqoMemo* memo = FocusedMemo();
  if (memo && !memo->ReadOnly() && MacroList->Status() == msWaiting) memo->Execute();
}

// ---- SQL formatting ----

void TfrmMain::actEditFormatExecute() {
  TqoMemo* memo = FocusedMemo();
  if (!memo || memo->ReadOnly()) return;
  const TEditorStrings& lines = memo->Lines();
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines.Strings(i).size() > 1000) {
      Warn(QStringLiteral("1行の文字数が1000文字を超えているため、整形できません。"));
      return;
    }
  }
  if (memo->Selected()) {
    // From the start of the row the selection begins on to its end.
    const int start = memo->SelStart();
    const int end = start + memo->SelLength();
    const QString text = lines.Text();
    const int rowStart = start > 0 ? int(text.lastIndexOf(QLatin1Char('\n'), start - 1)) + 1 : 0;
    memo->SetSelStart(rowStart);
    memo->SetSelLength(end - rowStart);
  } else {
    memo->selectAll();
  }
  memo->SetSelText(FormatSQL(memo->SelText()));
}

// ---- Rename in a list ----

void TfrmMain::actEditRenameExecute() {
  auto* list = qobject_cast<TqoListView*>(FocusedControl());
  if (!list) return;
  if (TqoListItem* item = list->Selected()) list->EditCaption(item);
}
