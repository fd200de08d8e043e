/*
 * Drives the editor window of one sequence, from reading it off the server to running the DDL that
 * changes it. ShowDefine fills the controls from FRead and saves them as the state that later
 * changes are measured against. Compile turns the active page into statements, passes them through
 * preview and execution inside a transaction, then reads the sequence again. FRead and
 * g_blnNextVal carry state between these steps: the facts as last read, and whether this window
 * has moved the sequence. CreateComponents must have run before the rest, since the handlers and
 * reads work directly on the controls and queries it makes.
 */
#include "editors/objects/fseq.h"
#include "editors/objects/qoobjeditor.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_args.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Stands in for the current value until currval has answered, and again after each read in which
// it was not asked or failed.
const QString kUnknown = QStringLiteral("(不明)");

}  // namespace

TfrmSeq::TfrmSeq(TfrmObject* AOwner) : TqoProgramEditor(AOwner, QStringLiteral("SEQ")) {
  setWindowTitle(QStringLiteral("SEQUENCE - 新規"));
  SetObjType(ot::Sequence);
  SetHelpContext(this, 11300);
  CreateComponents();
}

TfrmSeq::~TfrmSeq() = default;

void TfrmSeq::CreateComponents() {
  resize(640, 460);
  CreateStandardActions();
  // Made before the menu and the definition page because both use it: CreateDefinePage copies its
  // text and tool tip to btnInc.
  actInc = NewAction("actInc", QStringLiteral("加算(&I)"),
                     QStringLiteral("SEQUENCEの現在値に増分値を加算します。"), -1,
                     [this] { actIncExecute(); });
  CreateObjectMenu(QStringLiteral("SEQUENCE"), {actCompile, actDelete, nullptr, actInc});
  CreateCommandBar();
  tolCmd->AddSeparator();
  tolCmd->AddWidget(CreateNamePanel(tolCmd));

  CreatePages();
  // The page must exist before CreateDefinePage, which takes tabDefine as the parent of its
  // controls and grid.
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  CreateDefinePage();
  AddPage("tabSource", QStringLiteral("ソース"));
  CreateGrantAndCrossPages();
  SetInitialPage(tabDefine);

  const auto query = [this](const char* name) {
    auto* q = new TFDQuery(this);
    q->setObjectName(QLatin1String(name));
    return q;
  };
  // Both list queries get their SQL once here; the drop-down handlers only set the parameters and
  // reopen them. The window is their parent, so they are deleted with it.
  qryTable = query("qryTable");
  qryTable->SQL.SetText(SequenceTableListSQL());
  qryColumn = query("qryColumn");
  qryColumn->SQL.SetText(SequenceColumnListSQL());
  LayOutFrame(tolCmd);

  // Connected after the definition page is built, because cmbSchemaChange writes to cmbTable and
  // cmbColumn.
  connect(cmbSchema, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { cmbSchemaChange(); }));
}

