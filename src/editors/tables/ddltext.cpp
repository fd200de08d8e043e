#include "editors/tables/ddltext.h"

#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "platform/ui/jobs.h"
#include "platform/ui/textfile.h"
#include "services/qosub_codeassist.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_searchpath.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <optional>

QString TTextPool::Of(const QString& Text) {
  if (Text.isEmpty() || Text.size() > kLongest) return Text;
  const auto found = texts_.constFind(Text);
  if (found != texts_.constEnd()) return *found;
  texts_.insert(Text);
  return Text;
}

TDdlOptions DdlOptionsOf(const TqoForm& Form) {
  TDdlOptions options;
  options.Script = Form.SourceMode == smText;
  options.Owner = ScriptOption.Owner;
  options.UseLowerName = Form.UseLowerName();
  if (TfrmObject* owner = Form.OwnerForm()) {
    options.ServerVersion = owner->DBVer;
    if (owner->dbsMain)
      options.DefaultSchema = owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  }
  options.StorageClauses = options.Script ? ScriptOption.Storage : AppOption.ShowStorageSource;
  options.ViewColumns = options.Script ? ScriptOption.ViewCol : AppOption.ShowColumnSource;
  return options;
}

TDdlOptions ScriptDdlOptions(TfrmObject* Owner) {
  return ScriptDdlOptions(Owner, ScriptOption);
}

TDdlOptions ScriptDdlOptions(TfrmObject* Owner, const TScriptOption& Options) {
  TDdlOptions options;
  options.Script = true;
  options.Owner = Options.Owner;
  options.UseLowerName = AppOption.UseLowerName;
  if (Owner) {
    options.ServerVersion = Owner->DBVer;
    if (Owner->dbsMain)
      options.DefaultSchema = Owner->dbsMain->Params.Values(QStringLiteral("MetaDefSchema"));
  }
  options.StorageClauses = Options.Storage;
  options.ViewColumns = Options.ViewCol;
  return options;
}

QString SchemaPrefix(const QString& Schema, const TDdlOptions& Options) {
  if (Options.Script) {
    if (Options.Owner == 1 && Schema.trimmed() == Options.DefaultSchema.trimmed()) return {};
    if (Options.Owner != 0 && Options.Owner != 1) return {};
  }
  if (Schema.trimmed().isEmpty()) return {};
  return QuoteName(Schema, Options) + u'.';
}

bool NamesSchema(const QString& Schema, const TDdlOptions& Options) {
  return !SchemaPrefix(Schema, Options).isEmpty();
}

const QString& TextOrQualified(bool Qualify, const QString& Text, const QString& Qualified) {
  return Qualify && !Qualified.isEmpty() ? Qualified : Text;
}

QString QualifiedWhereDifferent(const QString& Text, const QString& Qualified) {
  return Qualified == Text ? QString() : Qualified;
}

QString QualifiedWhileUnchanged(const QString& Shown, const QString& Read,
                                const QString& Qualified) {
  return Shown.trimmed() == Read.trimmed() ? Qualified : QString();
}

QString QuoteName(const QString& Name, const TDdlOptions& Options) {
  return QuoteObjectName(Name, Options.UseLowerName);
}

QString FormName(const TqoForm& Form, const QString& Name) {
  return QuoteName(Name, DdlOptionsOf(Form));
}

QString QuoteNames(const QStringList& Names, const TDdlOptions& Options) {
  QStringList out;
  for (const QString& name : Names) out << QuoteName(name, Options);
  return out.join(QStringLiteral(", "));
}

QString IdentifierText(const QString& Written) {
  return UnquoteName(Written);
}

QString FiringStateAction(QChar Enabled, const QString& Kind) {
  switch (Enabled.unicode()) {
    case 'D':
      return QStringLiteral("DISABLE ") + Kind;
    case 'A':
      return QStringLiteral("ENABLE ALWAYS ") + Kind;
    case 'R':
      return QStringLiteral("ENABLE REPLICA ") + Kind;
    default:
      return QString();
  }
}

void AppendComment(QStringList& Source, const QString& What, const QString& Comment) {
  if (Comment.isEmpty()) return;
  Source << SplitLines(QStringLiteral("COMMENT ON ") + What + QStringLiteral(" IS ") +
                       QuoteLiteral(Comment))
         << QStringLiteral(";");
}

namespace {

// The rows of a catalog read held at once (see ForEachCatalogRow).
constexpr int kCatalogRowset = 2000;

}  // namespace

void ForEachCatalogRow(TfrmObject* Owner, const QString& SQL, const QStringList& Params,
                       bool EmptySearchPath,
                       const std::function<void(const QStringList& Row)>& Row) {
  if (!Owner || !Owner->dbsMain) throw Exception(QStringLiteral("接続がありません。"));
  // The path is set back only once the query has closed: declared first, it goes last.
  std::optional<TEmptySearchPath> empty;
  if (EmptySearchPath) empty.emplace(Owner->dbsMain);
  TFDQuery query;
  query.SetConnection(Owner->dbsMain);
  query.UpdateOptions.ReadOnly = true;
  // The program's own read of the catalogs: one round trip (its columns come with its rows), and
  // a server that stays silent on it is not waited for without end.
  query.ResourceOptions.CatalogRead = true;
  // A rowset at a time and forward only: the rows handed on leave the query as the next ones
  // come, so that the result of thousands of objects is never held whole beside what the caller
  // makes of it.
  query.FetchOptions.Mode = fmOnDemand;
  query.FetchOptions.RowsetSize = kCatalogRowset;
  query.FetchOptions.Unidirectional = true;
  query.SQL.SetText(SQL);
  for (int i = 0; i < query.Params().Count(); ++i) query.Params()[i].SetAsString(Params.value(i));
  query.Open();
  const int count = query.FieldCount();
  QStringList row;
  for (; !query.Eof(); query.Next()) {
    jobs::GiveTurn();
    row.clear();
    row.reserve(count);
    for (int i = 0; i < count; ++i) row << query.Fields()[i]->AsString();
    Row(row);
  }
  // A result left before its end (another statement took the connection meanwhile) would pass
  // for all the objects there are: the read fails rather than leave some out unsaid.
  const fd::StreamEnd end = query.ReadState();
  query.Close();
  if (end != fd::StreamEnd::Complete)
    throw Exception(QStringLiteral("カタログの読み取りが途中で打ち切られました。"));
}

namespace {

std::vector<QStringList> ReadRows(TfrmObject* Owner, const QString& SQL, const QStringList& Params,
                                  bool EmptySearchPath) {
  std::vector<QStringList> rows;
  ForEachCatalogRow(Owner, SQL, Params, EmptySearchPath,
                    [&rows](const QStringList& row) { rows.push_back(row); });
  return rows;
}

}  // namespace

std::vector<QStringList> ReadCatalogRows(TfrmObject* Owner, const QString& SQL,
                                         const QStringList& Params) {
  return ReadRows(Owner, SQL, Params, false);
}

std::vector<QStringList> ReadQualifiedCatalogRows(TfrmObject* Owner, const QString& SQL,
                                                  const QStringList& Params) {
  return ReadRows(Owner, SQL, Params, true);
}
