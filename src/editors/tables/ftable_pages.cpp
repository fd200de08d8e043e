// The table editor's constraint tree and policy page, and the rows and indexes of its script.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/ftable.h"
#include "frames/rframes.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/neighbours.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

namespace {

const QString kEnd = QStringLiteral(";");

// A list of oids read from the catalog, joined for an IN list; anything that is no number is
// left out.
QString OidList(const QString& Text) {
  QStringList oids;
  for (const QString& part : Text.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    part.trimmed().toULongLong(&ok);
    if (ok) oids << part.trimmed();
  }
  return oids.join(u',');
}

// The value of one field in an INSERT statement of the script.
QString RowValue(const TField* Field) {
  if (Field->IsNull()) return QStringLiteral("null");
  const QString date = AppOption.DateFormat;
  const QString time = AppOption.TimeDelphi;
  const auto asDateTime = [Field](QDateTime& value) {
    try {
      value = Field->AsDateTime();
      return value.isValid();
    } catch (const std::exception&) {
      return false;
    }
  };
  QDateTime value;
  switch (Field->DataType()) {
    case ftString:
    case ftWideString:
    case ftMemo:
    case ftWideMemo:
    case ftFixedChar:
    case ftFixedWideChar: {
      const QString text = Field->AsString();
      return text.isEmpty() ? QStringLiteral("''") : QuoteLiteral(text);
    }
    case ftDate:
      if (!asDateTime(value)) return QuoteLiteral(Field->AsString());
      return QStringLiteral("to_date('") + value.date().toString(date) + QStringLiteral("', '") +
             date + QStringLiteral("')");
    case ftTime:
      if (!asDateTime(value)) return QuoteLiteral(Field->AsString());
      return QStringLiteral("to_timestamp('") + value.time().toString(time) +
             QStringLiteral("', '") + AppOption.TimeOracle + QStringLiteral("')");
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset: {
      // Values the formats cannot hold (infinity) go as the server wrote them.
      if (!asDateTime(value)) return QuoteLiteral(Field->AsString());
      const QString text = value.toString(date + u' ' + time);
      if (text.size() > date.size())
        return QStringLiteral("to_timestamp('") + text + QStringLiteral("', '") + date + u' ' +
               AppOption.TimeOracle + QStringLiteral("')");
      return QStringLiteral("to_timestamp('") + text + QStringLiteral("', '") + date +
             QStringLiteral("')");
    }
    case ftBlob:
    case ftOraBlob:
      // The bytes in the server's hex form, so the script gives the value back.
      return QuoteLiteral(QStringLiteral("\\x") + QString::fromLatin1(Field->AsBytes().toHex()));
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
    case ftLongWord:
    case ftSingle:
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
    case ftBoolean: {
      // Numbers and truth values stand as they are; NaN and Infinity are no numeric literals.
      static const QRegularExpression plain(
          QStringLiteral("^(True|False|[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?)$"));
      const QString text = Field->AsString();
      return plain.match(text).hasMatch() ? text : QuoteLiteral(text);
    }
    default:
      // Every other value (uuid, interval, arrays, enums, domains, the types of extensions) as
      // a literal of its text, which the column's type reads back.
      return QuoteLiteral(Field->AsString());
  }
}

}  // namespace

// ---- Catalog statements ----

QString TableConst1SQL() {
  return QStringLiteral(
      "SELECT C.conname, C.contype, pg_get_expr(C.conbin, C.conrelid) as consrc, N.nspname, "
      "CL.relname, C.confdeltype FROM   pg_constraint C LEFT JOIN pg_namespace N ON "
      "C.connamespace = N.oid LEFT JOIN pg_class CL    ON C.conindid = CL.oid LEFT JOIN pg_class "
      "CL2   ON C.conrelid = CL2.oid WHERE  N.nspname = :SCHEMA AND    CL2.relname = :TABNAME "
      "ORDER BY C.conname");
}

// The table's own indexes, also those of a partitioned table (relkind 'I').
QString TableConst2SQL() {
  return QStringLiteral(
      "SELECT N.nspname, C.relname, I.indisunique, I.indexrelid FROM pg_class C LEFT JOIN "
      "pg_namespace N ON C.relnamespace = N.oid LEFT JOIN pg_index I ON C.oid = I.indexrelid "
      "LEFT JOIN pg_am AM ON C.relam = AM.oid LEFT JOIN pg_tablespace T ON C.reltablespace = "
      "T.oid LEFT JOIN pg_class C2 ON I.indrelid = C2.oid WHERE C.relkind IN ('i', 'I') AND NOT "
      "EXISTS(SELECT con.oid FROM pg_constraint con WHERE con.conindid = C.oid) AND N.nspname = "
      ":SCHEMA AND C2.relname = :TBLNAME");
}