QWidget* TfrmSeq::CreateDefinePage() {
  QWidget* page = tabDefine;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  const auto label = [page](const char* name, const QString& text) {
    auto* l = new QLabel(text, page);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  // Makes one numeric field whose edits reach OnChange. A minus sign is allowed for the position,
  // the bounds and the increment, since a sequence may count down through negative numbers, but
  // not for the cache size.
  const auto number = [this, page](const char* name, bool minus) {
    auto* edit = new TqoNumEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->SetAllowMinus(minus);
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(180);
    connect(edit, &QLineEdit::textChanged, this, Guarded([this](const QString&) { OnChange(); }));
    return edit;
  };
  const auto check = [page](const char* name, const QString& text) {
    auto* box = new TqoCheckBox(text, page);
    box->setObjectName(QLatin1String(name));
    return box;
  };

  lblCurrent = label("lblCurrent", QStringLiteral("現 在 値"));
  pnlCurrent = label("pnlCurrent", kUnknown);
  // The server's text of the value.
  pnlCurrent->setTextFormat(Qt::PlainText);
  pnlCurrent->setFrameShape(QFrame::Panel);
  pnlCurrent->setFrameShadow(QFrame::Sunken);
  pnlCurrent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pnlCurrent->setFixedWidth(180);
  // A QPushButton does not follow a QAction by itself, so the text and tool tip are copied here,
  // and the two connections below pass clicks to the action and its enabled state back to the
  // button.
  btnInc = new QPushButton(actInc->text(), page);
  btnInc->setObjectName(QStringLiteral("btnInc"));
  btnInc->setToolTip(actInc->toolTip());
  connect(btnInc, &QPushButton::clicked, actInc, &QAction::trigger);
  connect(actInc, &QAction::changed, btnInc, [this] { btnInc->setEnabled(actInc->isEnabled()); });

  lblLastNo = label("lblLastNo", QStringLiteral("最終番号"));
  txtLastNo = number("txtLastNo", true);
  txtLastNo->setText(QStringLiteral("1"));
  lblMin = label("lblMin", QStringLiteral("最 小 値"));
  txtMin = number("txtMin", true);
  txtMin->setText(QStringLiteral("1"));
  chkNoMin = check("chkNoMin", QStringLiteral("NoMinValue"));
  chkNoMin->setChecked(true);
  lblMax = label("lblMax", QStringLiteral("最 大 値"));
  txtMax = number("txtMax", true);
  // The largest signed 64-bit number, which is also the default maximum of an ascending bigint
  // sequence.
  txtMax->setText(QStringLiteral("9223372036854775807"));
  chkNomax = check("chkNomax", QStringLiteral("NoMaxValue"));
  chkNomax->setChecked(true);
  lblInc = label("lblInc", QStringLiteral("増 分 値"));
  txtInc = number("txtInc", true);
  txtInc->setText(QStringLiteral("1"));
  chkCycle = check("chkCycle", QStringLiteral("繰り返し"));
  lblCache = label("lblCache", QStringLiteral("キャッシュサイズ"));
  txtCache = number("txtCache", false);
  txtCache->setText(QStringLiteral("1"));
  lblOwned = label("lblOwned", QStringLiteral("関連付け"));
  cmbTable = new TqoComboBox(page);
  cmbTable->setObjectName(QStringLiteral("cmbTable"));
  cmbTable->SetCharCase(ecLowerCase);
  cmbTable->setMinimumWidth(180);
  cmbColumn = new TqoComboBox(page);
  cmbColumn->setObjectName(QStringLiteral("cmbColumn"));
  cmbColumn->SetCharCase(ecLowerCase);
  cmbColumn->setMinimumWidth(160);
  chkOwned = check("chkOwned", QStringLiteral("NONE"));
  chkOwned->setChecked(true);

  grid->addWidget(lblCurrent, 0, 0);
  grid->addWidget(pnlCurrent, 0, 1);
  grid->addWidget(btnInc, 0, 2, Qt::AlignLeft);
  grid->addWidget(lblLastNo, 1, 0);
  grid->addWidget(txtLastNo, 1, 1);
  grid->addWidget(lblMin, 2, 0);
  grid->addWidget(txtMin, 2, 1);
  grid->addWidget(chkNoMin, 2, 2);
  grid->addWidget(lblMax, 3, 0);
  grid->addWidget(txtMax, 3, 1);
  grid->addWidget(chkNomax, 3, 2);
  grid->addWidget(lblInc, 4, 0);
  grid->addWidget(txtInc, 4, 1);
  grid->addWidget(chkCycle, 5, 1);
  grid->addWidget(lblCache, 6, 0);
  grid->addWidget(txtCache, 6, 1);
  grid->addWidget(lblOwned, 7, 0);
  auto* owned = new QHBoxLayout;
  owned->addWidget(cmbTable);
  owned->addWidget(cmbColumn);
  owned->addWidget(chkOwned);
  owned->addStretch(1);
  grid->addLayout(owned, 7, 1, 1, 3);
  // The empty column 3 and row 8 take up the spare space, so the fields stay together at the top
  // left when the window grows.
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(8, 1);

  connect(chkCycle, &TqoCheckBox::Click, this, Guarded([this] { OnChange(); }));
  connect(chkNoMin, &TqoCheckBox::Click, this, Guarded([this] { chkNoMinClick(); }));
  connect(chkNomax, &TqoCheckBox::Click, this, Guarded([this] { chkNomaxClick(); }));
  connect(chkOwned, &TqoCheckBox::Click, this, Guarded([this] { chkOwnedClick(); }));
  connect(cmbTable, &TqoComboBox::DropDown, this, Guarded([this] { cmbTableDropDown(); }));
  connect(cmbColumn, &TqoComboBox::DropDown, this, Guarded([this] { cmbColumnDropDown(); }));
  connect(cmbTable, &QComboBox::editTextChanged, this, Guarded([this](const QString&) {
            cmbTableChange();
            OnChange();
          }));
  connect(cmbColumn, &QComboBox::editTextChanged, this,
          Guarded([this](const QString&) { OnChange(); }));
  return page;
}

// ---- Construction ----

TfrmSeq* TfrmSeq::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                         TOpenMode OpenMode) {
  // Runs before the form is constructed, so a second request for the same sequence builds no
  // window.
  AbortIfWindowOpen<TfrmSeq>(WindowCaption(AOwner, ot::Sequence, Schema, ObjectName, QString(), 4));
  // The pointer owns the form until release: if InitForm or ShowObject throws, for example because
  // ReadDefinition aborts, the half-opened window is destroyed.
  std::unique_ptr<TfrmSeq> form(new TfrmSeq(AOwner));
  form->InitForm();
  form->ShowObject(Schema, ObjectName, OpenMode);
  return form.release();
}

