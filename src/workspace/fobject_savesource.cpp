// Scripts kept before and after a change: the object's DDL as the server has it, in a file
// below a folder per schema and object kind.
#include "workspace/fobject.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/formatsettings.h"
#include "platform/ui/filewriter.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fddlwindow.h"
#include "workspace/fmain.h"
#include "workspace/scripthead.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

// The options and texts of one side.
struct TfrmObject::TSaveSourceSide {
  bool Save;
  QString Dir;
  bool Renum;
  bool Dialog;
  bool Head;
  QString DialogTitle;
  QString HeadText;
};

void TfrmObject::SaveBeforeSource(const QString& Schema, const QString& ObjectName, int ObjectType,
                                  int p_intOID, const QString& p_strTblNm) {
  const TSaveSourceSide side = {
      AppOption.SaveBeforeSrc,        AppOption.SaveBeforeSrcDir,
      AppOption.SaveBeforeSrcRenum,   AppOption.SaveBeforeSrcDialog,
      AppOption.SaveBeforeSrcHead,    QStringLiteral("変更前ソースの保存"),
      QStringLiteral(" 変更前ソース")};
  SaveSource(side, Schema, ObjectName, ObjectType, p_intOID, p_strTblNm);
}

void TfrmObject::SaveAfterSource(const QString& Schema, const QString& ObjectName, int ObjectType,
                                 int p_intOID, const QString& p_strTblNm) {
  const TSaveSourceSide side = {
      AppOption.SaveAfterSrc,         AppOption.SaveAfterSrcDir,
      AppOption.SaveAfterSrcRenum,    AppOption.SaveAfterSrcDialog,
      AppOption.SaveAfterSrcHead,     QStringLiteral("変更後ソースの保存"),
      QStringLiteral(" 変更後ソース")};
  SaveSource(side, Schema, ObjectName, ObjectType, p_intOID, p_strTblNm);
}

void TfrmObject::SaveSource(const TSaveSourceSide& Side, const QString& Schema,
                            const QString& ObjectName, int ObjectType, int p_intOID,
                            const QString& p_strTblNm) {
  if (!Side.Save) return;

  // Names become path components: none of them may leave the folder ("/", "..") or name
  // another. Objects without a schema and kinds without a keyword have no folder of that level.
  QString folder = Side.Dir;
  if (!folder.endsWith(u'/')) folder += u'/';
  for (const QString& part : {Schema, ObjectTypeToName(ObjectType)}) {
    const QString name = ddlwindow::FileNamePart(part);
    if (!name.isEmpty()) folder += name + u'/';
  }
  // The scripts are kept without being asked for each time, and an object's definition may
  // hold what is not for everyone (a routine's body, a role's password verifier): the folders
  // the program makes for them are the user's alone, and so are the files. A folder that exists
  // keeps the modes it has: the user chose where the scripts go.
  if (!MakePrivateFolder(folder, false))
    throw Exception(QStringLiteral("フォルダを作成できません: ") + folder);

  const QString scriptName = ddlwindow::FileNamePart(ScriptNameOf(Schema, ObjectName, ObjectType));
  QString fileName;
  if (Side.Renum) {
    // The first number not taken yet, however many there are: an older script is never
    // overwritten.
    for (int number = 0;; ++number) {
      fileName = folder + scriptName + u'_' + QString::number(number).rightJustified(2, u'0') +
                 QStringLiteral(".SQL");
      if (!QFileInfo::exists(fileName)) break;
    }
  } else {
    fileName = folder + scriptName + QStringLiteral(".SQL");
  }

  if (Side.Dialog) {
    QFileDialog dialog(frmMain, Side.DialogTitle);
    dialog.setObjectName(QStringLiteral("dlgSaveSource"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("SQLファイル(*.sql)"),
                           QStringLiteral("テキストファイル(*.txt)"),
                           QStringLiteral("すべてのファイル(*.*)")});
    dialog.setDirectory(folder);
    dialog.selectFile(QFileInfo(fileName).fileName());
    // Cancelling keeps no script; the change itself goes on.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    fileName = dialog.selectedFiles().constFirst();
  }

  TFileWriter file(fileName, TFileAccess::Private);
  if (Side.Head) {
    const QString stamp = QDateTime::currentDateTime().toString(
        FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat);
    file.write(EncodeText(QStringLiteral("-- ") + stamp + Side.HeadText + u'\n', GetFileEncoding(),
                          false));
  }
  // The script replays as it was read wherever it is run (see scripthead.h).
  WriteScriptFileHead(file);
  const std::optional<QString> pinned = ScriptPathSchema(
      ScriptOption.Owner, dbsMain->Params.Values(QStringLiteral("MetaDefSchema")), Schema);
  SetScriptPath(file, pinned);
  {
    // The server writes the object's texts under the path the file replays them under.
    const TScriptReadScope read(dbsMain, pinned, Schema);
    OutputScript(ObjectType, Schema, ObjectName, file, QString(), QString(), p_intOID, p_strTblNm);
  }
  file.Commit();
}

QString TfrmObject::ScriptNameOf(const QString& Schema, const QString& ObjectName, int ObjectType) {
  // The name table of this database, "database=schema.table", maps objects to script names.
  const QString database = dbsMain->Params.Values(QStringLiteral("Database"));
  QString table;
  for (const QString& line : ScriptOption.NameTable) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0 && line.left(eq).compare(database, Qt::CaseInsensitive) == 0) {
      table = line.mid(eq + 1);
      break;
    }
  }
  if (table.isEmpty()) return ObjectName;

  TFDQuery* query =
      OpenSQL(QStringLiteral(" SELECT SCRIPT_NAME FROM   ") + QuoteTableReference(table) +
                  QStringLiteral(" WHERE  OWNER         = :OWNER"
                                 " AND    OBJECT_NAME   = :OBJECT_NAME"
                                 " AND    OBJECT_TYPE   = :OBJECT_TYPE"),
              {Schema, ObjectName, ObjectTypeToName(ObjectType)});
  const QString name = query->IsEmpty() ? QString() : query->Fields()[0]->AsString();
  query->Close();
  return name.isEmpty() ? ObjectName : name;
}
