/*
 * Serves windows that have an SQL editor with their connection combo, status text, code completion
 * and history. Nothing is kept here: the connections come from frmMain, the history from the
 * shared SQLHistoryList, and the position in it is the caller's Log, changed through a reference.
 * Once a step or a choice has set Log, SQLHistoryText gives that entry's text and
 * SetUnrecordedText can put it into an editor.
 */
#include "sqltools/sqleditorparts.h"

#include "controls/qomemo.h"
#include "controls/qostsbar.h"
#include "platform/db/fdconnection.h"
#include "platform/ui/messages.h"
#include "services/qosub_caption.h"
#include "services/qosub_globals.h"
#include "services/qosub_sqlhistory.h"
#include "sqltools/fsqllog.h"
#include "workspace/codeassist.h"
#include "workspace/connselector.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

QString ConnectionTextOf(const TfrmObject* Form, int Mode, bool Short) {
  const auto& p = Form->dbsMain->Params;
  return FormatWindowCaption(
      MakeRecParam(p.Values(QStringLiteral("Server")), p.Values(QStringLiteral("Database")),
                   p.Values(QStringLiteral("MetaDefSchema")), p.Values(QStringLiteral("Port")),
                   p.Values(QStringLiteral("User_Name")), p.Values(QStringLiteral("Password")),
                   QString(), QString(), QString()),
      Mode, Short);
}

void FillConnectionChoice(QComboBox* Combo, TfrmObject* Selected) {
  const QSignalBlocker blocker(Combo);
  Combo->clear();
  if (!frmMain) return;
  int selected = -1;
  for (int i = 0; i < frmMain->cmbDBName->count(); ++i) {
    TfrmObject* form = frmMain->DBFormAt(i);
    // A row without a window is skipped, so positions here can differ from those in cmbDBName; the
    // selected index is therefore taken from Combo's own count.
    if (!form) continue;
    Combo->addItem(ConnectionTextOf(form, 2, false), TfrmMain::DBFormData(form));
    if (form == Selected) selected = Combo->count() - 1;
  }
  Combo->setCurrentIndex(selected);
}

bool RefreshConnectionChoice(QComboBox* Combo) {
  // Read before the refill, which clears the combo. FillConnectionChoice only compares this
  // pointer, so a window that is gone simply finds no match.
  TfrmObject* shown = SelectedConnection(Combo);
  FillConnectionChoice(Combo, shown);
  return shown && Combo->currentIndex() >= 0;
}

void ShowMainStatus(const QString& Text) {
  if (!frmMain || !frmMain->MessagePanel()) return;
  frmMain->MessagePanel()->SetText(Text);
  frmMain->PaintMessage();
}

void RunOwnerCodeAssist(TqoMemo* Editor, QWidget* Form, TFDQuery* Query, TfrmObject* Owner,
                        const TMessageEvent& Message) {
  if (!Owner) return;
  RunCodeAssist(Editor, Form, Query, Owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")),
                Owner->DBVer, Owner->g_bPostgresPlus, Owner->DBAMODE, int(Message.WParam),
                int(Message.LParam));
}

void StepSQLHistory(int& Log, bool Older, TqoMemo* Editor, const std::function<void()>& Load,
                    const std::function<void()>& Clear) {
  if (Older) {
    // With three entries Log climbs from -1 over 0 and 1 to 2 and stays there. It changes before
    // the callback runs, so a Load that reads the caller's variable gets the new entry.
    if (Log < SQLHistoryList.size() - 1) {
      ++Log;
      Load();
    }
  } else if (Log >= 0) {
    --Log;
    if (Log >= 0)
      Load();
    else
      Clear();
  }
  Editor->CloseCodeAssist();
}

bool ChooseSQLHistory(TqoForm* Parent, int& Log) {
  const int chosen = TfrmSQLLog::ShowWindow(Parent);
  // A negative answer means nothing was chosen, and Log keeps its old position.
  if (chosen < 0) return false;
  Log = chosen;
  return true;
}

QString SQLHistoryText(int Log) {
  QStringList lines;
  LoadSQLHistoryEntry(Log, lines);
  return lines.join(QLatin1Char('\n'));
}

void SetUnrecordedText(TqoMemo* Editor, const QString& Text) {
  Editor->Lines().SetText(Text);
  // Setting the text counts as an edit, so the modified flag and the undo steps are cleared after
  // it, not before.
  Editor->SetModified(false);
  Editor->ClearUndo();
  Editor->SetRowCol(0, 0);
}
