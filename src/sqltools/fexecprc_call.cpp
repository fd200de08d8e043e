// The call statement of the stored-program runner, the plain run and the end of every run.
#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "controls/qostsbar.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "sqltools/fdebug.h"
#include "sqltools/fexecprc.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

namespace {

constexpr int kSubValue = 1;
constexpr int kSubComposite = 2;
constexpr int kSubArray = 3;
constexpr int kModeRole = Qt::UserRole + 20;
constexpr int kDefaultRole = Qt::UserRole + 21;

bool Blank(const QString& S) {
  return S.trimmed().isEmpty();
}

// A piece of the call's argument list: the program's words and the values the user typed.
struct TCallSegment {
  QString Text;
  bool User;
};
using TCallPiece = QList<TCallSegment>;

}  // namespace

fd::WrappedSql CallStatement(bool Procedure, bool PackageMember, const QString& Target,
                             const QString& ProgramName, bool ArrayResult,
                             const QList<TCallArgument>& Arguments) {
  bool outputs = false;
  for (const TCallArgument& arg : Arguments)
    outputs = outputs || arg.Kind == TCallArgument::akOutput || arg.Kind == TCallArgument::akInOut;
  // A DO block cannot take the values of output arguments back (the server refuses constants in
  // their places), so a procedure that has some is called by a CALL of its own, whose row holds
  // them.
  const bool block = Procedure && !(outputs && !PackageMember);
  const bool call = Procedure && !block;

  QStringList lines;
  if (ArrayResult && !Procedure) {
    lines << QStringLiteral("SELECT pg_catalog.array_to_string(") + ProgramName +
                 QStringLiteral(",  E'\\r\\n')")
          << QStringLiteral("  FROM ") + Target;
  } else if (block) {
    // The block's quote is written once the body is known, below.
    lines << QStringLiteral("BEGIN") << QStringLiteral("CALL ") + Target;
  } else if (call) {
    lines << QStringLiteral("CALL ") + Target;
  } else {
    lines << QStringLiteral("SELECT * ") << QStringLiteral("  FROM ") + Target;
  }

  // Each piece with whether it may be dropped: a blank input argument with a default.
  QList<std::pair<TCallPiece, bool>> pieces;
  const QString nullText = QStringLiteral("NULL");
  const QString nullArray = QStringLiteral("'{ NULL }'");
  const auto array = [&](const QString& Value) {
    return Blank(Value) ? TCallPiece{{nullArray, false}}
                        : TCallPiece{{QStringLiteral("ARRAY["), false},
                                     {Value, true},
                                     {QStringLiteral("]"), false}};
  };
  for (const TCallArgument& arg : Arguments) {
    switch (arg.Kind) {
      case TCallArgument::akOutput:
        // The server wants a place for each OUT argument of a procedure in its CALL.
        if (call) pieces.append({{{nullText, false}}, false});
        break;
      case TCallArgument::akComposite: {
        // ROW: a type of one field is a row as well, not a value in parentheses.
        TCallPiece piece{{QStringLiteral("ROW("), false}};
        for (qsizetype i = 0; i < arg.Fields.size(); ++i) {
          if (i > 0) piece.append({QStringLiteral(", "), false});
          piece.append(Blank(arg.Fields[i]) ? TCallSegment{nullText, false}
                                            : TCallSegment{arg.Fields[i], true});
        }
        piece.append({QStringLiteral(")"), false});
        pieces.append({piece, false});
        break;
      }
      case TCallArgument::akInOut:
      case TCallArgument::akInput:
        pieces.append(
            {{Blank(arg.Value) ? TCallSegment{nullText, false} : TCallSegment{arg.Value, true}},
             arg.HasDefault && Blank(arg.Value)});
        break;
      case TCallArgument::akArray:
        pieces.append({array(arg.Value), arg.HasDefault && Blank(arg.Value)});
        break;
      case TCallArgument::akVariadic:
        // The elements typed go to the variadic argument as one array, which the server takes
        // only when the call says VARIADIC.
        pieces.append({TCallPiece{{QStringLiteral("VARIADIC "), false}} + array(arg.Value),
                       arg.HasDefault && Blank(arg.Value)});
        break;
    }
  }
  // Blank arguments with defaults at the end are left out: the program's defaults apply.
  while (!pieces.isEmpty() && pieces.last().second) pieces.removeLast();

  // The values typed are SQL expressions and stand in the block as they are, so the block's
  // dollar quote takes a tag that occurs nowhere in its body: a value holding "$$" (in a string
  // literal, say) can then neither end the block early nor have its rest run as statements.
  QString tag;
  if (block) {
    QString body = Target;
    for (const auto& piece : pieces)
      for (const TCallSegment& segment : piece.first) body += segment.Text;
    tag = QStringLiteral("$$");
    for (int n = 0; body.contains(tag); ++n)
      tag = n == 0 ? QStringLiteral("$tvx$") : QStringLiteral("$tvx%1$").arg(n);
    lines.prepend(QStringLiteral("DO ") + tag);
  }

  fd::WrappedSql statement;
  statement.Own(lines.join(u'\n') + u'(');
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0) statement.Own(QStringLiteral(", "));
    for (const TCallSegment& segment : pieces[i].first)
      segment.User ? statement.User(segment.Text) : statement.Own(segment.Text);
  }
  statement.Own(QStringLiteral(")"));
  if (block) statement.Own(QStringLiteral(";\nEND\n") + tag + u';');
  return statement;
}

