/*
 * Gathers what decides the wording of a DDL text into one TObjectTextOptions, from a window in
 * TextOptionsOf or for a script run in ScriptTextOptions; its methods then write names and schema
 * prefixes accordingly. The remaining functions produce the statements for an object's comment,
 * owner and privileges. OwnerAndPrivilegeLines changes the global ScriptOption for the length of
 * its call.
 */
#include "editors/objects/objecttext.h"

#include "platform/db/fdconnection.h"
#include "platform/ui/textfile.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "services/qosub_tooloptions.h"
#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QBuffer>

namespace {

// Gives an empty string without a window or connection, so the option builders also work with a
// null owner.
QString Param(TfrmObject* Owner, const char* Name) {
  return Owner && Owner->dbsMain ? Owner->dbsMain->Params.Values(QLatin1String(Name)) : QString();
}

}  // namespace

QString TObjectTextOptions::SchemaPrefix(const QString& Schema) const {
  if (Script) {
    // With Owner 1 and the default schema "public", an object in "public" gets no prefix while one
    // in "sales" does.
    if (Owner == 1 && Schema.trimmed() == DefaultSchema.trimmed()) return QString();
    if (Owner != 0 && Owner != 1) return QString();
  }
  // Without this test an empty schema would still put a dot before the name.
  if (Schema.trimmed().isEmpty()) return QString();
  return Quote(Schema) + u'.';
}

QString TObjectTextOptions::Quote(const QString& Name) const {
  return QuoteObjectName(Name, UseLowerName);
}

QString TObjectTextOptions::QuoteEdited(const QString& Name) const {
  return Typed ? QuoteTypedName(Name, UseLowerName) : QuoteObjectName(Name, UseLowerName);
}

TObjectTextOptions TextOptionsOf(const TqoForm* Form) {
  TObjectTextOptions options;
  TfrmObject* owner = Form->OwnerForm();
  options.Script = Form->SourceMode == smText;
  // Copied for a shown window too, but SchemaPrefix looks at it only when Script is set.
  options.Owner = ScriptOption.Owner;
  options.DefaultSchema = Param(owner, "MetaDefSchema");
  options.User = Param(owner, "User_Name");
  options.UseLowerName = Form->UseLowerName();
  options.DBVer = owner ? owner->DBVer : 0;
  options.IsEDB = owner && owner->g_bPostgresPlus;
  return options;
}

TObjectTextOptions ScriptTextOptions(TfrmObject* Owner) {
  return ScriptTextOptions(Owner, ScriptOption);
}

TObjectTextOptions ScriptTextOptions(TfrmObject* Owner, const TScriptOption& Options) {
  TObjectTextOptions options;
  options.Script = true;
  options.Owner = Options.Owner;
  options.DefaultSchema = Param(Owner, "MetaDefSchema");
  options.User = Param(Owner, "User_Name");
  // There is no window to ask here, so the application-wide name case applies.
  options.UseLowerName = AppOption.UseLowerName;
  options.DBVer = Owner ? Owner->DBVer : 0;
  options.IsEDB = Owner && Owner->g_bPostgresPlus;
  return options;
}

void AppendObjectComment(QStringList& Lines, const QString& What, const QString& Comment) {
  if (Comment.isEmpty()) return;
  Lines << QStringLiteral("COMMENT ON ") + What + QStringLiteral(" IS ") + QuoteLiteral(Comment)
        << QStringLiteral(";");
}

QStringList OwnerAndPrivilegeLines(TfrmObject* Connection, const QString& Keyword,
                                   const QString& Object, const QString& Owner,
                                   const QString& Schema, const QString& Name, const QString& Kind,
                                   const QString& OID) {
  QStringList lines;
  if (!Owner.isEmpty() && Owner != Param(Connection, "User_Name"))
    lines << QStringLiteral("ALTER ") + Keyword + u' ' + Object + QStringLiteral(" OWNER TO ") +
                 QuoteObjectName(Owner, false)
          << QStringLiteral(";");
  // The privilege output names the object as script output does: here always with its schema,
  // since the statements run on the editor's own connection.
  const int owner = ScriptOption.Owner;
  // The option is global, so it is put back by a destructor: that also happens when OutputGrant
  // throws, and later scripts keep the user's setting.
  ScriptOption.Owner = 0;
  struct TRestore {
    int value;
    ~TRestore() { ScriptOption.Owner = value; }
  } restore{owner};
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  Connection->OutputGrant(Schema, Name, buffer, 1, Kind, OID);
  // The bytes must be decoded with the encoding OutputGrant wrote them in, or names outside ASCII
  // would be garbled.
  lines << SplitLines(DecodeText(buffer.data(), GetFileEncoding()));
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}
