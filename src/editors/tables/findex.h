#pragma once

// The editor window of one index (object-type code 46): a new index on a table or materialized
// view from a list of table columns ("テーブル索引") or of expressions ("ファンクション索引"),
// UNIQUE and the access method B-tree, HASH or BRIN; an existing index gets a new tablespace in
// place and is dropped and created again for any other change. It prints and saves its CREATE
// text and writes it without a window for script output.

#include "editors/tables/findex_text.h"
#include "editors/tables/qotableform.h"

#include <QString>
#include <QStringList>

class QIODevice;
class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;
class TfraStorage;
class TqoListBox;
class TqoRadioButton;
class TqoCheckBox;

// The catalog statements of the index editor.
QString IndexTableColumnsSQL(int ServerVersion);

class TfrmIndex : public TqoTableForm {
  Q_OBJECT

 public:
  static const TEditorValues Values;

  // Opens the editor of Schema.ObjectName on AOwner's connection; an empty ObjectName opens a new
  // index, on the table TableName when it is given. A window of the same caption comes to the
  // front instead (silent abort).
  static TfrmIndex* Create(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                           TOpenMode OpenMode, const QString& TableName);
  // Appends the index's CREATE text to Stream and ends with a silent abort.
  static void GetScript(TfrmObject* AOwner, const QString& Schema, const QString& ObjectName,
                        QIODevice& Stream);

  // ---- Components ----
  QWidget* tabDefine = nullptr;
  QWidget* tabStorage = nullptr;
  QLabel* lblTableOwner = nullptr;
  TqoComboBox* cmbTableOwner = nullptr;  // the table's schema: follows the schema box
  QLabel* lblTableName = nullptr;        // "テーブル"
  TqoComboBox* cmbTableName = nullptr;
  TqoComboBox* cmbIndexType = nullptr;  // "テーブル索引" (0), "ファンクション索引" (1)
  TqoCheckBox* chkUnique = nullptr;     // "重複不可"
  TqoRadioButton* rdoBtree = nullptr;
  TqoRadioButton* rdoHash = nullptr;
  TqoRadioButton* rdoBrin = nullptr;  // from server version 9.5
  QStackedWidget* pagIndexType = nullptr;
  QWidget* tabNormal = nullptr;
  QWidget* tabFunc = nullptr;
  TqoListBox* lstTabCol = nullptr;  // "テーブルの列"
  TqoListBox* lstIdxCol = nullptr;  // "インデックスの列", in key order
  QToolButton* btnAdd = nullptr;
  QToolButton* btnDel = nullptr;
  TqoMemo* txtFunc = nullptr;  // one expression per line
  TfraStorage* fraStorage = nullptr;
  TFDQuery* qryTabCol = nullptr;

  // The table name given to the constructor; the table box gets it before every load.
  QString FTableName;
  // The index columns (one per line) and the expression text as last loaded.
  QString FlstIdxColSave;
  QString FtxtFuncSave;
  // The access method of the index as loaded; it stays when none of the three buttons is
  // chosen (an index of another method).
  QString FAccessMethod;
  // The index as last read from the catalogs: what the controls do not show (its comment, a
  // partitioned index) goes from here into the texts.
  TIndexFacts FFacts;

  void ChangedIsNew() override;
  void Compile(QObject* Sender) override;
  void ShowDefine() override;
  QString PartOfTable() const override;

  // The DDL texts.
  void GetSourceCreate(QStringList& Source);
  void GetSourceAlter(QStringList& Source) const;
  void GetSourceDrop(QStringList& Source) const;
  // The facts the window shows: the loaded facts with the controls' values.
  TIndexFacts ShownFacts() const;
  // DROP and CREATE are needed: a new index, script output, the source page, or any change but
  // the tablespace.
  bool IsRecreate() const;
  // 0: table columns, 1: expressions.
  int GetIndexKind() const;
  // The table's columns into the table column list; the index column list is emptied.
  void LoadTableColumns();

  // ---- Handlers ----
  void cmbIndexTypeChange();
  void chkUniqueClick();
  void rdoMethodClick(QObject* Sender);
  void cmbSchemaExit();
  void cmbTableNameDropDown();
  void cmbTableNameExit();
  void btnAddClick();
  void btnDelClick();

 protected:
  void actDeleteExecute() override;
  void actPrintExecute() override;
  void actSaveExecute() override;
  TqoMemo* CodeAssistMemo() const override;

 private:
  explicit TfrmIndex(TfrmObject* AOwner);
  void CreateDefinePage();
  void InitQueries();
  void ReadIndex();
  QString IndexColumnsText() const;
  void SetMethod(const QString& Method);

  // The schema and table the table column list was last loaded for.
  QString FColumnsSchema;
  QString FColumnsTable;
};
