// The option records and their registry sections: defaults, names, order and round trips.
#include "services/qosub_editorsettings.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_scramble.h"
#include "services/qosub_tooloptions.h"
#include "support/tempenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <map>

namespace {

class Settings : public ::testing::Test {
 protected:
  // Declared first, so it is built before prop and before the test body, and destroyed last. Each
  // test therefore starts with its folders and AppRegistry ready. Environment variables that the
  // constructor reads cannot be set in a TEST_F body in time.
  TqosubUnit unit;
  TEditorProp prop;
};

// The names come back in the order in which the registry holds them, so comparing with a list
// checks the order too. An empty section means the settings key itself; "TRACE" means the key of
// that name below it. A key that cannot be opened gives an empty list.
QStringList valueNames(const QString& section) {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(SettingsKey + (section.isEmpty() ? "" : "\\" + section))) return {};
  return reg.GetValueNames();
}

// Every value below the settings key as "path|name" -> "kind:data".
std::map<QString, QString> snapshot() {
  std::map<QString, QString> out;
  // One registry object serves the whole walk, so each call moves it to another key.
  TRegistry reg;
  // std::function gives the lambda a name under which it can call itself.
  std::function<void(const QString&)> walk = [&](const QString& path) {
    // The ASSERT leaves only this call of walk. The failure is recorded, and the callers above go
    // on with their other keys.
    ASSERT_TRUE(reg.OpenKeyReadOnly(path));
    for (const QString& n : reg.GetValueNames()) {
      QString data;
      // The kind is part of the text, so a number 1 ("dword:1") and a text "1" ("sz:1") count as
      // different.
      switch (reg.GetDataType(n)) {
        case rdString:
          data = "sz:" + reg.ReadString(n);
          break;
        case rdInteger:
          data = "dword:" + QString::number(reg.ReadInteger(n));
          break;
        case rdBinary:
          data = "hex:" + QString::fromLatin1(reg.ReadBinaryData(n).toHex());
          break;
        default:
          data = "other";
      }
      out[path + "|" + n] = data;
    }
    // The child names are fetched before going down, because the recursive call moves reg away
    // from this key.
    const QStringList children = reg.GetKeyNames();
    for (const QString& c : children) walk(path + "\\" + c);
  };
  walk(SettingsKey);
  return out;
}

// The password values of the kept sections: scrambled anew at every write.
bool isPassword(const QString& path, const QString& name) {
  // The backslash in the comparison ties the match to the whole key name. In TRACE only PlanPass
  // is a password: its Path value is compared and changed like other texts.
  return (path.endsWith("\\EXPORT_DP") || path.endsWith("\\IMPORT_DP")) ? name == "Pass"
         : path.endsWith("\\TRACE")                                     ? name == "PlanPass"
                                                                        : false;
}

// Every stored value changed in a way its field can hold: Booleans and enumerations 0 <-> 1,
// other numbers moved, texts extended (with a line break, so that line lists keep their form).
void changeEveryValue() {
  // Like snapshot(), this walks all keys with one registry object, but opens them for writing. It
  // expects the values to have been written already, since it changes what is there and adds
  // nothing.
  TRegistry reg;
  std::function<void(const QString&)> walk = [&](const QString& path) {
    // The false means that a missing key is not created, so a wrong path shows up as a failure.
    ASSERT_TRUE(reg.OpenKey(path, false));
    // The reserved words are value names; their data is always empty.
    const bool words = path.endsWith("\\RESERVE");
    for (const QString& n : reg.GetValueNames()) {
      // Changed data would not come back here, because the program keeps only the names of these
      // values.
      if (words) continue;
      if (isPassword(path, n)) {
        // The text is unscrambled, extended and scrambled again, so the stored value stays a valid
        // scrambled password. From the empty default it becomes "変更 pw".
        reg.WriteString(n, ScramblePassword(UnscramblePassword(reg.ReadString(n)) + "変更 pw"));
        continue;
      }
      switch (reg.GetDataType(n)) {
        case rdString:
          // The quote, the backslash and the line break are characters that the registry file has
          // to escape, so they test its writing and reading as well.
          reg.WriteString(n, reg.ReadString(n) + "変更 \\\"\r\n");
          break;
        case rdInteger: {
          const int v = reg.ReadInteger(n);
          // A Boolean stays a Boolean: 0 becomes 1 and 1 becomes 0. Other numbers move by seven,
          // for example a margin of 20 to 27. An enumeration that stands at 0 or 1 also stays
          // within its first two values.
          reg.WriteInteger(n, v == 0 ? 1 : v == 1 ? 0 : v + 7);
          break;
        }
        case rdBinary:
          // 45123.25 is a number of days with a quarter of a day. The fraction is exact in binary,
          // so the test can compare the value with plain equality.
          reg.WriteDateTime(n, 45123.25);
          break;
        default:
          break;
      }
    }
    // Read before the recursion for the same reason as in snapshot(): the calls below move reg to
    // other keys.
    const QStringList children = reg.GetKeyNames();
    for (const QString& c : children) walk(path + "\\" + c);
  };
  walk(SettingsKey);
  reg.CloseKey();
}

