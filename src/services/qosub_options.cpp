/*
 * Moves the program's settings between the global option records and the registry-style store
 * behind AppRegistry. One table describes the root section: each row ties a stored value name to a
 * member of AppOption, and both loading and saving walk that same table. The tool, shortcut,
 * editor and reserved-word sections go through their own helpers, called in sequence by
 * LoadSettings and SaveSettings. Section is the guard that holds one settings key open at a time,
 * and it needs AppRegistry to exist. Loading has to come before saving, because saving writes
 * whatever the records hold at that moment.
 */
#include "services/qosub_options.h"

#include "services/qosub_editorsettings.h"
#include "services/qosub_globals.h"
#include "services/qosub_settingsio.h"
#include "services/qosub_tooloptions.h"

#include <stdexcept>

TqoOption AppOption;

namespace settings_io {

// Selects one key on the shared AppRegistry for the lifetime of this object. A key that cannot be
// opened is an error only when saving; when reading, open_ just stays false and Close() later has
// nothing to do. Since the registry object holds a single current key, two Sections must not
// overlap: the second would close the key of the first.
Section::Section(const QString& subKey, bool saving) : saving_(saving) {
  if (!AppRegistry)
    throw std::logic_error("settings are read and written between start and end of TqosubUnit");
  AppRegistry->CloseKey();  // reads must never come from a key left open by somebody else
  // An empty subKey means the root itself; "DB" gives SettingsKey followed by "\DB".
  const QString key = subKey.isEmpty() ? SettingsKey : SettingsKey + u'\\' + subKey;
  open_ = AppRegistry->OpenKey(key, true);
  if (!open_ && saving)
    throw ERegistryException(QStringLiteral("設定キー %1 を開けません。").arg(key));
}

Section::~Section() {
  // An exception leaving a destructor would end the program, so failures are swallowed here. Code
  // that has to learn of a failed write must call Close() itself before the object goes out of
  // scope.
  try {
    Close();
  } catch (...) {
    // Only reached when Close() was skipped by another failure, which is the one reported.
  }
}

void Section::Close() {
  if (!open_) return;
  // Cleared before the calls that may throw, so that the destructor does not close and flush a
  // second time after an explicit Close(), even one that failed.
  open_ = false;
  // Reading goes on with what is in memory and a failed write is retried with the next one;
  // the settings saved at exit report their own failure.
  AppRegistry->CloseKey();
  // Only a saving section has changes to push out; a reading one ends with the key closed.
  if (saving_) AppRegistry->Flush();
}

}  // namespace settings_io

namespace {

using namespace settings_io;

const QString kMSGothic = QStringLiteral("ＭＳ ゴシック");

// Plain concatenation without a separator, so ProgramDataDir has to end with one already. The "/"
// in "temp/" is what makes the default TempDir end with a slash.
QString dataDir(const char* name) {
  return ProgramDataDir + QString::fromUtf8(name);
}

}  // namespace

// The option is identified by its member pointer, which compares equal only for the same member.
// The folders are looked up at each call, so the result follows the current values of
// ProgramDataDir and DocumentsDir.
QString DefaultFolderOption(QString TqoOption::*Field) {
  if (Field == &TqoOption::SaveBeforeSrcDir || Field == &TqoOption::SaveAfterSrcDir)
    return ProgramDataDir;
  if (Field == &TqoOption::FileDir || Field == &TqoOption::ExcelDir) return DocumentsDir;
  if (Field == &TqoOption::TempDir) return dataDir("temp/");
  return QString();
}

