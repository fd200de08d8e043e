/*
 * Builds the controls the program editors share and runs an edited CREATE text as one transaction.
 * RunCompileScript cuts the script at its ";" lines and sends the statements one after another.
 * When the server rejects one and names a position, PositionToRowIndex turns that into a row and
 * column, which is then shifted to the matching row of txtSource. Leaving either name field ends
 * in txtNameExit, the hook where a derived class reacts to a new schema or name.
 */
#include "editors/objects/qoprogform.h"

#include "controls/qochklst.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fderrors.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// The 1-based character position Position (code points, as the server counts) of Text as a
// row and a character index (UTF-16) below the text's first row.
void PositionToRowIndex(const QString& Text, int Position, int& Row, int& Index) {
  Row = 0;
  Index = 0;
  // chars is the position of the character at i, and the loop stops when it reaches Position. For
  // "ab", a line break and "cd", position 5 gives row 1, index 1, the "d". A position past the end
  // stops at the end of the text.
  int chars = 1;
  for (qsizetype i = 0; i < Text.size() && chars < Position; ++i) {
    // A surrogate pair is one character to the server but two QChars here, so Index grows by 2 and
    // chars by 1.
    if (Text[i].isHighSurrogate() && i + 1 < Text.size()) {
      ++i;
      Index += 2;
    } else if (Text[i] == u'\n') {
      ++Row;
      Index = 0;
    } else {
      ++Index;
    }
    ++chars;
  }
}

}  // namespace

QString QuoteName(const TqoForm* Form, const QString& Name) {
  return QuoteTypedName(Name, Form->UseLowerName());
}

bool ReplaceFirstNoCase(QString& Line, const QString& What, const QString& With) {
  const qsizetype at = Line.indexOf(What, 0, Qt::CaseInsensitive);
  // indexOf finds an empty What at 0, so without this test With would be inserted at the front of
  // the line.
  if (at < 0 || What.isEmpty()) return false;
  Line.replace(at, What.size(), With);
  return true;
}

TqoProgramForm::TqoProgramForm(TfrmObject* AOwner, const QString& SettingsKey)
    : TqoObjectForm(AOwner, SettingsKey) {
  // A privilege box of the privilege page among what the commands' states follow.
  UpdateActionsWhenIdle();
}

TqoProgramForm::~TqoProgramForm() = default;

TWrapBar* TqoProgramForm::NewToolBar(const char* Name) {
  auto* bar = new TWrapBar(this);
  bar->setObjectName(QLatin1String(Name));
  return bar;
}

QWidget* TqoProgramForm::CreateNamePanel(QWidget* Parent) {
  pnlName = new QWidget(Parent);
  pnlName->setObjectName(QStringLiteral("pnlName"));
  auto* row = new QHBoxLayout(pnlName);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  lblOwner = new QLabel(QStringLiteral("スキーマ"), pnlName);
  lblOwner->setObjectName(QStringLiteral("lblOwner"));
  cmbSchema = NewNameCombo(pnlName, "cmbSchema");
  cmbSchema->AutoSave = true;
  lblName = new QLabel(QStringLiteral("名前"), pnlName);
  lblName->setObjectName(QStringLiteral("lblName"));
  txtName = NewNameEdit(pnlName);
  txtName->AutoSave = true;
  row->addWidget(lblOwner);
  row->addWidget(cmbSchema);
  row->addSpacing(6);
  row->addWidget(lblName);
  row->addWidget(txtName, 1);

  // Both fields pass themselves as Sender, which is how the shared handler tells the schema from
  // the name.
  OnControlExit(cmbSchema, [this] { txtNameExit(cmbSchema); });
  OnControlExit(txtName, [this] { txtNameExit(txtName); });
  connect(cmbSchema, &TqoComboBox::DropDown, this, Guarded([this] { cmbSchemaDropDown(); }));
  return pnlName;
}