// Takes a copy, because replace() changes the string it is called on. Visible line breaks keep
// each failure message on one line.
std::string printable(QString s) {
  return s.replace("\r", "\\r").replace("\n", "\\n").toStdString();
}

// A file that is replaced by a newly written one gets another inode number, while one that is only
// read keeps its own. Two calls around an action therefore show whether the file was replaced. If
// stat fails, st keeps its zeros and the result is 0.
ino_t fileInode() {
  struct stat st {};
  ::stat(QFile::encodeName(TRegistry::UserRegistryFile()).constData(), &st);
  return st.st_ino;
}

}  // namespace

TEST_F(Settings, FirstStartGivesTheDefaults) {
  // The registry holds no settings yet, so every field checked below must come from its default.
  LoadSettings(prop, {});
  const TqoOption& o = AppOption;
  EXPECT_EQ(o.TreeSort, 0);
  EXPECT_TRUE(o.ShowLevel0 && o.ShowLevel1 && o.ShowTable && o.ShowDBLink && o.ShowSynonym);
  EXPECT_EQ(o.OpenMode, omDefine);
  EXPECT_TRUE(o.Progress && o.Find && o.FindAuto && o.CloseDDL && o.BackupData);
  EXPECT_FALSE(o.UserFirst || o.TreeData || o.RowSelect || o.DelErr || o.ShowDDL);
  // The folder defaults follow the globals set by the unit, so they are compared with those and
  // not with fixed paths.
  EXPECT_EQ(o.SaveBeforeSrcDir, ProgramDataDir);
  EXPECT_EQ(o.SaveAfterSrcDir, ProgramDataDir);
  EXPECT_EQ(o.DataFontName, "ＭＳ ゴシック");
  EXPECT_EQ(o.DataFontSize, 10);
  EXPECT_EQ(o.DataColWidthV, 30);
  EXPECT_EQ(o.DataColWidthH, 20);
  EXPECT_EQ(o.DefTopRecord, 1000);
  EXPECT_EQ(o.DateFormat, "yyyy/MM/dd");
  // The same format in two notations: the server text on the next line corresponds to this one by
  // the rules of TimeDelphiToOracle.
  EXPECT_EQ(o.TimeDelphi, "HH:mm:ss");
  EXPECT_EQ(o.TimeOracle, "hh24:mi:ss");
  EXPECT_EQ(o.SQLBuf, 32);
  EXPECT_EQ(o.DiagramFontSize, 9);
  EXPECT_EQ(o.GridFontName, "ＭＳ ゴシック");
  // PasteTitle and OpenMode are enumerations; their defaults are stored as 0.
  EXPECT_EQ(o.PasteTitle, tmColumnName);
  EXPECT_EQ(o.FileDir, DocumentsDir);
  EXPECT_EQ(o.ExcelDir, DocumentsDir);
  EXPECT_EQ(o.ScrExecDir, "");
  EXPECT_EQ(o.ExcelFormMatrix, ProgramDataDir + "xlsdef/qomatrix.xls");
  EXPECT_EQ(o.ExcelMatrixRow, 60);
  EXPECT_EQ(o.ExcelMatrixCol, 30);
  EXPECT_EQ(o.CrossLevel, 3);
  EXPECT_EQ(o.DataGenCommit, 50);
  // UseLowerName is stored under the name UserUpperName, with the same value and not its opposite.
  EXPECT_TRUE(o.UpdateToCommit && o.UpdateMode && o.UseLowerName && o.CodeAssist);
  EXPECT_EQ(o.TempDir, ProgramDataDir + "temp/");
  EXPECT_EQ(o.ExcelExt, "");
  EXPECT_EQ(o.CharacterSet, "UTF8");
  EXPECT_EQ(o.Encoding, 2);
  EXPECT_EQ(o.SleepTime, 70);
  EXPECT_EQ(o.KeepAliveInterval, 0);
  EXPECT_EQ(o.IdxRebuild, 20);
  EXPECT_TRUE(o.AlertLogPas.isEmpty());

  EXPECT_EQ(PrintOption.Orientation, poPortrait);
  EXPECT_EQ(PrintOption.MMLeftMargin, 20);
  EXPECT_EQ(PrintOption.MMBottomMargin, 20);
  EXPECT_EQ(PrintOption.FontSize, 10);
  EXPECT_TRUE(ScriptOption.SameName && ScriptOption.Storage && ScriptOption.ViewCol);
  EXPECT_EQ(ScriptOption.Path, DocumentsDir);
  EXPECT_EQ(ScriptOption.Owner, 1);
  EXPECT_EQ(ExpOption.ExpFile, DocumentsDir + "bkupdat.dmp");
  EXPECT_EQ(ExpOption.LogFile, DocumentsDir + "psql_bkup.log");
  EXPECT_EQ(ImpOption.ImpFile, DocumentsDir + "bkupdat.dmp");
  EXPECT_EQ(ImpOption.LogFile, DocumentsDir + "psql_res.log");
  EXPECT_EQ(LoadOption.SaveDir, DocumentsDir);
  // The two directions have defaults of their own: OidTo is off, OidFrom is on.
  EXPECT_FALSE(LoadOption.OidTo);
  EXPECT_TRUE(LoadOption.OidFrom && LoadOption.HeaderTo && LoadOption.ForceQuote &&
              LoadOption.HeaderFrom && LoadOption.ForceNotNull);
  EXPECT_TRUE(CompOption.Equrl && CompOption.NotEqurl && CompOption.Only1 && CompOption.Only2);
  EXPECT_EQ(LastAutoSave, 0);
  EXPECT_EQ(FormatOption.Indent, 4);
  EXPECT_EQ(FormatOption.ItemTrans, 2);
  EXPECT_EQ(FormatOption.ReserveTrans, 0);
  EXPECT_EQ(AppDB.AutoConfPath, "");
}

