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
#include "workspace/fobject_rowloop.h"

#include <QPair>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

QString QN(const QString& name) {
  return QuoteObjectName(name);
}

// Schema and name of a row, each quoted.
QString Qualified(const TqoListItem& item) {
  return QN(item.SubItem(0)) + u'.' + QN(item.Caption());
}

// The argument list a routine of a row is named by. An aggregate without arguments is named
// "(*)": "()" is a syntax error in its DROP and ALTER statements.
QString ArgumentList(const TqoListItem& item) {
  const QString arguments = item.SubItem(12);
  if (item.ImageIndex() == ot::Aggregate && arguments.trimmed().isEmpty())
    return QStringLiteral("(*)");
  return u'(' + arguments + u')';
}

bool TakesCascade(int kind) {
  return kind == ot::Table || kind == ot::Type || kind == ot::Domain || kind == ot::MView;
}

// The DROP statement of a row; empty for a kind that has none.
QString DropStatement(const TqoListItem& item, bool cascade) {
  const QString object = Qualified(item);
  const QString arguments = ArgumentList(item);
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
    case ot::Domain:
      return QStringLiteral("DROP DOMAIN ") + object + withCascade;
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
    // As every loop over the selected rows: the rows that failed stay selected and those not
    // reached yet too, whether the walk ends, is stopped or fails.
    const TRowLoopScope scope(*this, FObjectChangeHold);
    TScrollFollower scroll(true);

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
        scroll.Follow(*item);
        // A kind without a statement is not dropped, so it does not leave the list either.
        const QString sql = DropStatement(*item, cascade);
        if (sql.isEmpty()) {
          i = NextSelectedRow(i);
          continue;
        }
        try {
          ExecuteSQL(sql);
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
    case ot::Domain:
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
  const QString newName = QuoteTypedName(S);
  const QString arguments = u' ' + ArgumentList(Item) + u' ';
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
    // A routine is named with its argument list, so that one of several overloads is meant.
    case ot::Procedure:
      sql = QStringLiteral("ALTER PROCEDURE ") + oldName + arguments +
            QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Function:
      sql = QStringLiteral("ALTER FUNCTION ") + oldName + arguments +
            QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Type:
      sql = QStringLiteral("ALTER TYPE ") + oldName + QStringLiteral(" RENAME TO ") + newName;
      break;
    case ot::Domain:
      sql = QStringLiteral("ALTER DOMAIN ") + oldName + QStringLiteral(" RENAME TO ") + newName;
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
    ExecuteSQL(sql);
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
  QList<QPair<QString, QString>> rebuilds;  // each index as the user knows it, and its statement
  try {
    SelectionLoop(true, [&](TqoListItem& item) {
      if (item.ImageIndex() != ot::Index) return;
      const QString statement = QStringLiteral("REINDEX INDEX ") + Qualified(item);
      lines << statement << QStringLiteral(";");
      rebuilds.append({item.SubItem(0) + u'.' + item.Caption(), statement});
    });
  } catch (...) {
    ShowMessageBox(failed, MB_OK | MB_ICONWARNING);
    throw;
  }
  if (lines.isEmpty()) return;

  if (AppOption.ShowDDL) {
    // The log shows each failure; the closing message must not call a run with failures done.
    const auto failures = std::make_shared<int>(0);
    const QPointer<TfrmObject> self(this);
    const TDDLStatementRunner runner = [self, failures](const QString& SQL) {
      if (!self) throw Exception(QStringLiteral("接続ウィンドウが閉じられています。"));
      try {
        self->ExecuteSQL(SQL);
      } catch (...) {
        ++*failures;
        throw;
      }
    };
    try {
      // The name by which the preview knows the rebuild: it shows the statements as a script
      // to run, not as the compile of an object.
      if (!TfrmDDLPreview::ShowWindow(lines, QString(), QStringLiteral("インデックスの断片化解消")))
        return;
      TfrmDDLExec::ShowWindow(runner, lines, false);
      TfrmDDLExec::WaitProc();
      ShowObject(false);
      ShowMessageBox(*failures > 0 ? failed : done,
                     MB_OK | (*failures > 0 ? MB_ICONWARNING : MB_ICONINFORMATION));
    } catch (...) {
      // A stopped run keeps its log open; the log tells what went wrong.
    }
    return;
  }
  if (!ignoreErrors) {
    try {
      ExecuteSQL(lines, false);
    } catch (...) {
      ShowMessageBox(failed, MB_OK | MB_ICONWARNING);
      throw;
    }
    ShowObject(false);
    ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // Past the indexes that fail: each is tried (inside the user's transaction under a savepoint
  // of its own, so a failure takes nothing else back), and every failure is reported at the end.
  QStringList failures;
  for (const auto& [name, statement] : rebuilds) {
    try {
      ExecuteSQL(statement);
    } catch (const Exception& e) {
      failures << name + QStringLiteral(": ") + e.Message();
    }
  }
  ShowObject(false);
  if (!failures.isEmpty()) {
    ShowMessageBox(failed + QStringLiteral("\n\n") + failures.join(u'\n'), MB_OK | MB_ICONWARNING);
    return;
  }
  ShowMessageBox(done, MB_OK | MB_ICONINFORMATION);
}
