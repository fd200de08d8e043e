// Changing objects straight from the connection window's list: dropping the selected objects,
// renaming one in place, rebuilding the selected indexes.
#include "workspace/fobject.h"

#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fmain.h"
#include "workspace/fobject_browse.h"
#include "workspace/waitcursor.h"

#include <QTimer>

#include <exception>

namespace {

QString QN(const QString& name) {
  return QuoteObjectName(name);
}

// Schema and name of a row, each quoted.
QString Qualified(const TqoListItem& item) {
  return QN(item.SubItem(0)) + u'.' + QN(item.Caption());
}

bool TakesCascade(int kind) {
  return kind == ot::Table || kind == ot::Type || kind == ot::MView;
}

// The DROP statement of a row; empty for a kind that has none.
QString DropStatement(const TqoListItem& item, bool cascade) {
  const QString object = Qualified(item);
  const QString arguments = u'(' + item.SubItem(12) + u')';
  const QString onTable = QN(item.SubItem(0)) + u'.' + QN(item.SubItem(11));
  const QString withCascade = cascade ? QStringLiteral(" CASCADE") : QString();
  switch (item.ImageIndex()) {
    case ot::Table:
      return QStringLiteral("DROP TABLE ") + object + withCascade;
    case ot::Index:
      return QStringLiteral("DROP INDEX ") + object;
    case ot::View:
      return QStringLiteral("DROP VIEW ") + object;
    case ot::Procedure:
      return QStringLiteral("DROP PROCEDURE ") + object + arguments + withCascade;
    case ot::Function:
      return QStringLiteral("DROP FUNCTION ") + object + arguments + withCascade;
    case ot::Package:
      return QStringLiteral("DROP PACKAGE ") + object + withCascade;
    case ot::Type:
      return QStringLiteral("DROP TYPE ") + object + withCascade;
    case ot::Trigger:
      return QStringLiteral("DROP TRIGGER ") + QN(item.Caption()) + QStringLiteral(" ON ") +
             onTable;
    case ot::Sequence:
      return QStringLiteral("DROP SEQUENCE ") + object;
    case ot::Synonym:
      return QStringLiteral("DROP SYNONYM ") + object;
    case ot::MView:
      return QStringLiteral("DROP MATERIALIZED VIEW ") + object + withCascade;
    case ot::Constraint:
      return QStringLiteral("ALTER TABLE ") + onTable + QStringLiteral(" DROP CONSTRAINT ") +
             QN(item.Caption());
    case ot::Rule:
      return QStringLiteral("DROP RULE ") + QN(item.Caption()) + QStringLiteral(" ON ") + onTable;
    case ot::Aggregate:
      return QStringLiteral("DROP AGGREGATE ") + object + arguments + withCascade;
    default:
      return QString();
  }
}

// The table of a constraint as the list shows it: the column titled "テーブル名".
QString ConstraintTable(const TqoListView& list, const TqoListItem& item) {
  for (int column = 1; column < list.ColumnCount(); ++column)
    if (list.ColumnCaption(column) == QLatin1String("テーブル名")) return item.SubItem(column - 1);
  return item.SubItem(11);
}

}  // namespace

// ---- Statements of their own ----

namespace {

// Runs one statement of a change the user made straight from the list. Inside a transaction
// the connection holds (automatic commit off) it gets a savepoint of its own: a failure takes
// back only itself, instead of leaving the held transaction unusable for every later
// statement and for the work pending in it.
void RunOwnStatement(TfrmObject& form, const QString& sql) {
  TFDConnection* connection = form.dbsMain;
  if (!connection->InTransaction()) {
    form.ExecuteSQL(sql);
    return;
  }
  connection->StartTransaction();
  try {
    form.ExecuteSQL(sql);
  } catch (...) {
    try {
      connection->Rollback();
    } catch (...) {
      // The statement's own error is the one to report.
    }
    throw;
  }
  connection->Commit();
}

}  // namespace