TEST_F(Settings, FirstExitWritesEveryValueInItsSection) {
  LoadSettings(prop, {});
  // Saving straight after loading writes the defaults, so sections and values must appear although
  // nothing was changed.
  SaveSettings(prop, {});

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
  // The keys come back in alphabetical order. DBTEST and STATSPACK are expected as keys although
  // no values are listed for them in this test.
  EXPECT_EQ(reg.GetKeyNames(),
            (QStringList{"COMP", "DB", "DBTEST", "EDITOR", "EXPORT", "EXPORT_DP", "FORMAT",
                         "IMPORT", "IMPORT_DP", "LOADER", "LOCK", "PERFORM", "PRINTOPTION",
                         "RESERVE", "SHORTCUT", "STATSPACK", "TEXTOUT", "TRACE"}));
  // Root: the order of reading, without the two values that are never written.
  EXPECT_EQ(valueNames(""), (QStringList{"TreeSort",
                                         "ShowLevel0",
                                         "ShowLevel1",
                                         "TypeTable",
                                         "TypeIndex",
                                         "TypeView",
                                         "TypeFunc",
                                         "TypeType",
                                         "TypeDomain",
                                         "TypeTrigger",
                                         "TypeRule",
                                         "TypeSeq",
                                         "TypeConst",
                                         "TypeMView",
                                         "TypeAgrg",
                                         "TypeProc",
                                         "TypePack",
                                         "TypeSynonym",
                                         "TypeDBLink",
                                         "UserFirst",
                                         "TreeData",
                                         "Progress",
                                         "RowSelect",
                                         "DelErr",
                                         "Find",
                                         "FindAuto",
                                         "OpenMode",
                                         "DefaultAutoQuote",
                                         "ShowDDL",
                                         "CloseDDL",
                                         "BackupData",
                                         "ShowStorageSource",
                                         "ShowColumnSource",
                                         "SaveBeforeSource",
                                         "SaveBeforeSrcDialog",
                                         "SaveBeforeSrcRenum",
                                         "SaveBeforeSrcHead",
                                         "SaveBeforeSrcDir",
                                         "SaveAfterSource",
                                         "SaveAfterSrcDialog",
                                         "SaveAfterSrcRenum",
                                         "SaveAfterSrcHead",
                                         "SaveAfterSrcDir",
                                         "DataFontName",
                                         "DataFontSize",
                                         "DataShowMode",
                                         "DataColWidthV",
                                         "DataColWidthH",
                                         "ShowWhereGrid",
                                         "WhereAutoQuote",
                                         "DefTopRecord",
                                         "DateFormat",
                                         "TimeFormat",
                                         "SQLBuf",
                                         "AddStripe",
                                         "UsePartial",
                                         "DiagramFontName",
                                         "DiagramFontSize",
                                         "GridFontName",
                                         "GridFontSize",
                                         "PasteTitle",
                                         "PasteColumn",
                                         "PasteDialog",
                                         "FileDir",
                                         "ExcelDir",
                                         "ScrExecDir",
                                         "ExcelSheet",
                                         "ExcelForm",
                                         "ExcelTop",
                                         "ExcelLeft",
                                         "ExcelFormMatrix",
                                         "ExcelMatrixRow",
                                         "ExcelMatrixCol",
                                         "ExcelTitle",
                                         "ExcelMode",
                                         "ExcelRefresh",
                                         "ExcelDialog",
                                         "UpdateToCommit",
                                         "UpdateMode",
                                         "ScriptCompDel",
                                         "ScriptErrStop",
                                         "CrossLevel",
                                         "DataGenCommit",
                                         "CodeAssist",
                                         "UserUpperName",
                                         "TempDir",
                                         "Encoding",
                                         "AlertLogPas",
                                         "IdxRebuild",
                                         "SleepTime",
                                         "KeepAliveInterval",
                                         "NLS_LANG"}));
  // The names are those of the registry, not of the fields: LeftMargin belongs to
  // PrintOption.MMLeftMargin.
  EXPECT_EQ(valueNames("PRINTOPTION"),
            (QStringList{"Orientation", "LeftMargin", "TopMargin", "RightMargin", "BottomMargin",
                         "FontName", "FontSize"}));
  // "Schema" is the stored form of ScriptOption.Owner. Renaming a field must not change these
  // names, or settings already saved would no longer be found.
  EXPECT_EQ(valueNames("TEXTOUT"),
            (QStringList{"OneScript", "SubDir", "SameName", "Path", "NameTable", "Schema", "Index",
                         "Insert", "InsertMode", "Storage", "ViewCol", "Grant", "GrantMode",
                         "NullLine"}));
  EXPECT_EQ(
      valueNames("EXPORT"),
      (QStringList{"FileName",       "UserID",        "ExpPgm",        "Background", "LogFile",
                   "Format",         "Compres",       "Encoding",      "RoleName",   "PreData",
                   "SecData",        "PostData",      "Data",          "Schema",     "Blobs",
                   "Owner",          "Grants",        "Tablespaces",   "UnlogTbl",   "Securitylbl",
                   "CreateDataBase", "DropDataBase",  "ColumnInserts", "Inserts",    "Trigger",
                   "DollarQuoting",  "Authorization", "Oid",           "Quote",      "Serializable",
                   "TimeOutMil",     "Ifexists"}));
  EXPECT_EQ(valueNames("IMPORT"),
            (QStringList{"FileName",       "UserID",  "Format",      "Mode",        "JobNo",
                         "RoleName",       "PreData", "SecData",     "PostData",    "Data",
                         "Schema",         "Owner",   "Grants",      "Tablespaces", "Securitylbl",
                         "CreateDataBase", "Clean",   "Transaction", "Trigger",     "NoData",
                         "Authorization",  "Error",   "ImpPgm",      "LogFile",     "SchemaList",
                         "TableList",      "Ifexists"}));
  EXPECT_EQ(valueNames("LOADER"),
            (QStringList{"SaveDir",       "DataFile",  "Output",  "FormatTo",   "EncodingTo",
                         "DelimiterTo",   "NullTo",    "OidTo",   "HeaderTo",   "ForceQuote",
                         "QuoteTo",       "EscapeTo",  "Input",   "FormatFrom", "EncodingFrom",
                         "DelimiterFrom", "NullFrom",  "OidFrom", "HeaderFrom", "ForceNotNull",
                         "QuoteFrom",     "EscapeFrom"}));
  EXPECT_EQ(valueNames("COMP"), (QStringList{"Equrl", "NotEqurl", "Only1", "Only2"}));
  EXPECT_EQ(valueNames("PERFORM"), QStringList{"LastAutoSave"});
  EXPECT_EQ(valueNames("LOCK"), QStringList{"AlertPath"});
  EXPECT_EQ(valueNames("TRACE"), (QStringList{"Path", "PlanPass"}));
  EXPECT_EQ(valueNames("EXPORT_DP"), QStringList{"Pass"});
  EXPECT_EQ(valueNames("IMPORT_DP"), QStringList{"Pass"});
  EXPECT_EQ(valueNames("FORMAT"), (QStringList{"Indent", "ItemReturn", "ReservePos", "CommaPos",
                                               "AndPos", "ReserveTrans", "ItemTrans"}));
  EXPECT_EQ(valueNames("DB"), QStringList{"AutoConfPath"});
  // Long sections are checked by their number of values only. A new editor setting or reserved
  // word needs a new count here, while the shortcuts follow ShortcutCount.
  EXPECT_EQ(valueNames("SHORTCUT").size(), ShortcutCount);
  EXPECT_EQ(valueNames("EDITOR").size(), 30);
  EXPECT_EQ(valueNames("RESERVE").size(), 403);

  // Kinds as stored: Booleans and numbers as DWORD, texts and line lists as text.
  ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey));
  // TypeTable is the stored name of AppOption.ShowTable.
  EXPECT_EQ(reg.GetDataType("TypeTable"), rdInteger);
  EXPECT_EQ(reg.ReadInteger("UserUpperName"), 1);
  EXPECT_EQ(reg.GetDataType("OpenMode"), rdInteger);
  EXPECT_EQ(reg.ReadString("TempDir"), ProgramDataDir + "temp/");
  // An empty line list is stored as an empty text and not left out.
  EXPECT_EQ(reg.ReadString("AlertLogPas"), "");
  EXPECT_EQ(reg.ReadInteger("Encoding"), 2);
  // Moves the same object from the settings key to a section; the reads below refer to that
  // section.
  ASSERT_TRUE(reg.OpenKeyReadOnly(SettingsKey + "\\PERFORM"));
  // The only value of the option sections stored as binary data: a date and time, with zero for
  // "not yet".
  EXPECT_EQ(reg.GetDataType("LastAutoSave"), rdBinary);
  EXPECT_EQ(reg.ReadDateTime("LastAutoSave"), 0.0);
}

