#pragma once

#include "services/qosub_objtype.h"

#include <QString>
#include <QWidget>

class QIODevice;
class TFDConnection;
class TqoForm;
class TqoListView;

// The connection window: one multiple-document window per open database connection, the
// connection context of every object window working for it.
class TfrmObject : public QWidget {
  Q_OBJECT

 public:
  ~TfrmObject() override;

  // The main connection: catalog reads, DDL and the queries of the windows working for this one.
  TFDConnection* dbsMain = nullptr;
  // Server version: major × 10000 + minor × 100 + patch; 999999 when it cannot be read.
  int DBVer = 0;
  // The server is EnterpriseDB Advanced Server.
  bool g_bPostgresPlus = false;
  // The object list.
  TqoListView* lstObject = nullptr;

  // The connection text (user " @ " database "/" server ":" port) from the parameters "Server",
  // "Database", "MetaDefSchema", "Port", "User_Name" and "Password" of dbsMain: the text of
  // this window's entry in the main window's connection list.
  QString ConnectionText() const;

  // ---- Opening and scripting objects; scripts kept before and after a change ----
  // (fobject_script.cpp, fobject_savesource.cpp)

  // Opens the editor of an object by its object-type code (a partition opens its table or
  // index). Null for a kind without an editor, and when the editor cannot be created: its
  // failures, the silent abort of an editor that is open already included, are swallowed.
  // ShowRefObject is accepted and not used.
  TqoForm* OpenObject(int ObjectType, const QString& Schema, const QString& ObjectName,
                      TOpenMode OpenMode, bool ShowRefObject, int DefTopRecord, int p_intOID,
                      const QString& p_strTblNm);
  // Appends the object's DDL to Stream through the script constructor of its editor class,
  // without showing a window (UTF-16 for a QBuffer, otherwise in the text-file encoding of the
  // options, without a byte-order mark). NewSchema and NewObjectName (empty: the object's own)
  // reach tables, views and materialized views only. Never fails: a script that cannot be made
  // leaves what was written before the failure; a kind without a script writes nothing.
  void OutputScript(int ObjectType, const QString& Schema, const QString& ObjectName,
                    QIODevice& Stream, const QString& NewSchema, const QString& NewObjectName,
                    int p_intOID, const QString& p_strTblNm);
  // Appends GRANT statements rebuilt from the privileges in the catalogs to Stream, each a line
  // followed by a line ";", in the text-file encoding of the options without a byte-order mark.
  //   intMode 1: the object Schema.ObjectName of the kind keyword strObjCls; strOid is the
  //              object id of a procedure, function or aggregate. Kinds without privileges of
  //              their own here write nothing.
  //   intMode 2: every object privilege of the role named in Schema (ObjectName unused).
  //   intMode 3: the tablespace named in ObjectName (Schema unused).
  // A database error travels to the caller with nothing written.
  void OutputGrant(const QString& Schema, const QString& ObjectName, QIODevice& Stream, int intMode,
                   const QString& strObjCls, const QString& strOid);
  // Keep the object's current script as a file when the option of the side is on: below the
  // side's folder, a folder per schema and object kind. The editors call SaveBeforeSource
  // before their transaction and SaveAfterSource after the commit. p_intOID picks the overload
  // of a routine (-1 otherwise); p_strTblNm names the table of a table-bound object. Errors of
  // the name-table query, the folder and the file travel to the caller.
  void SaveBeforeSource(const QString& Schema, const QString& ObjectName, int ObjectType,
                        int p_intOID, const QString& p_strTblNm);
  void SaveAfterSource(const QString& Schema, const QString& ObjectName, int ObjectType,
                       int p_intOID, const QString& p_strTblNm);

 private:
  struct TSaveSourceSide;
  void SaveSource(const TSaveSourceSide& Side, const QString& Schema, const QString& ObjectName,
                  int ObjectType, int p_intOID, const QString& p_strTblNm);
  QString ScriptNameOf(const QString& Schema, const QString& ObjectName, int ObjectType);

  // ---- end of the opening and scripting block ----

 protected:
  // Builds the window and its components without connecting.
  explicit TfrmObject(QWidget* parent = nullptr);
};
