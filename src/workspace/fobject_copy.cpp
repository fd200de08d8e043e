// Copying and pasting objects: copy remembers the selected objects for every connection window,
// paste re-creates them under new names in the schema of the selected tree node, from the
// scripts their editor classes write through the pasting window's connection.
#include "workspace/fobject_copy.h"

#include "controls/qocomctrls.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/messages.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fmain.h"
#include "workspace/fobject_browse.h"
#include "workspace/fobject_output.h"
#include "workspace/neighbours.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolButton>

QList<TCopyObjectList> CopyObjectList;

namespace {

QString QN(const QString& name) {
  return QuoteObjectName(name);
}

// A new name the user typed into the paste's input box.
QString QT(const QString& name) {
  return QuoteTypedName(name);
}

bool IsIdentifierChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Where From stands in Text as a whole from At on: not glued to an identifier character on a
// side where From itself begins or ends with one. -1 when it does not.
qsizetype IndexOfWhole(const QString& text, const QString& from, qsizetype at = 0) {
  if (from.isEmpty()) return -1;
  const bool checkLeft = IsIdentifierChar(from.front());
  const bool checkRight = IsIdentifierChar(from.back());
  for (at = text.indexOf(from, at); at >= 0; at = text.indexOf(from, at + 1)) {
    const qsizetype end = at + from.size();
    const bool left = !checkLeft || at == 0 || !IsIdentifierChar(text.at(at - 1));
    const bool right = !checkRight || end >= text.size() || !IsIdentifierChar(text.at(end));
    if (left && right) return at;
  }
  return -1;
}

bool ContainsWhole(const QString& text, const QString& from) {
  return IndexOfWhole(text, from) >= 0;
}

QString ReplaceWhole(QString text, const QString& from, const QString& to) {
  for (qsizetype at = IndexOfWhole(text, from); at >= 0;
       at = IndexOfWhole(text, from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool HasUpper(const QString& s) {
  for (const QChar c : s)
    if (c.isUpper()) return true;
  return false;
}

// The name that follows the old schema's prefix on a line: the segment from behind
// QN(schema) "." up to and with the first blank, or else the first "(", or else the line's end,
// and the old name in it becomes the new one. Without the prefix or the name in its segment,
// the first line still names the copy: the old name qualified by the target, or the old schema
// and name each replaced; other lines stay as they are. On the first line the schema prefix
// then moves to the target (MoveSchema).
QString RewriteNameSegment(const QString& line, const TPasteNames& n, bool firstLine,
                           bool moveSchema) {
  const QString prefix = QN(n.OldSchema) + u'.';
  const QString target = QN(n.Target) + u'.';
  const bool trigger = n.Kind == ot::Trigger;
  const qsizetype at = IndexOfWhole(line, prefix);
  qsizetype start = -1;
  qsizetype end = -1;
  qsizetype nameAt = -1;
  if (at >= 0) {
    start = at + prefix.size();
    const qsizetype blank = line.indexOf(u' ', start);
    const qsizetype paren = line.indexOf(u'(', start);
    end = blank >= 0 ? blank + 1 : paren >= 0 ? paren + 1 : line.size();
    nameAt = line.mid(start, end - start).indexOf(n.OldName);
  }
  if (nameAt < 0) {
    if (!firstLine) return line;
    if (!line.contains(n.OldSchema))
      return ReplaceWhole(line, QN(n.OldName), trigger ? QT(n.NewName) : target + QT(n.NewName));
    return ReplaceWhole(ReplaceWhole(line, prefix, target), u'.' + QN(n.OldName),
                        u'.' + QT(n.NewName));
  }
  // The name the segment begins with; a later occurrence of the same letters (an argument
  // name, say) is not the object's name.
  QString segment = line.mid(start, end - start);
  const bool quoted = nameAt > 0 && segment.at(nameAt - 1) == u'"';
  const bool quote = HasUpper(n.NewName) && !HasUpper(n.OldName) && !quoted;
  segment.replace(nameAt, n.OldName.size(), quote ? QT(n.NewName) : n.NewName);
  QString out = line.left(start) + segment + line.mid(end);
  if (firstLine && moveSchema) out = ReplaceWhole(out, prefix, target);
  return out;
}

// The first "DOMAIN <old schema>.<old name>" of a line, which names the domain a statement of its
// script is about, becomes the copy's name in the target schema.
QString ReplaceFirstWhole(QString line, const TPasteNames& n) {
  const QString from = QStringLiteral("DOMAIN ") + QN(n.OldSchema) + u'.' + QN(n.OldName);
  const qsizetype at = IndexOfWhole(line, from);
  if (at >= 0)
    line.replace(at, from.size(), QStringLiteral("DOMAIN ") + QN(n.Target) + u'.' + QT(n.NewName));
  return line;
}

// A table's index lines: the constraint of a primary key or unique index, or the CREATE INDEX
// line with the ON line after it, take the index's new name (and the copy's table).
void RenameIndexes(QStringList& lines, const TPasteNames& n) {
  const QString oldTable = QN(n.OldSchema) + u'.' + QN(n.OldName);
  const QString newTable = QN(n.Target) + u'.' + QT(n.NewName);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    for (const auto& [oldIndex, newIndex] : n.Indexes) {
      const QString constraint = QStringLiteral("CONSTRAINT ") + QN(oldIndex);
      const QString index = QStringLiteral("INDEX ") + QN(oldIndex);
      QString& line = lines[i];
      if (ContainsWhole(line, constraint + QStringLiteral(" PRIMARY KEY")) ||
          ContainsWhole(line, constraint + QStringLiteral(" UNIQUE"))) {
        line = ReplaceWhole(line, constraint, QStringLiteral("CONSTRAINT ") + QT(newIndex));
      } else if (ContainsWhole(line, index)) {
        line = ReplaceWhole(line, index, QStringLiteral("INDEX ") + QT(newIndex));
        if (i + 1 < lines.size() && ContainsWhole(lines[i + 1], QStringLiteral("ON ") + oldTable))
          lines[i + 1] = QStringLiteral("ON ") + newTable;
      }
    }
  }
}

}  // namespace

QStringList RewritePastedScript(const QStringList& Lines, const TPasteNames& Names) {
  QStringList lines = Lines;
  if (lines.isEmpty()) return lines;
  const int kind = Names.Kind;
  switch (kind) {
    case ot::Procedure:
    case ot::Function:
    case ot::Package:
    case ot::Type:
    case ot::Trigger:
    case ot::Aggregate:
      lines[0] = RewriteNameSegment(lines[0], Names, true, kind != ot::Trigger);
      break;
    case ot::Domain:
      // Only the domain's own name: its base type, its checks and its default keep naming
      // what they name (a literal that holds the old schema's name stays as it is).
      lines[0] = ReplaceFirstWhole(lines[0], Names);
      break;
    case ot::Rule:
      lines[0] = QStringLiteral("CREATE ") + ObjectTypeToName(kind) + u' ' + QT(Names.NewName) +
                 QStringLiteral(" AS ");
      break;
    default:
      lines[0] = QStringLiteral("CREATE ") + ObjectTypeToName(kind) + u' ' + QN(Names.Target) +
                 u'.' + QT(Names.NewName);
      break;
  }

  if (kind == ot::Table) RenameIndexes(lines, Names);

  for (qsizetype i = 1; i < lines.size(); ++i) {
    switch (kind) {
      case ot::Procedure:
      case ot::Function:
      case ot::Type:
      case ot::Trigger:
      case ot::Aggregate:
        if (lines[i].contains(Names.OldSchema))
          lines[i] = ReplaceWhole(lines[i], QN(Names.OldSchema), QN(Names.Target));
        break;
      case ot::Package:
        // The body belongs with its package: the same new name in the same target schema.
        if (lines[i].contains(QStringLiteral("PACKAGE BODY")) &&
            lines[i].contains(QN(Names.OldSchema))) {
          lines[i] = RewriteNameSegment(lines[i], Names, false, false);
          lines[i] = ReplaceWhole(lines[i], QN(Names.OldSchema) + u'.', QN(Names.Target) + u'.');
        }
        break;
      case ot::Domain:
        // The checks added after it, the comments and the owner name the domain itself.
        lines[i] = ReplaceFirstWhole(lines[i], Names);
        break;
      default:
        break;
    }
  }

  if (kind == ot::Table && Names.WithData) {
    // The rows follow as a statement of their own.
    if (lines.constLast() != QLatin1String(";")) lines << QStringLiteral(";");
    lines << QStringLiteral("INSERT INTO ") + QN(Names.Target) + u'.' + QT(Names.NewName) +
                 QStringLiteral(" SELECT * FROM ") + QN(Names.OldSchema) + u'.' + QN(Names.OldName);
  }
  return lines;
}

// ---- The commands ----

namespace {

const QString kNotCopied = QStringLiteral(
    "コピーできないオブジェクトが選択されていました。\r\n"
    "pg_temp / pg_toast / pg_toast_tempスキーマに\r\n"
    "属するオブジェクト、INDEX / CONSTRAINT オブジェクトは\r\n"
    "コピーできないため、コピー対象から除外しました。");

bool Copyable(const TqoListItem& item) {
  const int kind = item.ImageIndex();
  if (kind == ot::Index || kind == ot::Constraint) return false;
  const QString schema = item.SubItem(0);
  return !schema.startsWith(QLatin1String("pg_temp")) &&
         !schema.startsWith(QLatin1String("pg_toast"));
}

// The schema a paste goes to, from the selected tree node: a schema node names it; the
// database node, and with kinds first any kind node, stand for the log-on schema (a schema
// named after the user need not exist, and is not where the user works); a kind node below a
// schema names its parent.
QString PasteTarget(const TqoTreeView& tree, bool kindsFirst, const QString& logonSchema) {
  const TqoTreeNode* node = tree.Selected();
  if (!node) return logonSchema;
  const int image = node->ImageIndex();
  if (image == ot::Schema || image == ot::Schema2) return node->Text();
  if (image == 1 || kindsFirst || !node->Parent()) return logonSchema;
  return node->Parent()->Text();
}

// The same for the new name of one index of a table; false on cancel.
bool AskIndexNames(TfrmObject& form, const TCopyObjectList& entry, TPasteNames& names) {
  TFDQuery* query = form.OpenSQL(
      QStringLiteral("SELECT indexname FROM pg_catalog.pg_indexes WHERE schemaname = :SCHEMA AND "
                     "tablename = :TABLE ORDER BY indexname"),
      {entry.FSchema, entry.FObjectName});
  QStringList indexes;
  for (query->First(); !query->Eof(); query->Next()) indexes << query->Fields()[0]->AsString();
  query->Close();
  for (const QString& index : indexes) {
    QString newIndex = index;
    if (!InputBoxCheck(ApplicationTitle(), QStringLiteral("新規インデックス名"), newIndex, false,
                       {}))
      return false;
    names.Indexes.append({index, newIndex});
  }
  return true;
}

}  // namespace

void TfrmObject::actCopyExecute(QObject*) {
  CopyObjectList.clear();
  QStringList names;
  bool skipped = false;
  for (const TqoListItem* item : lstObject->SelectedItems()) {
    names << item->Caption();
    if (!Copyable(*item)) {
      skipped = true;
      continue;
    }
    const TObjectRow row = ObjectRowOf(*item);
    TCopyObjectList entry;
    entry.FSchema = row.Schema;
    entry.FObjectName = row.Name;
    entry.FObjectType = row.Kind;
    if (row.Kind == ot::Procedure || row.Kind == ot::Function || row.Kind == ot::Aggregate)
      entry.FObjectOID = row.OID;
    if (row.Kind == ot::Trigger || row.Kind == ot::Rule) entry.FObjectTable = row.TableName;
    CopyObjectList.append(entry);
  }
  if (skipped) ShowMessageBox(kNotCopied, MB_OK | MB_ICONWARNING);
  QGuiApplication::clipboard()->setText(names.join(QStringLiteral("\r\n")));
  mnuObjectClick();
}

void TfrmObject::actPasteExecute(QObject*) {
  if (CopyObjectList.isEmpty()) return;
  // The scripts name every object with its schema and carry no rows; the options come back
  // however the paste ends.
  struct TKeptOptions {
    TScriptOption kept = ScriptOption;
    ~TKeptOptions() { ScriptOption = kept; }
  } keptOptions;
  ScriptOption.Insert = false;
  ScriptOption.Owner = 0;

  const QString logonSchema =
      UnquoteSchemaName(dbsMain->Params.Values(QStringLiteral("MetaDefSchema")));
  // A copy: the dialogs of the paste let events run.
  const QList<TCopyObjectList> entries = CopyObjectList;
  for (const TCopyObjectList& entry : entries) {
    const QString target = PasteTarget(*lstTree, btnTree2->isChecked(), logonSchema);
    const bool table = entry.FObjectType == ot::Table;
    QString newName = entry.FObjectName;
    bool withIndexes = true;
    bool withData = true;
    TCheckList checks;
    if (table)
      checks = {{QStringLiteral("インデックスも含める"), &withIndexes},
                {QStringLiteral("テーブルデータも含める"), &withData}};
    if (!InputBoxCheck(ApplicationTitle(), QStringLiteral("新規オブジェクト名"), newName, false,
                       checks))
      return;
    ScriptOption.Index = table && withIndexes;

    TPasteNames names;
    names.Kind = entry.FObjectType;
    names.OldSchema = entry.FSchema;
    names.OldName = entry.FObjectName;
    names.Target = target;
    names.NewName = newName;
    names.WithData = table && withData;
    if (ScriptOption.Index && !AskIndexNames(*this, entry, names)) return;

    TObjectRow row;
    row.Kind = entry.FObjectType;
    row.Schema = entry.FSchema;
    row.Name = entry.FObjectName;
    row.OID = entry.FObjectOID;
    row.TableName = entry.FObjectTable;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteObjectScript(*this, entry.FObjectType, row, buffer, target, newName);
    const QString text = ScriptBufferText(buffer.data());
    if (text.trimmed().isEmpty()) continue;
    QStringList lines = RewritePastedScript(SplitLines(text), names);

    // The execution window reports the errors of the statements; the paste goes on.
    try {
      if (TfrmDDLPreview::ShowWindow(lines, target, newName)) {
        try {
          TfrmDDLExec::ShowWindow(this, lines, false);
        } catch (const EAbort&) {
          // Stopped on an error: the log shows it.
        }
        TfrmDDLExec::WaitProc();
      }
    } catch (...) {
    }
  }
  if (frmMain)
    if (QMdiSubWindow* active = frmMain->MdiArea()->currentSubWindow())
      SendMessage(active->widget(), WM_RELOAD);
}