QString TableConst3SQL() {
  return QStringLiteral(
      "SELECT N.nspname, T.tgname FROM pg_trigger T LEFT JOIN pg_class C ON C.oid = T.tgrelid "
      "LEFT JOIN pg_namespace N ON N.oid = C.relnamespace WHERE N.nspname = :SCHEMA AND "
      "C.relname = :TBLNAME AND T.tgisinternal = False ORDER BY T.tgname");
}

QString TableIdxExpSQL() {
  return QStringLiteral(
      "SELECT C.relname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid LEFT "
      "JOIN pg_index I ON C.oid = I.indexrelid WHERE C.relkind IN ('i', 'I') AND N.nspname = "
      ":SCHEMA AND "
      "C.relname = :IDXNAME AND I.indexprs IS NOT NULL");
}

QString TableConstRefSQL() {
  // The foreign keys of other tables that point at this table, with their own tables: matched by
  // the referenced table's schema and name (a table of the same name elsewhere is another table),
  // and without the table's own keys on itself, which its CREATE text holds.
  return QStringLiteral(
      "SELECT N.nspname, C.conname, RT.relname FROM   pg_constraint C LEFT JOIN pg_namespace N "
      "ON C.connamespace = N.oid LEFT JOIN pg_class CL ON C.confrelid = CL.oid LEFT JOIN "
      "pg_namespace RN ON CL.relnamespace = RN.oid LEFT JOIN pg_class RT ON C.conrelid = RT.oid "
      "WHERE C.contype = 'f' AND RN.nspname = :SCHEMA AND CL.relname = :TBLNAME AND C.conrelid "
      "<> C.confrelid ORDER BY N.nspname, RT.relname, C.conname");
}

QString TablePolicySQL() {
  return QStringLiteral(
      "SELECT  CLS.relrowsecurity, POL.polname, POL.polcmd, array_to_string(POL.polroles , ',' ) "
      "AS ROLEOID, pg_get_expr(POL.polqual, POL.polrelid) AS Qual, pg_get_expr(POL.polwithcheck, "
      "POL.polrelid) AS WithCheck FROM pg_class CLS LEFT JOIN pg_namespace NMS ON "
      "CLS.relnamespace = NMS.oid LEFT JOIN pg_policy POL ON CLS.oid = POL.polrelid WHERE "
      "NMS.nspname = :SCHEMA AND CLS.relname = :TBLNAME");
}

// ---- Constraint tree ----

QList<TqoTreeNode*> TfrmTable::TreeEntries(int Image) const {
  QList<TqoTreeNode*> entries;
  for (int i = 0; i < lstConst->topLevelItemCount(); ++i) {
    auto* group = static_cast<TqoTreeNode*>(lstConst->topLevelItem(i));
    if (group->ImageIndex() != Image) continue;
    for (int c = 0; c < group->Count(); ++c) entries << group->Item(c);
  }
  return entries;
}

QString TfrmTable::PrimaryKeyName() const {
  for (TqoTreeNode* node : TreeEntries(ot::Constraint))
    if (node->SubItems().value(0) == u"PRIMARY KEY") return node->Text();
  return QString();
}

QStringList TfrmTable::UniqueStorageLines(const QString& Schema, const QString& Table,
                                          const QString& Constraint) {
  qryWork->Close();
  qryWork->SQL.SetText(QStringLiteral(
      "SELECT T.spcname FROM pg_constraint CO JOIN pg_class CL ON CL.oid = CO.conrelid "
      "JOIN pg_namespace NS ON NS.oid = CL.relnamespace JOIN pg_class IX ON IX.oid = CO.conindid "
      "JOIN pg_tablespace T ON T.oid = IX.reltablespace WHERE CO.contype = 'u' AND NS.nspname = "
      ":SCHEMA AND CL.relname = :TBLNAME AND CO.conname = :CONST"));
  qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(Schema);
  qryWork->ParamByName(QStringLiteral("TBLNAME")).SetAsString(Table);
  qryWork->ParamByName(QStringLiteral("CONST")).SetAsString(Constraint);
  qryWork->Open();
  QStringList lines;
  if (!qryWork->IsEmpty())
    lines << QStringLiteral("        TABLESPACE ") + Quote(qryWork->Fields()[0]->AsString());
  qryWork->Close();
  return lines;
}

