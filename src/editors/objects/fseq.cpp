#include "editors/objects/fseq.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rcross.h"
#include "frames/rgrant.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_args.h"
#include "services/qosub_caption.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fddlexec.h"
#include "workspace/fddlpreview.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kUnknown = QStringLiteral("(不明)");

// Closes a query however the read that opened it ends.
struct TCloseQuery {
  TFDQuery* query;
  ~TCloseQuery() {
    try {
      query->Close();
    } catch (...) {
    }
  }
};

}  // namespace

TfrmSeq::TfrmSeq(TfrmObject* AOwner) : TqoProgramForm(AOwner, QStringLiteral("SEQ")) {
  setWindowTitle(QStringLiteral("SEQUENCE - 新規"));
  SetObjType(ot::Sequence);
  SetHelpContext(this, 11300);
  CreateComponents();
}

TfrmSeq::~TfrmSeq() = default;

void TfrmSeq::CreateComponents() {
  resize(640, 460);
  actCompile = NewAction("actCompile", QStringLiteral("作成(&C)"),
                         QStringLiteral("現在の設定値を元にオブジェクトを作成・修正します。"), 15,
                         [this] { Compile(actCompile); });
  actDelete =
      NewAction("actDelete", QStringLiteral("削除(&D)"),
                QStringLiteral("オブジェクトを削除します。"), 41, [this] { actDeleteExecute(); });
  actRefresh = NewAction("actRefresh", QStringLiteral("戻す(&R)"),
                         QStringLiteral("表示中の情報を変更前の状態に戻します。"), 16,
                         [this] { Reload(actRefresh); });
  actInc = NewAction("actInc", QStringLiteral("加算(&I)"),
                     QStringLiteral("SEQUENCEの現在値に増分値を加算します。"), -1,
                     [this] { actIncExecute(); });
  actExit = NewAction("actExit", QStringLiteral("終了(&X)"), QStringLiteral("画面を閉じます。"), 42,
                      [this] { Close(); });

  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  mnuMain->setNativeMenuBar(false);
  mnuObject = mnuMain->addMenu(QStringLiteral("SEQUENCE(&O)"));
  mnuObject->setObjectName(QStringLiteral("mnuObject"));
  mnuObject->addAction(actCompile);
  mnuObject->addAction(actDelete);
  mnuObject->addSeparator();
  mnuObject->addAction(actInc);

  tolCmd = NewToolBar("tolCmd");
  btnCompile = tolCmd->AddButton(actCompile, "btnCompile");
  btnDelete = tolCmd->AddButton(actDelete, "btnDelete");
  btnRollback = tolCmd->AddButton(actRefresh, "btnRollback");
  btnExit = tolCmd->AddButton(actExit, "btnExit");
  tolCmd->AddSeparator();
  tolCmd->AddWidget(CreateNamePanel(tolCmd));

  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  CreateDefinePage();
  AddPage("tabSource", QStringLiteral("ソース"));
  tabGrant = AddPage("tabGrant", QStringLiteral("権限"));
  fraGrant = new TfraGrant(this);
  FollowGrantChanges(fraGrant);
  auto* grantBox = new QVBoxLayout(tabGrant);
  grantBox->setContentsMargins(0, 0, 0, 0);
  grantBox->addWidget(fraGrant);
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  fraCross = new TfraCross(this);
  auto* crossBox = new QVBoxLayout(tabCross);
  crossBox->setContentsMargins(0, 0, 0, 0);
  crossBox->addWidget(fraCross);
  SetInitialPage(tabDefine);

  const auto query = [this](const char* name) {
    auto* q = new TFDQuery(this);
    q->setObjectName(QLatin1String(name));
    return q;
  };
  qryTable = query("qryTable");
  qryTable->SQL.SetText(SequenceTableListSQL());
  qryColumn = query("qryColumn");
  qryColumn->SQL.SetText(SequenceColumnListSQL());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setMenuBar(mnuMain);
  column->addWidget(tolCmd);
  column->addWidget(pagObject, 1);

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
  pnlCurrent->setFrameShape(QFrame::Panel);
  pnlCurrent->setFrameShadow(QFrame::Sunken);
  pnlCurrent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pnlCurrent->setFixedWidth(180);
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
  const auto param = [AOwner](const char* name) {
    return AOwner ? AOwner->dbsMain->Params.Values(QLatin1String(name)) : QString();
  };
  const QString caption =
      QStringLiteral("SEQUENCE - ") +
      FormatWindowCaption(
          MakeRecParam(param("Server"), param("Database"), Schema, param("Port"),
                       param("User_Name"), param("Password"), ObjectName, QString(), QString()),
          4, false);
  AbortIfWindowOpen<TfrmSeq>(caption);

  std::unique_ptr<TfrmSeq> form(new TfrmSeq(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  switch (OpenMode) {
    case omSource:
      form->SetInitialPage(form->tabSource);
      break;
    case omCross:
      form->SetInitialPage(form->tabCross);
      break;
    case omGrant:
      form->SetInitialPage(form->tabGrant);
      break;
    default:
      form->SetInitialPage(form->tabDefine);
      break;
  }
  form->SetIsNew(ObjectName.isEmpty());
  form->ShowDefine();
  form->Show();
  return form.release();
}

void TfrmSeq::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream) {
  std::unique_ptr<TfrmSeq> form(new TfrmSeq(AOwner));
  form->InitForm();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  form->SourceMode = smText;
  form->SetInitialPage(form->tabDefine);
  form->ShowDefine();
  QStringList lines = form->SourceLines();
  DeleteNullLines(lines);
  WriteScript(lines, Stream);
  Abort();
}

// ---- Reading ----

void TfrmSeq::ShowDefine() {
  const TWaitCursor wait;
  struct TEnd {
    TfrmSeq* form;
    ~TEnd() {
      form->FLoading = false;
      form->SetModified(false);
      form->UpdateActions();
    }
  } end{this};
  FLoading = true;
  if (IsNew()) {
    FRead = TSequenceFacts();
  } else {
    ReadDefinition();
  }
  EnableBounds();
  SaveControls();
  if (SourceActive() || SourceMode == smText) {
    txtSource->Lines().Clear();
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
  if (ActivePage() == tabGrant)
    fraGrant->ShowData(SchemaText(), NameText(), -1, QString(), QString());
  if (ActivePage() == tabCross) fraCross->ShowData(SchemaText(), NameText(), QString(), QString());
}

void TfrmSeq::ReadDefinition() {
  QList<TSequenceFacts> facts;
  try {
    facts = ReadSequenceFacts(Connection(), {SchemaText()}, {NameText()});
  } catch (const Exception& e) {
    ShowMessageBox(e.Message(), MB_ICONERROR);
    Abort();
  }
  if (facts.isEmpty()) {
    if (SourceMode == smShow)
      ShowMessageBox(QStringLiteral("定義情報を読み込めませんでした。"), MB_ICONERROR);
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
  cmbTable->setEditText(FRead.OwnedTable);
  cmbColumn->setEditText(FRead.OwnedColumn);
  chkOwned->setChecked(FRead.OwnedTable.isEmpty());

  pnlCurrent->setText(kUnknown);
  // The server knows a current value only in a session that has called nextval or setval.
  if (SourceMode == smShow && g_blnNextVal) {
    try {
      TFDQuery* q = Connection()->OpenSQL(QStringLiteral("SELECT CURRVAL(") +
                                          QuoteLiteral(QualifiedName()) + u')');
      const TCloseQuery closeCurrent{q};
      if (!q->IsEmpty()) pnlCurrent->setText(q->Fields()[0]->AsString());
    } catch (const Exception&) {
      // The value stays unknown.
    }
  }
}

void TfrmSeq::EnableBounds() {
  txtMin->setEnabled(!chkNoMin->isChecked());
  txtMax->setEnabled(!chkNomax->isChecked());
  cmbTable->setEnabled(!chkOwned->isChecked());
  cmbColumn->setEnabled(!chkOwned->isChecked());
}

void TfrmSeq::SaveControls() {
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
  const TCloseQuery close{qryTable};
  qryTable->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryTable->Open();
  QStringList names;
  for (; !qryTable->Eof(); qryTable->Next()) names << qryTable->Fields()[0]->AsString().trimmed();
  const QString text = cmbTable->currentText();
  const QSignalBlocker block(cmbTable);
  cmbTable->clear();
  cmbTable->addItems(names);
  cmbTable->setEditText(text);
}

void TfrmSeq::FillColumns() {
  qryColumn->Close();
  const TCloseQuery close{qryColumn};
  qryColumn->ParamByName(QStringLiteral("SCHEMA")).SetAsString(SchemaText());
  qryColumn->ParamByName(QStringLiteral("TABLE")).SetAsString(cmbTable->currentText());
  qryColumn->Open();
  QStringList names;
  for (; !qryColumn->Eof(); qryColumn->Next())
    names << qryColumn->Fields()[0]->AsString().trimmed();
  const QString text = cmbColumn->currentText();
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
    const QSignalBlocker block(cmbColumn);
    cmbColumn->clear();
    cmbColumn->setEditText(QString());
  }
  if (OwnerForm()) FillColumns();
}

void TfrmSeq::cmbSchemaChange() {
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
  if (isNew) {
    setWindowTitle(QStringLiteral("SEQUENCE - 新規"));
    SetTaskCaption(QStringLiteral("新規"));
    lblLastNo->setText(QStringLiteral("初 期 値"));
  } else {
    setWindowTitle(QStringLiteral("SEQUENCE - ") +
                   FormatWindowCaption(RecParam(SchemaText(), NameText(), QString()), 4, false));
    SetTaskCaption(NameText());
    lblLastNo->setText(QStringLiteral("最終番号"));
  }
  pnlName->setEnabled(isNew);
  SetPageVisible(tabSource, !isNew);
  SetPageVisible(tabGrant, !isNew);
  SetPageVisible(tabCross, !isNew);
  lblCurrent->setVisible(!isNew);
  pnlCurrent->setVisible(!isNew);
  btnInc->setVisible(!isNew);
  if (isNew) txtName->setFocus();
  UpdateActions();
}

void TfrmSeq::UpdateActions() {
  actCompile->setEnabled(Modified() || SourceActive());
  actDelete->setEnabled(!IsNew());
  actInc->setEnabled(!IsNew() && !Modified());
  btnInc->setEnabled(actInc->isEnabled());
}

void TfrmSeq::FormShow() {
  if (IsNew()) txtName->setFocus();
}

// ---- Compile ----

void TfrmSeq::Compile(QObject* Sender) {
  PostActiveControl();
  const auto refuse = [](const QString& message, QWidget* control) {
    ShowMessageBox(message, MB_ICONWARNING);
    control->setFocus();
    Abort();
  };
  if (TrimBlanks(NameText()).isEmpty()) refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (TrimBlanks(SchemaText()).isEmpty())
    refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  if (!chkOwned->isChecked()) {
    if (cmbTable->IsNull()) refuse(QStringLiteral("テーブルを選択して下さい。"), cmbTable);
    if (cmbColumn->IsNull()) refuse(QStringLiteral("カラムを選択して下さい。"), cmbColumn);
  }

  QStringList lines;
  if (!IsNew() && NeedsRecreate()) GetSourceDrop(lines);
  QWidget* page = ActivePage();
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
  if (TrimBlanks(lines.join(QStringLiteral("\r\n"))).isEmpty()) {
    ShowMessageBox(QStringLiteral("変更箇所が見つかりませんでした。"), MB_ICONWARNING);
    SetIsNew(false);
    ShowDefine();
    return;
  }

  const QString schema = SchemaText();
  const QString name = NameText();
  if (!TfrmDDLPreview::ShowWindow(lines, schema, name)) return;
  TfrmObject* owner = Connection();
  if (!IsNew()) owner->SaveBeforeSource(schema, name, ot::Sequence, -1, QString());

  TFDConnection* connection = owner->dbsMain;
  connection->StartTransaction();
  try {
    // Only a clean run is committed: a re-creation whose CREATE failed keeps the old sequence.
    if (!TfrmDDLExec::ShowWindow(owner, lines, true)) Abort();
    connection->Commit();
  } catch (...) {
    try {
      connection->Rollback();
      TfrmDDLExec::LogRollback();
    } catch (...) {
      // The connection is gone; the first failure is the one to report.
    }
    // The execution window shows the errors of the run; anything else (a refused commit) is
    // shown as it is.
    HandleCurrentException();
    return;
  }
  // The change is made: a failure from here on is shown and takes nothing back.
  // A re-created sequence continues after the last number shown, or starts at it when it had
  // handed out no number; a new one hands out the number shown first.
  if (NeedsRecreate() && !TrimBlanks(txtLastNo->text()).isEmpty()) {
    const bool called = !IsNew() && (FRead.Called || txtLastNo->IsChanged());
    try {
      TFDQuery* q = owner->OpenSQL(QStringLiteral("SELECT setval(:NAME, :LAST, :CALLED)"),
                                   {QualifiedName(), TrimBlanks(txtLastNo->text()),
                                    called ? QStringLiteral("true") : QStringLiteral("false")});
      q->Close();
      g_blnNextVal = true;
    } catch (const Exception&) {
      // The sequence is there; it starts from its START value instead.
    }
  }
  RunGuarded([&] { owner->SaveAfterSource(schema, name, ot::Sequence, -1, QString()); });
  SetIsNew(false);
  BroadcastReload();
  RunGuarded([this] { ShowDefine(); });
  TfrmDDLExec::WaitProc();
}

// ---- Commands ----

void TfrmSeq::actIncExecute() {
  TFDQuery* q = Connection()->OpenSQL(QStringLiteral("SELECT NEXTVAL(") +
                                      QuoteLiteral(QualifiedName()) + u')');
  q->Close();
  g_blnNextVal = true;
  ShowDefine();
}

void TfrmSeq::actDeleteExecute() {
  if (ShowMessageBox(QStringLiteral("オブジェクトを削除しますか？"),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  {
    const TWaitCursor wait;
    Connection()->ExecuteSQL(QStringLiteral("DROP SEQUENCE ") + QualifiedName());
  }
  ShowMessageBox(QStringLiteral("オブジェクトが削除されました。"), MB_ICONINFORMATION);
  SetModified(false);
  BroadcastReload();
  Close();
}