// ---- Delete ----

void TfrmObject::actDeleteExecute(QObject*) {
  const int selected = lstObject->SelCount();
  if (selected == 0) return;
  bool ignoreErrors = AppOption.DelErr;
  bool cascade = false;
  TCheckList checks;
  if (selected > 1) checks.append({QStringLiteral("削除時のエラーを無視する"), &ignoreErrors});
  for (const TqoListItem* item : lstObject->SelectedItems())
    if (TakesCascade(item->ImageIndex())) {
      checks.append({QStringLiteral("CASCADE オプション"), &cascade});
      break;
    }
  const int answer = ShowCheckMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                                         MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, checks);
  if (selected > 1) AppOption.DelErr = ignoreErrors;
  if (answer != IDYES) return;

  {
    const TWaitCursor wait;
    struct TChangeHold {
      TfrmObject& form;
      explicit TChangeHold(TfrmObject& f) : form(f) { ++form.FObjectChangeHold; }
      ~TChangeHold() {
        --form.FObjectChangeHold;
        try {
          form.lstObjectChange();
        } catch (...) {
        }
      }
    } changeHold(*this);
    const TEscapeScope escape;

    // Walks over the selected rows: a row whose object went leaves the list, one that failed
    // stays selected. Objects that could not go because of objects dropped later in the walk
    // (a table before the view on it) get another walk while walks still drop something.
    bool stopped = false;
    for (;;) {
      const int total = lstObject->SelCount();
      int count = 0;
      for (int i = NextSelectedRow(-1); i >= 0;) {
        if (IsEscapePressed()) {
          stopped = true;
          break;
        }
        if (frmMain) frmMain->SetLoopMessage(++count, total);
        TqoListItem* item = lstObject->Item(i);
        item->MakeVisible();
        // A kind without a statement is not dropped, so it does not leave the list either.
        const QString sql = DropStatement(*item, cascade);
        if (sql.isEmpty()) {
          i = NextSelectedRow(i);
          continue;
        }
        try {
          RunOwnStatement(*this, sql);
        } catch (const Exception&) {
          if (lstObject->SelCount() == 1 || !AppOption.DelErr) throw;
          i = NextSelectedRow(i);
          continue;
        }
        lstObject->DeleteItem(i);
        i = NextSelectedRow(i - 1);
      }
      const int left = lstObject->SelCount();
      if (stopped || left == 0 || left >= total) break;
    }
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_OK | MB_ICONINFORMATION);
}

// ---- Rename ----

bool TfrmObject::lstObjectEditing(const TqoListItem& Item) const {
  switch (Item.ImageIndex()) {
    case ot::Table:
    case ot::Index:
    case ot::View:
    case ot::Procedure:
    case ot::Function:
    case ot::Type:
    case ot::Trigger:
    case ot::Sequence:
    case ot::MView:
    case ot::Aggregate:
      break;
    case ot::Constraint:
      if (DBVer < 90200) return false;
      break;
    default:
      return false;
  }
  return Item.SubItem(0) ==
         UnquoteSchemaName(dbsMain->Params.Values(QStringLiteral("MetaDefSchema")));
}

void TfrmObject::actRenameExecute(QObject*) {
  TqoListItem* item = lstObject->Selected();
  if (!item || !lstObjectEditing(*item)) return;
  // The list is read-only except for the one caption edit started here.
  lstObject->SetReadOnly(false);
  lstObject->EditCaption(item);
  lstObject->SetReadOnly(true);
}

