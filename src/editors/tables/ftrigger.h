#pragma once

// The editor window of one trigger on a table or view (object-type code 57): timing, events,
// row level, UPDATE OF columns, WHEN condition, the constraint-trigger options and the trigger
// function with its argument. An existing trigger is dropped and created again in one
// transaction. A rule engine keeps timing, events, row level and the kind of the relation
// consistent while the user edits. Its script constructor writes the CREATE text without a window.

#include "editors/tables/ftrigger_text.h"
#include "editors/tables/qotableform.h"

#include <QString>
#include <QStringList>

class QGroupBox;
class QIODevice;
class QLabel;
class QToolButton;
class TfraCross;
class TqoCheckBox;
class TqoRadioButton;
class TqoStrEdit;

// The catalog statements of the trigger editor.
// The kind ("TABLE", "VIEW", "MATERIALIZED VIEW") of the relation :TBLNM in the schema :OWNER.
QString TriggerRelationKindSQL(int ServerVersion);
QString TriggerColumnNameSQL();
// The trigger functions of a schema; with Named only the one of the name :FNCNM.
QString TriggerFunctionsSQL(bool Named);

// The WHEN condition of a trigger definition as the server writes it, with its parentheses;
// empty without one. Names and literals that hold the word do not count.
QString TriggerWhenText(const QString& Definition);
// The arguments of a trigger as the catalog stores them (each followed by a zero byte), from
// the text of that binary value.
QStringList TriggerArguments(const QString& StoredText);

class TfrmTrigger : public TqoTableForm {
  Q_OBJECT

 public:
  static const TEditorValues Values;

  // Opens the editor of the trigger ObjectName of Schema.TableName on AOwner's connection; an
  // empty ObjectName opens a new trigger on TableName. A window of the same caption comes to
  // the front instead (silent abort).
  static TfrmTrigger* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                             TOpenMode OpenMode, const QString& TableName);
  // Appends the trigger's CREATE text to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& p_strTableName);

  // ---- Components ----
  QWidget* tabDefine = nullptr;
  QWidget* tabCross = nullptr;
  QGroupBox* grpTiming = nullptr;  // "タイミング"
  TqoRadioButton* rdoBefore = nullptr;
  TqoRadioButton* rdoAfter = nullptr;
  TqoRadioButton* rdoInstead = nullptr;
  QGroupBox* grpEvent = nullptr;  // "イベント"
  TqoCheckBox* chkInsert = nullptr;
  TqoCheckBox* chkUpdate = nullptr;
  TqoCheckBox* chkDelete = nullptr;
  TqoCheckBox* chkTruncate = nullptr;
  TqoCheckBox* chkRow = nullptr;         // "行トリガー"
  TqoCheckBox* chkConstraint = nullptr;  // "制約トリガー"
  QGroupBox* grpConstraint = nullptr;
  QLabel* lblRefSkm = nullptr;
  TqoComboBox* cmbRefSkm = nullptr;
  QLabel* lblRefTblNm = nullptr;
  TqoComboBox* cmbRefTblNm = nullptr;
  QGroupBox* grpDefault = nullptr;        // "デフォルトタイミング"
  TqoCheckBox* chkDeferrable = nullptr;   // "制約遅延あり"
  QGroupBox* grpCheckTime = nullptr;      // "制約検査時期"
  TqoRadioButton* rdoSentence = nullptr;  // "各文実行後"
  TqoRadioButton* rdoTran = nullptr;      // "トランザクション終了時"
  QLabel* lblUpdCol = nullptr;
  TqoStrEdit* txtUpdCol = nullptr;  // "変更列"
  QToolButton* btnField = nullptr;
  QLabel* lblWhen = nullptr;
  TqoStrEdit* txtWhen = nullptr;  // "　制限"
  QGroupBox* grpFunction = nullptr;
  TqoComboBox* cmbFncSkm = nullptr;
  TqoComboBox* cmbFncNm = nullptr;  // "使用ファンクション"
  QLabel* lblParam = nullptr;
  TqoStrEdit* txtParam = nullptr;  // "引数"
  TfraCross* fraCross = nullptr;
  TFDQuery* qryAny = nullptr;

  // True from construction until the first load has ended: the change handlers do nothing.
  bool L_blnIsLoad = false;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;

  void GetSourceCreate(QStringList& Source);
  QString GetSourceDrop() const;
  void ApplyTriggerRules();
  QString GetRelationKind(const QString& TableName, const QString& Schema);
  void FillRelationList(QStringList& Items, const QString& Schema, const QString& Kind,
                        bool IncludeMViews);
  void LoadTriggerFunctions();
  QString GetColumnName(const QString& TableOid, const QString& ColumnNumber);

  // ---- Handlers ----
  // Timing, events, row level, constraint trigger, deferrable, table or function changed.
  void RuleControlChange();
  void cmbSchemaChange();
  void cmbRefSkmChange();
  void cmbFncSkmChange();
  void cmbTableDropDown();
  void cmbRefTblNmDropDown();
  void btnFieldClick();

 protected:
  void actDeleteExecute() override;
  QWidget* FirstFocusControl() const override;
  TqoMemo* CodeAssistMemo() const override;

 private:
  explicit TfrmTrigger(TfrmObject* AOwner);
  void CreateDefinePage();
  void InitQueries();
  void ShowVersionControls();
  void ReadTrigger();
  bool Live() const { return !L_blnIsLoad && !FLoading; }
  bool Timing() const;  // BEFORE or AFTER
  QString ArgumentText() const;

  bool FLoading = false;
  // The stored arguments as loaded and the box text they were shown as: a trigger with several
  // arguments keeps them while the box is left alone.
  QStringList FArguments;
  QString FArgumentsText;
  // The trigger as last read from the catalogs: what the controls do not show (transition
  // tables, its state, its comment) goes from here into the texts.
  TTriggerFacts FFacts;
  bool FFactsRead = false;
  // The facts the window shows: the loaded facts with the controls' values.
  TTriggerFacts ShownFacts() const;
};