QWidget* TqoProgramForm::AddPage(const char* Name, const QString& Caption) {
  if (QLatin1String(Name) == QLatin1String("tabSource")) return AddSourcePage(Caption);
  return TqoObjectForm::AddPage(Name, Caption);
}

void TqoProgramForm::FollowGrantChanges(TfraGrant* Frame) {
  for (std::function<void()>* handler :
       {&Frame->chkGrant->OnClickCheckL, &Frame->chkGrant->OnClickCheckR}) {
    // The old handler is copied before it is overwritten; the new one calls the copy, where a call
    // through the pointer would reach itself again.
    std::function<void()> frame = *handler;
    *handler = [this, frame] {
      // The frame's own handler goes first, so that UpdateActions already sees the change it made.
      if (frame) frame();
      RunGuarded([this] { UpdateActions(); });
    };
  }
}

TRecParam TqoProgramForm::RecParam(const QString& Schema, const QString& Name,
                                   const QString& Params) const {
  return OwnerRecParam(OwnerForm(), Schema, Name, Params, QString());
}

// ---- Compile ----

bool TqoProgramForm::RunCompileScript(const QStringList& Script, int EditorLine) {
  TfrmObject* owner = Connection();
  TFDConnection* connection = owner->dbsMain;
  int first = 0;  // the line of Script where the statement running now begins
  try {
    // Inside the try, so a failure to start the transaction is reported like a failed statement.
    connection->StartTransaction();
    QStringList statement;
    // Sends the gathered lines as one statement. Blank text is skipped, so two ";" lines in a row
    // or empty lines at the end send nothing.
    auto run = [&] {
      const QString text = statement.join(QLatin1Char('\n'));
      statement.clear();
      if (!text.trimmed().isEmpty()) owner->ExecuteSQL(text);
    };
    for (int i = 0; i < Script.size(); ++i) {
      // Set only while no line is gathered, so it stays on the first line of the current
      // statement. For "DROP ...", ";", "CREATE ...", "AS ..." it is 0 and then 2.
      if (statement.isEmpty()) first = i;
      // Only a line that holds nothing but ";" ends a statement, so semicolons within the lines of
      // a body do not split it.
      if (Script[i].trimmed() == QLatin1String(";"))
        run();
      else
        statement << Script[i];
    }
    // The last statement needs no ending ";" line; it is sent here.
    run();
    connection->Commit();
  } catch (const Exception& e) {
    try {
      connection->Rollback();
    } catch (...) {
      // The connection is gone; the first failure is the one to report.
    }
    ShowMessageBox(e.Message(), MB_ICONERROR);
    if (const auto* server = dynamic_cast<const EFDDBEngineException*>(&e);
        server && server->Position() > 0) {
      // The failed statement's text as it was sent: its lines up to the ending ";" line.
      QString text;
      // Joined the same way as in run, so the server's position counts the same characters.
      for (int i = first; i < Script.size() && Script[i].trimmed() != QLatin1String(";"); ++i)
        text += (i > first ? QStringLiteral("\n") : QString()) + Script[i];
      int row = 0, index = 0;
      PositionToRowIndex(text, server->Position(), row, index);
      row += first - EditorLine;
      if (row >= 0 && row < txtSource->Lines().Count()) {
        // The column is limited to the length of the editor's line.
        txtSource->SetRowIndex(row, qMin(index, int(txtSource->Lines()[row].size())));
        txtSource->ScrollCaret();
        txtSource->setFocus();
      }
    }
    return false;
  }
  return true;
}

// ---- Schema list and completion ----

void TqoProgramForm::cmbSchemaDropDown() {
  FillSchemaList(cmbSchema);
}

TqoMemo* TqoProgramForm::CodeAssistMemo() const {
  // CodeAssistActive is asked on each call, so an override can switch completion on and off while
  // the window is open.
  return CodeAssistActive() ? txtSource : nullptr;
}
