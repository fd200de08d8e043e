// The generator's statements and runs: the INSERT and UPDATE built once, the values of each row,
// the linked tables, the three run modes with their batches of commits, and the test on a
// throw-away copy of the table.
#include "datatools/fdatagen.h"

#include "controls/qocomctrls.h"
#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rdata.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/escape.h"
#include "platform/ui/textfile.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QPlainTextEdit>
#include <QTabWidget>

#include <optional>

namespace {

// A name in double quotes, inner quotes doubled, whatever it holds.
QString Quoted(const QString& Name) {
  return u'"' + QString(Name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString ParamName(size_t Record) {
  return QStringLiteral("COL%1").arg(Record);
}

void SetParam(TFDQuery* Query, size_t Record, const QVariant& Value) {
  TFDParam* param = Query->FindParam(ParamName(Record));
  if (!param) return;
  if (Value.isNull())
    param->Clear();
  else
    param->SetValue(Value);
}

// The index of the field named exactly Name; -1 when there is none.
int ExactFieldIndex(const TDataSet* DataSet, const QString& Name) {
  for (int i = 0; i < DataSet->FieldCount(); ++i)
    if (DataSet->Fields()[i]->FieldName() == Name) return i;
  return -1;
}

const QString kStopped = QStringLiteral("処理を中断しました。");

}  // namespace

// The state of one run.
struct TfrmDataGenerate::TRun {
  bool Update = false;
  int Batch = 0;   // rows since the last commit
  int Failed = 0;  // rows the server refused or whose values could not be made
  bool IgnoreErrors = false;
  bool Open = false;  // the run's transaction (or savepoint) is open
  std::optional<TWaitCursor> Cursor;
  std::optional<TEscapeScope> Escape;
};

// ---- Statements ----

namespace {

QString FixedValue(const TColParams& Column, TSequenceStandIns* StandIns) {
  const QString expression = FixedValueSQL(Column.Variable);
  return StandIns ? StandIns->Apply(expression) : expression;
}

}  // namespace

QString TfrmDataGenerate::MakeInsertSQL(const QString& Target, TSequenceStandIns* StandIns) {
  QStringList columns, values;
  for (size_t i = 0; i < ColParams.size(); ++i) {
    TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone) continue;
    if (kind == stTemplate) LoadTemplateFiles(c);
    columns << Quoted(c.ColumnName);
    values << (kind == stVar ? FixedValue(c, StandIns) : u':' + ParamName(i));
  }
  const QString target = Target.isEmpty() ? Quoted(FSchema) + u'.' + Quoted(FObjectName) : Target;
  return QStringLiteral("INSERT INTO ") + target + u'(' + columns.join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (") + values.join(QStringLiteral(", ")) + u')';
}

QString TfrmDataGenerate::MakeUpdateSQL(const QString& Target, TSequenceStandIns* StandIns) {
  QStringList sets;
  for (size_t i = 0; i < ColParams.size(); ++i) {
    TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone || FPrimary.contains(c.ColumnName)) continue;
    if (kind == stTemplate) LoadTemplateFiles(c);
    sets << Quoted(c.ColumnName) + QStringLiteral(" = ") +
                (kind == stVar ? FixedValue(c, StandIns) : u':' + ParamName(i));
  }
  const QString target = Target.isEmpty() ? Quoted(FSchema) + u'.' + Quoted(FObjectName) : Target;
  return QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ") +
         sets.join(QStringLiteral(", "));
}

QString TfrmDataGenerate::KeyList() const {
  QStringList keys;
  for (const QString& key : FPrimary) keys << Quoted(key);
  return keys.join(u',');
}

QString TfrmDataGenerate::UpdateKeyCondition(TDataSet* Keys) const {
  QStringList parts;
  for (int i = 0; i < FPrimary.size(); ++i)
    parts << Quoted(FPrimary.at(i)) + QStringLiteral(" = ") +
                 QuoteLiteral(Keys->Fields()[i]->AsString());
  return QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND "));
}

// ---- Values of a row ----

QString TfrmDataGenerate::ParentValueText(const TColParams& Column, bool& IsNull) const {
  int index = ExactFieldIndex(qryMaster, Column.LinkColumn);
  TField* field =
      index >= 0 ? qryMaster->Fields()[index] : qryMaster->FieldByName(Column.LinkColumn);
  IsNull = field->IsNull();
  return field->AsString();
}

void TfrmDataGenerate::SetParamValues(int Row) {
  MoveLinkQueries();
  const bool update = Mode() == 2;
  for (size_t i = 0; i < ColParams.size(); ++i) {
    const TColParams& c = ColParams[i];
    const TSetType kind = EffectiveKind(c);
    if (kind == stNone || (update && FPrimary.contains(c.ColumnName))) continue;
    if (DrawNull(c, Rand)) {
      SetParam(qryExec, i, QVariant());
      continue;
    }
    switch (kind) {
      case stVar:
        break;
      case stLink: {
        const size_t tab = size_t(c.LinkQueryTabPos);
        if (tab >= FLinkQuery.size() || FLinkQueryTag[tab] != 0) {
          SetParam(qryExec, i, QVariant());
          break;
        }
        const TField* field = FLinkQuery[tab]->Fields()[c.LinkQueryColPos];
        SetParam(qryExec, i, field->IsNull() ? QVariant() : QVariant(field->AsString()));
        break;
      }
      case stMaster: {
        bool null = false;
        const QString text = ParentValueText(c, null);
        SetParam(qryExec, i, null ? QVariant() : QVariant(text));
        break;
      }
      default:
        SetParam(qryExec, i, GenerateValue(c, Row, Rand, IsSJIS));
        break;
    }
  }
}

// ---- Linked tables ----

void TfrmDataGenerate::CreateLinkQueries() {
  FreeLinkQueries();
  QStringList keys, selects;
  QList<int> counts;
  for (TColParams& c : ColParams) {
    if (EffectiveKind(c) != stLink) continue;
    const QString key = TrimBlanks(c.LinkOwner).isEmpty()
                            ? QuoteObjectName(c.LinkTable)
                            : QuoteObjectName(c.LinkOwner) + u'.' + QuoteObjectName(c.LinkTable);
    qsizetype index = keys.indexOf(key);
    if (index < 0) {
      keys << key;
      selects << QStringLiteral("SELECT ") + QuoteObjectName(c.LinkColumn);
      counts << 0;
      index = keys.size() - 1;
    } else {
      selects[index] += QStringLiteral(", ") + QuoteObjectName(c.LinkColumn);
      ++counts[index];
    }
    c.LinkQueryTabPos = int(index);
    c.LinkQueryColPos = counts[index];
  }
  for (qsizetype i = 0; i < keys.size(); ++i) {
    auto query = std::make_unique<TFDQuery>();
    query->SetConnection(FOwner->dbsMain);
    query->ResourceOptions.ParamCreate = false;
    query->UpdateOptions.ReadOnly = true;
    query->SQL.SetText(selects[i] + QStringLiteral(" FROM ") + keys[i]);
    query->Prepare();
    FLinkQuery.push_back(std::move(query));
    FLinkQueryTag.push_back(0);
  }
}

void TfrmDataGenerate::MoveLinkQueries() {
  for (size_t i = 0; i < FLinkQuery.size(); ++i) {
    if (FLinkQueryTag[i] != 0) continue;
    TFDQuery* query = FLinkQuery[i].get();
    if (query->Active()) {
      // Mostly the next row; now and then the same one again or one further.
      while (!query->Eof()) {
        const qint64 d = Rand.Random(20);
        if (d == 0) break;
        query->Next();
        if (d >= 2) break;
      }
    }
    if (!query->Active() || query->Eof()) {
      query->Close();
      query->Open();
      if (query->Eof()) FLinkQueryTag[i] = 1;
    }
  }
}

void TfrmDataGenerate::FreeLinkQueries() {
  FLinkQuery.clear();
  FLinkQueryTag.clear();
}

// ---- The run frame ----

void TfrmDataGenerate::Log(const QString& Line) {
  txtLog->Lines().Add(Line);
  txtLog->SetRowCol(txtLog->Lines().Count() - 1, 0);
  txtLog->ScrollCaret();
}

void TfrmDataGenerate::LogError(const QString& Message) {
  for (const QString& line : SplitLines(Message)) Log(line);
}

void TfrmDataGenerate::BeginRun(TRun& Run, const QString& Sql) {
  Run.Cursor.emplace();
  FSuccess = 0;
  txtLog->Lines().Clear();
  Log(QStringLiteral("SQL 文の生成中..."));
  qryExec->Close();
  qryExec->SQL.SetText(Sql);
  CreateLinkQueries();
  Log(Run.Update ? QStringLiteral("データ更新開始") : QStringLiteral("データ生成開始"));
  if (frmMain) frmMain->SetLoopMessage(0, 0);
  Run.Escape.emplace();
  // The rows go in in transactions of the run's own, one per batch (savepoints inside a
  // transaction the user holds, so that nothing of the user's is committed).
  FOwner->dbsMain->StartTransaction();
  Run.Open = true;
}

bool TfrmDataGenerate::RunRow(TRun& Run, int Row) {
  TFDConnection* connection = FOwner->dbsMain;
  try {
    SetParamValues(Row);
    // Each row under a savepoint of its own: a row the server refuses takes back only itself,
    // not the rows of its batch that it accepted before.
    connection->StartTransaction();
    try {
      qryExec->ExecSQL();
    } catch (...) {
      connection->Rollback();
      throw;
    }
    connection->Commit();
    ++FSuccess;
    ++Run.Batch;
  } catch (const EAbort&) {
    throw;
  } catch (const Exception& e) {
    ++Run.Failed;
    LogError(e.Message());
    if (!Run.IgnoreErrors) {
      const QString text =
          Run.Update
              ? QStringLiteral("データ更新中にエラーが発生しました。\r\n処理を継続しますか？")
              : QStringLiteral("データ生成中にエラーが発生しました。\r\n処理を継続しますか？");
      const int answer =
          ShowCheckMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION,
                              {{QStringLiteral("以降のエラーを無視する"), &Run.IgnoreErrors}});
      if (answer == IDNO) return false;
    }
  }
  if (AppOption.DataGenCommit > 0 && Run.Batch >= AppOption.DataGenCommit) {
    connection->Commit();
    Run.Open = false;
    Run.Batch = 0;
    Log(QStringLiteral("%1 件のデータを確定").arg(FSuccess));
    connection->StartTransaction();
    Run.Open = true;
  }
  return true;
}

