/*
 * Edits one index in a window: its facts are read from the catalogs into FFacts, shown in
 * controls, and turned back into DDL. ShowDefine fills the controls, through ReadIndex for an
 * existing index, and then saves their state as the baseline for detecting changes. ShownFacts
 * lays the controls over FFacts, and the source page, printing, saving and compiling all build
 * their text from its result. Compile relies on IsRecreate to choose between dropping and creating
 * the index and merely altering its tablespace. FColumnsSchema and FColumnsTable remember whose
 * columns are listed, so that leaving a box unchanged does not clear the chosen key. GetScript
 * writes the same text without opening a window.
 */
#include "editors/tables/findex.h"

#include "editors/tables/columnpicker.h"
#include "editors/tables/findex_text.h"
#include "editors/tables/scriptfacts.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/rstorage.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The terminator is a list entry of its own, so it stands on a separate line after the DROP and
// ALTER statements.
const QString kEnd = QStringLiteral(";");

}  // namespace

// ---- Catalog statements ----

QString IndexTableColumnsSQL(int ServerVersion) {
  // Only kinds that can carry an index are asked for, so plain views and foreign tables yield no
  // columns. Version 90603 takes the middle list, with materialized views but no partitioned
  // tables. Dropped and system columns are filtered out, and the order is that of the table.
  return QStringLiteral(
             "SELECT A.attname FROM pg_catalog.pg_class C"
             " LEFT JOIN pg_catalog.pg_namespace N ON C.relnamespace = N.oid"
             " LEFT JOIN pg_catalog.pg_attribute A ON C.oid = A.attrelid WHERE C.relkind IN ") +
         // A partitioned table (10 and later) takes indexes as well.
         (ServerVersion >= 100000  ? QStringLiteral("( 'r', 't', 'm', 'p' )")
          : ServerVersion >= 90300 ? QStringLiteral("( 'r', 't', 'm' )")
                                   : QStringLiteral("( 'r', 't' )")) +
         QStringLiteral(
             " AND N.nspname = :SCHEMA AND C.relname = :TBLNAME AND A.attnum > 0"
             " AND A.attisdropped = False ORDER BY A.attnum");
}

// ---- Construction ----

const TEditorValues TfrmIndex::Values{ot::Index, QStringLiteral("INDEX"), 4,
                                      QStringLiteral("INDEX")};

// The order of the calls matters: the name panel supplies cmbSchema, which is connected at the
// end, and the pages must exist before their contents are placed on them. No data is read here;
// Create does that once the form is set up.
TfrmIndex::TfrmIndex(TfrmObject* AOwner) : TqoTableForm(AOwner, Values) {
  setObjectName(QStringLiteral("frmIndex"));
  resize(640, 480);
  CreateStandardActions();
  CreateOutputActions();
  CreateMenu({actCompile, actDelete, nullptr, actPrint, actSave});
  CreateCommandBar({actCompile, actOutput, actDelete, actRefresh, actExit, nullptr});
  CreateNamePanel({nfSchema, nfName});
  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  tabStorage = AddPage("tabStorage", QStringLiteral("領域情報"));
  fraStorage = new TfraStorage(this);
  PlaceFrame(tabStorage, fraStorage);
  CreateDefinePage();
  LayOut();

  const auto query = [this](const char* name) {
    auto* q = new TFDQuery(this);
    q->setObjectName(QLatin1String(name));
    return q;
  };
  // The query has no text yet, because that depends on the server version; InitQueries supplies it
  // before the first load.
  qryTabCol = query("qryTabCol");

  // Leaving the box and picking from its list run the same method. Its comparison with
  // FColumnsSchema keeps the second event from reading the columns again.
  OnControlExit(cmbSchema, [this] { cmbSchemaExit(); });
  connect(cmbSchema, &QComboBox::activated, this, Guarded([this](int) { cmbSchemaExit(); }));
}

