/*
 * Shows one rewrite rule in a set of controls and turns those controls back into DDL. ShowDefine
 * fills the controls from facts read from the catalogs, ShownFacts gathers them again with the
 * user's edits, and RuleCreateSource makes the text that the source page shows and that Compile
 * runs from the definition page. FFacts keeps the facts last read, so that values without a
 * control survive a change. ApplyEvent has to follow a load or a change of the event, because a
 * SELECT rule takes neither a condition nor ALSO. GetScript goes from the catalogs to the text
 * without building a window.
 */
#include "editors/tables/frule.h"

#include "editors/tables/frule_text.h"

#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "editors/tables/sqltext.h"
#include "frames/rcross.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/application.h"
#include "platform/ui/colors.h"
#include "services/qohhelp.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"
#include "workspace/waitcursor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Ends a statement as an entry of its own, the form RuleCreateSource writes too.
const QString kEnd = QStringLiteral(";");
// The condition editor of a SELECT rule, which has no condition.
constexpr TColor kDisabledColor = 13158600;
// White. The disabled colour above is 0xC8C8C8, a light grey with 200 in each channel.
constexpr TColor kEnabledColor = 0xFFFFFF;

// The properties are read and assigned as one set, so the other editor settings stay as they are.
// The early return spares the editor a new assignment when ApplyEvent runs without a change of
// colour.
void SetMemoColor(TqoMemo* Memo, TColor Color) {
  TEditorProp prop = Memo->Properties();
  if (prop.Color == Color) return;
  prop.Color = Color;
  Memo->AssignProperties(prop);
}

}  // namespace

// ---- Construction ----

const TEditorValues TfrmRule::Values{ot::Rule, QStringLiteral("RULE"), 6, QStringLiteral("RULE")};

// Builds the widgets only; Create fills in the names, decides between new and existing and loads
// the rule. CreateDefinePage comes after AddPage because it lays its controls out on tabDefine.
TfrmRule::TfrmRule(TfrmObject* AOwner) : TqoTableForm(AOwner, Values) {
  setObjectName(QStringLiteral("frmRule"));
  SetHelpContext(this, 12200);
  resize(640, 480);
  CreateStandardActions();
  CreateMenu({actCompile, actDelete});
  CreateCommandBar({actCompile, actDelete, actRefresh, actExit, nullptr});
  CreateNamePanel({nfSchema, nfTable, nfName});
  CreatePages();
  tabDefine = AddPage("tabDefine", QStringLiteral("定義情報"));
  AddSourcePage();
  tabCross = AddPage("tabCross", QStringLiteral("相関"));
  fraCross = new TfraCross(this);
  PlaceFrame(tabCross, fraCross);
  CreateDefinePage();
  LayOut();

  // The list is fetched when the box drops down, so it follows the schema entered at that moment.
  connect(cmbTable, &TqoComboBox::DropDown, this, Guarded([this] { cmbTableDropDown(); }));
}

