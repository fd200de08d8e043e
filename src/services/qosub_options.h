#pragma once

#include "platform/editor/editorprop.h"
#include "services/qosub_objtype.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QAction;

// The main option record. Read from the settings root key once when the main window is created
// and written back once when it closes (LoadSettings, SaveSettings); in between the record is
// the only truth. Before LoadSettings every field holds its zero value.
struct TqoOption {
  int TreeSort = 0;  // object tree: 0 schemas, then kinds; 1 kinds, then schemas
  bool ShowLevel0 = false;
  bool ShowLevel1 = false;
  bool ShowTable = false;  // registry value TypeTable; likewise the other Show<kind>
  bool ShowIndex = false;
  bool ShowView = false;
  bool ShowFunc = false;
  bool ShowType = false;
  bool ShowDomain = false;
  bool ShowTrigger = false;
  bool ShowRule = false;
  bool ShowSeq = false;
  bool ShowConst = false;
  bool ShowMView = false;
  bool ShowAgrg = false;
  bool ShowProc = false;
  bool ShowPack = false;
  bool ShowSynonym = false;
  bool ShowDBLink = false;
  TOpenMode OpenMode = omDefine;
  bool UserFirst = false;
  bool TreeData = false;
  bool Progress = false;
  bool RowSelect = false;
  bool DelErr = false;
  bool Find = false;
  bool FindAuto = false;
  bool DefaultAutoQuote = false;
  bool ShowDDL = false;
  bool CloseDDL = false;
  bool BackupData = false;
  bool ShowStorageSource = false;
  bool ShowColumnSource = false;
  bool SaveBeforeSrc = false;  // registry value SaveBeforeSource
  bool SaveBeforeSrcDialog = false;
  bool SaveBeforeSrcRenum = false;
  bool SaveBeforeSrcHead = false;
  QString SaveBeforeSrcDir;
  bool SaveAfterSrc = false;  // registry value SaveAfterSource
  bool SaveAfterSrcDialog = false;
  bool SaveAfterSrcRenum = false;
  bool SaveAfterSrcHead = false;
  QString SaveAfterSrcDir;
  int DataFontSize = 0;
  QString DataFontName;
  int DataShowMode = 0;
  int DataColWidthV = 0;
  int DataColWidthH = 0;
  bool ShowWhereGrid = false;
  bool WhereAutoQuote = false;
  int DefTopRecord = 0;
  QString DateFormat;
  QString TimeDelphi;  // registry value TimeFormat
  QString TimeOracle;  // not stored: TimeDelphi in the server's notation
  bool AddStripe = false;
  int SQLBuf = 0;
  bool UsePartial = false;
  int DiagramFontSize = 0;
  QString DiagramFontName;
  int GridFontSize = 0;
  QString GridFontName;
  TTitleMode PasteTitle = tmColumnName;
  int PasteColumn = 0;
  bool PasteDialog = false;
  QString FileDir;
  QString ExcelDir;
  QString ScrExecDir;
  QString ExcelSheet;
  QString ExcelForm;
  int ExcelTop = 0;
  int ExcelLeft = 0;
  QString ExcelFormMatrix;
  int ExcelMatrixRow = 0;
  int ExcelMatrixCol = 0;
  TTitleMode ExcelTitle = tmColumnName;
  int ExcelMode = 0;
  bool ExcelRefresh = false;
  bool ExcelDialog = false;
  int CrossLevel = 0;
  int DataGenCommit = 0;
  bool UpdateToCommit = false;
  bool UpdateMode = false;
  bool ScriptErrStop = false;
  bool ScriptCompDel = false;
  bool UseLowerName = false;  // registry value UserUpperName
  bool CodeAssist = false;
  QString TempDir;              // work folder, ends with "/"
  QString ExcelExt;             // read, never written
  QString CharacterSet;         // read, never written
  int Encoding = 0;             // text files: 0 locale, 1 UTF-7, 2 UTF-8, 3 UTF-16LE, 4 UTF-16BE
  bool flgCallFromTbl = false;  // not stored: set while the table editor builds its script
  int SleepTime = 0;
  int KeepAliveInterval = 0;
  // Kept in the root key and written back unchanged; nothing else uses them.
  QString NLS_LANG;
  QStringList AlertLogPas;
  int IdxRebuild = 0;
};

extern TqoOption AppOption;

// The default of a folder option of the record (SaveBeforeSrcDir, SaveAfterSrcDir, FileDir,
// ExcelDir, TempDir): what LoadSettings gives the option when its value is missing or empty, and
// what a folder field left empty stands for; empty for any other field.
QString DefaultFolderOption(QString TqoOption::*Field);

// "hh" becomes "hh24", then "mm" becomes "mi", both ignoring case: "HH:mm:ss" -> "hh24:mi:ss".
QString TimeDelphiToOracle(const QString& timeFormat);

// Every settings section below SettingsKey: the option records, the shortcuts of the main
// window's actions (by their value names, "DBCommit", "ObjectNew", ...; a missing action keeps
// its stored text), the editor defaults in editorProp and the reserved words. LoadSettings never
// fails for a missing or unreadable value; SaveSettings throws ERegistryException when the
// settings cannot be written. Both need a TqosubUnit.
void LoadSettings(TEditorProp& editorProp, const QHash<QString, QAction*>& actionsByValueName);
void SaveSettings(const TEditorProp& editorProp,
                  const QHash<QString, QAction*>& actionsByValueName);

// Every option record back to its zero values (the end of the services unit).
void ClearOptionRecords();