// The data every value of the option sections holds after the first exit: the defaults of the
// option tables. The editor, shortcut and reserved-word sections have tests of their own.
TEST_F(Settings, FirstExitWritesTheDefaultOfEveryValue) {
  LoadSettings(prop, {});
  SaveSettings(prop, {});
  // Taken once after the save; the sections below are picked out of this one map.
  const auto written = snapshot();

  using Values = QList<QPair<QString, QString>>;
  // These two helpers build the same "kind:data" texts as snapshot(): d(20) gives "dword:20" and
  // s("") gives "sz:".
  const auto d = [](int n) { return "dword:" + QString::number(n); };
  const auto s = [](const QString& text) { return "sz:" + text; };
  const QString gothic = "ＭＳ ゴシック";
  // Appends one entry with the number n for each name, so the many values that share a default
  // need only a list of names.
  const auto flags = [&](Values& values, const QStringList& names, int n) {
    for (const QString& name : names) values.append({name, d(n)});
  };

  // The tables state every default a second time, apart from the program's own tables. A changed
  // default has to be changed here too, and a value that is missing from a table shows up in the
  // size check at the end.
  Values root = {{"TreeSort", d(0)}, {"ShowLevel0", d(1)}, {"ShowLevel1", d(1)}};
  flags(root, {"TypeTable",         "TypeIndex",        "TypeView",
               "TypeFunc",          "TypeType",         "TypeDomain",
               "TypeTrigger",       "TypeRule",         "TypeSeq",
               "TypeConst",         "TypeMView",        "TypeAgrg",
               "TypeProc",          "TypePack",         "TypeSynonym",
               "TypeDBLink",        "Progress",         "Find",
               "FindAuto",          "CloseDDL",         "BackupData",
               "ShowStorageSource", "ShowColumnSource", "ShowWhereGrid",
               "WhereAutoQuote",    "AddStripe",        "UsePartial",
               "UpdateToCommit",    "UpdateMode",       "CodeAssist",
               "UserUpperName"},
        1);
  // Not all of these are Booleans. For OpenMode and PasteTitle the 0 is the first choice of an
  // enumeration, omDefine and tmColumnName; for ExcelTop and ExcelLeft it is a plain number.
  flags(root,
        {"UserFirst",
         "TreeData",
         "RowSelect",
         "DelErr",
         "OpenMode",
         "DefaultAutoQuote",
         "ShowDDL",
         "SaveBeforeSource",
         "SaveBeforeSrcDialog",
         "SaveBeforeSrcRenum",
         "SaveBeforeSrcHead",
         "SaveAfterSource",
         "SaveAfterSrcDialog",
         "SaveAfterSrcRenum",
         "SaveAfterSrcHead",
         "DataShowMode",
         "PasteTitle",
         "PasteColumn",
         "PasteDialog",
         "ExcelTop",
         "ExcelLeft",
         "ExcelTitle",
         "ExcelMode",
         "ExcelRefresh",
         "ExcelDialog",
         "ScriptCompDel",
         "ScriptErrStop",
         "KeepAliveInterval"},
        0);
  // The remaining values have defaults of their own. Folder values use the globals, because the
  // folders belong to the test's environment.
  root += Values{{"SaveBeforeSrcDir", s(ProgramDataDir)},
                 {"SaveAfterSrcDir", s(ProgramDataDir)},
                 {"DataFontName", s(gothic)},
                 {"DataFontSize", d(10)},
                 {"DataColWidthV", d(30)},
                 {"DataColWidthH", d(20)},
                 {"DefTopRecord", d(1000)},
                 {"DateFormat", s("yyyy/MM/dd")},
                 {"TimeFormat", s("HH:mm:ss")},
                 {"SQLBuf", d(32)},
                 {"DiagramFontName", s(gothic)},
                 {"DiagramFontSize", d(9)},
                 {"GridFontName", s(gothic)},
                 {"GridFontSize", d(9)},
                 {"FileDir", s(DocumentsDir)},
                 {"ExcelDir", s(DocumentsDir)},
                 {"ScrExecDir", s("")},
                 {"ExcelSheet", s("")},
                 {"ExcelForm", s("")},
                 {"ExcelFormMatrix", s(ProgramDataDir + "xlsdef/qomatrix.xls")},
                 {"ExcelMatrixRow", d(60)},
                 {"ExcelMatrixCol", d(30)},
                 {"CrossLevel", d(3)},
                 {"DataGenCommit", d(50)},
                 {"TempDir", s(ProgramDataDir + "temp/")},
                 {"Encoding", d(2)},
                 {"AlertLogPas", s("")},
                 {"IdxRebuild", d(20)},
                 {"SleepTime", d(70)},
                 {"NLS_LANG", s("")}};

  // An Orientation of 0 is poPortrait.
  Values print = {{"Orientation", d(0)},  {"LeftMargin", d(20)},   {"TopMargin", d(20)},
                  {"RightMargin", d(20)}, {"BottomMargin", d(20)}, {"FontName", s(gothic)},
                  {"FontSize", d(10)}};

  // Schema is a number and not a Boolean in its field: ScriptOption.Owner is 1 by default.
  Values textout = {{"SameName", d(1)},   {"Path", s(DocumentsDir)}, {"NameTable", s("")},
                    {"Schema", d(1)},     {"Storage", d(1)},         {"ViewCol", d(1)},
                    {"InsertMode", d(0)}, {"GrantMode", d(0)}};
  flags(textout, {"OneScript", "SubDir", "Index", "Insert", "Grant", "NullLine"}, 0);

  Values exp = {{"FileName", s(DocumentsDir + "bkupdat.dmp")},
                {"LogFile", s(DocumentsDir + "psql_bkup.log")},
                {"Format", d(0)}};
  // These are stored as texts even where the name suggests a number, such as TimeOutMil. Encoding
  // is a text here but a number in the settings key itself.
  for (const char* name : {"UserID", "ExpPgm", "Compres", "Encoding", "RoleName", "TimeOutMil"})
    exp.append({name, s("")});
  flags(exp, {"Background", "PreData",      "SecData",        "PostData",      "Data",
              "Schema",     "Blobs",        "Owner",          "Grants",        "Tablespaces",
              "UnlogTbl",   "Securitylbl",  "CreateDataBase", "DropDataBase",  "ColumnInserts",
              "Inserts",    "Trigger",      "DollarQuoting",  "Authorization", "Oid",
              "Quote",      "Serializable", "Ifexists"},
        0);

  Values imp = {{"FileName", s(DocumentsDir + "bkupdat.dmp")},
                {"LogFile", s(DocumentsDir + "psql_res.log")},
                {"Format", d(0)},
                {"Mode", d(0)}};
  // JobNo is a text as well, so its default is the empty text and not 0.
  for (const char* name : {"UserID", "JobNo", "RoleName", "ImpPgm", "SchemaList", "TableList"})
    imp.append({name, s("")});
  flags(imp,
        {"PreData", "SecData", "PostData", "Data", "Schema", "Owner", "Grants", "Tablespaces",
         "Securitylbl", "CreateDataBase", "Clean", "Transaction", "Trigger", "NoData",
         "Authorization", "Error", "Ifexists"},
        0);

  Values loader = {{"SaveDir", s(DocumentsDir)}};
  for (const char* name : {"DataFile", "EncodingTo", "DelimiterTo", "NullTo", "QuoteTo", "EscapeTo",
                           "EncodingFrom", "DelimiterFrom", "NullFrom", "QuoteFrom", "EscapeFrom"})
    loader.append({name, s("")});
  flags(loader, {"Output", "FormatTo", "OidTo", "Input", "FormatFrom"}, 0);
  // HeaderTo and HeaderFrom agree, but OidFrom is on while OidTo, in the list before, is off.
  flags(loader, {"HeaderTo", "ForceQuote", "OidFrom", "HeaderFrom", "ForceNotNull"}, 1);

  Values comp;
  flags(comp, {"Equrl", "NotEqurl", "Only1", "Only2"}, 1);
  Values format = {{"Indent", d(4)}, {"ItemTrans", d(2)}};
  flags(format, {"ItemReturn", "ReservePos", "CommaPos", "AndPos", "ReserveTrans"}, 0);

  // The empty name stands for the settings key itself. LastAutoSave is zero as a floating-point
  // number of eight bytes, which gives sixteen hexadecimal zeros.
  const std::pair<QString, Values> sections[] = {
      {"", root},
      {"PRINTOPTION", print},
      {"TEXTOUT", textout},
      {"EXPORT", exp},
      {"IMPORT", imp},
      {"LOADER", loader},
      {"COMP", comp},
      {"PERFORM", {{"LastAutoSave", "hex:0000000000000000"}}},
      {"LOCK", {{"AlertPath", s("")}}},
      {"TRACE", {{"Path", s("")}, {"PlanPass", s("")}}},
      {"EXPORT_DP", {{"Pass", s("")}}},
      {"IMPORT_DP", {{"Pass", s("")}}},
      {"FORMAT", format},
      {"DB", {{"AutoConfPath", s("")}}},
  };
  // Each section is compared on its own, in both directions: the sizes catch values that should
  // not be there, the inner loop those that are missing or different.
  for (const auto& [section, values] : sections) {
    // Adds the section name to each failure message below, since names such as Path or Pass occur
    // in more than one section.
    SCOPED_TRACE(section.toStdString());
    // The settings key itself has no backslash at its end; adding one for the empty name would
    // match no key of the snapshot.
    const QString path = section.isEmpty() ? SettingsKey : SettingsKey + "\\" + section;
    // Maps are used because the order of the values does not matter here; the test before this one
    // checks the order.
    std::map<QString, QString> expected, actual;
    for (const auto& [name, data] : values) expected[name] = data;
    // A snapshot key such as "...\LOCK|AlertPath" is split at its first bar: the path before it,
    // the name after it. The path has to be equal and not just begin alike, or the settings key
    // would also collect the values of its sections.
    for (const auto& [key, data] : written)
      if (key.section('|', 0, 0) == path) actual[key.section('|', 1)] = data;
    // EXPECT and not ASSERT, so that after a wrong count the loop still names the values
    // concerned.
    EXPECT_EQ(actual.size(), expected.size());
    for (const auto& [name, data] : expected) {
      const auto it = actual.find(name);
      // The end test comes first, because an iterator at the end must not be followed.
      EXPECT_TRUE(it != actual.end() && it->second == data)
          << name.toStdString() << ": expected " << printable(data) << ", written "
          << (it == actual.end() ? "nothing" : printable(it->second));
    }
  }
}