void TfrmRule::CreateDefinePage() {
  QWidget* page = tabDefine;
  const auto radio = [this](QGroupBox* group, const char* name, const QString& text) {
    auto* button = new TqoRadioButton(text, group);
    button->setObjectName(QLatin1String(name));
    group->layout()->addWidget(button);
    return button;
  };
  grpEvent = new QGroupBox(QStringLiteral("動作イベント"), page);
  grpEvent->setObjectName(QStringLiteral("grpEvent"));
  // The layout installs itself on the group and must exist before the first radio call, which adds
  // its button through group->layout().
  new QHBoxLayout(grpEvent);
  rdoSelect = radio(grpEvent, "rdoSelect", QStringLiteral("SELECT"));
  rdoInsert = radio(grpEvent, "rdoInsert", QStringLiteral("INSERT"));
  rdoUpdate = radio(grpEvent, "rdoUpdate", QStringLiteral("UPDATE"));
  rdoDelete = radio(grpEvent, "rdoDelete", QStringLiteral("DELETE"));
  // INSERT and, below, ALSO are the starting choice of a new rule and match the defaults of
  // TRuleFacts.
  rdoInsert->setChecked(true);
  grpRuleKind = new QGroupBox(QStringLiteral("動作種別"), page);
  grpRuleKind->setObjectName(QStringLiteral("grpRuleKind"));
  new QHBoxLayout(grpRuleKind);
  rdoAlso = radio(grpRuleKind, "rdoAlso", QStringLiteral("ALSO"));
  rdoInstead = radio(grpRuleKind, "rdoInstead", QStringLiteral("INSTEAD"));
  rdoAlso->setChecked(true);

  const auto memo = [this](QWidget* parent, const char* name) {
    auto* m = new TqoMemo(parent);
    m->setObjectName(QLatin1String(name));
    // The editor announces its first change after a load (its save point).
    connect(m, &QsciScintilla::modificationChanged, this, Guarded([this](bool changed) {
              // A return to the unmodified state emits the signal too, with false, and must not
              // count as an edit.
              if (changed) OnChange();
            }));
    return m;
  };
  auto* split = new QSplitter(Qt::Vertical, page);
  auto* wherePanel = new QWidget(split);
  auto* whereBox = new QVBoxLayout(wherePanel);
  whereBox->setContentsMargins(0, 0, 0, 0);
  whereBox->addWidget(new QLabel(QStringLiteral("SQL条件式"), wherePanel));
  txtWhere = memo(wherePanel, "txtWhere");
  whereBox->addWidget(txtWhere, 1);
  auto* actionPanel = new QWidget(split);
  auto* actionBox = new QVBoxLayout(actionPanel);
  actionBox->setContentsMargins(0, 0, 0, 0);
  actionBox->addWidget(new QLabel(QStringLiteral("アクションSQL"), actionPanel));
  txtAction = memo(actionPanel, "txtAction");
  actionBox->addWidget(txtAction, 1);
  split->addWidget(wherePanel);
  split->addWidget(actionPanel);
  // Extra height is shared one to two: of 300 added pixels the condition gets 100 and the action
  // 200.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 2);

  auto* groups = new QHBoxLayout;
  groups->addWidget(grpEvent);
  groups->addWidget(grpRuleKind);
  groups->addStretch(1);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(8, 8, 8, 8);
  column->addLayout(groups);
  column->addWidget(split, 1);

  // clicked comes from the user and not from setChecked, so loading a rule in ReadRule neither
  // renames it nor marks it as changed through these handlers.
  for (TqoRadioButton* button : {rdoSelect, rdoInsert, rdoUpdate, rdoDelete})
    connect(button, &QAbstractButton::clicked, this,
            Guarded([this, button](bool) { rdoEventClick(button); }));
  for (TqoRadioButton* button : {rdoAlso, rdoInstead})
    connect(button, &QAbstractButton::clicked, this, Guarded([this](bool) { OnChange(); }));
}

TfrmRule* TfrmRule::Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, const QString& TableName) {
  // Comes before the constructor, so no second window is built when one with this caption is open.
  AbortIfWindowOpen<TfrmRule>(ObjectCaption(AOwner, Values, Schema, TableName, ObjectName));
  // The unique_ptr destroys the half-built window if loading it throws; release gives it up only
  // after Show.
  std::unique_ptr<TfrmRule> form(new TfrmRule(AOwner));
  form->InitForm();
  form->CreateTaskButton();
  // The names must be in the controls before the page is loaded, since ReadRule takes its search
  // keys from them.
  form->cmbSchema->setEditText(Schema);
  form->cmbTable->setEditText(TableName);
  form->txtName->setText(ObjectName);
  QWidget* page = form->tabDefine;
  if (OpenMode == omSource)
    page = form->tabSource;
  else if (OpenMode == omCross)
    page = form->tabCross;
  form->SetInitialPage(page);
  // Has to be set before the load as well: ShowDefine reads the catalogs only for an existing
  // rule.
  form->SetIsNew(ObjectName.isEmpty());
  form->ReloadPage();
  form->Show();
  return form.release();
}

void TfrmRule::GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                         QIODevice& Stream, const QString& p_strTableName) {
  const TDdlOptions options = ScriptDdlOptions(AOwner);
  const std::vector<TRuleFacts> read =
      ReadRuleFacts(AOwner, Schema, {p_strTableName}, {ObjectName}, NamesSchema(Schema, options));
  // A rule that is not found writes nothing; the abort follows either way.
  if (!read.empty()) WriteScript(RuleCreateSource(read.front(), options), Stream);
  Abort();
}

