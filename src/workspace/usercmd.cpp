/*
 * Turns a data folder's definition files into names, paths and parsed elements, and a user
 * command's text into the SQL for one object. DefinitionFile leads a name from DefinitionNames
 * back to a path that ReadDefinition can open. ExpandUserCommand does the expansion in one pass
 * with a stack of contexts: ReadPlaceholder finds what an "&" stands for, Expanded writes the
 * value as the innermost context requires, and DollarTagAt recognizes the start of a dollar-quoted
 * body. The context has to be right before a placeholder is reached, since it alone decides how
 * the value is quoted.
 */
#include "workspace/usercmd.h"

#include "platform/exceptions.h"
#include "services/qosub_globals.h"
#include "services/qosub_quote.h"

#include <QCollator>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// ProgramDataDir is joined as it stands, so it has to end with a separator.
QString UserCommandFolder() {
  return ProgramDataDir + QStringLiteral("USERCMD/");
}

QString ReportFolder() {
  return ProgramDataDir + QStringLiteral("xlsdef/");
}

QStringList DefinitionNames(const QString& Folder, const QString& Extension) {
  const QDir folder(Folder);
  QStringList names;
  // Name filters ignore letter case; hidden files are not listed.
  for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*") + Extension},
                                                    QDir::Files | QDir::Readable, QDir::NoSort))
    names.append(file.fileName().chopped(Extension.size()));
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // The directory is read unsorted; names that differ only in letter case compare equal and keep
  // the order in which it gave them.
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names;
}

QString DefinitionFile(const QString& Folder, const QString& Name, const QString& Extension) {
  const QString exact = Folder + Name + Extension;
  if (QFileInfo::exists(exact)) return exact;
  // Needed where file names are case-sensitive: "a.CMD" is found for "a" and ".cmd". The equal
  // length keeps out "a.b.cmd", which also starts and ends as wanted.
  const QString wanted = Name + Extension;
  for (const QString& file : QDir(Folder).entryList(QDir::Files))
    if (file.size() == wanted.size() && file.startsWith(Name) &&
        file.endsWith(Extension, Qt::CaseInsensitive))
      return Folder + file;
  // With no match the caller still gets a path, and opening it then fails in ReadDefinition.
  return exact;
}

std::optional<QDomElement> ReadDefinition(const QString& File, const QString& Child,
                                          double MissingVersion) {
  QFile file(File);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QDomDocument document;
  if (!document.setContent(&file)) return std::nullopt;
  const QDomElement root = document.documentElement();
  if (root.tagName() != QLatin1String("QODOC")) return std::nullopt;
  bool numeric = false;
  double version = root.attribute(QStringLiteral("QODOC-VERSION")).trimmed().toDouble(&numeric);
  // A missing attribute reads as empty text, which is no number either, so a MissingVersion above
  // 2 refuses files without a version.
  if (!numeric) version = MissingVersion;
  if (version > 2) return std::nullopt;
  return root.firstChildElement(Child);
}

std::optional<bool> BoolOfText(const QString& Text) {
  const QString text = Text.trimmed();
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  bool numeric = false;
  const double number = text.toDouble(&numeric);
  if (numeric) return number != 0;
  return std::nullopt;
}

int IntAttribute(const QDomElement& Element, const QString& Name) {
  bool ok = false;
  // toInt also fails on "1.5" and on a number too large for an int, so both give 0.
  const int value = Element.attribute(Name).trimmed().toInt(&ok);
  return ok ? value : 0;
}

// Not interchangeable with a stable sort, because a swap can carry an entry past others of its own
// number: A=2, B=2, C=1 becomes C, B, A, where a stable sort would give C, A, B.
QStringList OrderUserCommands(const QList<QPair<QString, int>>& Entries) {
  QList<QPair<QString, int>> entries = Entries;
  for (qsizetype i = 0; i + 1 < entries.size(); ++i)
    for (qsizetype j = i + 1; j < entries.size(); ++j)
      if (entries[j].second < entries[i].second) std::swap(entries[i], entries[j]);
  QStringList names;
  for (const auto& entry : entries) names.append(entry.first);
  return names;
}

