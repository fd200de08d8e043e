#pragma once

// What a restore that did not finish left in the database, told from the restore's own account:
// the lines pg_restore writes of each item it works on, or, for a plain-format backup that psql
// runs, the comment pg_dump writes above each item and the line psql stopped on.

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace restore {

// One item of a backup as the restore names it: its kind ("TABLE", "INDEX", "TABLE DATA") and
// its name ("s1.t1").
struct TRestoreItem {
  QString Kind;
  QString Name;
  QString Text() const { return Kind + u' ' + Name; }
  bool operator==(const TRestoreItem& Other) const = default;
};

// What a run that ended early did: the objects it made, the tables whose rows it loaded, the
// objects it dropped and did not make again (a restore that cleans first), the items it failed
// on and the item it was working on when it was stopped (done or not, the program did not say).
// Unknown: the run's end could not be placed; MaybeMade and MaybeLoaded then hold everything
// beyond what is known to be done that it may have done.
struct TRestoreAccount {
  QList<TRestoreItem> Made;
  QList<TRestoreItem> Loaded;
  QList<TRestoreItem> Dropped;
  QList<TRestoreItem> Failed;
  std::optional<TRestoreItem> Unsure;
  bool Unknown = false;
  QList<TRestoreItem> MaybeMade;
  QList<TRestoreItem> MaybeLoaded;
};

// Reads pg_restore's progress (its -v lines on the error output) as they come.
class TRestoreLog {
 public:
  void Line(const QString& Line);
  // The account once the program has ended; Stopped: it was stopped (the item it was working
  // on may or may not be done).
  TRestoreAccount Account(bool Stopped) const;

 private:
  enum class TAction { Make, Load, Drop, Other };
  struct TStep {
    TAction Action = TAction::Other;
    TRestoreItem Item;
    bool Failed = false;
  };
  void Begin(TAction Action, const TRestoreItem& Item);
  QList<TStep> steps_;
  // A parallel restore names its items by number as it starts and ends them.
  bool parallel_ = false;
};

// The item a comment line of a plain-format backup announces ("-- Name: t1; Type: TABLE;
// Schema: s1; Owner: u", "-- Data for Name: ..."); none for any other line.
std::optional<TRestoreItem> ItemOfComment(const QString& Line);

// An item of a plain-format backup and the line its comment stands on (from 1).
struct TScriptMark {
  qint64 Line = 0;
  TRestoreItem Item;
};

// The line of the script psql names in its last message about it ("psql:<stdin>:120: ERROR:
// ..."); 0 when it names none.
qint64 ScriptStopLine(const QStringList& ErrorLines);

// The account of a plain-format backup run by psql that stopped on line StopLine (0: psql did
// not say where), given the items announced in the file. Stopped: the run was stopped by the
// user rather than by an error. The items up to line Done are known to be done (an earlier run
// of psql did them).
TRestoreAccount ScriptAccount(const QList<TScriptMark>& Marks, qint64 StopLine, bool Stopped,
                              qint64 Done = 0);

// The account without the objects it names as made that the database held before the run
// (Existing: "KIND name", as TRestoreItem::Text gives them): a restore names the schema public or
// an extension made "IF NOT EXISTS" as it goes, whether it made it or found it there.
void ForgetExisting(TRestoreAccount& Account, const QSet<QString>& Existing);

// The tables whose rows a listing of pg_restore (-l) loads, as schema and name: its "TABLE DATA"
// lines name schema, table and owner without quotes, so that for names that hold blanks every
// way to read the line is given.
QList<QPair<QString, QString>> TablesLoaded(const QStringList& Listing);

// The account for the user: at most Shown names of each list (the rest counted), or every name
// when Shown is negative; lines joined by CR LF. Empty when the run left nothing.
QString AccountText(const TRestoreAccount& Account, int Shown);

}  // namespace restore
