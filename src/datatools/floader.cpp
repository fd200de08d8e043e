/*
 * Builds the window that moves data between a PostgreSQL database and files, with one page for
 * each direction, and keeps its lists in step with the chosen connection. ShowWindow creates the
 * form, ties it to a connection, applies the saved options and preselects tables; the constructor
 * creates the controls before it wires their events. From then on the mode groups and name boxes
 * drive the work: their handlers show or hide parts and call ShowTableList or ShowColumnList,
 * which query through OwnerForm(). These queries need an owner form, and the column query also
 * needs the text SetColumnSQL stores in g_strColumSQL, so both are set again when the connection
 * changes.
 */
#include "datatools/floader.h"

#include "controls/qocomctrls.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/transfer.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/ui/application.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_tooloptions.h"
#include "workspace/codeassist.h"
#include "workspace/connselector.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The base of both the window caption and the task caption; the connection's part is added to it
// by ConnectionCaption and ConnectionTaskCaption.
const QString kTitle = QStringLiteral("ロード");
const QString kWindowKey = QStringLiteral("LOADER");
constexpr int kImage = 9;

// A maxLength above 0 limits the text and also narrows the box to 32 pixels, as for the
// one-character fields; 0 leaves both length and width free.
TqoStrEdit* Edit(QWidget* parent, const char* name, int maxLength = 0) {
  auto* edit = new TqoStrEdit(parent);
  edit->setObjectName(QLatin1String(name));
  if (maxLength > 0) {
    edit->setMaxLength(maxLength);
    edit->setFixedWidth(32);
  }
  return edit;
}

// Gives the schema and table boxes of both pages the same letter case and least width.
TqoComboBox* NameCombo(QWidget* parent, const char* name) {
  auto* combo = new TqoComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->SetCharCase(ecLowerCase);
  combo->setMinimumWidth(160);
  return combo;
}

// Selects Index in Group; its click handler runs also when Index was selected already.
void Choose(TRadioGroup* Group, int Index, const std::function<void()>& Click) {
  // Setting an index the group already has would not run its handler, so the handler is called
  // directly; otherwise the change of index runs it through OnClick. Either way it runs once.
  if (Group->ItemIndex() == Index)
    Click();
  else
    Group->SetItemIndex(Index);
}

}  // namespace

TfrmLoader::TfrmLoader(QWidget* AOwner) : TqoForm(AOwner) {
  setObjectName(QStringLiteral("frmLoader"));
  setWindowTitle(kTitle);
  qrySQL = new TFDQuery(this);
  qrySQL->setObjectName(QStringLiteral("qrySQL"));
  CreateComponents();
  // Must follow CreateComponents: the connections dereference the controls made there.
  ConnectEvents();
  resize(843, 600);
  resize(743, 600);
}