// Round trip: write the defaults, change each value in the registry, load them into empty records,
// save again and compare. A field that is not read, is read under a wrong name or loses part of
// its text shows up as a difference between the two snapshots.
TEST_F(Settings, EveryStoredValueComesBackThroughTheRecords) {
  LoadSettings(prop, {});
  SaveSettings(prop, {});
  changeEveryValue();
  // Taken after the changes, so it holds what the second save has to reproduce.
  const auto before = snapshot();

  // Noted after the last change and before loading, so a difference could only come from
  // LoadSettings.
  const ino_t written = fileInode();
  // Without this, a field that LoadSettings does not read could keep its value from the first
  // load.
  ClearOptionRecords();
  // A new record for the same reason: prop still holds the editor settings of the first load.
  TEditorProp fresh;
  LoadSettings(fresh, {});
  // Reading writes nothing: an options change followed by a crash leaves the file as it was.
  EXPECT_EQ(fileInode(), written);
  // A few fields whose registry names differ from their own.
  EXPECT_FALSE(AppOption.ShowTable);
  // UserUpperName went from 1 to 0, and the field follows it directly.
  EXPECT_FALSE(AppOption.UseLowerName);
  // Stored as SaveBeforeSource, which went from 0 to 1.
  EXPECT_TRUE(AppOption.SaveBeforeSrc);
  EXPECT_EQ(AppOption.TimeDelphi, "HH:mm:ss変更 \\\"\r\n");
  // The default was empty, so the stored text is one line with a break at its end. The break
  // closes that line and does not add an empty second entry.
  EXPECT_EQ(AppOption.AlertLogPas, QStringList{"変更 \\\""});
  // The stored 0 became 1, the page omSource.
  EXPECT_EQ(AppOption.OpenMode, omSource);
  EXPECT_TRUE(ScriptOption.Dir);
  // The value Schema went from 1 to 0.
  EXPECT_EQ(ScriptOption.Owner, 0);
  // The default 20 plus 7.
  EXPECT_EQ(PrintOption.MMLeftMargin, 27);
  EXPECT_EQ(PrintOption.Orientation, poLandscape);
  // In a plain text field the line break is kept as part of the text, unlike in the line list
  // above.
  EXPECT_EQ(ExpOption.ExpFile, DocumentsDir + "bkupdat.dmp変更 \\\"\r\n");
  EXPECT_EQ(LastAutoSave, 45123.25);
  // The stored size 12 plus 7.
  EXPECT_EQ(fresh.FontSize, 19);
  // The passwords come back unscrambled.
  EXPECT_EQ(ExpDPOption.Pass, "変更 pw");
  EXPECT_EQ(ImpDPOption.Pass, "変更 pw");
  EXPECT_EQ(TraceOption.PlanPass, "変更 pw");

  // A password that has not changed keeps its scrambled text.
  SaveSettings(fresh, {});
  const auto after = snapshot();
  // Equal sizes show that the second save adds nothing; the loop shows that nothing is lost or
  // changed.
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [key, data] : before) {
    const auto it = after.find(key);
    EXPECT_TRUE(it != after.end() && it->second == data)
        << key.toStdString() << ": " << printable(data) << " became "
        << (it == after.end() ? "missing" : printable(it->second));
  }
}