namespace {

// The root section in the order its values are read and written.
const std::vector<Field<TqoOption>>& rootFields() {
  using R = TqoOption;
  // Built once, on the first call. The folder defaults are lambdas, so building the table does not
  // freeze the folder names into it. The strings are the stored names and may differ from the
  // members (UserUpperName fills UseLowerName); changing one would orphan the value users already
  // have. Enum rows give the default and then the last enumerator, so a new enumerator behind
  // omGrant or tmNone concerns its rows here too.
  static const std::vector<Field<R>> f = {
      Int<R>("TreeSort", &R::TreeSort, 0),
      Bool<R>("ShowLevel0", &R::ShowLevel0, true),
      Bool<R>("ShowLevel1", &R::ShowLevel1, true),
      Bool<R>("TypeTable", &R::ShowTable, true),
      Bool<R>("TypeIndex", &R::ShowIndex, true),
      Bool<R>("TypeView", &R::ShowView, true),
      Bool<R>("TypeFunc", &R::ShowFunc, true),
      Bool<R>("TypeType", &R::ShowType, true),
      Bool<R>("TypeDomain", &R::ShowDomain, true),
      Bool<R>("TypeTrigger", &R::ShowTrigger, true),
      Bool<R>("TypeRule", &R::ShowRule, true),
      Bool<R>("TypeSeq", &R::ShowSeq, true),
      Bool<R>("TypeConst", &R::ShowConst, true),
      Bool<R>("TypeMView", &R::ShowMView, true),
      Bool<R>("TypeAgrg", &R::ShowAgrg, true),
      Bool<R>("TypeProc", &R::ShowProc, true),
      Bool<R>("TypePack", &R::ShowPack, true),
      Bool<R>("TypeSynonym", &R::ShowSynonym, true),
      Bool<R>("TypeDBLink", &R::ShowDBLink, true),
      Bool<R>("UserFirst", &R::UserFirst, false),
      Bool<R>("TreeData", &R::TreeData, false),
      Bool<R>("Progress", &R::Progress, true),
      Bool<R>("RowSelect", &R::RowSelect, false),
      Bool<R>("DelErr", &R::DelErr, false),
      Bool<R>("Find", &R::Find, true),
      Bool<R>("FindAuto", &R::FindAuto, true),
      Enum<R>("OpenMode", &R::OpenMode, omDefine, omGrant),
      Bool<R>("DefaultAutoQuote", &R::DefaultAutoQuote, false),
      Bool<R>("ShowDDL", &R::ShowDDL, false),
      Bool<R>("CloseDDL", &R::CloseDDL, true),
      Bool<R>("BackupData", &R::BackupData, true),
      Bool<R>("ShowStorageSource", &R::ShowStorageSource, true),
      Bool<R>("ShowColumnSource", &R::ShowColumnSource, true),
      Bool<R>("SaveBeforeSource", &R::SaveBeforeSrc, false),
      Bool<R>("SaveBeforeSrcDialog", &R::SaveBeforeSrcDialog, false),
      Bool<R>("SaveBeforeSrcRenum", &R::SaveBeforeSrcRenum, false),
      Bool<R>("SaveBeforeSrcHead", &R::SaveBeforeSrcHead, false),
      Text<R>("SaveBeforeSrcDir", &R::SaveBeforeSrcDir,
              [] { return DefaultFolderOption(&R::SaveBeforeSrcDir); }),
      Bool<R>("SaveAfterSource", &R::SaveAfterSrc, false),
      Bool<R>("SaveAfterSrcDialog", &R::SaveAfterSrcDialog, false),
      Bool<R>("SaveAfterSrcRenum", &R::SaveAfterSrcRenum, false),
      Bool<R>("SaveAfterSrcHead", &R::SaveAfterSrcHead, false),
      Text<R>("SaveAfterSrcDir", &R::SaveAfterSrcDir,
              [] { return DefaultFolderOption(&R::SaveAfterSrcDir); }),
      Text<R>("DataFontName", &R::DataFontName, kMSGothic),
      Int<R>("DataFontSize", &R::DataFontSize, 10),
      Int<R>("DataShowMode", &R::DataShowMode, 0),
      Int<R>("DataColWidthV", &R::DataColWidthV, 30),
      Int<R>("DataColWidthH", &R::DataColWidthH, 20),
      Bool<R>("ShowWhereGrid", &R::ShowWhereGrid, true),
      Bool<R>("WhereAutoQuote", &R::WhereAutoQuote, true),
      Int<R>("DefTopRecord", &R::DefTopRecord, 1000),
      Text<R>("DateFormat", &R::DateFormat, QStringLiteral("yyyy/MM/dd")),
      {QStringLiteral("TimeFormat"),
       [](const TqoRegistry& reg, R& r) {
         r.TimeDelphi = reg.GetString(QStringLiteral("TimeFormat"), QStringLiteral("HH:mm:ss"));
         // Derived from the line above, so the order matters. Code that changes TimeDelphi later
         // has to recompute TimeOracle as well, or the two drift apart.
         r.TimeOracle = TimeDelphiToOracle(r.TimeDelphi);
       },
       [](TqoRegistry& reg, const R& r) {
         // TimeOracle is left out because reading rebuilds it from this value.
         reg.WriteString(QStringLiteral("TimeFormat"), r.TimeDelphi);
       }},
      Int<R>("SQLBuf", &R::SQLBuf, 32),
      Bool<R>("AddStripe", &R::AddStripe, true),
      Bool<R>("UsePartial", &R::UsePartial, true),
      Text<R>("DiagramFontName", &R::DiagramFontName, kMSGothic),
      Int<R>("DiagramFontSize", &R::DiagramFontSize, 9),
      Text<R>("GridFontName", &R::GridFontName, kMSGothic),
      Int<R>("GridFontSize", &R::GridFontSize, 9),
      Enum<R>("PasteTitle", &R::PasteTitle, tmColumnName, tmNone),
      Int<R>("PasteColumn", &R::PasteColumn, 0),
      Bool<R>("PasteDialog", &R::PasteDialog, false),
      Text<R>("FileDir", &R::FileDir, [] { return DefaultFolderOption(&R::FileDir); }),
      Text<R>("ExcelDir", &R::ExcelDir, [] { return DefaultFolderOption(&R::ExcelDir); }),
      Text<R>("ScrExecDir", &R::ScrExecDir),
      Text<R>("ExcelSheet", &R::ExcelSheet),
      Text<R>("ExcelForm", &R::ExcelForm),
      Int<R>("ExcelTop", &R::ExcelTop, 0),
      Int<R>("ExcelLeft", &R::ExcelLeft, 0),
      Text<R>("ExcelFormMatrix", &R::ExcelFormMatrix,
              [] { return dataDir("xlsdef/qomatrix.xls"); }),
      Int<R>("ExcelMatrixRow", &R::ExcelMatrixRow, 60),
      Int<R>("ExcelMatrixCol", &R::ExcelMatrixCol, 30),
      Enum<R>("ExcelTitle", &R::ExcelTitle, tmColumnName, tmNone),
      Int<R>("ExcelMode", &R::ExcelMode, 0),
      Bool<R>("ExcelRefresh", &R::ExcelRefresh, false),
      Bool<R>("ExcelDialog", &R::ExcelDialog, false),
      Bool<R>("UpdateToCommit", &R::UpdateToCommit, true),
      Bool<R>("UpdateMode", &R::UpdateMode, true),
      Bool<R>("ScriptCompDel", &R::ScriptCompDel, false),
      Bool<R>("ScriptErrStop", &R::ScriptErrStop, false),
      Int<R>("CrossLevel", &R::CrossLevel, 3),
      Int<R>("DataGenCommit", &R::DataGenCommit, 50),
      Bool<R>("CodeAssist", &R::CodeAssist, true),
      Bool<R>("UserUpperName", &R::UseLowerName, true),
      Text<R>("TempDir", &R::TempDir, [] { return DefaultFolderOption(&R::TempDir); }),
      ReadOnly(Text<R>("ExcelExt", &R::ExcelExt)),
      ReadOnly(Text<R>("CharacterSet", &R::CharacterSet, QStringLiteral("UTF8"))),
      Int<R>("Encoding", &R::Encoding, 2),
      Lines<R>("AlertLogPas", &R::AlertLogPas),
      Int<R>("IdxRebuild", &R::IdxRebuild, 20),
      Int<R>("SleepTime", &R::SleepTime, 70),
      Int<R>("KeepAliveInterval", &R::KeepAliveInterval, 0),
      Text<R>("NLS_LANG", &R::NLS_LANG),
  };
  return f;
}

// The sections below the root between PRINTOPTION and DB, in their order; SHORTCUT comes right
// after PRINTOPTION.
const char* const kToolSections[] = {"TEXTOUT", "EXPORT",    "IMPORT", "EXPORT_DP", "IMPORT_DP",
                                     "LOADER",  "STATSPACK", "TRACE",  "COMP",      "PERFORM",
                                     "LOCK",    "FORMAT",    "DBTEST", "DB"};

}  // namespace