void TfrmRule::ChangedIsNew() {
  TqoTableForm::ChangedIsNew();
  // A rule that does not exist yet has no stored source and no relations to show.
  SetPageVisible(tabSource, !IsNew());
  SetPageVisible(tabCross, !IsNew());
}

QWidget* TfrmRule::FirstFocusControl() const {
  return cmbTable;
}

// ---- Loading ----

void TfrmRule::ShowDefine() {
  const TWaitCursor wait;
  // The destructor runs on every way out of ShowDefine, also when ReadRule throws, so that filling
  // the controls does not count as an edit by the user.
  struct TEnd {
    TfrmRule* form;
    ~TEnd() {
      form->txtWhere->SetModified(false);
      form->txtAction->SetModified(false);
      form->SetModified(false);
    }
  } end{this};

  if (!IsNew()) ReadRule();
  // Needed for a new rule too: buttons checked by code send no click, so the condition editor and
  // ALSO are brought into line here.
  ApplyEvent();
  txtSource->Lines().Clear();
  // The source is built only while its page shows or the form works in text mode. Otherwise it
  // stays empty, so no outdated text is left behind.
  if (SourceActive() || SourceMode == smText) {
    QStringList lines;
    GetSourceCreate(lines);
    FillSource(lines);
  }
  if (ActivePage() == tabCross)
    fraCross->ShowData(SchemaText(), NameText(), TableText(), QString());
}

// Replaces FFacts together with the controls. Both must come from the same read, because
// ShownFacts compares the memo texts with FFacts to see whether they were edited.
void TfrmRule::ReadRule() {
  std::vector<TRuleFacts> read =
      ReadRuleFacts(Connection(), SchemaText(), {TableText()}, {NameText()},
                    NamesSchema(SchemaText(), DdlOptionsOf(*this)));
  // The lines below take the first element, so they rely on this call leaving the method.
  if (read.empty()) DefinitionNotFound();
  FFacts = std::move(read.front());
  const QString event = FFacts.Event;
  (event == QLatin1String("SELECT")   ? rdoSelect
   : event == QLatin1String("UPDATE") ? rdoUpdate
   : event == QLatin1String("DELETE") ? rdoDelete
                                      : rdoInsert)
      ->setChecked(true);
  (FFacts.Instead ? rdoInstead : rdoAlso)->setChecked(true);
  txtWhere->Lines().SetText(FFacts.Condition);
  txtAction->Lines().SetText(FFacts.Action);
}

// Leaving SELECT enables the condition and ALSO again, but the condition is then empty and INSTEAD
// is still chosen, since the values from before are not kept.
void TfrmRule::ApplyEvent() {
  const bool select = rdoSelect->isChecked();
  if (select) {
    rdoInstead->setChecked(true);
    txtWhere->Lines().Clear();
  }
  txtWhere->setEnabled(!select);
  SetMemoColor(txtWhere, select ? kDisabledColor : kEnabledColor);
  rdoAlso->setEnabled(!select);
}

// ---- DDL ----

QString TfrmRule::EventText() const {
  if (rdoSelect->isChecked()) return QStringLiteral("SELECT");
  if (rdoUpdate->isChecked()) return QStringLiteral("UPDATE");
  if (rdoDelete->isChecked()) return QStringLiteral("DELETE");
  return QStringLiteral("INSERT");
}