void TfrmSeq::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream) {
  std::unique_ptr<TfrmSeq> form(new TfrmSeq(AOwner));
  form->InitForm();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  // Must be set before ShowDefine. In this mode ShowDefine writes the source text although the
  // source page is not active, and ReadDefinition neither reports a missing sequence nor asks for
  // the current value.
  form->SourceMode = smText;
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  form->EndScript(form->SourceLines(), Stream);
}

// ---- Reading ----

void TfrmSeq::ShowDefine() {
  const TReadScope scope(this);
  if (IsNew()) {
    // A new sequence has no facts: the reset drops the owner and position of an earlier read,
    // while the controls keep the values they show.
    FRead = TSequenceFacts();
  } else {
    ReadDefinition();
  }
  EnableBounds();
  // Saved only after the controls hold the values read. Compile later asks txtLastNo->IsChanged(),
  // which would otherwise count the loading itself as an edit.
  SaveControls();
  if (SourceActive() || SourceMode == smText) ShowSourceText();
  ShowPageFrames(-1, QString(), QString(), QString());
}

void TfrmSeq::ReadDefinition() {
  QList<TSequenceFacts> facts;
  try {
    // The lists are pairwise, so one schema and one name give at most one result; a sequence that
    // is not found yields an empty list instead of an exception.
    facts = ReadSequenceFacts(Connection(), {SchemaText()}, {NameText()});
  } catch (const Exception& e) {
    ShowMessageBox(e.Message(), MB_ICONERROR);
    Abort();
  }
  if (facts.isEmpty()) {
    if (SourceMode == smShow)
      ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
    // Control must not go on from here, because front() on an empty list is undefined.
    Abort();
  }
  FRead = facts.front();
  txtLastNo->setText(FRead.LastValue);
  txtMin->setText(FRead.Min);
  txtMax->setText(FRead.Max);
  txtInc->setText(FRead.Increment);
  chkCycle->setChecked(FRead.Cycle);
  txtCache->setText(FRead.Cache);
  chkNomax->setChecked(FRead.NoMax);
  chkNoMin->setChecked(FRead.NoMin);
  // The table goes in before the column: a change of the table text runs cmbTableChange, which
  // empties cmbColumn and would wipe a column set earlier.
  cmbTable->setEditText(FRead.OwnedTable);
  cmbColumn->setEditText(FRead.OwnedColumn);
  // An empty owning table means OWNED BY NONE, so the box is checked and EnableBounds then
  // disables both combo boxes.
  chkOwned->setChecked(FRead.OwnedTable.isEmpty());

  // Reset first, so that a value from an earlier read does not remain when the query below is
  // skipped or fails.
  pnlCurrent->setText(kUnknown);
  // The server knows a current value only in a session that has called nextval or setval.
  if (SourceMode == smShow && g_blnNextVal) {
    try {
      TFDQuery* q = Connection()->OpenSQL(QStringLiteral("SELECT pg_catalog.currval(") +
                                          QuoteLiteral(QualifiedName()) + u')');
      const TQueryCloser closeCurrent(q);
      if (!q->IsEmpty()) pnlCurrent->setText(q->Fields()[0]->AsString());
    } catch (const Exception&) {
      // The value stays unknown.
    }
  }
}

