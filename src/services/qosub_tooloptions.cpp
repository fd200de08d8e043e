/*
 * Holds the option records of the tools and ties them to named sections of the stored settings.
 * For a section, a field table pairs stored value names with record members and defaults, and io()
 * binds that table and its record into a load and a save function. LoadToolSection and
 * SaveToolSection look the pair up by section key and run it, so data moves between the settings
 * and the global records only through these tables. The tables and the section map are built on
 * first use and then kept, because the bound functions refer to them.
 */
#include "services/qosub_tooloptions.h"

#include "services/qosub_globals.h"
#include "services/qosub_scramble.h"
#include "services/qosub_settingsio.h"

#include <map>

// The section map keeps references to these records, so they are changed in place and must live as
// long as the map is used.
TqoPrintOption PrintOption;
TScriptOption ScriptOption;
TExpOption ExpOption;
TImpOption ImpOption;
TLoadOption LoadOption;
TCompOption CompOption;
TDateTime LastAutoSave = 0;
TFormatOption FormatOption;
TqoDB AppDB;
TTraceOption TraceOption;
TDataPumpOption ExpDPOption;
TDataPumpOption ImpDPOption;

namespace {

using namespace settings_io;

// Appends the name directly, so DocumentsDir has to end with its own separator for the result to
// lie inside that folder.
QString documents(const char* name) {
  return DocumentsDir + QString::fromUtf8(name);
}

const std::vector<Field<TqoPrintOption>>& printFields() {
  using R = TqoPrintOption;
  // Static because io() stores a reference to the table; a local vector would leave that reference
  // dangling after the return.
  static const std::vector<Field<R>> f = {
      Enum<R>("Orientation", &R::Orientation, poPortrait, poLandscape),
      Int<R>("LeftMargin", &R::MMLeftMargin, 20),
      Int<R>("TopMargin", &R::MMTopMargin, 20),
      Int<R>("RightMargin", &R::MMRightMargin, 20),
      Int<R>("BottomMargin", &R::MMBottomMargin, 20),
      Text<R>("FontName", &R::FontName, QStringLiteral("ＭＳ ゴシック")),
      Int<R>("FontSize", &R::FontSize, 10),
  };
  return f;
}

const std::vector<Field<TScriptOption>>& scriptFields() {
  using R = TScriptOption;
  // The quoted names are the stored ones and need not match the members: "SubDir" fills Dir and
  // "Schema" fills Owner. Renaming a member is harmless, but changing a quoted name loses touch
  // with values already saved.
  static const std::vector<Field<R>> f = {
      Bool<R>("OneScript", &R::OneScript, false),
      Bool<R>("SubDir", &R::Dir, false),
      Bool<R>("SameName", &R::SameName, true),
      Text<R>("Path", &R::Path, [] { return DocumentsDir; }),
      Lines<R>("NameTable", &R::NameTable),
      Int<R>("Schema", &R::Owner, 1),
      Bool<R>("Index", &R::Index, false),
      Bool<R>("Insert", &R::Insert, false),
      Int<R>("InsertMode", &R::InsertMode, 0),
      Bool<R>("Storage", &R::Storage, true),
      Bool<R>("ViewCol", &R::ViewCol, true),
      Bool<R>("Grant", &R::Grant, false),
      Int<R>("GrantMode", &R::GrantMode, 0),
      Bool<R>("NullLine", &R::NullLine, false),
  };
  return f;
}

const std::vector<Field<TExpOption>>& exportFields() {
  using R = TExpOption;
  // Defaults built on DocumentsDir are given as lambdas, which read it when called; a plain value
  // would be fixed when this table is first built. Here "Schema" and "Owner" are two separate
  // switches, unlike in the script table, where "Schema" is a number kept in Owner.
  static const std::vector<Field<R>> f = {
      Text<R>("FileName", &R::ExpFile, [] { return documents("bkupdat.dmp"); }),
      Text<R>("UserID", &R::UserID),
      Text<R>("ExpPgm", &R::ExpPgm),
      Bool<R>("Background", &R::Background, false),
      Text<R>("LogFile", &R::LogFile, [] { return documents("psql_bkup.log"); }),
      Int<R>("Format", &R::Format, 0),
      Text<R>("Compres", &R::Compres),
      Text<R>("Encoding", &R::Encoding),
      Text<R>("RoleName", &R::RoleName),
      Bool<R>("PreData", &R::PreData, false),
      Bool<R>("SecData", &R::SecData, false),
      Bool<R>("PostData", &R::PostData, false),
      Bool<R>("Data", &R::Data, false),
      Bool<R>("Schema", &R::Schema, false),
      Bool<R>("Blobs", &R::Blobs, false),
      Bool<R>("Owner", &R::Owner, false),
      Bool<R>("Grants", &R::Grants, false),
      Bool<R>("Tablespaces", &R::Tablespaces, false),
      Bool<R>("UnlogTbl", &R::UnlogTbl, false),
      Bool<R>("Securitylbl", &R::Securitylbl, false),
      Bool<R>("CreateDataBase", &R::CreateDataBase, false),
      Bool<R>("DropDataBase", &R::DropDataBase, false),
      Bool<R>("ColumnInserts", &R::ColumnInserts, false),
      Bool<R>("Inserts", &R::Inserts, false),
      Bool<R>("Trigger", &R::Trigger, false),
      Bool<R>("DollarQuoting", &R::DollarQuoting, false),
      Bool<R>("Authorization", &R::Authorization, false),
      Bool<R>("Oid", &R::Oid, false),
      Bool<R>("Quote", &R::Quote, false),
      Bool<R>("Serializable", &R::Serializable, false),
      Text<R>("TimeOutMil", &R::TimeOutMil),
      Bool<R>("Ifexists", &R::Ifexists, false),
  };
  return f;
}

const std::vector<Field<TImpOption>>& importFields() {
  using R = TImpOption;
  // The default file name is the one the export table uses, so with untouched options an import
  // points at the file an export names. The log files differ.
  static const std::vector<Field<R>> f = {
      Text<R>("FileName", &R::ImpFile, [] { return documents("bkupdat.dmp"); }),
      Text<R>("UserID", &R::UserID),
      Int<R>("Format", &R::Format, 0),
      Int<R>("Mode", &R::Mode, 0),
      Text<R>("JobNo", &R::JobNo),
      Text<R>("RoleName", &R::RoleName),
      Bool<R>("PreData", &R::PreData, false),
      Bool<R>("SecData", &R::SecData, false),
      Bool<R>("PostData", &R::PostData, false),
      Bool<R>("Data", &R::Data, false),
      Bool<R>("Schema", &R::Schema, false),
      Bool<R>("Owner", &R::Owner, false),
      Bool<R>("Grants", &R::Grants, false),
      Bool<R>("Tablespaces", &R::Tablespaces, false),
      Bool<R>("Securitylbl", &R::Securitylbl, false),
      Bool<R>("CreateDataBase", &R::CreateDataBase, false),
      Bool<R>("Clean", &R::Clean, false),
      Bool<R>("Transaction", &R::Transaction, false),
      Bool<R>("Trigger", &R::Trigger, false),
      Bool<R>("NoData", &R::NoData, false),
      Bool<R>("Authorization", &R::Authorization, false),
      Bool<R>("Error", &R::Error, false),
      Text<R>("ImpPgm", &R::ImpPgm),
      Text<R>("LogFile", &R::LogFile, [] { return documents("psql_res.log"); }),
      Text<R>("SchemaList", &R::SchemaList),
      Text<R>("TableList", &R::TableList),
      Bool<R>("Ifexists", &R::Ifexists, false),
  };
  return f;
}

const std::vector<Field<TLoadOption>>& loaderFields() {
  using R = TLoadOption;
  // The members ending in To and From are separate settings with their own defaults: OidTo starts
  // as false, OidFrom as true. A change to one direction does not carry over to the other.
  static const std::vector<Field<R>> f = {
      Text<R>("SaveDir", &R::SaveDir, [] { return DocumentsDir; }),
      Text<R>("DataFile", &R::DataFile),
      Int<R>("Output", &R::Output, 0),
      Int<R>("FormatTo", &R::FormatTo, 0),
      Text<R>("EncodingTo", &R::EncodingTo),
      Text<R>("DelimiterTo", &R::DelimiterTo),
      Text<R>("NullTo", &R::NullTo),
      Bool<R>("OidTo", &R::OidTo, false),
      Bool<R>("HeaderTo", &R::HeaderTo, true),
      Bool<R>("ForceQuote", &R::ForceQuote, true),
      Text<R>("QuoteTo", &R::QuoteTo),
      Text<R>("EscapeTo", &R::EscapeTo),
      Int<R>("Input", &R::Input, 0),
      Int<R>("FormatFrom", &R::FormatFrom, 0),
      Text<R>("EncodingFrom", &R::EncodingFrom),
      Text<R>("DelimiterFrom", &R::DelimiterFrom),
      Text<R>("NullFrom", &R::NullFrom),
      Bool<R>("OidFrom", &R::OidFrom, true),
      Bool<R>("HeaderFrom", &R::HeaderFrom, true),
      Bool<R>("ForceNotNull", &R::ForceNotNull, true),
      Text<R>("QuoteFrom", &R::QuoteFrom),
      Text<R>("EscapeFrom", &R::EscapeFrom),
  };
  return f;
}

const std::vector<Field<TCompOption>>& compFields() {
  using R = TCompOption;
  static const std::vector<Field<R>> f = {
      Bool<R>("Equrl", &R::Equrl, true),
      Bool<R>("NotEqurl", &R::NotEqurl, true),
      Bool<R>("Only1", &R::Only1, true),
      Bool<R>("Only2", &R::Only2, true),
  };
  return f;
}

// Globals that are records of one value; the "record" is a placeholder.
struct Globals {};

// The accessor ignores the record it is handed and returns the global itself, so loading and
// saving act on LastAutoSave directly.
const std::vector<Field<Globals>>& performFields() {
  static const std::vector<Field<Globals>> f = {
      DateTime<Globals>(
          "LastAutoSave", [](auto&) -> TDateTime& { return LastAutoSave; }, 0),
  };
  return f;
}

// Works like performFields: the placeholder record is ignored and the list read or written is the
// global AlertPathList.
const std::vector<Field<Globals>>& lockFields() {
  static const std::vector<Field<Globals>> f = {
      Lines<Globals>("AlertPath", [](auto&) -> QStringList& { return AlertPathList; }),
  };
  return f;
}

const std::vector<Field<TFormatOption>>& formatFields() {
  using R = TFormatOption;
  // Only Indent and ItemTrans have a default other than 0.
  static const std::vector<Field<R>> f = {
      Int<R>("Indent", &R::Indent, 4),         Int<R>("ItemReturn", &R::ItemReturn, 0),
      Int<R>("ReservePos", &R::ReservePos, 0), Int<R>("CommaPos", &R::CommaPos, 0),
      Int<R>("AndPos", &R::AndPos, 0),         Int<R>("ReserveTrans", &R::ReserveTrans, 0),
      Int<R>("ItemTrans", &R::ItemTrans, 2),
  };
  return f;
}

const std::vector<Field<TqoDB>>& dbFields() {
  static const std::vector<Field<TqoDB>> f = {Text<TqoDB>("AutoConfPath", &TqoDB::AutoConfPath)};
  return f;
}

// A password value: scrambled in the registry, plain in its record. A password that has not
// changed keeps the scrambled text it has, so that an exit rewrites the file as it was.
template <class R>
Field<R> Password(const char* name, QString R::*access) {
  // The name and the member pointer are captured by value, since both functions outlive this call
  // inside a static table.
  const QString n = QString::fromUtf8(name);
  return {n,
          [=](const TqoRegistry& reg, R& r) {
            r.*access = UnscramblePassword(reg.GetString(n, QString()));
          },
          [=](TqoRegistry& reg, const R& r) {
            // The settings are read before they are written: the stored text is unscrambled and
            // compared with the record. If the two agree, that same text is written back;
            // otherwise the record's password is scrambled anew.
            const QString stored = reg.GetString(n, QString());
            // A missing value reads as empty and never counts as unchanged, so the first save
            // always writes a newly scrambled text.
            const bool same = !stored.isEmpty() && UnscramblePassword(stored) == r.*access;
            reg.WriteString(n, same ? stored : ScramblePassword(r.*access));
          }};
}

const std::vector<Field<TTraceOption>>& traceFields() {
  static const std::vector<Field<TTraceOption>> f = {
      Lines<TTraceOption>("Path", &TTraceOption::Path),
      Password<TTraceOption>("PlanPass", &TTraceOption::PlanPass)};
  return f;
}

// One table serves both data pump records, as they share a type. The section key and the record
// given to io() keep the export and import passwords apart.
const std::vector<Field<TDataPumpOption>>& dataPumpFields() {
  static const std::vector<Field<TDataPumpOption>> f = {
      Password<TDataPumpOption>("Pass", &TDataPumpOption::Pass)};
  return f;
}

// Sections kept without a user whose values the program does not name: the key is opened
// (created) and closed like the others, and whatever it holds stays as it is.
const std::vector<Field<Globals>>& noFields() {
  static const std::vector<Field<Globals>> f;
  return f;
}

// Hides the record type behind two plain functions, so that sections with different records fit in
// one map. The order matters to io(), which fills load first and save second.
struct SectionIO {
  std::function<void()> load, save;
};

// The table and the record are captured by reference and must outlive the result; passing a
// temporary for either would leave the functions with a dangling reference. The key is copied, as
// it may be a temporary.
template <class R>
SectionIO io(const QString& key, const std::vector<Field<R>>& fields, R& record) {
  return {[&fields, &record, key] { LoadSection(key, fields, record); },
          [&fields, &record, key] { SaveSection(key, fields, record); }};
}

const std::map<QString, SectionIO>& sections() {
  // Static for the same reason: the bound functions keep a reference to this placeholder.
  static Globals globals;
  // The key appears twice in an entry: the first is what callers look up, the second is the
  // section that is read and written. Keep them equal, or a lookup would reach another section's
  // stored values.
  static const std::map<QString, SectionIO> s = {
      {"PRINTOPTION", io("PRINTOPTION", printFields(), PrintOption)},
      {"TEXTOUT", io("TEXTOUT", scriptFields(), ScriptOption)},
      {"EXPORT", io("EXPORT", exportFields(), ExpOption)},
      {"IMPORT", io("IMPORT", importFields(), ImpOption)},
      {"EXPORT_DP", io("EXPORT_DP", dataPumpFields(), ExpDPOption)},
      {"IMPORT_DP", io("IMPORT_DP", dataPumpFields(), ImpDPOption)},
      {"LOADER", io("LOADER", loaderFields(), LoadOption)},
      {"STATSPACK", io("STATSPACK", noFields(), globals)},
      {"TRACE", io("TRACE", traceFields(), TraceOption)},
      {"COMP", io("COMP", compFields(), CompOption)},
      {"PERFORM", io("PERFORM", performFields(), globals)},
      {"LOCK", io("LOCK", lockFields(), globals)},
      {"FORMAT", io("FORMAT", formatFields(), FormatOption)},
      {"DBTEST", io("DBTEST", noFields(), globals)},
      {"DB", io("DB", dbFields(), AppDB)},
  };
  return s;
}

// The match is exact, including case: "Format" does not find "FORMAT". An unknown key is a
// programming error and throws instead of being skipped. The returned reference stays valid
// because the map is static and const.
const SectionIO& section(const QString& key) {
  const auto it = sections().find(key);
  if (it == sections().end())
    throw std::logic_error("unknown settings section " + key.toStdString());
  return it->second;
}

}  // namespace

// Fills the record bound to the section from the settings; throws std::logic_error for a key the
// map lacks.
void LoadToolSection(const QString& key) {
  section(key).load();
}

// Writes the section's record as it stands now, so a record cleared or not yet loaded would
// replace the saved values with its own.
void SaveToolSection(const QString& key) {
  section(key).save();
}

// Puts the records back to their initial state in memory and leaves the stored settings alone. The
// defaults in the field tables, such as the margin of 20, are not consulted here; they belong to
// loading. Assigning in place keeps the references held by the section map valid. A new option
// record needs its own line here.
void ClearToolOptionRecords() {
  PrintOption = {};
  ScriptOption = {};
  ExpOption = {};
  ImpOption = {};
  LoadOption = {};
  CompOption = {};
  LastAutoSave = 0;
  FormatOption = {};
  AppDB = {};
  TraceOption = {};
  ExpDPOption = {};
  ImpDPOption = {};
}