QString TimeDelphiToOracle(const QString& timeFormat) {
  QString s = timeFormat;
  // Replaces literal pairs only: a single "h" stays as it is. The conversion must run once per
  // text, since "hh24:mi:ss" put through it again becomes "hh2424:mi:ss". It also suits times
  // only, as the month in "yyyy/MM/dd" would turn into "mi".
  s.replace(QStringLiteral("hh"), QStringLiteral("hh24"), Qt::CaseInsensitive);
  s.replace(QStringLiteral("mm"), QStringLiteral("mi"), Qt::CaseInsensitive);
  return s;
}

void LoadSettings(TEditorProp& editorProp, const QHash<QString, QAction*>& actionsByValueName) {
  LoadSection(QString(), rootFields(), AppOption);
  LoadToolSection(QStringLiteral("PRINTOPTION"));
  LoadShortcutSection(actionsByValueName);
  for (const char* key : kToolSections) LoadToolSection(QString::fromLatin1(key));
  // Reserved words are read before the editor section; SaveSettings writes these two the other way
  // round.
  LoadReserveSection();
  LoadEditorSection(editorProp);
}

void SaveSettings(const TEditorProp& editorProp,
                  const QHash<QString, QAction*>& actionsByValueName) {
  // Nothing here catches an exception, so a section that fails to save ends the whole run and the
  // sections after it are not attempted. Called before LoadSettings or after ClearOptionRecords,
  // this would store zero values over the user's settings.
  SaveSection(QString(), rootFields(), AppOption);
  SaveToolSection(QStringLiteral("PRINTOPTION"));
  SaveShortcutSection(actionsByValueName);
  for (const char* key : kToolSections) SaveToolSection(QString::fromLatin1(key));
  SaveEditorSection(editorProp);
  SaveReserveSection();
}

void ClearOptionRecords() {
  // Gives the member initializers of the record, not the defaults of the table: DataFontSize
  // becomes 0, not 10. The editor defaults are not touched, as they live in the caller's
  // TEditorProp.
  AppOption = {};
  ClearToolOptionRecords();
  ShortcutOption = {};
}