void TfrmDataGenerate::EndRun(TRun& Run, bool Stopped) {
  const QString end = Run.Update ? QStringLiteral("データ更新処理が終了しました。")
                                 : QStringLiteral("データ作成処理が終了しました。");
  TFDConnection* connection = FOwner->dbsMain;
  if (Stopped) {
    if (Run.Open) connection->Rollback();
    Run.Open = false;
    FSuccess -= Run.Batch;
    Run.Batch = 0;
    Log(QString());
    Log(kStopped);
  } else {
    if (Run.Open) connection->Commit();
    Run.Open = false;
    if (Run.Batch > 0) Log(QStringLiteral("%1 件のデータを確定").arg(FSuccess));
    Run.Batch = 0;
  }
  // Among many rows, some of them let pass without a question, the count tells what the log
  // lines of the errors would leave the user to add up.
  if (Run.Failed > 0) Log(QStringLiteral("エラー: %1 件").arg(Run.Failed));
  Log(QString());
  Log(end);
  if (frmMain) frmMain->SetDefMessage();
  FreeLinkQueries();
}

void TfrmDataGenerate::AbandonRun(TRun& Run) noexcept {
  try {
    if (Run.Open) FOwner->dbsMain->Rollback();
  } catch (...) {
  }
  Run.Open = false;
  FSuccess -= Run.Batch;
  Run.Batch = 0;
  try {
    if (frmMain) frmMain->SetDefMessage();
  } catch (...) {
  }
  FreeLinkQueries();
}