void TfrmObject::lstObjectEdited(TqoListItem& Item, QString& S) {
  if (!AppOption.UseLowerName) S = S.toLower();
  const QString old = Item.Caption();
  if (S == old) return;

  const QString schema = QN(Item.SubItem(0));
  const QString oldName = schema + u'.' + QN(old);
  const QString newName = QN(S);
  const QString arguments = QStringLiteral(" (") + Item.SubItem(12) + QStringLiteral(") ");
  QString sql;
  switch (Item.ImageIndex()) {
    case ot::Table:
      sql = QStringLiteral("ALTER TABLE ") + oldName + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Index:
      sql = QStringLiteral("ALTER INDEX  ") + oldName + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::View:
      sql = QStringLiteral("ALTER VIEW ") + oldName + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Procedure:
      sql = QStringLiteral("ALTER PROCEDURE ") + oldName + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Function:
      sql = QStringLiteral("ALTER FUNCTION ") + oldName + arguments +
            QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Type:
      sql = QStringLiteral("ALTER TYPE ") + oldName + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Trigger:
      sql = QStringLiteral("ALTER TRIGGER ") + QN(old) + QStringLiteral(" ON ") +
            QN(Item.SubItem(11)) + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Sequence:
      sql = QStringLiteral("ALTER SEQUENCE ") + oldName + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::MView:
      sql = QStringLiteral("ALTER MATERIALIZED VIEW ") + oldName + QStringLiteral(" RENAME TO ") +
            newName;
      break;
    case ot::Constraint:
      sql = QStringLiteral("ALTER TABLE ") + schema + u'.' + QN(ConstraintTable(*lstObject, Item)) +
            QStringLiteral(" RENAME CONSTRAINT ") + QN(old) + QStringLiteral(" TO ") + newName;
      break;
    case ot::Aggregate:
      sql = QStringLiteral("ALTER AGGREGATE ") + oldName + arguments +
            QStringLiteral(" RENAME TO ") + newName;
      break;
    default:
      S = old;
      return;
  }
  try {
    RunOwnStatement(*this, sql);
  } catch (...) {
    S = old;
    // Shown once the caption edit has closed: the editor is still committing its text now.
    const std::exception_ptr error = std::current_exception();
    QTimer::singleShot(0, this, [error] { RunGuarded([&] { std::rethrow_exception(error); }); });
  }
}

// ---- Index rebuild ----

void TfrmObject::actIndexFragmentExecute(QObject*) {
  const int selected = lstObject->SelCount();
  if (selected == 0) return;
  bool ignoreErrors = false;
  TCheckList checks;
  if (selected > 1 && !AppOption.ShowDDL)
    checks.append({QStringLiteral("エラーを無視する"), &ignoreErrors});
  if (ShowCheckMessageBox(QStringLiteral("インデックス再構築を行いますか？"),
                          MB_YESNO | MB_ICONQUESTION, checks) != IDYES)
    return;

  const QString failed = QStringLiteral("再構築に失敗しました。");
  const QString done = QStringLiteral("再構築が完了しました。");
  QStringList lines;
  try {
    SelectionLoop(true, [&](TqoListItem& item) {
      if (item.ImageIndex() != ot::Index) return;
      lines << QStringLiteral("REINDEX INDEX ") + Qualified(item) << QStringLiteral(";");
    });
  } catch (...) {
    ShowMessageBox(failed, MB_OK | MB_ICONWARNING);
    throw;
  }
  if (lines.isEmpty()) return;

  if (AppOption.ShowDDL) {
    try {
      // The name by which the preview knows the rebuild: it shows the statements as a script
      // to run, not as the compile of an object.
      if (!TfrmDDLPreview::ShowWindow(lines, QString(), QStringLiteral("インデックスの断片化解消")))
        return;
      TfrmDDLExec::ShowWindow(this, lines, false);
      TfrmDDLExec::WaitProc();
      ShowObject(false);
      ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
    } catch (...) {
      // A stopped run keeps its log open; the log tells what went wrong.
    }
    return;
  }
  // With the errors ignored the script goes on past an index that fails.
  try {
    ExecuteSQL(lines, ignoreErrors);
  } catch (...) {
    if (ignoreErrors) return;
    ShowMessageBox(failed, MB_OK | MB_ICONWARNING);
    throw;
  }
  ShowObject(false);
  ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
}