void TfrmIndex::CreateDefinePage() {
  QWidget* page = tabDefine;
  const auto label = [page](const char* name, const QString& text) {
    auto* l = new QLabel(text, page);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  lblTableOwner = label("lblTableOwner", QStringLiteral("スキーマ"));
  cmbTableOwner = new TqoComboBox(page);
  cmbTableOwner->setObjectName(QStringLiteral("cmbTableOwner"));
  // An index lives in the schema of its table, so this box cannot be edited and follows cmbSchema
  // through cmbSchemaExit.
  cmbTableOwner->setEnabled(false);
  cmbTableOwner->setMinimumWidth(140);
  lblTableName = label("lblTableName", QStringLiteral("テーブル"));
  cmbTableName = new TqoComboBox(page);
  cmbTableName->setObjectName(QStringLiteral("cmbTableName"));
  cmbTableName->SetCharCase(ecLowerCase);
  cmbTableName->setMinimumWidth(200);
  cmbTableName->setMaxVisibleItems(20);
  auto* lblIndexType = label("lblIndexType", QStringLiteral("種類"));
  cmbIndexType = new TqoComboBox(page);
  cmbIndexType->setObjectName(QStringLiteral("cmbIndexType"));
  cmbIndexType->SetStyle(csDropDownList);
  chkUnique = new TqoCheckBox(QStringLiteral("重複不可"), page);
  chkUnique->setObjectName(QStringLiteral("chkUnique"));

  auto* grpMethod = new QGroupBox(QStringLiteral("アクセスメソッド"), page);
  grpMethod->setObjectName(QStringLiteral("grpMethod"));
  auto* methods = new QHBoxLayout(grpMethod);
  const auto method = [this, grpMethod, methods](const char* name, const QString& text) {
    auto* button = new TqoRadioButton(text, grpMethod);
    button->setObjectName(QLatin1String(name));
    methods->addWidget(button);
    // clicked comes from the user alone, not from setChecked. SetMethod can therefore set the
    // buttons during a load without rdoMethodClick clearing the unique mark just read.
    connect(button, &QAbstractButton::clicked, this,
            Guarded([this, button](bool) { rdoMethodClick(button); }));
    return button;
  };
  rdoBtree = method("rdoBtree", QStringLiteral("B-tree"));
  rdoHash = method("rdoHash", QStringLiteral("HASH"));
  rdoBrin = method("rdoBrin", QStringLiteral("BRIN"));
  methods->addStretch(1);

  pagIndexType = new QStackedWidget(page);
  pagIndexType->setObjectName(QStringLiteral("pagIndexType"));
  tabNormal = new QWidget;
  tabNormal->setObjectName(QStringLiteral("tabNormal"));
  tabFunc = new QWidget;
  tabFunc->setObjectName(QStringLiteral("tabFunc"));
  pagIndexType->addWidget(tabNormal);
  pagIndexType->addWidget(tabFunc);

  const TColumnPicker picker =
      CreateColumnPicker(tabNormal, {[this] { btnAddClick(); }, [this] { btnDelClick(); }});
  lstTabCol = picker.TableColumns;
  lstIdxCol = picker.IndexColumns;
  btnAdd = picker.Add;
  btnDel = picker.Del;

  txtFunc = new TqoMemo(tabFunc);
  txtFunc->setObjectName(QStringLiteral("txtFunc"));
  auto* func = new QVBoxLayout(tabFunc);
  func->setContentsMargins(0, 0, 0, 0);
  func->addWidget(new QLabel(QStringLiteral("式（1行に1項目）"), tabFunc));
  func->addWidget(txtFunc, 1);

  auto* head = new QGridLayout;
  head->addWidget(lblTableOwner, 0, 0);
  head->addWidget(cmbTableOwner, 0, 1);
  head->addWidget(lblTableName, 0, 2);
  head->addWidget(cmbTableName, 0, 3);
  head->addWidget(lblIndexType, 1, 0);
  head->addWidget(cmbIndexType, 1, 1);
  head->addWidget(chkUnique, 1, 2, 1, 2);
  head->setColumnStretch(3, 1);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);
  column->addLayout(head);
  column->addWidget(grpMethod);
  column->addWidget(pagIndexType, 1);

  connect(cmbIndexType, &QComboBox::currentIndexChanged, this,
          Guarded([this](int) { cmbIndexTypeChange(); }));
  connect(chkUnique, &QAbstractButton::clicked, this, Guarded([this](bool) { chkUniqueClick(); }));
  connect(cmbTableName, &TqoComboBox::DropDown, this, Guarded([this] { cmbTableNameDropDown(); }));
  connect(cmbTableName, &QComboBox::activated, this, Guarded([this](int) { cmbTableNameExit(); }));
  OnControlExit(cmbTableName, [this] { cmbTableNameExit(); });
  // Unlike clicked, editTextChanged also fires when code sets the text, so a load reports changes
  // through here; ShowDefine resets the modified mark at its end.
  for (TqoComboBox* combo : {cmbTableOwner, cmbTableName})
    connect(combo, &QComboBox::editTextChanged, this,
            Guarded([this](const QString&) { OnChange(); }));
  // The editor announces its first change after a load (its save point).
  connect(txtFunc, &QsciScintilla::modificationChanged, this, Guarded([this](bool changed) {
            if (changed) OnChange();
          }));
}