// ---- Run modes ----

void TfrmDataGenerate::GenerateNormal() {
  TRun run;
  try {
    BeginRun(run, MakeInsertSQL());
    const int count = txtCount->ValueInt();
    bool stopped = false;
    for (int row = 0; row < count; ++row) {
      if (IsEscapePressed()) {
        stopped = true;
        break;
      }
      if (!RunRow(run, row)) break;
    }
    EndRun(run, stopped);
  } catch (...) {
    AbandonRun(run);
    throw;
  }
}

void TfrmDataGenerate::GenerateMaster() {
  TRun run;
  try {
    BeginRun(run, MakeInsertSQL());
    qryMaster->Close();
    qryMaster->SQL.SetText(QStringLiteral("SELECT * FROM ") +
                           QuoteObjectName(cmbMasterSchema->currentText()) + u'.' +
                           QuoteObjectName(cmbMasterTable->currentText()));
    qryMaster->Open();
    const int from = txtCountFrom->ValueInt(), to = txtCountTo->ValueInt();
    bool stopped = false, ended = false;
    for (; !qryMaster->Eof() && !ended; qryMaster->Next()) {
      if (IsEscapePressed()) {
        stopped = true;
        break;
      }
      for (int i = 1; i <= to; ++i) {
        if (i > from && Rand.Random(to - i + 2) == 0) break;
        if (!RunRow(run, i - 1)) {
          ended = true;
          break;
        }
      }
    }
    qryMaster->Close();
    EndRun(run, stopped);
  } catch (...) {
    qryMaster->Close();
    AbandonRun(run);
    throw;
  }
}

