#include "fderrors.h"

#include "pgcodec.h"

#include <libpq-fe.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

EFDDBEngineException::EFDDBEngineException(Details d)
    : EDatabaseError(d.lead.isEmpty()      ? fd::ErrorText(d)
                     : d.primary.isEmpty() ? d.lead
                                           : d.lead + QStringLiteral("\n\n") + fd::ErrorText(d)),
      d_(std::move(d)) {}

EFDDBEngineException EFDDBEngineException::WithLead(const QString& lead) const {
  Details d = d_;
  d.lead = lead;
  return EFDDBEngineException(std::move(d));
}

EFDDBEngineException EFDDBEngineException::AtPosition(const QString& Sql, int Position) const {
  Details d = d_;
  d.position = Position > 0 ? Position : 0;
  d.excerpt = d.position > 0 ? fd::PositionExcerpt(Sql, d.position) : QString();
  return EFDDBEngineException(std::move(d));
}

namespace fd {

EFDDBEngineException::Details ErrorDetails(const pg_result* res, const PgCodec& codec,
                                           const QString& fallbackMessage) {
  auto field = [&](int code) -> QString {
    if (!res) return QString();
    const char* v = PQresultErrorField(res, code);
    return v ? codec.Decode(v, int(qstrlen(v))) : QString();
  };
  EFDDBEngineException::Details d;
  d.severity = field(PG_DIAG_SEVERITY_NONLOCALIZED);
  if (d.severity.isEmpty()) d.severity = field(PG_DIAG_SEVERITY);
  d.sqlState = field(PG_DIAG_SQLSTATE);
  d.primary = field(PG_DIAG_MESSAGE_PRIMARY);
  d.detail = field(PG_DIAG_MESSAGE_DETAIL);
  d.hint = field(PG_DIAG_MESSAGE_HINT);
  d.context = field(PG_DIAG_CONTEXT);
  d.internalQuery = field(PG_DIAG_INTERNAL_QUERY);
  d.internalPosition = field(PG_DIAG_INTERNAL_POSITION).toInt();
  d.position = field(PG_DIAG_STATEMENT_POSITION).toInt();
  if (d.primary.isEmpty()) {
    // libpq's own failures (lost connection, out of memory) carry only a text, formatted
    // "SEVERITY:  message"; keep its severity when it has one. Its words about a socket that
    // went away are told as a loss is told.
    const LossWords loss = DescribeLoss(fallbackMessage);
    QString text = !loss.socketOnly        ? loss.detail
                   : loss.detail.isEmpty() ? loss.cause
                                           : loss.cause + u'\n' + loss.detail;
    const int colon = text.indexOf(':');
    const QString head = colon > 0 ? text.left(colon) : QString();
    if (head == "FATAL" || head == "ERROR" || head == "PANIC") {
      if (d.severity.isEmpty()) d.severity = head;
      text = text.mid(colon + 1).trimmed();
    }
    d.primary = text;
  }
  if (d.severity.isEmpty()) d.severity = "ERROR";
  return d;
}

namespace {

// libpq's own lines about the socket, as it writes them after whatever the server said last.
bool SocketWords(const QString& line) {
  static const char* const kWords[] = {"server closed the connection unexpectedly",
                                       "could not receive data from server",
                                       "could not send data to server",
                                       "SSL SYSCALL error",
                                       "SSL error",
                                       "SSL connection has been closed unexpectedly",
                                       "no connection to the server",
                                       "connection not open",
                                       "lost synchronization with server",
                                       "unexpected EOF",
                                       "invalid socket"};
  for (const char* words : kWords)
    if (line.startsWith(QLatin1String(words))) return true;
  return false;
}

// Whether such a line adds anything to the program's words. That the server closed the socket
// "unexpectedly", "terminated abnormally", is not what happened when a network or an
// administrator ended it, so it is not said at all; that nothing is connected any more (or that
// the socket is gone) is the program's first line already. A reset, a time-out or a TLS failure
// tells the network's side of it.
bool SaysWhatHappened(const QString& line) {
  for (const char* words : {"server closed the connection", "no connection to the server",
                            "invalid socket", "connection not open"})
    if (line.startsWith(QLatin1String(words))) return false;
  return true;
}

}  // namespace

LossWords DescribeLoss(const QString& LibpqText) {
  QStringList server, socket;
  bool indented = false;
  for (const QString& line : LibpqText.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty()) continue;
    // libpq indents its guess at the cause below the line it belongs to.
    if (indented && line.startsWith(QLatin1Char('\t'))) continue;
    indented = false;
    QString text = line.trimmed();
    // libpq writes its severity with two blanks ("FATAL:  ..."), the server's message has one;
    // a loss told as an error may carry a severity in front of libpq's words.
    static const QRegularExpression head(QStringLiteral("^([^:\\s]+):\\s+"));
    const QRegularExpressionMatch m = head.match(text);
    const QString rest = m.hasMatch() ? text.mid(m.capturedLength()) : text;
    if (SocketWords(rest)) {
      indented = true;
      if (SaysWhatHappened(rest)) socket << rest;
      continue;
    }
    if (m.hasMatch()) text = m.captured(1) + QStringLiteral(": ") + rest;
    server << text;
  }
  LossWords words;
  // Whatever the server said as the session ended is its reason (an administrator's command, a
  // restart, a time-out, the crash of another backend); without a word of it, the link broke.
  words.cause =
      server.isEmpty()
          ? QStringLiteral(
                "サーバーとの通信が途中で切れました（ネットワークの切断、またはサーバーの"
                "異常終了が考えられます）。")
          : QStringLiteral(
                "サーバーがこのセッションを終了しました（管理者による終了、サーバーの再起動"
                "や停止、タイムアウトなど）。理由はサーバーのメッセージのとおりです。");
  words.detail = (server + socket).join(QLatin1Char('\n'));
  words.socketOnly = server.isEmpty();
  return words;
}