// Schema and Table are parallel lists with one entry per line, separated by CR LF; entry i of one
// belongs to entry i of the other. Both may be empty, and then nothing is preselected.
void TfrmLoader::ShowWindow(TfrmObject* AOwner, const QString& Schema, const QString& Table) {
  const QString caption = ConnectionCaption(kTitle, AOwner);
  // Checked before the form is created, so that a window already open under this caption leaves no
  // second form to clean up.
  AbortIfWindowOpen<TfrmLoader>(caption);

  auto* form = new TfrmLoader(frmMain);
  try {
    form->InitForm();
    form->setWindowTitle(caption);
    form->SetWindowImage(kImage);
    form->CreateTaskButton();
    form->SetTaskCaption(ConnectionTaskCaption(kTitle, AOwner));
    form->pagLoader->setCurrentWidget(form->tabUnload);
    CopyConnectionList(form->cmbDBName, AOwner);
    // Has to come before everything below that asks for the server version or opens a query.
    // LoadOptions is included, since setting a mode there can already run rdoOutputClick and load
    // the table list.
    form->SetOwnerForm(AOwner);
    form->LoadOptions();
    // PostgreSQL 12 dropped the OIDs of user tables, so the boxes go from 120000 on: 110005 keeps
    // them, 120001 hides them.
    if (form->DBVer() > 119999) {
      form->chkOidTo->hide();
      form->chkOidFrom->hide();
    }
    form->SetColumnSQL();
    form->InitControls();
    form->Show();

    // "public\r\nsales\r\n" with "users\r\norders\r\n" gives two schemas and three tables, the
    // last one empty; the loop runs over the schemas and pairs public with users and sales with
    // orders. Empty schema lines are skipped but empty table lines are kept, so an empty schema
    // may only stand at the end, or later pairs shift. A missing table becomes an empty string.
    const QStringList schemas = Schema.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList tables = Table.split(QStringLiteral("\r\n"));
    for (int i = 0; i < schemas.size(); ++i)
      form->lstSelectTo->AddItem(schemas.at(i))->AddSubItem(tables.value(i));
    // Needs both lists filled: lstAllTo by InitControls through ShowTableList, lstSelectTo by the
    // loop above.
    transfer::KeepOfferedItems(form->lstSelectTo, form->lstAllTo, true);
  } catch (...) {
    // Any failure after the form exists, such as a table query that raises, closes the unfinished
    // window and passes the error on to the caller.
    form->Close();
    throw;
  }
}