void TfrmDataGenerate::GenerateUpdate() {
  TRun run;
  run.Update = true;
  qryUpdRec->Close();
  QString keys = QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") +
                 Quoted(FSchema) + u'.' + Quoted(FObjectName);
  const QString where = txtWhere->toPlainText();
  if (!where.trimmed().isEmpty()) keys += QStringLiteral("\nWHERE ") + where;
  qryUpdRec->SQL.SetText(keys);
  try {
    const QString update = MakeUpdateSQL();
    BeginRun(run, update);
    try {
      qryUpdRec->Open();
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      LogError(e.Message());
      AbandonRun(run);
      ShowMessageBox(
          QStringLiteral("エラーが発生しました。WHERE句の指定に誤りがないかご確認ください。"),
          MB_ICONERROR);
      return;
    }
    bool stopped = false;
    int row = 0;
    for (; !qryUpdRec->Eof(); qryUpdRec->Next(), ++row) {
      if (IsEscapePressed()) {
        stopped = true;
        break;
      }
      qryExec->Close();
      qryExec->SQL.SetText(update + u'\n' + UpdateKeyCondition(qryUpdRec));
      if (!RunRow(run, row)) break;
    }
    qryUpdRec->Close();
    EndRun(run, stopped);
  } catch (...) {
    qryUpdRec->Close();
    AbandonRun(run);
    throw;
  }
}

// ---- Commands ----

void TfrmDataGenerate::btnExecClick() {
  PostActiveControl();
  InputCheck();
  const QString question = Mode() == 2 ? QStringLiteral("データを更新します。よろしいですか？")
                                       : QStringLiteral("データを生成します。よろしいですか？");
  if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDNO) return;
  SaveSettingFile();
  pagGenerate->setCurrentWidget(tabLog);
  txtLog->show();
  fraData->hide();
  switch (Mode()) {
    case 1:
      GenerateMaster();
      break;
    case 2:
      GenerateUpdate();
      break;
    default:
      GenerateNormal();
      break;
  }
}

