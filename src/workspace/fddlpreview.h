#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class TqoMemo;

// The confirmation of generated DDL: shows the lines read-only and lets the user start them,
// cancel or save them to a file. Only shown while the `ShowDDL` option is on.
class TfrmDDLPreview : public QDialog {
  Q_OBJECT

 public:
  // True when the caller may run ASQL: at once while `ShowDDL` is off, otherwise when the user
  // presses "開始(&E)". Schema and ObjName make the caption and the proposed file name; Schema
  // is empty for objects without a schema. ASQL is left as it is: the text cannot be edited here,
  // so the lines the user approved are the caller's own lines, byte for byte.
  static bool ShowWindow(QStringList& ASQL, const QString& Schema, const QString& ObjName);

  TqoMemo* txtLog = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnCancel = nullptr;

  // The file name "&SQL出力" proposes.
  QString ProposedFileName() const;

 private:
  TfrmDDLPreview(const QString& Schema, const QString& ObjName, QWidget* parent);

  void btnSaveClick();
  void LoadWindowPlace();
  void SaveWindowPlace();

  QString FSchema;
  QString FObjName;
};