bool IsCallBlock(const QString& Statement) {
  return Statement.startsWith(QStringLiteral("DO $"));
}

QStringList CallStatementLines(bool Procedure, bool PackageMember, const QString& Target,
                               const QString& ProgramName, bool ArrayResult,
                               const QList<TCallArgument>& Arguments) {
  return CallStatement(Procedure, PackageMember, Target, ProgramName, ArrayResult, Arguments)
      .Text()
      .split(u'\n');
}

void TfrmExecProc::BuildCallText() {
  QString target = QuoteObjectName(cmbSchema->currentText(), UseLowerName()) + u'.' +
                   QuoteObjectName(txtName->text(), UseLowerName());
  QString name = QuoteObjectName(txtName->text(), UseLowerName());
  const bool package = FObjType == ot::Package;
  if (package) {
    name = QuoteObjectName(cmbSubProgram->currentText(), UseLowerName());
    target += u'.' + name;
  }
  const bool procedure = package ? FSubObjType == ot::Procedure : FObjType == ot::Procedure;

  const QList<TqoTreeNode*> nodes = lstParam->Nodes();
  const bool arrayResult = !nodes.isEmpty() && nodes.first()->ImageIndex() == 79 &&
                           nodes.first()->SubItems().value(kSubArray) == u"-1";
  QList<TCallArgument> arguments;
  for (int i = 0; i < lstParam->topLevelItemCount(); ++i) {
    auto* node = static_cast<TqoTreeNode*>(lstParam->topLevelItem(i));
    const int image = node->ImageIndex();
    if (image == 79) continue;
    TCallArgument arg;
    arg.Value = node->SubItems().value(kSubValue);
    arg.HasDefault = node->data(0, kDefaultRole).toBool();
    const QString mode = node->data(0, kModeRole).toString();
    if (image == 81 && mode != u"TABLE") {
      arg.Kind = TCallArgument::akOutput;
    } else if (image == 81) {
      continue;  // a column of a table function: a result, no argument
    } else if (node->SubItems().value(kSubComposite) == u"-1") {
      arg.Kind = TCallArgument::akComposite;
      for (int f = 0; f < node->Count(); ++f)
        arg.Fields << node->Item(f)->SubItems().value(kSubValue);
    } else if (image == 82) {
      arg.Kind = TCallArgument::akInOut;
    } else if (mode == u"VARIADIC") {
      arg.Kind = TCallArgument::akVariadic;
    } else if (node->SubItems().value(kSubArray) == u"-1") {
      arg.Kind = TCallArgument::akArray;
    }
    arguments << arg;
  }
  qryExec->Close();
  FCall = CallStatement(procedure, package, target, name, arrayResult, arguments);
  qryExec->SQL.SetText(FCall.Text());
}