void TfrmTable::ShowConstTree() {
  const frames::TUpdateScope updates(lstConst);
  struct TEnd {
    TfrmTable* form;
    ~TEnd() {
      for (TFDQuery* q :
           {form->qryConst1, form->qryConst2, form->qryConst3, form->qryIdxExp, form->qryWork})
        RunGuarded([q] { q->Close(); });
    }
  } end{this};
  lstConst->clear();
  FHiddenChecks.clear();
  const auto group = [this](const QString& text, int image) {
    TqoTreeNode* node = lstConst->AddChild(nullptr, text);
    node->SetImageIndex(image);
    return node;
  };
  TqoTreeNode* constraints = group(QStringLiteral("CONSTRAINT"), ot::Constraint);
  TqoTreeNode* indexes = group(QStringLiteral("INDEX"), ot::Index);
  TqoTreeNode* triggers = group(QStringLiteral("TRIGGER"), ot::Trigger);
  const auto entry = [](TqoTreeNode* parent, bool first, const QString& text, int image,
                        const QStringList& subItems) {
    auto* node = new TqoTreeNode;
    node->SetText(text);
    node->SetImageIndex(image);
    node->SetSubItems(subItems);
    if (first)
      parent->insertChild(0, node);
    else
      parent->addChild(node);
  };
  if (IsNew()) {
    FPrimary.clear();
    lstConst->expandAll();
    return;
  }
  const QString schema = SchemaText();
  const QString table = NameText();
  // The definition text of one constraint through one of the look-ups.
  const auto definition = [this, &schema, &table](const QString& sql, const QString& name,
                                                  QStringList* columns) {
    qryWork->Close();
    qryWork->SQL.SetText(sql);
    if (TFDParam* p = qryWork->FindParam(QStringLiteral("SCHEMA"))) p->SetAsString(schema);
    if (TFDParam* p = qryWork->FindParam(QStringLiteral("TBLNAME"))) p->SetAsString(table);
    if (TFDParam* p = qryWork->FindParam(QStringLiteral("CONST"))) p->SetAsString(name);
    if (TFDParam* p = qryWork->FindParam(QStringLiteral("CON_NAME"))) p->SetAsString(name);
    qryWork->Open();
    QString text;
    for (; !qryWork->Eof(); qryWork->Next()) {
      TField* def = qryWork->FindField(QStringLiteral("constraintdef"));
      if (text.isEmpty()) text = def ? def->AsString() : qryWork->Fields()[0]->AsString();
      if (columns) *columns << qryWork->FieldByName(QStringLiteral("attname"))->AsString();
    }
    qryWork->Close();
    return text;
  };
  const QString keySql = QStringLiteral(
      "SELECT A.attname, pg_get_constraintdef(C.oid) AS constraintdef            FROM   "
      "pg_constraint C LEFT JOIN pg_namespace N ON C.connamespace = N.oid                        "
      "LEFT JOIN pg_class CL    ON C.conindid = CL.oid                           LEFT JOIN "
      "pg_attribute A ON CL.oid = A.attrelid                           LEFT JOIN pg_class CL2   "
      "ON C.conrelid = CL2.oid   WHERE  C.contype = '%1'  AND    A.attnum > 0                    "
      "         AND N.nspname = :SCHEMA AND CL2.relname = :TBLNAME AND C.conname = :CONST "
      "ORDER BY A.attnum");

  qryConst1->Close();
  qryConst1->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryConst1->ParamByName(QStringLiteral("TABNAME")).SetAsString(table);
  qryConst1->Open();
  for (; !qryConst1->Eof(); qryConst1->Next()) {
    const QString name = qryConst1->Fields()[0]->AsString();
    const QString type = qryConst1->Fields()[1]->AsString();
    if (type == u"c") {
      const QString expression = qryConst1->Fields()[2]->AsString();
      if (expression.contains(QStringLiteral("NOT NULL")))
        FHiddenChecks.append({name, expression});
      else
        entry(constraints, false, name, ot::Constraint, {QStringLiteral("CHECK"), expression});
    } else if (type == u"p") {
      FPrimary.clear();
      const QString text = definition(keySql.arg(QStringLiteral("p")), name, &FPrimary);
      entry(constraints, true, name, ot::Constraint, {QStringLiteral("PRIMARY KEY"), text.mid(12)});
    } else if (type == u"u") {
      const QString text = definition(keySql.arg(QStringLiteral("u")), name, nullptr);
      entry(constraints, false, name, ot::Constraint, {QStringLiteral("UNIQUE"), text.mid(7)});
    } else if (type == u"f") {
      const QString text = definition(
          QStringLiteral(
              "SELECT N.nspname, CL2.relname, pg_get_constraintdef(C.oid) AS constraintdef   FROM "
              "pg_constraint C LEFT JOIN pg_namespace N ON N.oid   = C.connamespace              "
              "          LEFT JOIN pg_class CL    ON CL.oid  = C.conrelid                          "
              "  LEFT JOIN pg_class CL2   ON CL2.oid = C.confrelid    WHERE  C.contype = 'f' AND "
              "N.nspname = :SCHEMA AND CL.relname = :TBLNAME AND C.conname = :CONST"),
          name, nullptr);
      entry(constraints, false, name, ot::Constraint,
            {QStringLiteral("FOREIGN KEY"), text.mid(12), schema});
    } else if (type == u"x") {
      const QString text = definition(
          QStringLiteral(
              "SELECT pg_get_constraintdef(CO.oid) FROM pg_class CL LEFT JOIN pg_namespace NS ON "
              "NS.oid = CL.relnamespace LEFT JOIN pg_constraint CO ON CO.conrelid = CL.oid WHERE "
              "NS.nspname = :SCHEMA AND CO.conname = :CON_NAME"),
          name, nullptr);
      const qsizetype at = text.indexOf(QStringLiteral(" USING "));
      entry(constraints, false, name, ot::Constraint,
            {QStringLiteral("EXCLUDE"), at < 0 ? text : text.mid(at + 7), schema});
    }
  }
  qryConst1->Close();

  struct TIndex {
    QString schema, name, oid;
    bool unique;
  };
  QList<TIndex> list;
  qryConst2->Close();
  qryConst2->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryConst2->ParamByName(QStringLiteral("TBLNAME")).SetAsString(table);
  qryConst2->Open();
  for (; !qryConst2->Eof(); qryConst2->Next())
    list.append({qryConst2->Fields()[0]->AsString(), qryConst2->Fields()[1]->AsString(),
                 qryConst2->Fields()[3]->AsString(),
                 qryConst2->Fields()[2]->AsString() == u"True"});
  qryConst2->Close();
  for (const TIndex& index : list) {
    qryIdxExp->Close();
    qryIdxExp->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
    qryIdxExp->ParamByName(QStringLiteral("IDXNAME")).SetAsString(index.name);
    qryIdxExp->Open();
    const bool expressions = !qryIdxExp->IsEmpty();
    qryIdxExp->Close();
    QStringList columns;
    qryWork->Close();
    if (expressions) {
      qryWork->SQL.SetText(QStringLiteral(
          "SELECT A.attname FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
          "LEFT JOIN pg_attribute A ON C.oid = A.attrelid LEFT JOIN pg_index I ON C.oid = "
          "I.indexrelid LEFT JOIN pg_am AM ON C.relam = AM.oid LEFT JOIN pg_tablespace T ON "
          "C.reltablespace = T.oid WHERE C.relkind IN ('i', 'I') AND A.attnum > 0 AND N.nspname = "
          ":SCHEMA "
          "AND C.relname = :IDXNAME ORDER BY A.attnum"));
      qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(index.schema);
      qryWork->ParamByName(QStringLiteral("IDXNAME")).SetAsString(index.name);
      qryWork->Open();
      for (; !qryWork->Eof(); qryWork->Next())
        columns << u'"' + qryWork->Fields()[0]->AsString() + u'"';
      qryWork->Close();
    } else {
      qryWork->SQL.SetText(QStringLiteral(
          "SELECT A.attnum FROM pg_class C LEFT JOIN pg_namespace N ON C.relnamespace = N.oid "
          "LEFT JOIN pg_attribute A ON C.oid = A.attrelid WHERE C.relkind IN ('i', 'I') AND "
          "A.attnum > 0 "
          "AND N.nspname = :SCHEMA AND C.relname = :IDXNAME ORDER BY A.attnum"));
      qryWork->ParamByName(QStringLiteral("SCHEMA")).SetAsString(index.schema);
      qryWork->ParamByName(QStringLiteral("IDXNAME")).SetAsString(index.name);
      qryWork->Open();
      QStringList numbers;
      for (; !qryWork->Eof(); qryWork->Next()) numbers << qryWork->Fields()[0]->AsString();
      qryWork->Close();
      qryWork->SQL.SetText(
          QStringLiteral("SELECT pg_get_indexdef(:IX_OID, :IX_COLNUM, false) AS index_colname"));
      for (const QString& number : numbers) {
        qryWork->ParamByName(QStringLiteral("IX_OID")).SetAsString(index.oid);
        qryWork->ParamByName(QStringLiteral("IX_COLNUM")).SetAsString(number);
        qryWork->Open();
        columns << qryWork->Fields()[0]->AsString();
        qryWork->Close();
      }
    }
    entry(indexes, false, index.name, ot::Index,
          {index.unique ? QStringLiteral("UNIQUE INDEX") : QStringLiteral("NONUNIQUE INDEX"),
           columns.join(QStringLiteral(", ")), index.schema});
  }

  qryConst3->Close();
  qryConst3->ParamByName(QStringLiteral("SCHEMA")).SetAsString(schema);
  qryConst3->ParamByName(QStringLiteral("TBLNAME")).SetAsString(table);
  qryConst3->Open();
  for (; !qryConst3->Eof(); qryConst3->Next())
    entry(triggers, false, qryConst3->Fields()[1]->AsString(), ot::Trigger,
          {QStringLiteral("TRIGGER"), QString(), qryConst3->Fields()[0]->AsString()});
  qryConst3->Close();

  for (TqoTreeNode* g : {constraints, indexes, triggers}) g->setExpanded(true);
  lstConst->scrollToTop();
}

