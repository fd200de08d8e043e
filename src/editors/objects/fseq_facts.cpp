// The facts of sequences read from the catalogs: any number of them in two statements.
#include "controls/qostdctl.h"
#include "editors/objects/catalogread.h"
#include "editors/objects/fseq.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "services/qosub_quote.h"
#include "workspace/fobject.h"

#include <QHash>

namespace {

QString Key(const QString& Schema, const QString& Name) {
  return Schema + QChar(0) + Name;
}

}  // namespace

QList<TSequenceFacts> ReadSequenceFacts(TfrmObject* Owner, const QStringList& Schemas,
                                        const QStringList& Names) {
  QHash<QString, TSequenceFacts> found;
  if (Names.isEmpty()) return {};
  TCatalogRead read(Owner);
  TFDQuery& query = read.Query();

  // The values: last number, bounds, increment, cycle, cache, start, type, position.
  query.SQL.SetText(SequenceDefinitionSQL(Owner->DBVer, Schemas, Names));
  if (Owner->DBVer >= 100000) {
    query.ParamByName(QStringLiteral("SCHEMAS")).SetAsString(TextArrayLiteral(Schemas));
    query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(Names));
  }
  query.Open();
  // The sequences whose position stays to be read from their relations, by oid.
  QHash<quint32, QString> unread;
  QList<QPair<quint32, QString>> relations;
  for (; !query.Eof(); query.Next()) {
    const auto text = [&query](int column) { return query.Fields()[column]->AsString().trimmed(); };
    TSequenceFacts f;
    f.Schema = query.Fields()[0]->AsString();
    f.Name = query.Fields()[1]->AsString();
    f.LastValue = text(2);
    f.Min = text(3);
    f.Max = text(4);
    f.Increment = text(5);
    f.Cycle = query.Fields()[6]->AsBoolean();
    f.Cache = text(7);
    // A cache size of 0 is what a server gives for no cache: shown and written as none.
    if (f.Cache == QLatin1String("0")) f.Cache.clear();
    f.Start = text(8);
    f.DataType = text(9);
    f.Called = query.Fields()[10]->AsBoolean();
    f.NoMax = SequenceNoMaxValue(f.Increment, f.Max);
    f.NoMin = SequenceNoMinValue(f.Increment, f.Min);
    const QString key = Key(f.Schema, f.Name);
    if (!f.Called && f.LastValue.isEmpty()) {
      // No number handed out, or none the role may see: the relation says where it stands.
      f.Known = query.Fields()[12]->AsBoolean();
      if (f.Known) {
        const quint32 oid = query.Fields()[11]->AsLongWord();
        unread.insert(oid, key);
        relations.append(
            {oid, QuoteObjectName(f.Schema, false) + u'.' + QuoteObjectName(f.Name, false)});
      }
    }
    found.insert(key, f);
  }
  query.Close();

  // The positions of those, from the sequences themselves in one statement.
  if (!relations.isEmpty()) {
    query.SQL.SetText(SequencePositionSQL(relations));
    query.Open();
    for (; !query.Eof(); query.Next()) {
      const auto it = found.find(unread.value(query.Fields()[0]->AsLongWord()));
      if (it == found.end()) continue;
      it->LastValue = query.Fields()[1]->AsString().trimmed();
      it->Called = query.Fields()[2]->AsBoolean();
    }
    query.Close();
  }

  // The catalog facts: owner, owning column, comment.
  query.SQL.SetText(SequenceCatalogSQL());
  query.ParamByName(QStringLiteral("SCHEMAS")).SetAsString(TextArrayLiteral(Schemas));
  query.ParamByName(QStringLiteral("NAMES")).SetAsString(TextArrayLiteral(Names));
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const auto it = found.find(Key(query.Fields()[0]->AsString(), query.Fields()[1]->AsString()));
    if (it == found.end()) continue;
    it->Owner = query.Fields()[2]->AsString();
    it->OwnedTable = query.Fields()[3]->AsString();
    it->OwnedColumn = query.Fields()[4]->AsString();
    it->Identity = query.Fields()[5]->AsBoolean();
    it->Comment = query.Fields()[6]->AsString();
    it->Unlogged = query.Fields()[7]->AsBoolean();
  }

  QList<TSequenceFacts> facts;
  for (qsizetype i = 0; i < Names.size() && i < Schemas.size(); ++i) {
    const auto it = found.constFind(Key(Schemas[i], Names[i]));
    if (it != found.constEnd()) facts << *it;
  }
  return facts;
}