void TfrmDataGenerate::btnTestClick() {
  StoreColumnSetting();
  InputCheck();
  if (ShowMessageBox(QStringLiteral("データ生成のテストを行い、生成されるデータを表示します。\r\n"
                                    "(実際にテーブルにはデータは生成されません。)よろしいですか？"),
                     MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  SaveSettingFile();
  txtLog->hide();
  fraData->show();
  const QString copy = Quoted(FObjectName.left(19) +
                              QDateTime::currentDateTime().toString(QStringLiteral("MMddhhmmss")));
  RunTest(Quoted(FSchema) + u'.' + copy);
}

void TfrmDataGenerate::RunTest(const QString& Copy) {
  TFDConnection* connection = FOwner->dbsMain;
  const QString source = Quoted(FSchema) + u'.' + Quoted(FObjectName);
  // The copy lives only in the test's own transaction (or a savepoint of the user's): whatever
  // happens, the rollback at the end leaves nothing behind and commits nothing. The sequences
  // the fixed values draw from, which no rollback takes back, are stood in for by copies.
  connection->StartTransaction();
  try {
    TSequenceStandIns standIns(FOwner);
    FOwner->ExecuteSQL(QStringLiteral("CREATE TABLE ") + Copy +
                       QStringLiteral(" AS SELECT * FROM ") + source +
                       QStringLiteral(" WITH NO DATA"));
    const int mode = Mode();
    bool show = true;
    if (mode == 0) {
      qryExec->Close();
      qryExec->SQL.SetText(MakeInsertSQL(Copy, &standIns));
      CreateLinkQueries();
      const int count = std::min(txtCount->ValueInt(), 100);
      for (int row = 0; row < count; ++row) {
        SetParamValues(row);
        qryExec->ExecSQL();
      }
    } else if (mode == 1) {
      qryExec->Close();
      qryExec->SQL.SetText(MakeInsertSQL(Copy, &standIns));
      CreateLinkQueries();
      if (frmMain) frmMain->SetLoopMessage(0, 0);
      TEscapeScope escape;
      qryMaster->Close();
      qryMaster->SQL.SetText(QStringLiteral("SELECT * FROM ") +
                             QuoteObjectName(cmbMasterSchema->currentText()) + u'.' +
                             QuoteObjectName(cmbMasterTable->currentText()));
      try {
        qryMaster->Open();
        const int from = txtCountFrom->ValueInt(), to = txtCountTo->ValueInt();
        int made = 0;
        for (; !qryMaster->Eof() && made < 100; qryMaster->Next()) {
          if (IsEscapePressed()) break;
          for (int i = 1; i <= to && made < 100; ++i) {
            if (i > from && Rand.Random(to - i + 2) == 0) break;
            SetParamValues(i - 1);
            qryExec->ExecSQL();
            ++made;
          }
        }
      } catch (const EAbort&) {
        throw;
      } catch (const Exception& e) {
        ShowMessageBox(e.Message(), MB_OK);
        show = false;
      }
      qryMaster->Close();
      if (frmMain) frmMain->SetDefMessage();
    } else {
      FOwner->ExecuteSQL(QStringLiteral("INSERT INTO ") + Copy + QStringLiteral(" SELECT * FROM ") +
                         source + QStringLiteral(" LIMIT 100"));
      qryUpdRec->Close();
      QString keys = QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") + Copy;
      const QString where = txtWhere->toPlainText();
      if (!where.trimmed().isEmpty()) keys += QStringLiteral("\nWHERE ") + where;
      qryUpdRec->SQL.SetText(keys);
      const QString update = MakeUpdateSQL(Copy, &standIns);
      CreateLinkQueries();
      TEscapeScope escape;
      try {
        qryUpdRec->Open();
        for (int row = 0; !qryUpdRec->Eof(); qryUpdRec->Next(), ++row) {
          if (IsEscapePressed()) break;
          qryExec->Close();
          qryExec->SQL.SetText(update + u'\n' + UpdateKeyCondition(qryUpdRec));
          // Each row under a savepoint: a refused row leaves the rows before it to be shown.
          connection->StartTransaction();
          try {
            SetParamValues(row);
            qryExec->ExecSQL();
            connection->Commit();
          } catch (...) {
            connection->Rollback();
            throw;
          }
        }
      } catch (const EAbort&) {
        throw;
      } catch (const Exception&) {
        ShowMessageBox(QStringLiteral("テストに失敗しました。"), MB_ICONERROR);
      }
      qryUpdRec->Close();
    }
    if (show) ShowTestResult(Copy);
  } catch (...) {
    try {
      connection->Rollback();
    } catch (...) {
      // The error that ended the test is the one to report.
    }
    pagGenerate->setCurrentWidget(tabLog);
    throw;
  }
  connection->Rollback();
  pagGenerate->setCurrentWidget(tabLog);
}

void TfrmDataGenerate::ShowTestResult(const QString& Target) {
  fraData->SetSQL(QStringLiteral("SELECT * FROM ") + Target);
  fraData->Prepare();
  for (TqoDBGridBase* grid : {static_cast<TqoDBGridBase*>(fraData->grdData1),
                              static_cast<TqoDBGridBase*>(fraData->grdData2)}) {
    grid->SetOptions(grid->Options() - TDBGridOptions{dgEditing, dgAlwaysShowEditor});
    grid->SetEditorMode(false);
  }
  FOwner->ExecuteSQL(QStringLiteral("SET CLIENT_ENCODING TO ") +
                     QuoteLiteral(AppOption.CharacterSet));
  // All rows of the test (at most 100) are read now, while the copy still exists.
  fraData->Open();
}