void TfrmTable::popConstPopup() {
  for (QAction* item : {mnuConstOpen, mnuConstDelete, mnuConstNew}) item->setEnabled(false);
  mnuConstNew->setIcon(QIcon());
  TqoTreeNode* node = lstConst->Selected();
  if (!node || IsNew()) return;
  const bool change = !ToastReadOnly();
  if (node->Level() == 1) {
    mnuConstOpen->setEnabled(true);
    mnuConstDelete->setEnabled(change);
  }
  mnuConstNew->setEnabled(change);
  mnuConstNew->setIcon(frames::MainIcon(node->ImageIndex()));
}

void TfrmTable::mnuConstOpenClick() {
  TqoTreeNode* node = lstConst->Selected();
  if (!node || node->Level() != 1 || IsNew()) return;
  TfrmObject* owner = Connection();
  const QString entrySchema = node->SubItems().value(2);
  switch (node->ImageIndex()) {
    case ot::Index:
    case 115:
      if (Neighbours.frmIndex.Create)
        Neighbours.frmIndex.Create(owner, entrySchema, node->Text(), TOpenMode(AppOption.OpenMode),
                                   QString());
      break;
    case ot::Trigger:
      if (Neighbours.frmTrigger.Create)
        Neighbours.frmTrigger.Create(owner, entrySchema, node->Text(),
                                     TOpenMode(AppOption.OpenMode), NameText());
      break;
    case ot::Constraint:
      if (Neighbours.frmConst.Create)
        Neighbours.frmConst.Create(owner, SchemaText(), node->Text(), NameText());
      break;
    default:
      break;
  }
}