QString LossPrimary(const QString& Detail) {
  const QString first = Detail.section(QLatin1Char('\n'), 0, 0);
  for (const char* head : {"FATAL: ", "ERROR: ", "PANIC: "})
    if (first.startsWith(QLatin1String(head))) return Detail.mid(qstrlen(head));
  return Detail;
}

namespace {

// Columns a character takes in a fixed-pitch font: two for the wide characters of East Asian
// scripts (kana, kanji, hangul, full-width forms), one for the others.
int DisplayWidth(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The lines of a text a message carries under a heading ("DETAIL: ..."), the later lines as
// the server wrote them.
void AddPart(QStringList& lines, const char* heading, const QString& text) {
  if (!text.isEmpty()) lines << QLatin1String(heading) + text;
}

}  // namespace

QString ErrorText(const EFDDBEngineException::Details& d) {
  QStringList lines{d.severity + QStringLiteral(": ") + d.primary};
  // The place in the caller's statement, or else in the statement a function ran.
  QString excerpt = d.excerpt;
  if (excerpt.isEmpty() && d.position <= 0 && d.internalPosition > 0)
    excerpt = PositionExcerpt(d.internalQuery, d.internalPosition);
  if (!excerpt.isEmpty()) lines << excerpt;
  AddPart(lines, "DETAIL: ", d.detail);
  AddPart(lines, "HINT: ", d.hint);
  AddPart(lines, "QUERY: ", d.internalQuery);
  AddPart(lines, "CONTEXT: ", d.context);
  return lines.join(QLatin1Char('\n'));
}

QString PositionExcerpt(const QString& Sql, int Position) {
  // One past the last character is the end of the input ("syntax error at end of input").
  const qsizetype at = qsizetype(Position) - 1;
  if (Position < 1 || at > Sql.size()) return QString();
  const qsizetype begin = Sql.lastIndexOf(u'\n', at == 0 ? 0 : at - 1) + 1;
  qsizetype end = begin;
  while (end < Sql.size() && Sql.at(end) != u'\n' && Sql.at(end) != u'\r') ++end;
  const int lineNumber = int(Sql.left(begin).count(u'\n')) + 1;

  // The line as characters with their columns; the caret goes under the one at the position.
  struct Char {
    QString text;
    int width;
  };
  std::vector<Char> chars;
  int caret = -1, column = 0;
  for (qsizetype i = begin; i < end;) {
    const bool pair = Sql.at(i).isHighSurrogate() && i + 1 < end && Sql.at(i + 1).isLowSurrogate();
    const qsizetype n = pair ? 2 : 1;
    if (i <= at && at < i + n) caret = int(chars.size());
    const char32_t c =
        pair ? QChar::surrogateToUcs4(Sql.at(i), Sql.at(i + 1)) : Sql.at(i).unicode();
    chars.push_back(c == U'\t' ? Char{QStringLiteral(" "), 1}
                               : Char{Sql.mid(i, n), DisplayWidth(c)});
    i += n;
  }
  if (caret < 0) caret = int(chars.size());  // the position is the end of the line
  std::vector<int> columns;
  for (const Char& c : chars) {
    columns.push_back(column);
    column += c.width;
  }
  const int total = column;
  const int caretColumn = caret < int(columns.size()) ? columns[size_t(caret)] : total;

  // A long line is cut around the position, keeping a little of what follows it.
  constexpr int kDisplay = 60, kRightMargin = 10;
  int from = 0, to = total;
  if (total > kDisplay) {
    if (caretColumn + kRightMargin > kDisplay) from = caretColumn + kRightMargin - kDisplay;
    to = std::min(total, from + kDisplay);
  }
  QString text;
  int shownCaret = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (columns[i] < from || columns[i] + chars[i].width > to) continue;
    text += chars[i].text;
  }
  if (from > 0) {
    // The first character shown may start after the cut when a wide one straddles it.
    int first = to;
    for (size_t i = 0; i < chars.size(); ++i)
      if (columns[i] >= from) {
        first = columns[i];
        break;
      }
    text.prepend(QStringLiteral("..."));
    shownCaret = 3 + caretColumn - first;
  } else {
    shownCaret = caretColumn;
  }
  if (to < total) text += QStringLiteral("...");
  const QString head = QStringLiteral("LINE %1: ").arg(lineNumber);
  return head + text + u'\n' + QString(head.size() + shownCaret, u' ') + u'^';
}