void TfrmSeq::EnableBounds() {
  // A checked box means the bound or owner is not given, so its fields are disabled. For example,
  // with NoMinValue checked txtMin keeps its number but cannot be edited.
  txtMin->setEnabled(!chkNoMin->isChecked());
  txtMax->setEnabled(!chkNomax->isChecked());
  cmbTable->setEnabled(!chkOwned->isChecked());
  cmbColumn->setEnabled(!chkOwned->isChecked());
}

void TfrmSeq::SaveControls() {
  // The casts give the braced list a single element type, which the range-for needs to deduce it,
  // as the fields are of different edit classes.
  for (TqoStrEdit* edit : {static_cast<TqoStrEdit*>(txtName), static_cast<TqoStrEdit*>(txtLastNo),
                           static_cast<TqoStrEdit*>(txtMin), static_cast<TqoStrEdit*>(txtMax),
                           static_cast<TqoStrEdit*>(txtInc), static_cast<TqoStrEdit*>(txtCache)})
    edit->Save();
  for (TqoComboBox* combo : {cmbSchema, cmbTable, cmbColumn}) combo->Save();
  for (TqoCheckBox* box : {chkNoMin, chkNomax, chkCycle, chkOwned}) box->Save();
}

// ---- Lists ----

void TfrmSeq::cmbTableDropDown() {
  qryTable->Close();
  // Closes the query on each way out, including an exception from Open or from reading a row.
  const TQueryCloser close(qryTable);
  qryTable->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryTable->Open();
  QStringList names;
  for (; !qryTable->Eof(); qryTable->Next()) names << qryTable->Fields()[0]->AsString().trimmed();
  // Kept because clear() also empties the edit text; without this, opening the list would lose a
  // typed name.
  const QString text = cmbTable->currentText();
  // Without the block, clear() and setEditText() would fire editTextChanged, so merely opening the
  // list would empty the column through cmbTableChange and report an edit to OnChange.
  const QSignalBlocker block(cmbTable);
  cmbTable->clear();
  cmbTable->addItems(names);
  cmbTable->setEditText(text);
}

void TfrmSeq::FillColumns() {
  qryColumn->Close();
  const TQueryCloser close(qryColumn);
  qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  // The table text is used as it stands, so a name that matches no table gives an empty column
  // list.
  qryColumn->ParamByName(QStringLiteral("TABLE")).SetAsString(cmbTable->currentText());
  qryColumn->Open();
  QStringList names;
  for (; !qryColumn->Eof(); qryColumn->Next())
    names << qryColumn->Fields()[0]->AsString().trimmed();
  const QString text = cmbColumn->currentText();
  // Refilling the items is not an edit, so OnChange must not hear of it.
  const QSignalBlocker block(cmbColumn);
  cmbColumn->clear();
  cmbColumn->addItems(names);
  cmbColumn->setEditText(text);
}