void TfrmTable::mnuConstDeleteClick() {
  TqoTreeNode* node = lstConst->Selected();
  if (!node || node->Level() != 1 || IsNew() || ToastReadOnly()) return;
  QString question, sql, done;
  const QString table = Quote(SchemaText()) + u'.' + Quote(NameText());
  switch (node->ImageIndex()) {
    case ot::Index:
    case 115:
      question = QStringLiteral("インデックスを削除しますか？");
      sql = QStringLiteral("DROP INDEX ") + Quote(node->SubItems().value(2)) + u'.' +
            Quote(node->Text());
      done = QStringLiteral("インデックスが削除されました。");
      break;
    case ot::Trigger:
      question = QStringLiteral("トリガーを削除しますか？");
      sql = QStringLiteral("DROP TRIGGER ") + Quote(node->Text()) + QStringLiteral(" ON ") +
            Quote(node->SubItems().value(2)) + u'.' + Quote(NameText());
      done = QStringLiteral("トリガーが削除されました。");
      break;
    case ot::Constraint:
      question = QStringLiteral("制約を削除しますか？");
      sql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") +
            Quote(node->Text());
      done = QStringLiteral("制約が削除されました。");
      break;
    default:
      return;
  }
  if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  Connection()->ExecuteSQL(sql);
  ShowMessageBox(done, MB_ICONINFORMATION);
  ShowConstTree();
}