// A save must not clear these sections and write them anew. It may replace only the values it
// knows.
TEST_F(Settings, KeptSectionsKeepTheValuesTheProgramDoesNotName) {
  TqoRegistry& reg = *AppRegistry;
  // The registry is still empty at this point, so the key has to be created.
  ASSERT_TRUE(reg.OpenKey(SettingsKey + "\\IMPORT_DP", true));
  reg.WriteString("Pass", ScramblePassword("secret"));
  // The program has no field for Constraints and BufSize. One text and one number are used, so
  // both kinds have to survive the save.
  reg.WriteString("Constraints", "Y");
  reg.WriteInteger("BufSize", 4096);
  reg.CloseKey();
  LoadSettings(prop, {});
  EXPECT_EQ(ImpDPOption.Pass, "secret");
  // A changed password forces the save to write to this section; with the old one it would have no
  // reason to touch Pass.
  ImpDPOption.Pass = "new one";
  SaveSettings(prop, {});
  // Opened without creating it, so the test stops if the save has removed the key.
  ASSERT_TRUE(reg.OpenKey(SettingsKey + "\\IMPORT_DP", false));
  // Compared after unscrambling, since the scrambled text differs from one write to the next and
  // has no fixed form to compare with.
  EXPECT_EQ(UnscramblePassword(reg.ReadString("Pass")), "new one");
  EXPECT_NE(reg.ReadString("Pass"), "new one");  // never in the clear
  EXPECT_EQ(reg.ReadString("Constraints"), "Y");
  EXPECT_EQ(reg.ReadInteger("BufSize"), 4096);
  reg.CloseKey();
}

