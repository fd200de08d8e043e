/*
 * Works out, after a restore has ended early, what it left in the database, and words that for the
 * user. For an archive, each progress line of pg_restore becomes a step in a log, and the account
 * is sorted from those steps afterwards. For a plain-format script, the items announced in the
 * file are compared with the line psql stopped on. Both ways fill the same account, from which
 * objects that were there before can then be removed, and this has to happen before the text is
 * made. The kind of an item decides throughout whether it counts as an object, as loaded rows or
 * as neither.
 */
#include "datatools/fimp_account.h"

#include <QRegularExpression>

#include <algorithm>

namespace restore {

namespace {

// Items that make no object of their own: what they do belongs to an object made before them.
bool MakesAnObject(const QString& Kind) {
  // A kind that is not listed counts as an object, so an unfamiliar kind is reported rather than
  // left out.
  static const QStringList settings = {
      QStringLiteral("COMMENT"),        QStringLiteral("ACL"),
      QStringLiteral("DEFAULT ACL"),    QStringLiteral("DEFAULT"),
      QStringLiteral("SEQUENCE SET"),   QStringLiteral("SEQUENCE OWNED BY"),
      QStringLiteral("ENCODING"),       QStringLiteral("STDSTRINGS"),
      QStringLiteral("SEARCHPATH"),     QStringLiteral("DATABASE PROPERTIES"),
      QStringLiteral("SECURITY LABEL"), QStringLiteral("ROW SECURITY"),
  };
  return !settings.contains(Kind);
}

bool LoadsRows(const QString& Kind) {
  return Kind == QLatin1String("TABLE DATA") || Kind == QLatin1String("BLOBS") ||
         Kind == QLatin1String("LARGE OBJECTS") || Kind == QLatin1String("MATERIALIZED VIEW DATA");
}

// An item of a parallel restore as it names it by number: "TABLE DATA t1", "CONSTRAINT t1 t1_pkey".
TRestoreItem ParallelItem(const QString& Text) {
  // A kind that begins with another kind has to stand before it: with "MATERIALIZED VIEW" first,
  // "MATERIALIZED VIEW DATA mv1" would be read as a view named "DATA mv1".
  static const QStringList kinds = {
      QStringLiteral("MATERIALIZED VIEW DATA"), QStringLiteral("TABLE DATA"),
      QStringLiteral("FK CONSTRAINT"),          QStringLiteral("CHECK CONSTRAINT"),
      QStringLiteral("MATERIALIZED VIEW"),      QStringLiteral("SEQUENCE SET"),
      QStringLiteral("SEQUENCE OWNED BY"),      QStringLiteral("DEFAULT ACL"),
      QStringLiteral("INDEX ATTACH"),           QStringLiteral("TABLE ATTACH"),
      QStringLiteral("EVENT TRIGGER"),          QStringLiteral("POLICY"),
  };
  for (const QString& kind : kinds)
    if (Text.startsWith(kind + u' ')) return {kind, Text.mid(kind.size() + 1)};
  // Other kinds are taken as one word, so "CONSTRAINT t1 t1_pkey" gives the kind CONSTRAINT and
  // the name "t1 t1_pkey".
  const qsizetype blank = Text.indexOf(u' ');
  if (blank < 0) return {Text, QString()};
  return {Text.left(blank), Text.mid(blank + 1)};
}

void AddList(QStringList& Lines, const QString& Title, const QList<TRestoreItem>& Items, int Shown,
             bool Names) {
  if (Items.isEmpty()) return;
  // The title gives the full count even when fewer names follow: of 40 items with Shown 15, the
  // title says 40, 15 are named and the last line counts the other 25.
  Lines << Title.arg(Items.size());
  const qsizetype shown = Shown < 0 ? Items.size() : qMin<qsizetype>(Shown, Items.size());
  for (qsizetype i = 0; i < shown; ++i)
    Lines << QStringLiteral("　") + (Names ? Items.at(i).Name : Items.at(i).Text());
  if (shown < Items.size())
    Lines << QStringLiteral("　ほか %1 件（すべては結果ログにあります）").arg(Items.size() - shown);
}

}  // namespace

void TRestoreLog::Begin(TAction Action, const TRestoreItem& Item) {
  steps_.append({Action, Item, false});
}

void TRestoreLog::Line(const QString& Line) {
  // The kind ends at the first blank followed by a quote and may hold blanks itself; the name runs
  // to the last quote of the line, so quotes inside a name stay in it.
  static const QRegularExpression creating(QStringLiteral("^pg_restore: creating (.+?) \"(.*)\"$"));
  static const QRegularExpression loading(
      QStringLiteral("^pg_restore: processing data for table \"(.*)\"$"));
  static const QRegularExpression dropping(QStringLiteral("^pg_restore: dropping (.*)$"));
  static const QRegularExpression executing(QStringLiteral("^pg_restore: executing (.*)$"));
  static const QRegularExpression launched(QStringLiteral("^pg_restore: launching item \\d+ "));
  static const QRegularExpression finished(QStringLiteral("^pg_restore: finished item \\d+ (.*)$"));
  if (!Line.startsWith(QLatin1String("pg_restore: "))) return;
  if (Line == QLatin1String("pg_restore: entering main parallel loop")) {
    // Before it every item is done in turn; in it the workers' lines mix, and each item is done
    // when its end is told.
    parallel_ = true;
    return;
  }
  if (Line.startsWith(QLatin1String("pg_restore: error: "))) {
    // The message is not searched for an item: while items are done in turn, it belongs to the
    // step begun last. An error before the first step is not recorded.
    if (!steps_.isEmpty()) steps_.last().Failed = true;
    return;
  }
  if (parallel_) {
    if (const QRegularExpressionMatch m = finished.match(Line); m.hasMatch()) {
      const TRestoreItem item = ParallelItem(m.captured(1));
      // The end of an item is its only step here, so the kind has to tell loading from making:
      // "TABLE DATA t1" becomes a Load, "INDEX i1" a Make.
      Begin(LoadsRows(item.Kind) ? TAction::Load : TAction::Make, item);
      return;
    }
    if (launched.match(Line).hasMatch()) return;
    return;
  }
  if (const QRegularExpressionMatch m = creating.match(Line); m.hasMatch()) {
    Begin(TAction::Make, {m.captured(1), m.captured(2)});
  } else if (const QRegularExpressionMatch l = loading.match(Line); l.hasMatch()) {
    Begin(TAction::Load, {QStringLiteral("TABLE DATA"), l.captured(1)});
  } else if (const QRegularExpressionMatch d = dropping.match(Line); d.hasMatch()) {
    const qsizetype blank = d.captured(1).indexOf(u' ');
    Begin(TAction::Drop, {d.captured(1).left(blank), d.captured(1).mid(blank + 1)});
  } else if (const QRegularExpressionMatch e = executing.match(Line); e.hasMatch()) {
    // Such a step adds nothing to the account when it succeeds, but it must be recorded: otherwise
    // an error in it would mark the item before it as failed. The whole text serves as the kind,
    // and the name stays empty.
    Begin(TAction::Other, {e.captured(1), QString()});
  }
}

TRestoreAccount TRestoreLog::Account(bool Stopped) const {
  TRestoreAccount account;
  for (qsizetype i = 0; i < steps_.size(); ++i) {
    const TStep& step = steps_.at(i);
    // Failure is tested first, so an item that failed just before the stop is listed as failed and
    // not as unsure. Failed and unsure items are kept whatever their kind, settings such as
    // COMMENT included.
    if (step.Failed) {
      account.Failed << step.Item;
      continue;
    }
    // What was being done when the program was stopped may or may not have been done; a
    // parallel restore tells each end itself.
    if (Stopped && !parallel_ && i == steps_.size() - 1) {
      account.Unsure = step.Item;
      continue;
    }
    switch (step.Action) {
      case TAction::Make:
        if (LoadsRows(step.Item.Kind))
          account.Loaded << step.Item;
        else if (MakesAnObject(step.Item.Kind))
          account.Made << step.Item;
        break;
      case TAction::Load:
        account.Loaded << step.Item;
        break;
      case TAction::Drop:
        account.Dropped << step.Item;
        break;
      case TAction::Other:
        break;
    }
  }
  // A dropped object that was made again is there. The drop names it by its tag ("t1"), the
  // creation with its schema ("s1.t1").
  account.Dropped.removeIf([&](const TRestoreItem& dropped) {
    // A dropped "t1" matches a made "s1.t1" of the same kind; the dot in the comparison keeps
    // "s1.at1" from matching. Only successful creations are in Made, so an object whose creation
    // failed stays listed as dropped.
    return std::any_of(account.Made.cbegin(), account.Made.cend(), [&](const TRestoreItem& made) {
      return made.Kind == dropped.Kind &&
             (made.Name == dropped.Name || made.Name.endsWith(u'.' + dropped.Name));
    });
  });
  account.Dropped.removeIf(
      [](const TRestoreItem& dropped) { return !MakesAnObject(dropped.Kind); });
  return account;
}

std::optional<TRestoreItem> ItemOfComment(const QString& Line) {
  static const QRegularExpression comment(
      QStringLiteral("^-- (Data for )?Name: (.*?); Type: ([^;]*); Schema: ([^;]*); Owner: .*$"));
  const QRegularExpressionMatch m = comment.match(Line);
  if (!m.hasMatch()) return std::nullopt;
  const QString schema = m.captured(4);
  // A schema of "-" means the item has none, so the schema public itself becomes "SCHEMA public",
  // the form in which existing items are compared.
  const QString name = schema == QLatin1String("-") ? m.captured(2) : schema + u'.' + m.captured(2);
  return TRestoreItem{m.captured(3), name};
}

qint64 ScriptStopLine(const QStringList& ErrorLines) {
  // The shortest match before the number is taken, so the line number is found even after a path
  // with a colon, and digits later in the message are not mistaken for it.
  static const QRegularExpression located(QStringLiteral("^psql:.*?:(\\d+): "));
  for (auto it = ErrorLines.crbegin(); it != ErrorLines.crend(); ++it)
    if (const QRegularExpressionMatch m = located.match(*it); m.hasMatch())
      return m.captured(1).toLongLong();
  return 0;
}

TRestoreAccount ScriptAccount(const QList<TScriptMark>& Marks, qint64 StopLine, bool Stopped,
                              qint64 Done) {
  TRestoreAccount account;
  account.Unknown = StopLine <= 0;
  const auto done = [&account](const TRestoreItem& Item, bool Known) {
    if (LoadsRows(Item.Kind))
      (Known ? account.Loaded : account.MaybeLoaded) << Item;
    else if (MakesAnObject(Item.Kind))
      (Known ? account.Made : account.MaybeMade) << Item;
  };
  for (qsizetype i = 0; i < Marks.size(); ++i) {
    const TScriptMark& mark = Marks.at(i);
    // Tested before the unknown case, so that what an earlier run did stays certain even when this
    // run's end cannot be placed. Lines count from 1, so a Done of 0 covers no item.
    if (mark.Line <= Done) {
      done(mark.Item, true);
      continue;
    }
    if (account.Unknown) {
      done(mark.Item, false);
      continue;
    }
    // Reached when psql stopped ahead of the first remaining item; nothing more is added then.
    if (mark.Line > StopLine) break;
    // The item psql stopped in: its statement failed, or was cancelled when the run was stopped.
    const bool last = i + 1 == Marks.size() || Marks.at(i + 1).Line > StopLine;
    if (last) {
      if (Stopped)
        account.Unsure = mark.Item;
      else
        account.Failed << mark.Item;
      break;
    }
    done(mark.Item, true);
  }
  return account;
}

QList<QPair<QString, QString>> TablesLoaded(const QStringList& Listing) {
  static const QRegularExpression data(QStringLiteral("^\\d+; \\d+ \\d+ TABLE DATA (.*)$"));
  QList<QPair<QString, QString>> tables;
  for (const QString& line : Listing) {
    const QRegularExpressionMatch m = data.match(line);
    if (!m.hasMatch()) continue;
    // "schema name owner": the blanks that may end the schema, and those that may end the name.
    const QString rest = m.captured(1);
    // Each pair of blanks gives one reading, the rest after the second blank being the owner. "s1
    // t1 u" gives only s1 and t1; "s1 my t u" gives (s1, my), (s1, my t) and (s1 my, t). A caller
    // has to match the pairs against the catalog to drop the readings that name no table.
    for (qsizetype first = rest.indexOf(u' '); first >= 0; first = rest.indexOf(u' ', first + 1))
      for (qsizetype second = rest.indexOf(u' ', first + 1); second >= 0;
           second = rest.indexOf(u' ', second + 1))
        tables.append({rest.left(first), rest.mid(first + 1, second - first - 1)});
  }
  return tables;
}

void ForgetExisting(TRestoreAccount& Account, const QSet<QString>& Existing) {
  const auto existed = [&Existing](const TRestoreItem& Item) {
    return Existing.contains(Item.Text());
  };
  // Only the lists of made objects are filtered: rows loaded into a table are this run's doing
  // even if the table was there before.
  Account.Made.removeIf(existed);
  Account.MaybeMade.removeIf(existed);
}

QString AccountText(const TRestoreAccount& Account, int Shown) {
  QStringList lines;
  AddList(lines,
          QStringLiteral("このリストアで作成され、データベースに残っているオブジェクト（%1 件）:"),
          Account.Made, Shown, false);
  AddList(lines, QStringLiteral("データを読み込んだテーブル（%1 件）:"), Account.Loaded, Shown,
          true);
  AddList(lines, QStringLiteral("削除されたまま作成されていないオブジェクト（%1 件）:"),
          Account.Dropped, Shown, false);
  AddList(lines, QStringLiteral("エラーになった項目（%1 件）:"), Account.Failed, Shown, false);
  if (Account.Unsure)
    lines << QStringLiteral("中止した時に処理中だった項目（処理されたかどうかは分かりません）: ") +
                 Account.Unsure->Text();
  if (Account.Unknown) {
    AddList(lines,
            QStringLiteral("psql が止まった位置が分からないため、次のオブジェクトが作成されて"
                           "いる可能性があります（%1 件）:"),
            Account.MaybeMade, Shown, false);
    AddList(lines, QStringLiteral("データを読み込んだ可能性のあるテーブル（%1 件）:"),
            Account.MaybeLoaded, Shown, true);
  }
  // The text is therefore not empty even for an empty account; a failed or unsure item alone is
  // enough to leave this sentence out.
  if (lines.isEmpty())
    lines << QStringLiteral("このリストアで作成されたオブジェクトはありません。");
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace restore