void TfrmLoader::CreateComponents() {
  tolCmd = transfer::CreateCommandBar(this, btnExec, btnExit, cmbDBName);
  // Created before the pages, because both page functions use it as the parent of their page.
  pagLoader = new QTabWidget(this);
  pagLoader->setObjectName(QStringLiteral("pagLoader"));
  tabUnload = CreateUnloadPage();
  tabLoad = CreateLoadPage();
  pagLoader->addTab(tabUnload, QStringLiteral("DB→ファイル"));
  pagLoader->addTab(tabLoad, QStringLiteral("ファイル→DB"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tolCmd);
  layout->addWidget(pagLoader, 1);
}

// Builds the page from database to file. The list pair serves both the table mode and the column
// mode; only the query mode needs another view.
QWidget* TfrmLoader::CreateUnloadPage() {
  auto* page = new QWidget(pagLoader);
  page->setObjectName(QStringLiteral("tabUnload"));

  auto* lblSaveDir = new QLabel(QStringLiteral(" 保存先"), page);
  txtSaveDir = Edit(page, "txtSaveDir");
  lblSaveDir->setBuddy(txtSaveDir);
  btnSaveDir = transfer::CreateBrowseButton(page, "btnSaveDir");

  rdoOutput = new TRadioGroup(QStringLiteral("出力形式"), page);
  rdoOutput->setObjectName(QStringLiteral("rdoOutput"));
  rdoOutput->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  rdoOutput->SetItems(
      {QStringLiteral("テーブル指定"), QStringLiteral("カラム指定"), QStringLiteral("クエリ作成")});
  grpColumnTo = new QGroupBox(QStringLiteral("カラム指定"), page);
  grpColumnTo->setObjectName(QStringLiteral("grpColumnTo"));
  cmbSchemaTo = NameCombo(grpColumnTo, "cmbSchemaTo");
  cmbTableTo = NameCombo(grpColumnTo, "cmbTableTo");
  auto* columnLayout = new QGridLayout(grpColumnTo);
  columnLayout->addWidget(new QLabel(QStringLiteral("スキーマ"), grpColumnTo), 0, 0);
  columnLayout->addWidget(cmbSchemaTo, 0, 1);
  columnLayout->addWidget(new QLabel(QStringLiteral("テーブル"), grpColumnTo), 1, 0);
  columnLayout->addWidget(cmbTableTo, 1, 1);
  columnLayout->setColumnStretch(1, 1);

  // The order of the pages matters: rdoOutputClick selects 0 for the lists and 1 for the query
  // text by number.
  pagOutput = new QStackedWidget(page);
  pagOutput->setObjectName(QStringLiteral("pagOutput"));
  // The labels and move buttons of the pair are not needed after this function, so they stay in
  // locals; the two lists go into members.
  QLabel* selectedLabel = nullptr;
  QLabel* availableLabel = nullptr;
  transfer::TMoveButtons buttons;
  pagOutput->addWidget(transfer::CreateListPair(pagOutput, QStringLiteral("To"), lstSelectTo,
                                                selectedLabel, lstAllTo, availableLabel, buttons));
  txtQuery = new TqoMemo(pagOutput);
  txtQuery->setObjectName(QStringLiteral("txtQuery"));
  pagOutput->addWidget(txtQuery);

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(lblSaveDir);
  folderRow->addWidget(txtSaveDir, 1);
  folderRow->addWidget(btnSaveDir);
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(rdoOutput, 0, Qt::AlignLeft);
  modeRow->addWidget(grpColumnTo, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(folderRow);
  layout->addLayout(modeRow);
  layout->addWidget(pagOutput, 1);
  layout->addWidget(CreateFormatPart(page, true));
  return page;
}

// Builds the page from file to database. It has no query mode, so the list pair itself is
// pagInput, which rdoInputClick shows or hides as a whole.
QWidget* TfrmLoader::CreateLoadPage() {
  auto* page = new QWidget(pagLoader);
  page->setObjectName(QStringLiteral("tabLoad"));

  auto* lblDataFile = new QLabel(QStringLiteral("データファイル"), page);
  txtDataFile = Edit(page, "txtDataFile");
  lblDataFile->setBuddy(txtDataFile);
  btnDataFile = transfer::CreateBrowseButton(page, "btnDataFile");

  rdoInput = new TRadioGroup(QStringLiteral("入力形式"), page);
  rdoInput->setObjectName(QStringLiteral("rdoInput"));
  rdoInput->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  rdoInput->SetItems({QStringLiteral("テーブル指定"), QStringLiteral("カラム指定")});
  grpColumnFrom = new QGroupBox(QStringLiteral("テーブル指定"), page);
  grpColumnFrom->setObjectName(QStringLiteral("grpColumnFrom"));
  cmbSchemaFrom = NameCombo(grpColumnFrom, "cmbSchemaFrom");
  cmbTableFrom = NameCombo(grpColumnFrom, "cmbTableFrom");
  auto* columnLayout = new QGridLayout(grpColumnFrom);
  columnLayout->addWidget(new QLabel(QStringLiteral("スキーマ"), grpColumnFrom), 0, 0);
  columnLayout->addWidget(cmbSchemaFrom, 0, 1);
  columnLayout->addWidget(new QLabel(QStringLiteral("テーブル"), grpColumnFrom), 1, 0);
  columnLayout->addWidget(cmbTableFrom, 1, 1);
  columnLayout->setColumnStretch(1, 1);

  QLabel* selectedLabel = nullptr;
  QLabel* availableLabel = nullptr;
  transfer::TMoveButtons buttons;
  pagInput = transfer::CreateListPair(page, QStringLiteral("From"), lstSelectFrom, selectedLabel,
                                      lstAllFrom, availableLabel, buttons);
  pagInput->setObjectName(QStringLiteral("pagInput"));

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(lblDataFile);
  fileRow->addWidget(txtDataFile, 1);
  fileRow->addWidget(btnDataFile);
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(rdoInput, 0, Qt::AlignLeft);
  modeRow->addWidget(grpColumnFrom, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(fileRow);
  layout->addLayout(modeRow);
  layout->addWidget(pagInput, 1);
  // While the list pair is visible its stretch of 1 takes the free height. Once it is hidden this
  // spacer takes it instead, and the format part stays at the bottom.
  layout->addStretch(0);
  layout->addWidget(CreateFormatPart(page, false));
  return page;
}

// Builds the format controls once for both pages. Unload chooses the object names, the captions
// that differ and, at the end, the set of members that receives the controls.
QWidget* TfrmLoader::CreateFormatPart(QWidget* Page, bool Unload) {
  const QString side = Unload ? QStringLiteral("To") : QStringLiteral("From");
  auto* part = new QWidget(Page);
  auto* format = new TRadioGroup(QStringLiteral("フォーマット"), part);
  format->setObjectName(QStringLiteral("rdoFormat") + side);
  // The order is relied on elsewhere: index 1, CSV, is what the OnClick handlers and LoadOptions
  // test to show the CSV group.
  format->SetItems({QStringLiteral("TEXT"), QStringLiteral("CSV"), QStringLiteral("BINARY")});
  auto* encodingLabel = new QLabel(QStringLiteral("エンコーディング"), part);
  auto* encoding = new QComboBox(part);
  encoding->setObjectName(QStringLiteral("cmbEncoding") + side);
  // Lets the user type an encoding that is not in the list; LoadOptions also needs it, since
  // setEditText has no effect on a box that is not editable.
  encoding->setEditable(true);
  encoding->addItems(transfer::EncodingItems());
  encoding->setMinimumWidth(140);
  encodingLabel->setBuddy(encoding);
  auto* delimiter = Edit(part, Unload ? "txtDelimiterTo" : "txtDelimiterFrom", 1);
  auto* null = Edit(part, Unload ? "txtNullTo" : "txtNullFrom");
  // The NULL marker may have several characters, so it gets no length limit and a wider box than
  // the delimiter.
  null->setFixedWidth(140);
  auto* oid = transfer::CreateCheckBox(part, Unload ? "chkOidTo" : "chkOidFrom",
                                       QStringLiteral("OIDをコピーする"));

  auto* csv = new QGroupBox(QStringLiteral("CSVパラメータ"), part);
  csv->setObjectName(QStringLiteral("grpCSV") + side);
  auto* header = transfer::CreateCheckBox(
      csv, Unload ? "chkHeaderTo" : "chkHeaderFrom",
      Unload ? QStringLiteral("ヘッダ行を出力") : QStringLiteral("先頭行を無視"));
  // The one option whose meaning differs by direction: quoting of non-NULL values when writing,
  // NULL read as an empty string when loading. It therefore ends in two differently named members
  // and is not part of TFormatControls.
  auto* force = transfer::CreateCheckBox(csv, Unload ? "chkForceQuote" : "chkForceNotNull",
                                         Unload ? QStringLiteral("非NULL値を引用符で囲む")
                                                : QStringLiteral("NULL値を空文字として読み込む"));
  auto* quote = Edit(csv, Unload ? "txtQuoteTo" : "txtQuoteFrom", 1);
  auto* escape = Edit(csv, Unload ? "txtEscapeTo" : "txtEscapeFrom", 1);
  // The two characters under the two check boxes: side by side they would not fit the
  // window's width at its first size.
  auto* csvLayout = new QGridLayout(csv);
  csvLayout->addWidget(header, 0, 0, 1, 3);
  csvLayout->addWidget(force, 1, 0, 1, 3);
  csvLayout->addWidget(new QLabel(QStringLiteral("引用符用文字"), csv), 2, 0);
  csvLayout->addWidget(quote, 2, 1);
  csvLayout->addWidget(new QLabel(QStringLiteral("引用符の前の文字"), csv), 3, 0);
  csvLayout->addWidget(escape, 3, 1);
  csvLayout->setColumnStretch(2, 1);

  auto* values = new QGridLayout;
  values->addWidget(encodingLabel, 0, 0);
  values->addWidget(encoding, 0, 1, Qt::AlignLeft);
  values->addWidget(new QLabel(QStringLiteral("列の区切り文字"), part), 1, 0);
  values->addWidget(delimiter, 1, 1, Qt::AlignLeft);
  values->addWidget(new QLabel(QStringLiteral("NULL値を表す文字列"), part), 2, 0);
  values->addWidget(null, 2, 1);
  values->addWidget(oid, 3, 0, 1, 2);
  values->setColumnStretch(2, 1);
  auto* row = new QHBoxLayout(part);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(format);
  row->addLayout(values);
  row->addWidget(csv, 1);

  // The rest of the form reaches these controls only through the members, so a control added above
  // for later use needs a line in both branches.
  if (Unload) {
    rdoFormatTo = format;
    lblEncodingTo = encodingLabel;
    cmbEncodingTo = encoding;
    txtDelimiterTo = delimiter;
    txtNullTo = null;
    chkOidTo = oid;
    grpCSVTo = csv;
    chkHeaderTo = header;
    chkForceQuote = force;
    txtQuoteTo = quote;
    txtEscapeTo = escape;
  } else {
    rdoFormatFrom = format;
    lblEncodingFrom = encodingLabel;
    cmbEncodingFrom = encoding;
    txtDelimiterFrom = delimiter;
    txtNullFrom = null;
    chkOidFrom = oid;
    grpCSVFrom = csv;
    chkHeaderFrom = header;
    chkForceNotNull = force;
    txtQuoteFrom = quote;
    txtEscapeFrom = escape;
  }
  return part;
}

// Handlers that query or change data run through Guarded or RunGuarded; closing the window and
// switching the CSV groups are bound directly.
void TfrmLoader::ConnectEvents() {
  connect(btnExec, &QAction::triggered, this, Guarded([this](bool) { btnExecClick(); }));
  connect(btnExit, &QAction::triggered, this, [this] { Close(); });
  // The activated signal comes only from a choice by the user, so filling the list in code does
  // not switch the connection.
  connect(cmbDBName, &QComboBox::activated, this, Guarded([this](int) { cmbDBNameChange(); }));
  rdoOutput->OnClick = [this] { RunGuarded([this] { rdoOutputClick(); }); };
  rdoInput->OnClick = [this] { RunGuarded([this] { rdoInputClick(); }); };
  rdoFormatTo->OnClick = [this] { grpCSVTo->setVisible(rdoFormatTo->ItemIndex() == 1); };
  rdoFormatFrom->OnClick = [this] { grpCSVFrom->setVisible(rdoFormatFrom->ItemIndex() == 1); };

  // The names are read each time a list drops down, so they follow the present connection and, for
  // tables, the schema typed at that moment.
  connect(cmbSchemaTo, &TqoComboBox::DropDown, this, Guarded([this] { FillSchemas(cmbSchemaTo); }));
  connect(cmbSchemaFrom, &TqoComboBox::DropDown, this,
          Guarded([this] { FillSchemas(cmbSchemaFrom); }));
  connect(cmbTableTo, &TqoComboBox::DropDown, this,
          Guarded([this] { FillTables(cmbTableTo, cmbSchemaTo->currentText()); }));
  connect(cmbTableFrom, &TqoComboBox::DropDown, this,
          Guarded([this] { FillTables(cmbTableFrom, cmbSchemaFrom->currentText()); }));
  // Another schema makes the table and its columns meaningless, so all are emptied. Emptying the
  // table name fires its own editTextChanged, which ignores empty text and so runs no query.
  connect(cmbSchemaTo, &QComboBox::editTextChanged, this, Guarded([this](const QString&) {
            cmbTableTo->setEditText(QString());
            lstSelectTo->ClearItems();
            lstAllTo->ClearItems();
          }));
  connect(cmbSchemaFrom, &QComboBox::editTextChanged, this, Guarded([this](const QString&) {
            cmbTableFrom->setEditText(QString());
            lstSelectFrom->ClearItems();
            lstAllFrom->ClearItems();
          }));
  // Runs on every change of the text, typed or chosen: typing "abc" asks for the columns of "a",
  // "ab" and "abc" in turn. No mode test is needed, as this box is only shown in column mode.
  connect(cmbTableTo, &QComboBox::editTextChanged, this, Guarded([this](const QString& text) {
            if (!text.isEmpty()) ShowColumnList(false);
          }));
  // Here the box is visible in both modes, and in table mode the name alone is enough, so columns
  // are read only for index 1.
  connect(cmbTableFrom, &QComboBox::editTextChanged, this, Guarded([this](const QString& text) {
            if (!text.isEmpty() && rdoInput->ItemIndex() == 1) ShowColumnList(true);
          }));
  connect(btnSaveDir, &QToolButton::clicked, this, Guarded([this](bool) { btnSaveDirClick(); }));
  connect(btnDataFile, &QToolButton::clicked, this, Guarded([this](bool) { btnDataFileClick(); }));
}

// Without an owner form the version is 0, which the tests here treat as an old server: OID boxes
// allowed, encodings hidden.
int TfrmLoader::DBVer() const {
  return OwnerForm() ? OwnerForm()->DBVer : 0;
}

// Lets code handle either direction through one set of controls. The values are matched by
// position, so both lists must keep the same order as the members of TFormatControls.
TfrmLoader::TFormatControls TfrmLoader::Controls(bool Unload) const {
  if (Unload)
    return {rdoFormatTo, cmbEncodingTo, txtDelimiterTo, txtNullTo,
            chkOidTo,    chkHeaderTo,   txtQuoteTo,     txtEscapeTo};
  return {rdoFormatFrom, cmbEncodingFrom, txtDelimiterFrom, txtNullFrom,
          chkOidFrom,    chkHeaderFrom,   txtQuoteFrom,     txtEscapeFrom};
}

// Copies the shared LoadOption into the controls of both pages. The modes set here do not last on
// opening, since InitControls then selects the first one on each page.
void TfrmLoader::LoadOptions() {
  txtSaveDir->setText(LoadOption.SaveDir);
  txtDataFile->setText(LoadOption.DataFile);
  rdoOutput->SetItemIndex(LoadOption.Output);
  rdoFormatTo->SetItemIndex(LoadOption.FormatTo);
  cmbEncodingTo->setEditText(LoadOption.EncodingTo);
  txtDelimiterTo->setText(LoadOption.DelimiterTo);
  txtNullTo->setText(LoadOption.NullTo);
  chkOidTo->setChecked(LoadOption.OidTo);
  chkHeaderTo->setChecked(LoadOption.HeaderTo);
  chkForceQuote->setChecked(LoadOption.ForceQuote);
  txtQuoteTo->setText(LoadOption.QuoteTo);
  txtEscapeTo->setText(LoadOption.EscapeTo);
  rdoInput->SetItemIndex(LoadOption.Input);
  rdoFormatFrom->SetItemIndex(LoadOption.FormatFrom);
  cmbEncodingFrom->setEditText(LoadOption.EncodingFrom);
  txtDelimiterFrom->setText(LoadOption.DelimiterFrom);
  txtNullFrom->setText(LoadOption.NullFrom);
  chkOidFrom->setChecked(LoadOption.OidFrom);
  chkHeaderFrom->setChecked(LoadOption.HeaderFrom);
  chkForceNotNull->setChecked(LoadOption.ForceNotNull);
  txtQuoteFrom->setText(LoadOption.QuoteFrom);
  txtEscapeFrom->setText(LoadOption.EscapeFrom);
  // Set explicitly because a format equal to the one already selected runs no OnClick; 1 shows the
  // CSV group, 0 and 2 hide it.
  grpCSVTo->setVisible(rdoFormatTo->ItemIndex() == 1);
  grpCSVFrom->setVisible(rdoFormatFrom->ItemIndex() == 1);
}

// Keeps the column query that fits the server's version; ShowColumnList runs it with the schema
// and table as its two values.
void TfrmLoader::SetColumnSQL() {
  g_strColumSQL = ColumnSQL(DBVer(), false);
}

// Brings both pages to their first mode for the present connection; used on opening and after each
// change of connection.
void TfrmLoader::InitControls() {
  // COPY takes an ENCODING option from PostgreSQL 9.1 on: 90024 hides the boxes, 90100 shows them.
  const bool encodings = DBVer() > 90099;
  for (QWidget* control :
       QList<QWidget*>{lblEncodingTo, cmbEncodingTo, lblEncodingFrom, cmbEncodingFrom})
    control->setVisible(encodings);
  // Choose is used because the handler must run even when the first mode is already selected:
  // after a change of connection it reloads the table list from the new server.
  Choose(rdoOutput, 0, [this] { rdoOutputClick(); });
  Choose(rdoInput, 0, [this] { rdoInputClick(); });
  cmbSchemaFrom->setEditText(QString());
  cmbTableFrom->setEditText(QString());
}

// Builds both captions the same way as ShowWindow, whose check for an open window goes by the
// caption.
void TfrmLoader::SetConnectionCaption() {
  setWindowTitle(ConnectionCaption(kTitle, OwnerForm()));
  SetTaskCaption(ConnectionTaskCaption(kTitle, OwnerForm()));
}

// ---- Handlers ----

void TfrmLoader::cmbDBNameChange() {
  // Without a selected connection the window stays as it is, still tied to the former one.
  TfrmObject* connection = SelectedConnection(cmbDBName);
  if (!connection) return;
  // Comes first because the captions, the column query and the lists below are all taken from
  // OwnerForm().
  SetOwnerForm(connection);
  SetConnectionCaption();
  // The column list follows the server of the connection.
  SetColumnSQL();
  InitControls();
}

// Closes the window when RefreshConnectionList returns false.
void TfrmLoader::DBChange(QObject* /*Sender*/) {
  if (!RefreshConnectionList(cmbDBName)) Close();
}

// Offers code assist for the query text, using the settings and version of the present connection;
// without an owner form there is nothing to read them from.
void TfrmLoader::WMCodeAssist(TMessageEvent& Message) {
  TfrmObject* owner = OwnerForm();
  if (!owner) return;
  RunCodeAssist(txtQuery, this, qrySQL,
                owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema")), owner->DBVer,
                owner->g_bPostgresPlus, owner->DBAMODE, int(Message.WParam), int(Message.LParam));
}

// Fills the available list with the tables of the connection, schema as the item and table as its
// subitem, the same layout as the rows ShowWindow preselects.
void TfrmLoader::ShowTableList() {
  TWaitCursor cursor;
  transfer::SetListColumns(lstSelectTo, lstAllTo,
                           {{QStringLiteral("スキーマ"), 200}, {QStringLiteral("テーブル"), 200}});
  // pg_tables holds tables but no views, and includes those of the system schemas; the sort is by
  // schema, then table.
  TFDQuery* query = OwnerForm()->OpenSQL(
      QStringLiteral("SELECT schemaname, tablename FROM pg_catalog.pg_tables ORDER BY 1,2"));
  lstAllTo->BeginUpdate();
  for (query->First(); !query->Eof(); query->Next())
    lstAllTo->AddItem(query->Fields().Fields(0)->AsString())
        ->AddSubItem(query->Fields().Fields(1)->AsString());
  lstAllTo->EndUpdate();
  query->Close();
}

// Fills the available columns of one page for the schema and table in its boxes; Load chooses the
// page. A name that matches no table leaves both lists empty.
void TfrmLoader::ShowColumnList(bool Load) {
  TWaitCursor cursor;
  TqoListView* selected = Load ? lstSelectFrom : lstSelectTo;
  TqoListView* available = Load ? lstAllFrom : lstAllTo;
  const QString schema = (Load ? cmbSchemaFrom : cmbSchemaTo)->currentText();
  const QString table = (Load ? cmbTableFrom : cmbTableTo)->currentText();
  // Columns already selected belong to the former table, so both lists are emptied before the
  // query.
  selected->ClearItems();
  available->ClearItems();
  // The names are handed over apart from the SQL text, in the order schema, table.
  TFDQuery* query = OwnerForm()->OpenSQL(g_strColumSQL, {schema, table});
  available->BeginUpdate();
  for (query->First(); !query->Eof(); query->Next())
    available->AddItem(query->Fields().Fields(0)->AsString())
        ->AddSubItem(query->Fields().Fields(1)->AsString());
  available->EndUpdate();
  query->Close();
}

void TfrmLoader::FillSchemas(TqoComboBox* Combo) {
  QStringList names;
  OwnerForm()->GetSchemaInfo(names, false);
  for (QString& name : names) name = name.trimmed();
  const QString text = Combo->currentText();
  // Stays in force to the end of the function. Otherwise clearing and refilling the box would fire
  // editTextChanged, whose handler empties the table name and the column lists although the schema
  // has not changed.
  const QSignalBlocker block(Combo);
  Combo->clear();
  Combo->addItems(names);
  // Puts back what the box held before, even if it is not among the names just read.
  Combo->setEditText(text);
}

void TfrmLoader::FillTables(TqoComboBox* Combo, const QString& Schema) {
  QStringList names;
  OwnerForm()->GetObject(names, Schema, QStringLiteral("TABLE"));
  for (QString& name : names) name = name.trimmed();
  const QString text = Combo->currentText();
  // As in FillSchemas, but here a signal would make the handler read the columns again and drop
  // the columns already selected.
  const QSignalBlocker block(Combo);
  Combo->clear();
  Combo->addItems(names);
  Combo->setEditText(text);
}

// Arranges the unload page for the mode: 0 whole tables, 1 columns of one table, 2 a query. An
// index outside these, such as none selected, changes nothing.
void TfrmLoader::rdoOutputClick() {
  const bool oid = DBVer() < 120000;
  switch (rdoOutput->ItemIndex()) {
    case 0:
      grpColumnTo->hide();
      chkOidTo->setVisible(oid);
      pagOutput->setCurrentIndex(0);
      ShowTableList();
      break;
    case 1:
      cmbSchemaTo->clear();
      cmbSchemaTo->setEditText(QString());
      cmbTableTo->clear();
      cmbTableTo->setEditText(QString());
      transfer::SetListColumns(lstSelectTo, lstAllTo, {{QStringLiteral("カラム"), 400}});
      grpColumnTo->show();
      chkOidTo->setVisible(oid);
      pagOutput->setCurrentIndex(0);
      break;
    case 2:
      // The result of a query has no OIDs to copy, so the box goes whatever the server version.
      chkOidTo->hide();
      grpColumnTo->hide();
      // Each switch to this mode starts with an empty query; text typed earlier is not kept.
      txtQuery->Lines().Clear();
      pagOutput->setCurrentIndex(1);
      break;
    default:
      break;
  }
}

// Arranges the load page. Both modes use the same name boxes, which are emptied at each switch, so
// the title of their group tells which mode is on.
void TfrmLoader::rdoInputClick() {
  cmbSchemaFrom->setEditText(QString());
  cmbTableFrom->setEditText(QString());
  // Only column mode needs the lists; in table mode the schema and table names are the whole
  // choice.
  if (rdoInput->ItemIndex() == 1) {
    transfer::SetListColumns(lstSelectFrom, lstAllFrom, {{QStringLiteral("カラム"), 400}});
    pagInput->show();
    grpColumnFrom->setTitle(QStringLiteral("カラム指定"));
  } else {
    pagInput->hide();
    grpColumnFrom->setTitle(QStringLiteral("テーブル指定"));
  }
}

void TfrmLoader::btnSaveDirClick() {
  QString folder;
  if (transfer::ChooseFolder(this, QStringLiteral("出力先を選択して下さい。"), folder))
    txtSaveDir->setText(folder);
}

void TfrmLoader::btnDataFileClick() {
  // The present path goes in as the starting value, and the box changes only when the dialog is
  // confirmed.
  QString name = txtDataFile->text();
  if (transfer::ChooseOpenFile(
          this, name,
          {QStringLiteral("データファイル(*.DAT *.dat)"), QStringLiteral("すべてのファイル(*.*)")}))
    txtDataFile->setText(name);
}

void TfrmLoader::LoadWindowSettings() {
  // Uses the same key as SaveWindowSettings, so the size saved there is the one found here.
  transfer::LoadWindowSize(this, kWindowKey);
}

void TfrmLoader::SaveWindowSettings() {
  transfer::SaveWindowSize(this, kWindowKey);
}