// Covers values that are present but of the wrong kind, empty or out of range. Each falls back by
// itself, without an error and without an effect on its neighbours.
TEST_F(Settings, UnreadableValuesGiveTheirDefaults) {
  TqoRegistry& reg = *AppRegistry;
  ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
  reg.WriteString("TypeTable", "0");  // text where a DWORD belongs
  reg.WriteString("TempDir", "");     // an emptied folder returns to its default
  reg.WriteString("FileDir", "");
  reg.WriteInteger("DateFormat", 3);  // DWORD where a text belongs
  // A value outside the enumeration gives the default omDefine and is not cut to the nearest
  // choice.
  reg.WriteInteger("OpenMode", 77);   // no such page
  reg.WriteInteger("Encoding", 9);    // taken unchanged: no range check on plain numbers
  reg.WriteString("ExcelExt", ".XLSX");
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey(SettingsKey + "\\TEXTOUT", true));
  // Three lines with no break after the last one. They must still give three entries.
  reg.WriteString("NameTable", "db1=public.names\r\ndb2=s.t\r\ndb3=x.y");
  reg.CloseKey();

  LoadSettings(prop, {});
  // The text "0" is not turned into a number; if it were, this would be false.
  EXPECT_TRUE(AppOption.ShowTable);
  // An empty text counts as missing for folders that have a default. Fields whose default is
  // empty, such as ScrExecDir, are not concerned.
  EXPECT_EQ(AppOption.TempDir, ProgramDataDir + "temp/");
  EXPECT_EQ(AppOption.FileDir, DocumentsDir);
  EXPECT_EQ(AppOption.DateFormat, "yyyy/MM/dd");
  EXPECT_EQ(AppOption.OpenMode, omDefine);
  EXPECT_EQ(AppOption.Encoding, 9);
  EXPECT_EQ(AppOption.ExcelExt, ".XLSX");
  EXPECT_EQ(ScriptOption.NameTable, (QStringList{"db1=public.names", "db2=s.t", "db3=x.y"}));

  // ExcelExt and CharacterSet are read, never written.
  AppOption.ExcelExt = ".XLS";
  AppOption.CharacterSet = "SJIS";
  // The registry still holds three lines, so the save has to replace them and not skip an empty
  // list.
  ScriptOption.NameTable.clear();
  SaveSettings(prop, {});
  ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
  // Still the text that the test stored, not the ".XLS" of the record.
  EXPECT_EQ(reg.ReadString("ExcelExt"), ".XLSX");
  // This value was never in the registry, so a save that wrote it would have created it.
  EXPECT_FALSE(reg.ValueExists("CharacterSet"));
  // The test stored an empty text. Loading put the default into the record, and the save then
  // wrote that default back.
  EXPECT_EQ(reg.ReadString("TempDir"), ProgramDataDir + "temp/");
  ASSERT_TRUE(reg.OpenKey(SettingsKey + "\\TEXTOUT", false));
  EXPECT_EQ(reg.ReadString("NameTable"), "");
  reg.CloseKey();
}