void TfrmSeq::cmbColumnDropDown() {
  FillColumns();
}

void TfrmSeq::cmbTableChange() {
  {
    // The old column belonged to the previous table. The block keeps this clearing silent, since
    // the handler that calls this method reports the change once through OnChange.
    const QSignalBlocker block(cmbColumn);
    cmbColumn->clear();
    cmbColumn->setEditText(QString());
  }
  // Runs for each change of the table text, typed characters included, so the columns offered
  // match the table shown. It is skipped while there is no owner form.
  if (OwnerForm()) FillColumns();
}

void TfrmSeq::cmbSchemaChange() {
  // A sequence can be owned only by a table of its own schema, so a new schema invalidates the
  // choice. The column is cleared separately because an already empty table text emits no change
  // signal.
  cmbTable->setEditText(QString());
  cmbColumn->setEditText(QString());
}

// ---- Check boxes ----

void TfrmSeq::chkNoMinClick() {
  EnableBounds();
  OnChange();
}

void TfrmSeq::chkNomaxClick() {
  EnableBounds();
  OnChange();
}

void TfrmSeq::chkOwnedClick() {
  EnableBounds();
  OnChange();
}

// ---- State ----

void TfrmSeq::ChangedIsNew() {
  const bool isNew = IsNew();
  // For a new sequence the same field holds the first number to hand out; for an existing one it
  // holds the position read from the server.
  lblLastNo->setText(isNew ? QStringLiteral("初 期 値") : QStringLiteral("最終番号"));
  SetPageVisible(tabSource, !isNew);
  ShowNewOrExisting(
      WindowCaption(OwnerForm(), ot::Sequence, SchemaText(), NameText(), QString(), 4));
  lblCurrent->setVisible(!isNew);
  pnlCurrent->setVisible(!isNew);
  btnInc->setVisible(!isNew);
  UpdateActions();
}

void TfrmSeq::UpdateActions() {
  TqoProgramEditor::UpdateActions();
  // Incrementing ends in ShowDefine, which overwrites the controls with the server's values, so it
  // is offered only when there are no unsaved edits and the sequence exists.
  actInc->setEnabled(!IsNew() && !Modified());
  btnInc->setEnabled(actInc->isEnabled());
}

void TfrmSeq::FormShow() {
  if (IsNew()) txtName->setFocus();
}

// ---- Compile ----

