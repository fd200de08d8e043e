#include "workspace/scripthead.h"

#include "platform/db/fdconnection.h"
#include "platform/ui/filewriter.h"
#include "services/qosub_files.h"
#include "services/qosub_quote.h"
#include "workspace/neighbours.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QVariant>

namespace {

const QString kEnd = QStringLiteral(";");

// The search path a file has so far, kept on the file itself: a schema (a text), the path of the
// session that runs the file (true: the file begins with the head and has set none), or unknown
// (no value: a file added to may have set any).
constexpr const char* kPathProperty = "tarvenixScriptPath";

QByteArray HeadBytes() {
  return EncodeText(JoinLines(ScriptFileHead(GetFileEncoding())), GetFileEncoding(), false);
}

// The file at Path begins with the head already: a script of the program added to before.
bool BeginsWithHead(const QString& Path) {
  QFile file(Path);
  const QByteArray head = HeadBytes();
  return file.open(QIODevice::ReadOnly) && file.read(head.size()) == head;
}

}  // namespace

QString ClientEncodingOf(TTextEncoding Encoding) {
  switch (Encoding) {
    case teSystem:  // the locale's encoding is UTF-8 on this platform
    case teUTF8:
      return QStringLiteral("UTF8");
    case teUTF7:
    case teUTF16LE:
    case teUTF16BE:
      return QString();
  }
  return QStringLiteral("UTF8");
}

QStringList ScriptFileHead(TTextEncoding Encoding) {
  QStringList lines{QStringLiteral("SET standard_conforming_strings = on"), kEnd};
  QString encoding = ClientEncodingOf(Encoding);
  if (encoding.isEmpty()) {
    // psql reads no UTF-16 or UTF-7: the file is converted to UTF-8 first, and is then read so.
    lines << QStringLiteral(
        "-- このファイルの文字コードは PostgreSQL では読めません。UTF-8 に変換してから実行して"
        "下さい。");
    encoding = QStringLiteral("UTF8");
  }
  lines << QStringLiteral("SET client_encoding = ") + QuoteLiteral(encoding) << kEnd
        << QStringLiteral("SET check_function_bodies = false") << kEnd;
  return lines;
}

QStringList ScriptSearchPath(const std::optional<QString>& Schema) {
  if (!Schema) return {};
  // A path of no schema (an empty name can name none); a SET, which every runner of scripts
  // takes, where pg_dump writes a SELECT of set_config.
  if (Schema->isEmpty()) return {QStringLiteral("SET search_path = ''"), kEnd};
  // Always in quotes: the path is read by the server that replays, whatever its key words.
  return {QStringLiteral("SET search_path = ") + QuoteObjectName(*Schema, true), kEnd};
}

std::optional<QString> ScriptPathSchema(int Owner, const QString& DefaultSchema,
                                        const QString& ObjectSchema) {
  Q_UNUSED(ObjectSchema);
  switch (Owner) {
    case 0:
      return QString();
    case 1:
      return DefaultSchema.trimmed().isEmpty() ? QString() : DefaultSchema;
    default:
      return std::nullopt;
  }
}

QString ScriptReadPath(const std::optional<QString>& Pinned, const QString& ObjectSchema) {
  const QString schema = Pinned ? *Pinned : ObjectSchema;
  return schema.isEmpty() ? QString() : QuoteObjectName(schema, true);
}

TScriptReadScope::TScriptReadScope(TFDConnection* Connection, const std::optional<QString>& Pinned,
                                   const QString& ObjectSchema) {
  // Without a session there is nothing to read under a path (the reads that follow say so).
  if (Connection && Connection->Connected())
    path_ = std::make_unique<TEmptySearchPath>(Connection, ScriptReadPath(Pinned, ObjectSchema));
}

TScriptReadScope::~TScriptReadScope() = default;

QString OneScriptTargetRefusal(const QString& Path) {
  const QString path = Path.trimmed();
  if (path.isEmpty() || path == QLatin1String("/"))
    return QStringLiteral("出力先のファイル名を入力して下さい。");
  if (path.endsWith(u'/') || QFileInfo(path).isDir())
    return QStringLiteral("出力先 ") + path +
           QStringLiteral(
               " はフォルダです。スクリプトを一つにまとめる場合は、出力先にファイル名を"
               "指定して下さい。");
  return QString();
}

TFileWriter& OpenScriptFile(TFileSet& Run, const QString& Path, bool Anew, bool Keep) {
  // A file that is added to gets the head too, unless it begins with it: what it held before
  // may be anybody's text.
  const bool head = Anew || (!Run.IsOpen(Path) && !BeginsWithHead(Path));
  TFileWriter& file = Run.Open(Path, Anew, Keep);
  if (head) WriteScriptFileHead(file, Anew);
  return file;
}

void WriteScriptFileHead(QIODevice& File, bool Anew) {
  File.setProperty(kPathProperty, Anew ? QVariant(true) : QVariant());
  WriteScriptText(File, JoinLines(ScriptFileHead(GetFileEncoding())));
}

void SetScriptPath(QIODevice& File, const std::optional<QString>& Schema) {
  const QVariant current = File.property(kPathProperty);
  const bool sessionPath = current.typeId() == QMetaType::Bool;
  if (!Schema) {
    if (sessionPath) return;
    WriteScriptText(File, JoinLines({QStringLiteral("RESET search_path"), kEnd}));
    File.setProperty(kPathProperty, true);
    return;
  }
  if (current.typeId() == QMetaType::QString && current.toString() == *Schema) return;
  WriteScriptText(File, JoinLines(ScriptSearchPath(Schema)));
  File.setProperty(kPathProperty, *Schema);
}
