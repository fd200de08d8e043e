#pragma once

#include "platform/registry/registry.h"

#include <QString>
#include <QStringList>

// The option records of the tools, each kept in its own settings section below SettingsKey and
// moved by LoadSettings and SaveSettings together with the main option record. Before
// LoadSettings every field holds its zero value.

enum TPrinterOrientation { poPortrait = 0, poLandscape = 1 };

// Section PRINTOPTION: the print dialog and the preview.
struct TqoPrintOption {
  TPrinterOrientation Orientation = poPortrait;
  int MMLeftMargin = 0;    // millimetres; registry value LeftMargin
  int MMTopMargin = 0;     // TopMargin
  int MMRightMargin = 0;   // RightMargin
  int MMBottomMargin = 0;  // BottomMargin
  QString FontName;
  int FontSize = 0;
};

// Section TEXTOUT: script output.
struct TScriptOption {
  bool OneScript = false;
  bool Dir = false;  // registry value SubDir
  bool SameName = false;
  QString Path;
  QStringList NameTable;  // per database: name "=" schema "." table of its script name table
  int Owner = 0;          // registry value Schema: 0 always, 1 other schemas only, 2 never
  bool Index = false;
  bool Insert = false;
  int InsertMode = 0;
  bool Storage = false;
  bool ViewCol = false;
  bool Grant = false;
  int GrantMode = 0;
  bool NullLine = false;
};

// Section EXPORT: the backup window (pg_dump).
struct TExpOption {
  QString ExpFile;  // registry value FileName
  QString UserID;
  QString ExpPgm;
  bool Background = false;
  QString LogFile;
  int Format = 0;  // 0 plain, 1 custom, 2 tar, 3 directory
  QString Compres;
  QString Encoding;
  QString RoleName;
  bool PreData = false;
  bool SecData = false;
  bool PostData = false;
  bool Data = false;
  bool Schema = false;
  bool Blobs = false;
  bool Owner = false;
  bool Grants = false;
  bool Tablespaces = false;
  bool UnlogTbl = false;
  bool Securitylbl = false;
  bool CreateDataBase = false;
  bool DropDataBase = false;
  bool ColumnInserts = false;
  bool Inserts = false;
  bool Trigger = false;
  bool DollarQuoting = false;
  bool Authorization = false;
  bool Oid = false;
  bool Quote = false;
  bool Serializable = false;
  QString TimeOutMil;
  bool Ifexists = false;
};

// Section IMPORT: the restore window (pg_restore).
struct TImpOption {
  QString ImpFile;  // registry value FileName
  QString UserID;
  int Format = 0;  // 0 custom or tar, 1 directory
  int Mode = 0;    // 0 the database, 1 chosen schemas, 2 chosen tables
  QString JobNo;
  QString RoleName;
  bool PreData = false;
  bool SecData = false;
  bool PostData = false;
  bool Data = false;
  bool Schema = false;
  bool Owner = false;
  bool Grants = false;
  bool Tablespaces = false;
  bool Securitylbl = false;
  bool CreateDataBase = false;
  bool Clean = false;
  bool Transaction = false;
  bool Trigger = false;
  bool NoData = false;
  bool Authorization = false;
  bool Error = false;
  QString ImpPgm;
  QString LogFile;
  QString SchemaList;
  QString TableList;
  bool Ifexists = false;
};

// Section LOADER: the COPY loader; "To" unloads to a file, "From" loads from one.
struct TLoadOption {
  QString SaveDir;
  QString DataFile;
  int Output = 0;
  int FormatTo = 0;
  QString EncodingTo;
  QString DelimiterTo;
  QString NullTo;
  bool OidTo = false;
  bool HeaderTo = false;
  bool ForceQuote = false;
  QString QuoteTo;
  QString EscapeTo;
  int Input = 0;
  int FormatFrom = 0;
  QString EncodingFrom;
  QString DelimiterFrom;
  QString NullFrom;
  bool OidFrom = false;
  bool HeaderFrom = false;
  bool ForceNotNull = false;
  QString QuoteFrom;
  QString EscapeFrom;
};

namespace services {

// Section COMP: which rows the object comparison shows.
struct TCompOption {
  bool Equrl = false;
  bool NotEqurl = false;
  bool Only1 = false;
  bool Only2 = false;
};

// Section FORMAT: the source formatter.
struct TFormatOption {
  int Indent = 0;
  int ItemReturn = 0;
  int ReservePos = 0;
  int CommaPos = 0;
  int AndPos = 0;
  int ReserveTrans = 0;
  int ItemTrans = 0;
};

}  // namespace services
using services::TCompOption;
using services::TFormatOption;

// Section DB.
struct TqoDB {
  QString AutoConfPath;
};

namespace services {

// Section TRACE, kept without a user: its line list `Path` and its password `PlanPass`, kept
// unscrambled here and scrambled in the registry. (The section's other values stay in the
// registry as they are.)
struct TTraceOption {
  QStringList Path;
  QString PlanPass;
};

// Sections EXPORT_DP and IMPORT_DP, kept without a user: their password `Pass`, kept unscrambled
// here and scrambled in the registry. (The sections' other values stay in the registry as they
// are.)
struct TDataPumpOption {
  QString Pass;
};

}  // namespace services
using services::TDataPumpOption;
using services::TTraceOption;

extern TqoPrintOption PrintOption;
extern TScriptOption ScriptOption;
extern TExpOption ExpOption;
extern TImpOption ImpOption;
extern TLoadOption LoadOption;
extern TCompOption CompOption;
extern TDateTime LastAutoSave;  // section PERFORM
extern TFormatOption FormatOption;
extern TqoDB AppDB;
extern TTraceOption TraceOption;
extern TDataPumpOption ExpDPOption;  // section EXPORT_DP
extern TDataPumpOption ImpDPOption;  // section IMPORT_DP

// The sections of this header, by their key names, in the settings' section order:
// PRINTOPTION, TEXTOUT, EXPORT, IMPORT, EXPORT_DP, IMPORT_DP, LOADER, STATSPACK, TRACE, COMP,
// PERFORM, LOCK, FORMAT, DBTEST, DB. Used by LoadSettings and SaveSettings.
void LoadToolSection(const QString& key);
void SaveToolSection(const QString& key);
void ClearToolOptionRecords();