void TfrmSeq::Compile(QObject* Sender) {
  if (!CheckNameAndSchema()) Abort();
  // Shows the reason, puts the focus on the control to correct and aborts, so Compile ends before
  // a statement is built or sent.
  const auto refuse = [](const QString& message, QWidget* control) {
    ShowMessageBox(message, MB_ICONWARNING);
    control->setFocus();
    Abort();
  };
  // OWNED BY needs both a table and a column; with NONE checked neither is asked for.
  if (!chkOwned->isChecked()) {
    if (cmbTable->IsNull()) refuse(QStringLiteral("テーブルを選択して下さい。"), cmbTable);
    if (cmbColumn->IsNull()) refuse(QStringLiteral("カラムを選択して下さい。"), cmbColumn);
  }

  QStringList lines;
  // The DROP goes in first because the CREATE uses the same name. A new sequence has nothing to
  // drop.
  if (!IsNew() && NeedsRecreate()) GetSourceDrop(lines);
  QWidget* page = ActivePage();
  // Only the active page contributes statements. On the definition page a new sequence yields
  // CREATE and an existing one ALTER; edits on the other pages are not part of the run.
  if (page == tabDefine) {
    if (NeedsRecreate())
      GetSourceCreate(lines);
    else
      GetSourceAlter(lines);
  } else if (page == tabGrant) {
    fraGrant->GetSource(lines);
  } else if (page == tabSource) {
    const QStringList source = SourceLines();
    lines << source;
    // The re-created sequence gets back the owner and privileges the dropped one had, unless
    // the text makes another sequence.
    if (!IsNew() && source.join(u'\n').contains(QualifiedName()))
      lines << OwnerAndPrivilegeLines(Connection(), QStringLiteral("SEQUENCE"), QualifiedName(),
                                      FRead.Owner, SchemaText(), NameText(),
                                      QStringLiteral("SEQUENCE"), QString());
  }
  if (NothingToCompile(lines)) return;

  const QString schema = SchemaText();
  const QString name = NameText();
  // Declining the preview returns before the transaction starts, so the database is untouched.
  if (!TfrmDDLPreview::ShowWindow(lines, schema, name)) return;
  TfrmObject* owner = Connection();
  SaveScriptBefore(-1);

  TFDConnection* connection = owner->dbsMain;
  connection->StartTransaction();
  try {
    // Only a clean run is committed: a re-creation whose CREATE failed keeps the old sequence.
    CommitCleanRun(connection, [&] { return TfrmDDLExec::ShowWindow(owner, lines, true); });
  } catch (...) {
    // The execution window shows the errors of the run; anything else (a refused commit) is
    // shown as it is.
    HandleCurrentException();
    return;
  }
  // The change is made: a failure from here on is shown and takes nothing back.
  // A re-created sequence continues after the last number shown, or starts at it when it had
  // handed out no number; a new one hands out the number shown first.
  if (NeedsRecreate() && !TrimBlanks(txtLastNo->text()).isEmpty()) {
    // With increment 1, an existing sequence that last handed out 41 gets setval(41, true) and
    // continues with 42. A new one showing 1 gets setval(1, false) and hands out 1 first.
    const bool called = !IsNew() && (FRead.Called || txtLastNo->IsChanged());
    try {
      TFDQuery* q =
          owner->OpenSQL(QStringLiteral("SELECT pg_catalog.setval(:NAME, :LAST, :CALLED)"),
                         {QualifiedName(), TrimBlanks(txtLastNo->text()),
                          called ? QStringLiteral("true") : QStringLiteral("false")});
      q->Close();
      // Lets the ShowDefine below ask for currval.
      g_blnNextVal = true;
    } catch (const Exception&) {
      // The sequence is there; it starts from its START value instead.
    }
  }
  // Guarded by itself, so a failure to save does not keep the window from leaving its new state
  // and reloading.
  RunGuarded([&] { owner->SaveAfterSource(schema, name, ot::Sequence, -1, QString()); });
  // Must come after the setval step, where NeedsRecreate and called still depend on IsNew, and
  // before ShowDefine, which reads from the server only when the sequence is not new.
  SetIsNew(false);
  BroadcastReload();
  RunGuarded([this] { ShowDefine(); });
  TfrmDDLExec::WaitProc();
}

// ---- Commands ----

void TfrmSeq::actIncExecute() {
  // nextval takes effect at once and is not undone by a rollback. With increment 5, a sequence
  // that last handed out 10 moves to 15.
  TFDQuery* q = Connection()->OpenSQL(QStringLiteral("SELECT pg_catalog.nextval(") +
                                      QuoteLiteral(QualifiedName()) + u')');
  q->Close();
  // Set before ShowDefine, which otherwise would not query currval and would leave the current
  // value unknown.
  g_blnNextVal = true;
  ShowDefine();
}

void TfrmSeq::actDeleteExecute() {
  // The second button, No, is the default, so pressing Enter by habit does not drop the sequence.
  if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  DropAndClose(QStringLiteral("DROP SEQUENCE ") + QualifiedName(), true);
}
