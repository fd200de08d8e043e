#pragma once

// The editor window of one rewrite rule of a table or view (object-type code 127): the event it
// fires on, ALSO or INSTEAD, its WHERE condition and its action. It writes CREATE OR REPLACE
// RULE; an existing rule is dropped and created again in one transaction. Its script
// constructor writes the CREATE text without a window for script output.

#include "editors/tables/frule_text.h"
#include "editors/tables/qotableform.h"

#include <QString>
#include <QStringList>

class QGroupBox;
class QIODevice;
class TfraCross;
class TqoRadioButton;

class TfrmRule : public TqoTableForm {
  Q_OBJECT

 public:
  static const TEditorValues Values;

  // Opens the editor of the rule ObjectName of Schema.TableName on AOwner's connection; an empty
  // ObjectName opens a new rule. A window of the same caption comes to the front instead (silent
  // abort).
  static TfrmRule* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                          TOpenMode OpenMode, const QString& TableName);
  // Appends the rule's CREATE text to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream, const QString& p_strTableName);

  // ---- Components ----
  QWidget* tabDefine = nullptr;
  QWidget* tabCross = nullptr;
  QGroupBox* grpEvent = nullptr;  // "動作イベント"
  TqoRadioButton* rdoSelect = nullptr;
  TqoRadioButton* rdoInsert = nullptr;
  TqoRadioButton* rdoUpdate = nullptr;
  TqoRadioButton* rdoDelete = nullptr;
  QGroupBox* grpRuleKind = nullptr;  // "動作種別"
  TqoRadioButton* rdoAlso = nullptr;
  TqoRadioButton* rdoInstead = nullptr;
  TqoMemo* txtWhere = nullptr;   // "SQL条件式"
  TqoMemo* txtAction = nullptr;  // "アクションSQL"
  TfraCross* fraCross = nullptr;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;

  void GetSourceCreate(QStringList& Source) const;
  // The facts the window shows: the loaded facts (its comment) with the controls' values.
  TRuleFacts ShownFacts() const;
  void GetSourceDrop(QStringList& Source, bool Cascade) const;
  // "SELECT", "UPDATE", "INSERT" or "DELETE" by the chosen event button.
  QString EventText() const;

  // ---- Handlers ----
  // A click of an event button: SELECT names a new rule "_RETURN", forces INSTEAD and takes the
  // condition away; the other events give both back.
  void rdoEventClick(QObject* Sender);
  void cmbTableDropDown();

 protected:
  void actDeleteExecute() override;
  QWidget* FirstFocusControl() const override;
  TqoMemo* CodeAssistMemo() const override;

 private:
  // The rule as last read from the catalogs.
  TRuleFacts FFacts;
  explicit TfrmRule(TfrmObject* AOwner);
  void CreateDefinePage();
  // The condition editor and ALSO as the chosen event allows them.
  void ApplyEvent();
  void ReadRule();
};
