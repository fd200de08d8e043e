#include "datatools/fimp_copy.h"

#include "datatools/transfer.h"
#include "platform/exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cstring>

namespace restore {

namespace {

// Read at a time. A line longer than a few pieces (a large value in COPY data) is passed on in
// pieces as it comes, without being held whole; only its start is looked at.
constexpr qint64 kPiece = 4 * 1024 * 1024;
constexpr qsizetype kLongestHeldLine = 4 * kPiece;
// How far the head of a file is looked for its database before the run.
constexpr qint64 kLongestHead = 4 * 1024 * 1024;

const QString kFolderPrefix = QStringLiteral(".tarvenix-restore-");

bool StartsWith(const char* Line, qsizetype Length, const char* Prefix) {
  const qsizetype n = qsizetype(std::strlen(Prefix));
  return Length >= n && std::memcmp(Line, Prefix, size_t(n)) == 0;
}

bool EndsWith(const char* Line, qsizetype Length, const char* Suffix) {
  const qsizetype n = qsizetype(std::strlen(Suffix));
  return Length >= n && std::memcmp(Line + Length - n, Suffix, size_t(n)) == 0;
}

bool IsKey(const QByteArray& Key) {
  if (Key.isEmpty()) return false;
  for (const char c : Key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A double-quoted text at the start of Text with its quotes doubled inside: the text between the
// quotes, and in Rest what follows the closing one; none when it is not closed.
std::optional<QByteArray> Unquote(const QByteArray& Text, QByteArray* Rest) {
  if (!Text.startsWith('"')) return std::nullopt;
  QByteArray out;
  for (qsizetype i = 1; i < Text.size(); ++i) {
    if (Text.at(i) != '"') {
      out += Text.at(i);
      continue;
    }
    if (i + 1 < Text.size() && Text.at(i + 1) == '"') {
      out += '"';
      ++i;
      continue;
    }
    if (Rest) *Rest = Text.mid(i + 1);
    return out;
  }
  return std::nullopt;
}

// The value of a libpq connection string "dbname='...'" (backslash escapes inside the quotes) or
// "dbname=plain"; none for anything else.
std::optional<QByteArray> DbnameOfConnectionString(const QByteArray& Text) {
  if (!Text.startsWith("dbname=")) return std::nullopt;
  const QByteArray value = Text.mid(7);
  if (!value.startsWith('\'')) {
    if (value.isEmpty() || value.contains(' ') || value.contains('\'') || value.contains('\\'))
      return std::nullopt;
    return value;
  }
  QByteArray out;
  for (qsizetype i = 1; i < value.size(); ++i) {
    const char c = value.at(i);
    if (c == '\\' && i + 1 < value.size()) {
      out += value.at(++i);
    } else if (c == '\'') {
      if (i + 1 != value.size()) return std::nullopt;
      return out;
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

// Reads the lines of a plain-format backup: the head's key, the database the head makes and its
// "\connect", the items the comments announce, and the COPY data, in which nothing is looked at.
class TLineReader {
 public:
  TLineReader() = default;

  // Looks at line Number (Line, Length: without its line end; only the start of a very long
  // line), blanking it in place when the file's key or the window's own connection takes its
  // place. True when it is the head's "\connect" to the database it made.
  bool Look(char* Line, qsizetype Length, qint64 Number) {
    const qsizetype length = Length > 0 && Line[Length - 1] == '\r' ? Length - 1 : Length;
    const auto blankOut = [&] { std::memset(Line, ' ', size_t(length)); };
    if (inCopy_) {
      if (length == 2 && Line[0] == '\\' && Line[1] == '.') inCopy_ = false;
      return false;
    }
    if (!keyLooked_) {
      if (length == 0 || StartsWith(Line, length, "--")) return false;
      keyLooked_ = true;
      if (StartsWith(Line, length, "\\restrict ")) {
        const QByteArray key = QByteArray(Line + 10, length - 10).trimmed();
        if (IsKey(key)) {
          key_ = key;
          blankOut();
          return false;
        }
      }
    }
    if (length == 0) return false;
    if (Line[0] == '\\') {
      if (IsKeyLine(Line, length, "\\unrestrict ") || IsKeyLine(Line, length, "\\restrict ")) {
        blankOut();
        return false;
      }
      return LookAtHeadCommand(Line, length, Number, blankOut);
    }
    if (Line[0] == '-') {
      if (StartsWith(Line, length, "-- Name: ") || StartsWith(Line, length, "-- Data for Name: "))
        Announced(Line, length, Number);
      return false;
    }
    if (inHead_ && inDatabase_ && head_.Database.isEmpty() &&
        StartsWith(Line, length, "CREATE DATABASE ")) {
      if (const std::optional<QString> name = CreatedDatabase(QByteArray(Line, length)))
        head_.Database = *name;
      return false;
    }
    if (Line[0] == 'C' && StartsWith(Line, length, "COPY ") &&
        EndsWith(Line, length, " FROM stdin;"))
      inCopy_ = true;
    return false;
  }

  bool HeadDone() const { return !inHead_; }

  const TScriptHead& Head() const { return head_; }
  QList<TScriptMark>& Marks() { return marks_; }

 private:
  // "\restrict <key>" or "\unrestrict <key>" with the file's own key.
  bool IsKeyLine(const char* Line, qsizetype Length, const char* Command) const {
    const qsizetype n = qsizetype(std::strlen(Command));
    return !key_.isEmpty() && Length == n + key_.size() && StartsWith(Line, Length, Command) &&
           std::memcmp(Line + n, key_.constData(), size_t(key_.size())) == 0;
  }

  template <class TBlank>
  bool LookAtHeadCommand(const char* Line, qsizetype Length, qint64 Number, const TBlank& Blank) {
    // Only the meta-commands with which pg_dump connects to the database its head made; every
    // other one is left for psql to refuse (restricted) or run (as the user agreed).
    if (!inHead_ || head_.Database.isEmpty()) return false;
    const QByteArray line(Line, Length);
    if (line == "\\encoding SQL_ASCII") {
      Blank();
      return false;
    }
    if (!line.startsWith("\\connect ")) return false;
    inHead_ = false;
    if (ConnectTarget(line) != head_.Database) return false;
    head_.ConnectLine = Number;
    Blank();
    return true;
  }

  void Announced(const char* Line, qsizetype Length, qint64 Number) {
    std::optional<TRestoreItem> item = ItemOfComment(QString::fromUtf8(Line, Length));
    if (!item) return;
    if (inHead_) {
      // The head ends with its first object other than the database.
      inDatabase_ = item->Kind == QLatin1String("DATABASE");
      if (!inDatabase_) inHead_ = false;
    }
    if (item->Kind != QLatin1String("BLOB")) marks_.append({Number, std::move(*item)});
  }

  bool keyLooked_ = false;
  QByteArray key_;
  bool inCopy_ = false;
  bool inHead_ = true;
  bool inDatabase_ = false;
  TScriptHead head_;
  QList<TScriptMark> marks_;
};

QString ReadError(const QFile& File) {
  return QStringLiteral("ファイルを読み込めません: ") + QDir::toNativeSeparators(File.fileName()) +
         QStringLiteral("\r\n") + File.errorString();
}

// What tells that a file changed: its identity, size and times of change.
struct TFileState {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  timespec Changed{};
  bool operator==(const TFileState& Other) const {
    return Device == Other.Device && Inode == Other.Inode && Size == Other.Size &&
           Modified.tv_sec == Other.Modified.tv_sec && Modified.tv_nsec == Other.Modified.tv_nsec &&
           Changed.tv_sec == Other.Changed.tv_sec && Changed.tv_nsec == Other.Changed.tv_nsec;
  }
};

std::optional<TFileState> StateOf(int Fd) {
  struct stat st {};
  if (::fstat(Fd, &st) != 0) return std::nullopt;
  return TFileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

}  // namespace

std::optional<QString> CreatedDatabase(const QByteArray& Line) {
  if (!Line.startsWith("CREATE DATABASE ")) return std::nullopt;
  const QByteArray rest = Line.mid(16);
  if (rest.startsWith('"')) {
    QByteArray after;
    const std::optional<QByteArray> name = Unquote(rest, &after);
    if (!name || name->isEmpty() || !(after.startsWith(' ') || after.startsWith(';')))
      return std::nullopt;
    return QString::fromUtf8(*name);
  }
  qsizetype end = 0;
  while (end < rest.size() && rest.at(end) != ' ' && rest.at(end) != ';') ++end;
  const QByteArray name = rest.left(end);
  // pg_dump writes a name without quotes only when it needs none: lower-case letters, digits,
  // "_" (and "$" after the first).
  if (name.isEmpty() || (name.at(0) >= '0' && name.at(0) <= '9')) return std::nullopt;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
      return std::nullopt;
  return QString::fromLatin1(name);
}

std::optional<QString> ConnectTarget(const QByteArray& Line) {
  QByteArray rest;
  if (Line.startsWith("\\connect -reuse-previous=on ")) {
    QByteArray after;
    const std::optional<QByteArray> string =
        Unquote(Line.mid(int(std::strlen("\\connect -reuse-previous=on "))), &after);
    if (!string || !after.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> name = DbnameOfConnectionString(*string);
    if (!name || name->isEmpty()) return std::nullopt;
    return QString::fromUtf8(*name);
  }
  if (!Line.startsWith("\\connect ")) return std::nullopt;
  rest = Line.mid(9);
  if (rest.startsWith('"')) {
    QByteArray after;
    const std::optional<QByteArray> name = Unquote(rest, &after);
    if (!name || name->isEmpty() || !after.isEmpty()) return std::nullopt;
    return QString::fromUtf8(*name);
  }
  // A plain name: letters, digits, "_" and "." only, as pg_dump writes it.
  if (rest.isEmpty()) return std::nullopt;
  for (const char c : rest)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '.'))
      return std::nullopt;
  return QString::fromLatin1(rest);
}

TScriptHead ReadScriptHead(const QString& File) {
  QFile file(File);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(ReadError(file));
  TLineReader reader;
  QByteArray carry;
  qint64 line = 1;
  qint64 read = 0;
  while (!reader.HeadDone() && read < kLongestHead) {
    const QByteArray piece = file.read(256 * 1024);
    if (file.error() != QFileDevice::NoError) throw Exception(ReadError(file));
    if (piece.isEmpty()) break;
    read += piece.size();
    carry += piece;
    qsizetype start = 0;
    for (qsizetype lf = carry.indexOf('\n'); lf >= 0 && !reader.HeadDone();
         lf = carry.indexOf('\n', start)) {
      reader.Look(carry.data() + start, lf - start, line++);
      start = lf + 1;
    }
    carry.remove(0, start);
  }
  return reader.Head();
}

TScriptCopy::TScriptCopy(const QString& Source) : source_(Source) {}

TScriptCopy::~TScriptCopy() {
  if (!folder_.isEmpty()) QDir(folder_).removeRecursively();
}

QString TScriptCopy::Prepare(const QString& Parent) {
  QString error;
  // The work folder is made when missing, as for every other file the program keeps there.
  if (!Parent.isEmpty() && QDir().mkpath(Parent))
    folder_ = transfer::MakePrivateFolder(Parent, kFolderPrefix, error);
  if (folder_.isEmpty())
    folder_ = transfer::MakePrivateFolder(QDir::tempPath(), kFolderPrefix, error);
  if (folder_.isEmpty())
    return QStringLiteral("ファイルの複製を置くフォルダを作成できません。\r\n") + error;
  const QString name = QFileInfo(source_).fileName();
  first_ = QDir(folder_).filePath(name);
  second_ = QDir(folder_).filePath(QStringLiteral("connected-") + name);
  return QString();
}

QString TScriptCopy::Make(const std::atomic<bool>& Stop) {
  QFile source(source_);
  if (!source.open(QIODevice::ReadOnly)) return ReadError(source);
  const std::optional<TFileState> before = StateOf(source.handle());
  QFile first(first_);
  QFile second(second_);
  // Owner-only from the start, in an owner-only folder.
  const auto create = [](QFile& File) {
    return File.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::NewOnly) &&
           File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  };
  if (!create(first))
    return QStringLiteral("ファイルの複製を作成できません: ") +
           QDir::toNativeSeparators(first.fileName()) + QStringLiteral("\r\n") +
           first.errorString();
  QFile* out = &first;
  const auto write = [&](const char* Data, qsizetype Size) {
    return Size == 0 || out->write(Data, Size) == Size;
  };
  TLineReader reader;
  QByteArray carry;
  qint64 line = 1;
  bool midLine = false;
  qint64 total = 0;
  bool written = true;
  for (;;) {
    if (Stop.load()) return QStringLiteral("中止しました。");
    const QByteArray read = source.read(kPiece);
    if (source.error() != QFileDevice::NoError) return ReadError(source);
    total += read.size();
    const bool end = read.isEmpty();
    carry += read;
    char* data = carry.data();
    qsizetype start = 0;
    for (;;) {
      qsizetype lf = carry.indexOf('\n', start);
      if (lf < 0 && !end) {
        // Part of a very long line goes on as it is; its start was looked at.
        if (carry.size() - start >= kLongestHeldLine) {
          if (!midLine) reader.Look(data + start, carry.size() - start, line);
          midLine = true;
          written = written && write(data + start, carry.size() - start);
          start = carry.size();
        }
        break;
      }
      if (lf < 0) lf = carry.size();
      if (lf == start && end && lf == carry.size()) break;
      bool connect = false;
      if (!midLine) connect = reader.Look(data + start, lf - start, line);
      midLine = false;
      const qsizetype next = lf < carry.size() ? lf + 1 : lf;
      written = written && write(data + start, next - start);
      start = next;
      if (connect) {
        // The rest goes to the second part, its lines where they were in the file.
        if (!create(second))
          return QStringLiteral("ファイルの複製を作成できません: ") +
                 QDir::toNativeSeparators(second.fileName()) + QStringLiteral("\r\n") +
                 second.errorString();
        out = &second;
        written = written && write(QByteArray(line, '\n').constData(), line);
      }
      ++line;
      if (lf == carry.size()) break;
    }
    carry.remove(0, start);
    if (!written)
      return QStringLiteral("ファイルの複製を書き込めません: ") +
             QDir::toNativeSeparators(out->fileName()) + QStringLiteral("\r\n") +
             out->errorString();
    if (end) break;
  }
  for (QFile* file : {&first, &second})
    if (file->isOpen() && !file->flush())
      return QStringLiteral("ファイルの複製を書き込めません: ") +
             QDir::toNativeSeparators(file->fileName()) + QStringLiteral("\r\n") +
             file->errorString();
  const std::optional<TFileState> after = StateOf(source.handle());
  if (!before || !after || !(*before == *after) || total != before->Size)
    return QStringLiteral(
               "リストアするファイルが読み込み中に変更されました。\r\n%1\r\n"
               "ファイルが書き込まれている最中でないことを確かめてから、もう一度実行して下さい。")
        .arg(QDir::toNativeSeparators(source_));
  head_ = reader.Head();
  marks_ = std::move(reader.Marks());
  return QString();
}

}  // namespace restore