void TfrmIndex::InitQueries() {
  qryTabCol->SQL.SetText(IndexTableColumnsSQL(ServerVersion()));
}

TfrmIndex* TfrmIndex::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                             TOpenMode OpenMode, const QString& TableName) {
  // This comes before the form is built, so an index that already has a window does not get a
  // second one.
  AbortIfWindowOpen<TfrmIndex>(ObjectCaption(AOwner, Values, Schema, QString(), ObjectName));
  // The form is owned here until it is shown, so an exception while loading destroys it instead of
  // leaving a half-filled window.
  std::unique_ptr<TfrmIndex> form(new TfrmIndex(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  form->InitQueries();
  form->cmbSchema->setEditText(Schema);
  form->txtName->setText(ObjectName);
  // BRIN exists from PostgreSQL 9.5 on; older servers do not offer the button.
  form->rdoBrin->setVisible(form->ServerVersion() >= 90500);
  form->SetInitialPage(OpenMode == omSource ? form->tabSource : form->tabDefine);
  // The table name and the new state are set before the page loads, because ShowDefine fills the
  // table box from the one and decides by the other whether to read an index. An empty object name
  // means a new index.
  form->FTableName = TableName;
  form->SetToastReadOnly(false);
  form->SetIsNew(ObjectName.isEmpty());
  form->ReloadPage();
  // Opened from a maximised table editor, it comes up in sight over it.
  form->SetOpensOverMaximized(true);
  form->Show();
  return form.release();
}

void TfrmIndex::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                          QIODevice& Stream) {
  // Facts already gathered for a script run are used first, which spares a catalog read for each
  // index; only an index missing there is read singly below.
  if (const TScriptFacts* store = TScriptFacts::Of(AOwner))
    if (const TIndexFacts* index = store->Index(Schema, ObjectName)) {
      WriteScript(IndexCreateSource(*index, ScriptDdlOptions(AOwner), true), Stream);
      Abort();
    }
  const TDdlOptions options = ScriptDdlOptions(AOwner);
  const std::vector<TIndexFacts> read =
      ReadIndexFacts(AOwner, Schema, {ObjectName}, NamesSchema(Schema, options));
  // An index that is not found writes nothing.
  if (!read.empty()) WriteScript(IndexCreateSource(read.front(), options, true), Stream);
  Abort();
}

void TfrmIndex::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  // A new index has no stored source or storage to show, so only the definition page remains.
  SetPageVisible(tabSource, !IsNew());
  SetPageVisible(tabStorage, !IsNew());
}

// ---- Loading ----