void TfrmTable::mnuConstNewClick() {
  TqoTreeNode* node = lstConst->Selected();
  if (!node || IsNew() || ToastReadOnly()) return;
  TfrmObject* owner = Connection();
  switch (node->ImageIndex()) {
    case ot::Index:
    case 115:
      if (Neighbours.frmIndex.Create)
        Neighbours.frmIndex.Create(owner, SchemaText(), QString(), omDefine, NameText());
      break;
    case ot::Trigger:
      if (Neighbours.frmTrigger.Create)
        Neighbours.frmTrigger.Create(owner, SchemaText(), QString(), omDefine, NameText());
      break;
    case ot::Constraint:
      if (Neighbours.frmConst.Create)
        Neighbours.frmConst.Create(owner, SchemaText(), QString(), NameText());
      break;
    default:
      break;
  }
}

// ---- Policies ----

void TfrmTable::ShowPolicy() {
  if (ServerVersion() < 90500) return;
  {
    const QSignalBlocker block(chkPolicy);
    chkPolicy->setChecked(false);
  }
  lstPolicy->BeginUpdate();
  struct TEnd {
    TfrmTable* form;
    ~TEnd() {
      form->lstPolicy->EndUpdate();
      RunGuarded([this] { form->qryPolicy->Close(); });
      RunGuarded([this] { form->qryWork->Close(); });
    }
  } end{this};
  lstPolicy->ClearItems();
  lstRole->ClearItems();
  txtSecurity->Lines().Clear();
  txtWithCheck->Lines().Clear();

  struct TRow {
    QString name, command, roles, qual, check;
  };
  QList<TRow> rows;
  qryPolicy->Close();
  qryPolicy->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryPolicy->ParamByName(QStringLiteral("TBLNAME")).SetAsString(NameText());
  qryPolicy->Open();
  for (; !qryPolicy->Eof(); qryPolicy->Next()) {
    {
      const QSignalBlocker block(chkPolicy);
      chkPolicy->setChecked(qryPolicy->Fields()[0]->AsBoolean());
    }
    if (qryPolicy->Fields()[1]->IsNull()) continue;
    rows.append({qryPolicy->Fields()[1]->AsString(), qryPolicy->Fields()[2]->AsString(),
                 qryPolicy->Fields()[3]->AsString(), qryPolicy->Fields()[4]->AsString(),
                 qryPolicy->Fields()[5]->AsString()});
  }
  qryPolicy->Close();
  for (const TRow& row : rows) {
    TqoListItem* item = lstPolicy->AddItem(row.name);
    const auto mark = [&row](const char* command) {
      return row.command == QLatin1String(command) || row.command == u"*" ? QStringLiteral("*")
                                                                          : QString();
    };
    QStringList names;
    const QString oids = OidList(row.roles);
    if (!oids.isEmpty()) {
      qryWork->Close();
      qryWork->ResourceOptions.ParamCreate = false;
      qryWork->SQL.SetText(QStringLiteral("SELECT rolname FROM pg_roles WHERE OID IN (") + oids +
                           QStringLiteral(") ORDER BY rolname"));
      qryWork->ResourceOptions.ParamCreate = true;
      qryWork->Open();
      for (; !qryWork->Eof(); qryWork->Next()) names << qryWork->Fields()[0]->AsString();
      qryWork->Close();
    }
    item->SetSubItems({mark("r"), mark("a"), mark("w"), mark("d"), names.join(QStringLiteral(", ")),
                       row.qual, row.check});
  }
  chkPolicy->Save();
}