QString TfrmExecProc::GetParamPath(const TqoTreeNode* Node) const {
  const auto textOf = [](const TqoTreeNode* n) {
    return n->Text().isEmpty() ? QStringLiteral("(i)") : n->Text();
  };
  QString path = textOf(Node);
  for (const TqoTreeNode* parent = Node->Parent(); parent; parent = parent->Parent())
    path = textOf(parent) + u'.' + path;
  return path.replace(QStringLiteral(".(i)"), QStringLiteral("(i)"));
}

void TfrmExecProc::actExecExecute() {
  TfrmObject* owner = OwnerForm();
  if (!owner || Debugging()) return;
  qryExec->Close();
  qryExec->SetConnection(owner->dbsMain);
  DebugErrorMessage.clear();
  const TWaitCursor wait;
  StoreEditedValue();
  BuildCallText();
  if (frmMain) frmMain->SetProgressMessage(QStringLiteral("ストアドプログラム実行中..."));
  try {
    FCall.Run([this] {
      if (IsCallBlock(qryExec->SQL.Text()))
        qryExec->ExecSQL();
      else
        qryExec->Open();
    });
    wExecStatus = esComplete;
  } catch (...) {
    wExecStatus = esError;
    HandleCurrentException();
  }
  EndExecSQL(this);
}

QString TfrmExecProc::RowsAndFieldsText() const {
  if (!qryExec->Active()) return QString();
  QStringList values;
  for (qryExec->First(); !qryExec->Eof(); qryExec->Next())
    for (int i = 0; i < qryExec->FieldCount(); ++i) values << qryExec->Fields()[i]->AsString();
  return values.join(u'\t');
}

void TfrmExecProc::WriteOutput() {
  const bool package = FObjType == ot::Package;
  const bool function = package ? FSubObjType == ot::Function : FObjType == ot::Function;
  const bool procedure = package ? FSubObjType == ot::Procedure : FObjType == ot::Procedure;
  QStringList lines{QStringLiteral("【 実行後パラメータ値 】")};
  QString rows;
  bool rowsRead = false;
  const auto callRows = [&] {
    if (!rowsRead) rows = RowsAndFieldsText();
    rowsRead = true;
    return rows;
  };
  for (const TqoTreeNode* node : lstParam->Nodes()) {
    const int image = node->ImageIndex();
    const QString name = GetParamPath(node);
    if (image == 79 && function) {
      lines << name + QStringLiteral(" : ") + callRows();
      // The function's result stands in its node's value column as well.
      auto* result = const_cast<TqoTreeNode*>(node);
      result->SetSubItem(kSubValue, callRows());
      if (FPreNode == result) txtParam->setText(callRows());
    } else if ((image == 81 || image == 82) && (procedure || package) && node->Level() == 0) {
      lines << name + QStringLiteral(" : ") + callRows();
    } else if (node->SubItems().value(kSubComposite) != u"-1") {
      lines << name + QStringLiteral(" : ") + node->SubItems().value(kSubValue);
    }
  }
  txtOutput->Lines().SetText(lines.join(u'\n'));
}

int TfrmExecProc::WorkerBackendPID() const {
  return FWorker ? FWorker->BackendPID() : 0;
}

void TfrmExecProc::EndExecSQL(QObject* /*Sender*/) {
  // The worker may still wait for a debugger that gave up: its call ends on the server first.
  StopWorker();
  if (frmMain) frmMain->setEnabled(true);
  const TExecStatus status = wExecStatus;
  if (FDebug) {
    if (status == esError && !DebugErrorMessage.isEmpty()) {
      ShowMessageBox(DebugErrorMessage, MB_ICONWARNING);
      DebugErrorMessage.clear();
    }
    TfrmDebug* debug = FDebug;
    FDebug = nullptr;
    // Its step returns now that the call has ended; the connections close below.
    debug->StopStepping();
    debug->CloseWithoutQuestion();
  }
  WriteOutput();
  if (status == esComplete)
    ShowMessageBox(QStringLiteral("プログラムを実行しました。"), MB_ICONINFORMATION);
  else if (status == esError && !DebugErrorMessage.isEmpty())
    ShowMessageBox(DebugErrorMessage, MB_ICONERROR);
  CloseBackgroundConnections();
  if (frmMain) frmMain->SetDefMessage();
}