void TfrmIndex::ShowDefine() {
  const TWaitCursor wait;
  // The clean-up sits in a destructor so that it runs after a failed load too. Errors from Close
  // are swallowed, since one thrown while another exception is passing would end the program. The
  // modified mark is reset last, after all changes made by filling the controls.
  struct TEnd {
    TfrmIndex* form;
    ~TEnd() {
      for (TFDQuery* query : {form->qryTabCol}) {
        try {
          query->Close();
        } catch (...) {
        }
      }
      form->SetModified(false);
    }
  } end{this};

  {
    // Clearing and filling the box would otherwise run cmbIndexTypeChange on a half-filled form;
    // it is called once explicitly after the load.
    const QSignalBlocker block(cmbIndexType);
    cmbIndexType->clear();
    cmbIndexType->addItem(QStringLiteral("テーブル索引"), 0);
    cmbIndexType->addItem(QStringLiteral("ファンクション索引"), 1);
    cmbIndexType->setCurrentIndex(0);
  }
  chkUnique->setChecked(false);
  SetMethod(QStringLiteral("btree"));
  cmbTableOwner->setEditText(SchemaText());
  cmbTableName->setEditText(FTableName);
  lstTabCol->clear();
  lstIdxCol->clear();
  txtFunc->Lines().Clear();

  if (ActivePage() == tabDefine) LoadTableColumns();
  FColumnsSchema.clear();
  FColumnsTable.clear();

  // Everything above is the state of a new index, and an existing one overwrites it. ReadIndex
  // also reads the column list again, now for the table the index really belongs to.
  if (!IsNew()) ReadIndex();
  fraStorage->Init(SchemaText(), NameText());

  cmbIndexTypeChange();
  // From here on the controls are the baseline that IsChanged and IsRecreate compare with. Saving
  // before the load was finished would make an untouched index look changed and be dropped and
  // created again.
  cmbIndexType->Save();
  chkUnique->Save();
  for (TqoRadioButton* button : {rdoBtree, rdoHash, rdoBrin}) button->Save();
  cmbTableOwner->Save();
  cmbTableName->Save();
  fraStorage->Save();
  // The key list and the expression text have no saved state of their own in use here, so copies
  // are kept for IsRecreate.
  FlstIdxColSave = IndexColumnsText();
  FtxtFuncSave = txtFunc->Lines().Text();
  txtFunc->SetModified(false);

  txtSource->Lines().Clear();
  if (SourceActive() || SourceMode == smText) {
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
}

void TfrmIndex::ReadIndex() {
  std::vector<TIndexFacts> read = ReadIndexFacts(Connection(), SchemaText(), {NameText()},
                                                 NamesSchema(SchemaText(), DdlOptionsOf(*this)));
  // This call must not return, because front() of an empty vector is undefined.
  if (read.empty()) DefinitionNotFound();
  FFacts = std::move(read.front());
  // A TOAST table and its index are managed by the server, so the form is made read-only for them.
  SetToastReadOnly(FFacts.TableKind == QLatin1String("t"));
  FAccessMethod = FFacts.Method;
  chkUnique->setChecked(FFacts.Unique);
  SetMethod(FAccessMethod);
  // The table box has to be set before LoadTableColumns, which takes the table from it, and the
  // key columns have to be added after it, because it empties their list.
  cmbTableName->setEditText(FFacts.Table);
  fraStorage->cmbTBS->setEditText(FFacts.Tablespace);
  fraStorage->Init(SchemaText(), NameText());
  LoadTableColumns();
  if (FFacts.Kind == 0) {
    for (const QString& column : FFacts.Columns) lstIdxCol->addItem(column);
  } else {
    txtFunc->Lines().SetText(FFacts.KeyLines.join(u'\n'));
  }
  // The entry is found by its data rather than its position. For kind 1 the selection changes and
  // the handler brings up the expression page.
  cmbIndexType->setCurrentIndex(cmbIndexType->findData(FFacts.Kind));
}

void TfrmIndex::LoadTableColumns() {
  // The names are noted before reading, and the exit handlers compare with them. Picking another
  // table loads its columns once; leaving the box afterwards finds the same name and keeps the key
  // chosen meanwhile.
  FColumnsSchema = cmbTableOwner->currentText();
  FColumnsTable = cmbTableName->currentText();
  lstTabCol->clear();
  qryTabCol->Close();
  qryTabCol->ParamByName(QStringLiteral("SCHEMA")).SetAsString(FColumnsSchema);
  qryTabCol->ParamByName(QStringLiteral("TBLNAME")).SetAsString(FColumnsTable);
  qryTabCol->Open();
  for (; !qryTabCol->Eof(); qryTabCol->Next())
    lstTabCol->addItem(qryTabCol->Fields()[0]->AsString());
  qryTabCol->Close();
  // Key columns chosen from another table would not fit this one, so each load empties the key.
  // Callers that restore a key must do so afterwards.
  lstIdxCol->clear();
}

void TfrmIndex::SetMethod(const QString& Method) {
  // An index of another method shows none of the three.
  for (TqoRadioButton* button : {rdoBtree, rdoHash, rdoBrin}) button->setAutoExclusive(false);
  rdoBtree->setChecked(Method == QLatin1String("btree"));
  rdoHash->setChecked(Method == QLatin1String("hash"));
  rdoBrin->setChecked(Method == QLatin1String("brin"));
  for (TqoRadioButton* button : {rdoBtree, rdoHash, rdoBrin}) button->setAutoExclusive(true);
}

int TfrmIndex::GetIndexKind() const {
  // 0 stands for a key of plain columns and 1 for a key of expressions, as ShowDefine stores them.
  // With no current entry the result is 0.
  return cmbIndexType->currentData().toInt();
}

QString TfrmIndex::IndexColumnsText() const {
  // The joined text includes the order: a, b and b, a differ, and so does the index they define.
  return ListItems(lstIdxCol).join(u'\n');
}

// ---- DDL ----

bool TfrmIndex::IsRecreate() const {
  // A new index can only be created, and edited source text is not compared piece by piece, so
  // both count as a full creation. Otherwise any change to the definition does; a changed
  // tablespace is missing from the list because ALTER INDEX can handle it.
  if (IsNew() || SourceMode == smText || SourceActive()) return true;
  const bool changed = cmbIndexType->IsChanged() || chkUnique->IsChanged() ||
                       rdoBtree->IsChanged() || rdoHash->IsChanged() || rdoBrin->IsChanged() ||
                       cmbTableOwner->IsChanged() || cmbTableName->IsChanged();
  return changed || IndexColumnsText() != FlstIdxColSave || txtFunc->Lines().Text() != FtxtFuncSave;
}

TIndexFacts TfrmIndex::ShownFacts() const {
  // Starting from the facts as read keeps the properties that have no control in this window,
  // which a recreated index would otherwise lose.
  TIndexFacts index = IsNew() ? TIndexFacts() : FFacts;
  index.Schema = SchemaText();
  index.Name = NameText();
  index.TableSchema = cmbTableOwner->currentText();
  index.Table = cmbTableName->currentText();
  index.Unique = chkUnique->isChecked();
  // A checked button decides. With none checked, an existing index keeps the method it was read
  // with, so one using "gin" is written as "gin" again, and a new one gets "btree".
  if (rdoHash->isChecked())
    index.Method = QStringLiteral("hash");
  else if (rdoBrin->isChecked())
    index.Method = QStringLiteral("brin");
  else if (rdoBtree->isChecked() || IsNew() || FAccessMethod.isEmpty())
    index.Method = QStringLiteral("btree");
  else
    index.Method = FAccessMethod;
  index.Kind = GetIndexKind();
  index.Columns.clear();
  index.KeyLines.clear();
  // Both key pages keep their contents when the type is switched, so only the one matching the
  // type is read; the other must not leak into the statement.
  if (index.Kind == 0) {
    index.Columns = ListItems(lstIdxCol);
  } else {
    for (int i = 0; i < txtFunc->Lines().Count(); ++i) index.KeyLines << txtFunc->Lines()[i];
  }
  index.Tablespace = fraStorage->cmbTBS->currentText();
  // The marks of the table and the statistics of the key's columns hold for the index as it was
  // read: another table, another key or a unique index made plain leave them.
  const auto keyText = [](const TIndexFacts& f) {
    // Blanks around the expressions do not make another key. Adding one still makes IsRecreate
    // true, but the statistics targets and qualified expressions are carried into the new index.
    return f.Kind == 0 ? f.Columns.join(u'\n') : TrimBlanks(f.KeyLines.join(u'\n'));
  };
  if (index.Table != FFacts.Table || index.TableSchema != FFacts.TableSchema) {
    index.Clustered = false;
    index.ReplicaIdentity = false;
  }
  // PostgreSQL accepts only a unique index as replica identity, so the mark cannot outlive the
  // unique property.
  if (!index.Unique) index.ReplicaIdentity = false;
  // A key the user changed is the user's text; the qualified form holds for the key as read.
  if (index.Kind != FFacts.Kind || keyText(index) != keyText(FFacts)) {
    index.StatTargets.clear();
    index.QualifiedKeyLines.clear();
  }
  return index;
}

void TfrmIndex::GetSourceCreate(QStringList& Source) {
  Source << IndexCreateSource(ShownFacts(), DdlOptionsOf(*this), !IsNew());
}

void TfrmIndex::GetSourceAlter(QStringList& Source) const {
  // With the tablespace untouched nothing is added, so an unchanged index gives Compile an empty
  // list.
  if (!fraStorage->cmbTBS->IsChanged()) return;
  Source << QStringLiteral("ALTER INDEX ") + GetSchemaPrefix(SchemaText(), DefaultSchema()) +
                FormName(*this, NameText()) + QStringLiteral(" SET TABLESPACE ") +
                Quote(fraStorage->cmbTBS->currentText())
         << kEnd;
}

void TfrmIndex::GetSourceDrop(QStringList& Source) const {
  Source << QStringLiteral("DROP INDEX ") + FormName(*this, SchemaText()) + u'.' +
                FormName(*this, NameText())
         << kEnd;
}

// ---- Compile, delete, output ----

void TfrmIndex::Compile(QObject* Sender) {
  PostActiveControl();
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  // Only the fields of the page in front are checked; the source page is sent as the user wrote
  // it, after the two name checks above.
  if (ActivePage() == tabDefine) {
    if (cmbTableName->currentText().isEmpty())
      Refuse(lblTableName->text() + QStringLiteral("名を入力して下さい。"), cmbTableName);
    if (GetIndexKind() == 0 && lstIdxCol->count() == 0)
      Refuse(QStringLiteral("インデックス列を指定して下さい。"), lstTabCol);
    // PostgreSQL hash indexes take a single column, so two chosen columns are refused here before
    // the old index could be dropped.
    if (GetIndexKind() == 0 && rdoHash->isChecked() && lstIdxCol->count() > 1)
      Refuse(QStringLiteral("ハッシュ使用時は1項目のみ指定して下さい。"), lstIdxCol);
    if (GetIndexKind() == 1 && TrimBlanks(txtFunc->Lines().Text()).isEmpty())
      Refuse(QStringLiteral("式列を指定して下さい。"), txtFunc);
  }
  if (ActivePage() == tabStorage) {
    try {
      fraStorage->Check();
    } catch (...) {
      // A failed check of the storage page ends the compile quietly, before any statement is
      // built.
      return;
    }
  }

  QStringList lines;
  const bool recreate = IsRecreate();
  // The DROP goes first because the new index usually takes the same name, which must be free by
  // then. On the source page it is followed by the edited text, on the other pages by a statement
  // built from the controls.
  if (!IsNew() && recreate) GetSourceDrop(lines);
  if (ActivePage() == tabDefine || ActivePage() == tabStorage) {
    if (recreate)
      GetSourceCreate(lines);
    else
      GetSourceAlter(lines);
  } else if (SourceActive()) {
    lines << SourceLines();
  }
  // This catches an existing index on which neither the definition nor the tablespace was changed.
  if (NothingToCompile(lines, MB_ICONWARNING)) return;

  TChangeRoad road;
  road.Schema = SchemaText();
  road.Name = NameText();
  RunChangeRoad(lines, road);
}

QString TfrmIndex::PartOfTable() const {
  return cmbTableName->currentText();
}

void TfrmIndex::actDeleteExecute() {
  if (!ConfirmDelete(nullptr)) return;
  RunDelete(QStringLiteral("DROP INDEX ") + FormName(*this, SchemaText()) + u'.' +
                FormName(*this, NameText()),
            true);
}

void TfrmIndex::actPrintExecute() {
  PrintLines(SchemaText() + u'.' + NameText(), [this] {
    QStringList lines;
    GetSourceCreate(lines);
    return lines;
  });
}

void TfrmIndex::actSaveExecute() {
  QStringList lines;
  GetSourceCreate(lines);
  // The shown window writes every name with its schema.
  SaveLinesToFile(SchemaText(), NameText(), lines, QString());
}

TqoMemo* TfrmIndex::CodeAssistMemo() const {
  // On the definition page the expression editor is the one code text, whichever key page is in
  // front.
  if (ActivePage() == tabDefine) return txtFunc;
  return TqoTableForm::CodeAssistMemo();
}

// ---- Handlers ----

void TfrmIndex::cmbIndexTypeChange() {
  // Switching only changes the page shown. Columns and expressions entered so far stay, so
  // switching back brings them up again.
  if (GetIndexKind() == 0) {
    lblTableName->setText(QStringLiteral("テーブル"));
    pagIndexType->setCurrentWidget(tabNormal);
  } else {
    pagIndexType->setCurrentWidget(tabFunc);
  }
  OnChange();
}

void TfrmIndex::chkUniqueClick() {
  // Of the three methods offered only B-tree supports unique indexes, so ticking the box selects
  // it and rdoMethodClick clears the box for the other two. Neither triggers the other, as
  // setChecked does not emit clicked.
  if (chkUnique->isChecked()) rdoBtree->setChecked(true);
  OnChange();
}

void TfrmIndex::rdoMethodClick(QObject* Sender) {
  if (Sender != rdoBtree) chkUnique->setChecked(false);
  OnChange();
}

void TfrmIndex::cmbSchemaExit() {
  // The table's schema follows first, because LoadTableColumns takes the schema from that box. A
  // reload also empties the chosen key, so it happens only for a schema that differs from the
  // loaded one and with a table named.
  cmbTableOwner->setEditText(SchemaText());
  if (!SchemaText().isEmpty() && SchemaText() != FColumnsSchema &&
      !cmbTableName->currentText().isEmpty()) {
    LoadTableColumns();
    fraStorage->ShowLocalPartInit();
  }
}

void TfrmIndex::cmbTableNameDropDown() {
  QStringList names, views;
  Connection()->GetObject(names, cmbTableOwner->currentText(), QStringLiteral("TABLE"));
  // Materialized views exist from PostgreSQL 9.3 on and can be indexed like tables. The two lists
  // are joined before sorting, so the names appear in one alphabetical order.
  if (ServerVersion() >= 90300)
    Connection()->GetObject(views, cmbTableOwner->currentText(),
                            QStringLiteral("MATERIALIZED VIEW"));
  names << views;
  names.sort();
  SetComboItems(cmbTableName, names);
}

void TfrmIndex::cmbTableNameExit() {
  const QString table = cmbTableName->currentText();
  // An empty or unchanged name leaves the lists alone: after loading "orders", leaving the box
  // again keeps the key, while "items" reads new columns and empties it.
  if (table != FColumnsTable && !cmbTableOwner->currentText().isEmpty() && !table.isEmpty()) {
    LoadTableColumns();
    fraStorage->ShowLocalPartInit();
  }
}

void TfrmIndex::btnAddClick() {
  // The list widgets are not connected to OnChange, so the two column buttons have to report the
  // change themselves.
  if (AddSelectedColumns(lstTabCol, lstIdxCol)) OnChange();
}

void TfrmIndex::btnDelClick() {
  if (RemoveSelectedColumns(lstIdxCol)) OnChange();
}