void TfrmTable::lstPolicySelectItem() {
  lstRole->ClearItems();
  txtSecurity->Lines().Clear();
  txtWithCheck->Lines().Clear();
  TqoListItem* item = lstPolicy->Selected();
  if (!item) return;
  QStringList literals;
  for (const QString& name :
       item->SubItem(4).split(QRegularExpression(QStringLiteral("[, ]")), Qt::SkipEmptyParts))
    literals << QuoteLiteral(name);
  if (!literals.isEmpty()) {
    TFDQuery* q = qryWork;
    q->Close();
    q->ResourceOptions.ParamCreate = false;
    q->SQL.SetText(
        QStringLiteral(" SELECT CASE rolcanlogin          WHEN TRUE THEN 'USER'          ELSE "
                       "'ROLE'        END AS OBJTYPE,       rolname FROM   pg_roles WHERE  rolname "
                       "IN  (") +
        literals.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY     rolname"));
    q->ResourceOptions.ParamCreate = true;
    q->Open();
    const QString self = ConnectionParam("User_Name");
    for (; !q->Eof(); q->Next()) {
      const QString name = q->Fields()[1]->AsString();
      TqoListItem* role = lstRole->AddItem(name);
      if (q->Fields()[0]->AsString() == u"ROLE")
        role->SetImageIndex(ot::Role);
      else
        role->SetImageIndex(name == self ? ot::User : ot::User2);
    }
    q->Close();
  }
  txtSecurity->Lines().SetText(item->SubItem(5));
  txtWithCheck->Lines().SetText(item->SubItem(6));
}

// ---- Rows and indexes of the script ----

void TfrmTable::WriteRows(QIODevice& Stream, const QString& NewSchema,
                          const QString& NewObjectName) {
  TFDQuery rows;
  rows.SetConnection(Connection()->dbsMain);
  rows.ResourceOptions.ParamCreate = false;
  rows.UpdateOptions.ReadOnly = true;
  rows.SQL.SetText(QStringLiteral("SELECT * FROM ") + Quote(SchemaText()) + u'.' +
                   Quote(NameText()));
  rows.Open();
  if (rows.IsEmpty()) return;

  QString schema = SchemaText();
  QString table = NameText();
  if (!NewSchema.isEmpty() && !NewObjectName.isEmpty()) {
    schema = NewSchema;
    table = NewObjectName;
  } else if (!NewObjectName.isEmpty()) {
    table = NewObjectName;
  }

  // The data file of the options, or the script itself.
  QFile file;
  const bool toFile = !ScriptOption.OneScript && ScriptOption.InsertMode != 0;
  if (toFile) {
    QString path = ScriptOption.Path;
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    const bool schemaFirst = Connection()->btnTree1 && Connection()->btnTree1->isChecked();
    if (ScriptOption.InsertMode == 1) {
      const QString folder = schemaFirst ? path + SchemaText() + QStringLiteral("/DATA/")
                                         : path + QStringLiteral("DATA/") + SchemaText() + u'/';
      QDir().mkpath(folder);
      file.setFileName(folder + NameText() + QStringLiteral(".SQL"));
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("ファイルを作成できません: ") + file.fileName());
    } else {
      QString name = path + QStringLiteral("_DATA.SQL");
      if (ScriptOption.Dir)
        name = schemaFirst ? path + SchemaText() + QStringLiteral("/_DATA.SQL")
                           : path + QStringLiteral("TABLE/_DATA.SQL");
      QDir().mkpath(QFileInfo(name).absolutePath());
      file.setFileName(name);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw Exception(QStringLiteral("ファイルを作成できません: ") + file.fileName());
    }
  }

  const QString head = QStringLiteral("INSERT INTO ") + GetSchemaPrefix(schema, DefaultSchema()) +
                       Quote(table) + QStringLiteral(" VALUES(");
  for (; !rows.Eof(); rows.Next()) {
    QStringList lines;
    QString line = head;
    const int count = rows.FieldCount();
    for (int i = 0; i < count; ++i) {
      line += RowValue(rows.Fields()[i]);
      if (i + 1 < count) line += u',';
      if (line.size() > 70) {
        lines << line;
        line.clear();
      }
    }
    lines << line + u')' << kEnd;
    const QString text = JoinLines(lines);
    if (toFile) {
      const QByteArray bytes = EncodeText(text, GetFileEncoding(), false);
      if (file.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("ファイルに書き込めません: ") + file.fileName());
    } else {
      WriteScriptText(Stream, text);
    }
  }
}

void TfrmTable::WriteIndexes(QIODevice& Stream) {
  if (Neighbours.frmIndex.GetScript) {
    for (TqoTreeNode* node : TreeEntries(ot::Index)) {
      try {
        Neighbours.frmIndex.GetScript(Connection(), node->SubItems().value(2), node->Text(),
                                      Stream);
      } catch (...) {
        // The script of one index ends with its silent abort; a failing one is left out.
      }
    }
  }
  AppOption.flgCallFromTbl = false;
}
