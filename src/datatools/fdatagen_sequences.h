#pragma once

// A test of the generator shows the rows a run would make without leaving anything behind. Its
// rows go into a copy of the table that the test's transaction takes back at its end; numbers
// drawn from a sequence are not taken back by any transaction. So the sequences that the fixed
// values draw from (nextval, and currval and setval, of a sequence named by a literal, as a
// serial column's default is written) are stood in for by temporary copies made inside that
// transaction, at the state of the sequence: the test shows the numbers a run would draw next,
// and the sequence keeps its state. A sequence that cannot be copied (one the user may not
// read, a server without to_regclass) is left as it is.

#include <QHash>
#include <QString>

class TfrmObject;

class TSequenceStandIns {
 public:
  // Owner's main connection runs the test; the caller has begun the transaction (or savepoint)
  // that ends the test with a rollback, which drops the copies as well.
  explicit TSequenceStandIns(TfrmObject* Owner);

  // Expression with each sequence named by a literal in nextval, currval or setval turned to
  // its copy; everything else stays as written.
  QString Apply(const QString& Expression);

 private:
  // The copy of the sequence a literal's text names, made on first use: its name as a literal
  // of type regclass; empty when there is no such sequence or it cannot be copied.
  QString StandIn(const QString& Name);
  QString MakeStandIn(const QString& Name);

  TfrmObject* owner_;
  QHash<QString, QString> byName_;  // the literal's text -> the copy's regclass literal
  QHash<quint32, QString> byOid_;   // the sequence -> the copy's regclass literal
};