// An existing rule starts from FFacts, so its comment and firing state, which have no control
// here, pass into the new CREATE text. Without that, dropping and creating the rule would lose
// them.
TRuleFacts TfrmRule::ShownFacts() const {
  TRuleFacts rule = IsNew() ? TRuleFacts() : FFacts;
  rule.Schema = SchemaText();
  rule.Table = TableText();
  rule.Name = NameText();
  rule.Event = EventText();
  rule.Instead = rdoInstead->isChecked();
  // Joins the lines with a plain line feed, so the comparison with the texts read does not depend
  // on the line ends the editor uses.
  const auto text = [](TqoMemo* Memo) {
    QStringList lines;
    for (int i = 0; i < Memo->Lines().Count(); ++i) lines << Memo->Lines()[i];
    return lines.join(u'\n');
  };
  // An empty condition leaves WHERE out of the statement, and an empty action is written as
  // NOTHING.
  rule.Condition = txtWhere->Lines().Text().isEmpty() ? QString() : text(txtWhere);
  rule.Action = txtAction->Lines().Text().isEmpty() ? QString() : text(txtAction);
  // Edited texts are the user's; the qualified forms hold for the texts read.
  rule.QualifiedCondition =
      QualifiedWhileUnchanged(rule.Condition, FFacts.Condition, rule.QualifiedCondition);
  rule.QualifiedAction = QualifiedWhileUnchanged(rule.Action, FFacts.Action, rule.QualifiedAction);
  return rule;
}

void TfrmRule::GetSourceCreate(QStringList& Source) const {
  Source << RuleCreateSource(ShownFacts(), DdlOptionsOf(*this));
}

// Rule r on s.t with Cascade gives "DROP RULE r ON s.t CASCADE" and then ";" as a second entry, as
// long as the names need no quotes.
void TfrmRule::GetSourceDrop(QStringList& Source, bool Cascade) const {
  Source << QStringLiteral("DROP RULE ") + FormName(*this, NameText()) + QStringLiteral(" ON ") +
                FormName(*this, SchemaText()) + u'.' + FormName(*this, TableText()) +
                (Cascade ? QStringLiteral(" CASCADE") : QString())
         << kEnd;
}

// ---- Compile and delete ----

void TfrmRule::Compile(QObject* Sender) {
  PostActiveControl();
  if (SchemaText().isEmpty()) Refuse(QStringLiteral("スキーマ名を入力して下さい。"), cmbSchema);
  if (TableText().isEmpty()) Refuse(QStringLiteral("テーブル名を入力して下さい。"), cmbTable);
  if (NameText().isEmpty()) Refuse(QStringLiteral("名前を入力して下さい。"), txtName);

  // The definition page compiles the controls, the source page the user's own text. On another
  // page the list stays empty and there is nothing to run.
  QStringList create;
  if (ActivePage() == tabDefine)
    GetSourceCreate(create);
  else if (SourceActive())
    create = SourceLines();
  // Without a text to create the rule from, the rule is not dropped either.
  if (NothingToCompile(create, MB_ICONINFORMATION)) return;
  QStringList lines;
  // The drop comes before the create and has no CASCADE, so PostgreSQL refuses it while other
  // objects depend on the rule.
  if (!IsNew()) GetSourceDrop(lines, false);
  lines << create;

  TChangeRoad road;
  road.Schema = SchemaText();
  road.Name = NameText();
  road.TableName = TableText();
  RunChangeRoad(lines, road);
}

void TfrmRule::actDeleteExecute() {
  bool cascade = false;
  if (!ConfirmDelete(&cascade)) return;
  QStringList lines;
  GetSourceDrop(lines, cascade);
  RunDelete(lines.join(u'\n'), true);
}

// On the definition page the memo with the focus is chosen; with the focus on a button or a name
// there is none. Other pages are left to the base class.
TqoMemo* TfrmRule::CodeAssistMemo() const {
  if (ActivePage() == tabDefine) {
    if (txtWhere->hasFocus()) return txtWhere;
    if (txtAction->hasFocus()) return txtAction;
    return nullptr;
  }
  return TqoTableForm::CodeAssistMemo();
}

// ---- Handlers ----

void TfrmRule::rdoEventClick(QObject* Sender) {
  // PostgreSQL demands this name for the SELECT rule of a view. An existing rule keeps the name it
  // has.
  if (Sender == rdoSelect && IsNew()) txtName->setText(QStringLiteral("_RETURN"));
  ApplyEvent();
  OnChange();
}

void TfrmRule::cmbTableDropDown() {
  QStringList tables, views;
  // A rule can belong to a table or to a view, so both lists are fetched; tables come first.
  Connection()->GetObject(tables, SchemaText(), QStringLiteral("TABLE"));
  Connection()->GetObject(views, SchemaText(), QStringLiteral("VIEW"));
  SetComboItems(cmbTable, tables + views);
}