TEST_F(Settings, TimeFormatInServerNotation) {
  // Only the pairs hh and mm are replaced, in upper or lower case: "Hh.MM" becomes "hh24.mi" and
  // the dot stays. Single letters are left alone, so "H:m:s" comes back unchanged, and ss is the
  // same in both notations.
  const std::pair<const char*, const char*> cases[] = {
      {"HH:mm:ss", "hh24:mi:ss"},
      {"hh:mm", "hh24:mi"},
      {"Hh.MM", "hh24.mi"},
      {"H:m:s", "H:m:s"},
      {"", ""},
  };
  for (const auto& [delphi, oracle] : cases) EXPECT_EQ(TimeDelphiToOracle(delphi), oracle);
}

// Uses TEST and not the fixture, because the fixture would build its unit before the registry path
// is set below. GoogleTest does not allow both kinds under one suite name, hence the separate
// name.
TEST(SettingsFailure, AFailedWriteAtExitIsReportedAndReadingStillWorks) {
  // A registry file that cannot be written: its folder is a plain file.
  const QString plain = tvxtest::currentEnvironment().root() + "/not-a-folder";
  // Opening for writing creates the file; it is left empty, as only its being a file and not a
  // folder matters.
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Has to come before the unit is built. No file can be created below a plain file, so the write
  // fails even for a user with all rights.
  qputenv("TARVENIX_REGISTRY", (plain + "/registry.reg").toUtf8());

  TqosubUnit unit;
  TEditorProp prop;
  // The missing registry file counts as an empty one: loading raises no error and gives the
  // defaults.
  LoadSettings(prop, {});
  EXPECT_EQ(AppOption.DefTopRecord, 1000);
  // The failure has to reach the caller as an exception; otherwise the program would end as if the
  // settings had been kept.
  EXPECT_THROW(SaveSettings(prop, {}), ERegistryException);
}