namespace {

QString WithNewlines(QString Text) {
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace(u'\r', u'\n');
  return Text;
}

}  // namespace

WrappedSql& WrappedSql::Own(const QString& Text) {
  text_ += WithNewlines(Text);
  endsWithUser_ = Text.isEmpty() && endsWithUser_;
  return *this;
}

WrappedSql& WrappedSql::User(const QString& Text) {
  const QString text = WithNewlines(Text);
  users_.push_back(Piece{text_.size(), text.size()});
  text_ += text;
  endsWithUser_ = true;
  return *this;
}

EFDDBEngineException WrappedSql::Unwrapped(const EFDDBEngineException& Error) const {
  const int position = Error.Position();
  if (position <= 0) return Error;
  const qsizetype at = position - 1;  // 0-based in text_
  for (const Piece& piece : users_) {
    if (at >= piece.start && at < piece.start + piece.length)
      return Error.AtPosition(text_.mid(piece.start, piece.length), int(at - piece.start) + 1);
    // Past the whole statement is its end ("at end of input"; the query's text may have had a
    // line break put behind it), the end of the user's text only when that text ends it.
    if (at >= text_.size() && endsWithUser_ && &piece == &users_.back())
      return Error.AtPosition(text_.mid(piece.start, piece.length), int(piece.length) + 1);
  }
  return Error.AtPosition(QString(), 0);
}

bool IsMissingCursorError(const QString& message) {
  return (message.contains(QStringLiteral("ERROR: cursor ")) &&
          message.contains(QStringLiteral(" does not exist"))) ||
         (message.contains(QStringLiteral("ERROR: カーソル")) &&
          message.contains(QStringLiteral("は存在しません")));
}

}  // namespace fd