namespace {

// Where a placeholder stands in the command's text.
enum class TContext { Code, Literal, EscapeLiteral, Identifier, LineComment, BlockComment };

// What a placeholder stands for.
enum class TValueKind { Name, Keyword, Value };

struct TPlaceholder {
  qsizetype Length = 0;  // of the placeholder's text, "&" included; 0 for no placeholder
  bool Raw = false;
  TValueKind Kind = TValueKind::Value;
  QString Value;
};

bool IsIdentifierChar(QChar c) {
  return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The placeholder that begins at At (an "&"), if any.
TPlaceholder ReadPlaceholder(const QString& Text, qsizetype At, const QString& Caption,
                             const QStringList& SubItems) {
  // Length stays 0 until a name or number matches, even after "RAW:" was read, so callers must
  // test Length and not Raw.
  TPlaceholder p;
  qsizetype i = At + 1;
  static const QString kRaw = QStringLiteral("RAW:");
  if (QStringView(Text).mid(i, kRaw.size()).compare(kRaw, Qt::CaseInsensitive) == 0) {
    p.Raw = true;
    i += kRaw.size();
  }
  const auto word = [&](const char* name) {
    const QLatin1String w(name);
    return QStringView(Text).mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0;
  };
  if (word("NAME")) {
    // Length counts from the "&": for "&RAW:NAME" i is At + 5, which gives 9. No word end is
    // required, so "&NAMES" is the caption followed by "S".
    p = {i + 4 - At, p.Raw, TValueKind::Name, Caption};
  } else if (word("OWNER")) {
    p = {i + 5 - At, p.Raw, TValueKind::Name, SubItems.value(0)};
  } else if (word("TYPE")) {
    p = {i + 4 - At, p.Raw, TValueKind::Keyword, SubItems.value(1)};
  } else {
    // The longest run of digits that numbers a sub item (or is 0).
    qsizetype end = i;
    while (end < Text.size() && Text[end].isDigit() && Text[end].unicode() < 0x80) ++end;
    // Drops digits from the end until the number fits: with 13 sub items "&130" gives sub item 12
    // and leaves "0" as text. A number too long for toLongLong is shortened the same way.
    for (; end > i; --end) {
      bool ok = false;
      const qsizetype n = Text.mid(i, end - i).toLongLong(&ok);
      if (!ok || n > SubItems.size()) continue;
      p.Length = end - At;
      p.Value = n == 0 ? Caption : SubItems.value(n - 1);
      p.Kind = n <= 1 ? TValueKind::Name : n == 2 ? TValueKind::Keyword : TValueKind::Value;
      break;
    }
  }
  return p;
}

// A kind keyword of the object list ("TABLE", "MATERIALIZED VIEW"): letters and blanks only.
bool IsKeyword(const QString& Value) {
  if (Value.isEmpty() || Value.startsWith(u' ') || Value.endsWith(u' ')) return false;
  for (const QChar c : Value)
    if (!((c >= u'A' && c <= u'Z') || c == u' ')) return false;
  return true;
}

QString Expanded(const TPlaceholder& P, TContext Context) {
  if (P.Raw) return P.Value;
  QString v = P.Value;
  switch (Context) {
    case TContext::Code:
      if (P.Kind == TValueKind::Name) return QuoteObjectName(v);
      // The keyword goes in unquoted, so IsKeyword admits only capitals A to Z and inner blanks;
      // "table" in small letters becomes a literal.
      if (P.Kind == TValueKind::Keyword && IsKeyword(v)) return v;
      return QuoteLiteral(v);
    case TContext::Literal:
      return v.replace(u'\'', QStringLiteral("''"));
    case TContext::EscapeLiteral:
      return v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''"));
    case TContext::Identifier:
      return v.replace(u'"', QStringLiteral("\"\""));
    case TContext::LineComment:
      // A line break would end the comment and make the rest of the value SQL.
      return QuoteObjectName(v).replace(u'\r', u' ').replace(u'\n', u' ');
    case TContext::BlockComment:
      // Both marks are broken up because PostgreSQL nests block comments: an opening one in the
      // value would swallow the text after the comment's own end.
      return QuoteObjectName(v)
          .replace(QStringLiteral("*/"), QStringLiteral("* /"))
          .replace(QStringLiteral("/*"), QStringLiteral("/ *"));
  }
  return QuoteLiteral(v);
}

// The tag of a dollar quote that begins at At ("$$" or "$tag$"); empty when none does.
QString DollarTagAt(const QString& Text, qsizetype At) {
  if (At > 0 && IsIdentifierChar(Text[At - 1])) return QString();  // "$" inside a name: a$b
  qsizetype i = At + 1;
  while (i < Text.size() && Text[i] != u'$') {
    const QChar c = Text[i];
    // A digit cannot come first, so the parameter "$1" opens no quote.
    if (!(c.isLetter() || c == u'_' || (i > At + 1 && c.isDigit()))) return QString();
    ++i;
  }
  return i < Text.size() ? Text.mid(At, i - At + 1) : QString();
}

}  // namespace

QString ExpandUserCommand(const QString& SQL, const QString& Caption, const QStringList& SubItems) {
  // One pass over the command's text, following its quotes and comments; a dollar-quoted body is
  // followed as the statements it holds, inside quotes of its own, until its closing tag.
  struct TFrame {
    TContext Context;
    QString Tag;    // the closing tag of the dollar quote this frame is the body of
    int Depth = 0;  // nesting of block comments
  };
  // The bottom frame has no tag and is not removed: closing a dollar quote keeps at least frame 0,
  // and only quote and comment frames are popped. So stack.last() is valid throughout.
  QList<TFrame> stack{{TContext::Code, QString()}};
  QString out;
  out.reserve(SQL.size());
  qsizetype i = 0;
  const auto startsWith = [&](const QString& s) {
    return QStringView(SQL).mid(i, s.size()) == QStringView(s);
  };
  while (i < SQL.size()) {
    // A dollar quote ends at its tag wherever that stands in its body: the outermost first.
    bool closed = false;
    for (qsizetype f = 1; f < stack.size(); ++f) {
      if (stack[f].Tag.isEmpty() || !startsWith(stack[f].Tag)) continue;
      out += stack[f].Tag;
      i += stack[f].Tag.size();
      // Drops the body's frame with everything opened inside it, such as a literal still unclosed
      // at the tag.
      stack.resize(f);
      closed = true;
      break;
    }
    if (closed) continue;
    // This reference dangles once the stack grows or shrinks, so nothing below may use it after an
    // append or removeLast.
    TFrame& top = stack.last();
    const QChar c = SQL[i];
    if (c == u'&') {
      const TPlaceholder p = ReadPlaceholder(SQL, i, Caption, SubItems);
      // An "&" that begins no placeholder falls through and is copied like any other character.
      if (p.Length > 0) {
        const QString value = Expanded(p, top.Context);
        // Tests the value as expanded against the tags of all enclosing bodies, since the server
        // ends a body at its tag even within inner quotes.
        if (!p.Raw)
          for (const TFrame& frame : stack)
            if (!frame.Tag.isEmpty() && value.contains(frame.Tag))
              throw Exception(QStringLiteral("置換変数の値 ") + QuoteLiteral(p.Value) +
                              QStringLiteral(" はドル引用符 ") + frame.Tag +
                              QStringLiteral(" の中に置けないため、コマンドを実行できません。"));
        out += value;
        i += p.Length;
        continue;
      }
    }
    out += c;
    ++i;
    const QChar next = i < SQL.size() ? SQL[i] : QChar();
    switch (top.Context) {
      case TContext::Code:
        if (c == u'\'') {
          // i is already past the quote, so i - 2 is the character before it. In "like'x'" the "e"
          // follows "k" and belongs to a word, so the literal is a plain one.
          const bool escape = i >= 2 && (SQL[i - 2] == u'E' || SQL[i - 2] == u'e') &&
                              (i < 3 || !IsIdentifierChar(SQL[i - 3]));
          stack.append({escape ? TContext::EscapeLiteral : TContext::Literal, QString()});
        } else if (c == u'"') {
          stack.append({TContext::Identifier, QString()});
        } else if (c == u'-' && next == u'-') {
          out += next;
          ++i;
          stack.append({TContext::LineComment, QString()});
        } else if (c == u'/' && next == u'*') {
          out += next;
          ++i;
          stack.append({TContext::BlockComment, QString(), 1});
        } else if (c == u'$') {
          const QString tag = DollarTagAt(SQL, i - 1);
          if (!tag.isEmpty()) {
            // The first "$" is already copied: for "$fn$" three more characters follow, and i
            // moves on by 3.
            out += tag.mid(1);
            i += tag.size() - 1;
            stack.append({TContext::Code, tag});
          }
        }
        break;
      case TContext::Literal:
      case TContext::Identifier: {
        const QChar quote = top.Context == TContext::Literal ? u'\'' : u'"';
        if (c != quote) break;
        if (next == quote) {  // a doubled quote stands for one
          out += next;
          ++i;
        } else {
          stack.removeLast();
        }
        break;
      }
      case TContext::EscapeLiteral:
        // The escaped character is copied unread, so \' does not end the literal and an "&" after
        // a backslash starts no placeholder.
        if (c == u'\\' && i < SQL.size()) {
          out += next;
          ++i;
        } else if (c == u'\'') {
          if (next == u'\'') {
            out += next;
            ++i;
          } else {
            stack.removeLast();
          }
        }
        break;
      case TContext::LineComment:
        if (c == u'\n' || c == u'\r') stack.removeLast();
        break;
      case TContext::BlockComment:
        if (c == u'/' && next == u'*') {
          out += next;
          ++i;
          ++top.Depth;
        } else if (c == u'*' && next == u'/') {
          out += next;
          ++i;
          if (--top.Depth == 0) stack.removeLast();
        }
        break;
    }
  }
  // A quote or comment still open at the end is no error; the text is returned as far as it goes.
  return out;
}
