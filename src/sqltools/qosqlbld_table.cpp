// The query builder's table boxes: creation, placement and the columns read from the catalog.
#include "controls/qogrid.h"
#include "platform/db/fdconnection.h"
#include "platform/db/fdquery.h"
#include "platform/exceptions.h"
#include "services/qosub_quote.h"
#include "sqltools/qosqlbld.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

// A new box stands this far from the top left corner of the drawing area.
constexpr int kBoxMargin = 16;

// The header of a box: one line of the designer's font.
int BoxHeaderHeight(const QFont& Font) {
  // pixelSize() is -1 for a font set in points, and the measured line height then takes over. A 12
  // pixel font gives 12 + 4 = 16.
  return qAbs(Font.pixelSize() > 0 ? Font.pixelSize() : QFontMetrics(Font).height()) + 4;
}

// Pieces joined by single blanks with a blank before the first; the pieces listed in Commas
// follow a "," instead.
QString JoinPieces(const QStringList& Pieces, const QList<int>& Commas = {}) {
  QString sql;
  for (int i = 0; i < Pieces.size(); ++i)
    sql += (Commas.contains(i) ? QStringLiteral(",") : QStringLiteral(" ")) + Pieces.at(i);
  return sql;
}

// FillBox joins these with commas before positions 13 and 14, the last two sort columns, so a
// piece inserted or removed above them means changing those numbers too. attnum > 0 leaves out the
// system columns; dropped columns keep their row in pg_attribute, hence the attisdropped test.
const QStringList kColumnQuery = {
    QStringLiteral("SELECT  AT.attname"),
    QStringLiteral("FROM    pg_catalog.pg_class        CL"),
    QStringLiteral("LEFT JOIN pg_catalog.pg_namespace  NS"),
    QStringLiteral("  ON  CL.relnamespace   = NS.oid"),
    QStringLiteral("LEFT JOIN pg_catalog.pg_attribute  AT"),
    QStringLiteral("  ON  CL.oid            = AT.attrelid"),
    QStringLiteral("WHERE   CL.relkind      IN  ('r', 'v', 'm')"),
    QStringLiteral("AND     AT.attnum       > 0"),
    QStringLiteral("AND     AT.attisdropped = False"),
    QStringLiteral("AND     CL.relname      = :NAME"),
    QStringLiteral("AND     NS.nspname      = :SCHEMANM"),
    QStringLiteral("ORDER"),
    QStringLiteral("BY      NS.nspname"),
    QStringLiteral("        CL.relname"),
    QStringLiteral("        AT.attnum"),
};

// FillBox reads the result by position: the object's name first, its schema second.
const QStringList kSynonymQuery = {
    QStringLiteral("SELECT Syn.synobjname, Syn.synobjschema"),
    QStringLiteral("FROM pg_catalog.pg_synonym AS Syn"),
    QStringLiteral("LEFT JOIN pg_catalog.pg_namespace AS Nms"),
    QStringLiteral("  ON  Syn.synnamespace =  Nms.oid"),
    QStringLiteral("WHERE Nms.nspname = :AOWNER"),
    QStringLiteral("AND Syn.synname = :ANAME"),
};

// The key columns come in no fixed order, which is enough for FillBox: it only tests whether a
// column is among them.
const QStringList kKeyQuery = {
    QStringLiteral("SELECT  CCU.column_name                                   AS COLUMN_NAME"),
    QStringLiteral("FROM    information_schema.table_constraints              AS TC"),
    QStringLiteral("LEFT JOIN information_schema.constraint_column_usage      AS CCU"),
    QStringLiteral("  ON  TC.table_catalog    = CCU.table_catalog"),
    QStringLiteral("  AND TC.table_schema     = CCU.table_schema"),
    QStringLiteral("  AND TC.table_name       = CCU.table_name"),
    QStringLiteral("  AND TC.constraint_name  = CCU.constraint_name"),
    QStringLiteral("WHERE   TC.table_name         = :NAME"),
    QStringLiteral("AND     TC.table_schema       = :SCHEMANM"),
    QStringLiteral("AND     TC.constraint_type    = 'PRIMARY KEY'"),
};

// Takes the first field of each row and closes the query afterwards, so the caller can set other
// parameters and read again, as FillBox does with its column query.
QStringList ReadColumn(TFDQuery& Query) {
  QStringList values;
  Query.Open();
  for (; !Query.Eof(); Query.Next()) values << Query.Fields()[0]->AsString();
  Query.Close();
  return values;
}

}  // namespace

// The search starts at a on every call, so an alias that no box holds any more is given again.
// After z comes aa and after az comes aaa: only the last letter counts up, so ba never turns up.
// No candidate repeats, which is why the loop ends.
QString TqoSQLDesigner::NewAlias() const {
  QString candidate = QStringLiteral("a");
  const auto taken = [this](const QString& alias) {
    for (const TqoSQLBuildTable* box : FTables)
      if (box->Alias() == alias) return true;
    return false;
  };
  while (taken(candidate)) {
    if (candidate.endsWith(u'z')) {
      candidate[candidate.size() - 1] = u'a';
      candidate += u'a';
    } else {
      candidate[candidate.size() - 1] = QChar(candidate.back().unicode() + 1);
    }
  }
  return candidate;
}

TqoSQLBuildTable* TqoSQLDesigner::AddTable(const QString& ATableName) {
  // Only a SELECT or a view gets a generated alias; for the other statement types the box starts
  // with an empty one.
  const bool select = FSQLType == sqltSelect || FSQLType == sqltCreateView;
  return AddTable(ATableName, select ? NewAlias() : QString());
}

TqoSQLBuildTable* TqoSQLDesigner::AddTable(const QString& ATableName, const QString& AAlias) {
  // Tested before the append below: one listed box at this point means the new one will be the
  // second.
  if (FTables.size() == 1 && FGrid && !FSQLDesign) QualifyFirstBoxColumns();
  auto* box = new TqoSQLBuildTable(this);
  box->FHeaderPanel->setFixedHeight(BoxHeaderHeight(font()));
  box->setGeometry(kBoxMargin, kBoxMargin, 120, TableBoxHeight());
  FTables.append(box);
  box->SetAlias(AAlias);
  box->show();
  // Needs the size set above, since places are compared as whole rectangles.
  PlaceBox(box);
  emit DesignChanged();
  // Without a connection the box keeps its place and alias but gets no table name or columns here.
  if (FDatabase) FillBox(box, ATableName);
  return box;
}

int TqoSQLDesigner::TableBoxHeight() const {
  // The alias edit as high as the box's own, which has the designer's font and style.
  QLineEdit alias;
  alias.setFont(font());
  const int itemHeight = QFontMetrics(font()).height() + 2;
  // Room for five list rows, the header, the alias edit, 8 spare pixels and the frame above and
  // below. With a line height of 16 the rows take 5 * 18 = 90.
  return 5 * itemHeight + BoxHeaderHeight(font()) + alias.sizeHint().height() + 8 +
         TqoSQLBuildTable::kFrameWidth * 2;
}

int TqoSQLDesigner::HeightShowingABox() const {
  return 2 * frameWidth() + horizontalScrollBar()->sizeHint().height() + 2 * kBoxMargin +
         TableBoxHeight();
}

// Each move starts the search again, because the new place may hit a box already passed. In an
// area 400 wide with boxes at x 16, 166 and 316 in the first row, the new box goes on to 466,
// which is past the width, and so to x 16 one row down, at y 16 + 176 = 192.
void TqoSQLDesigner::PlaceBox(TqoSQLBuildTable* Box) {
  bool moved = true;
  while (moved) {
    moved = false;
    for (const TqoSQLBuildTable* other : FTables) {
      if (other == Box || !Box->geometry().intersects(other->geometry())) continue;
      Box->move(Box->x() + 150, Box->y());
      if (Box->x() > width()) Box->move(16, Box->y() + 176);
      moved = true;
      break;
    }
  }
}

bool TqoSQLDesigner::IsEnterpriseDB() {
  try {
    TFDQuery query;
    query.SetConnection(FDatabase);
    query.SQL.SetText(QStringLiteral("SELECT pg_catalog.version()"));
    query.Open();
    const bool edb = !query.Eof() && query.Fields()[0]->AsString().toLower().contains(
                                         QStringLiteral("enterprisedb"));
    query.Close();
    return edb;
  } catch (const Exception&) {
    // A failed version query counts as a server other than EnterpriseDB; FillBox then only leaves
    // out the synonym lookup.
    return false;
  }
}

// A name in parentheses is an inline view, whose columns come from opening it as a subquery. Any
// other name is looked up in the catalog, on EnterpriseDB with synonyms as a second try, and its
// primary key columns are marked.
void TqoSQLDesigner::FillBox(TqoSQLBuildTable* Box, const QString& ATableName) {
  const bool edb = IsEnterpriseDB();
  const bool select = FSQLType == sqltSelect || FSQLType == sqltCreateView;
  const QString name = TrimBlanks(ATableName);
  TListBoxEx* list = Box->FItemList;

  if (name.startsWith(u'(') && name.endsWith(u')')) {
    Box->SetTableName(name);
    if (select) list->addItem(QStringLiteral("*"));
    try {
      TFDQuery query;
      query.SetConnection(FDatabase);
      // A colon in the view's text must not be taken for a parameter, which nothing here would
      // give a value.
      query.ResourceOptions.ParamCreate = false;
      query.UpdateOptions.ReadOnly = true;
      // Only the column names are wanted: the rows are never fetched, and a text that is not
      // a query cannot run from here.
      query.SQL.SetText(QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" AS q LIMIT 0"));
      query.Open();
      for (int i = 0; i < query.FieldCount(); ++i) list->addItem(query.Fields()[i]->DisplayName());
      query.Close();
    } catch (const Exception&) {
      // an inline view that does not run leaves its box without columns
    }
    return;
  }

  QString schema, table;
  // The first dot divides the name: sales.orders gives schema sales and table orders, while plain
  // orders takes the connection's MetaDefSchema.
  const int dot = name.indexOf(u'.');
  if (dot >= 0) {
    schema = name.left(dot);
    table = name.mid(dot + 1);
  } else {
    schema = FDatabase->Params.Values(QStringLiteral("MetaDefSchema"));
    table = name;
  }
  Box->SetTableName(table);
  Box->SetTableSchema(schema);
  if (select) list->addItem(QStringLiteral("*"));

  TFDQuery columns;
  columns.SetConnection(FDatabase);
  columns.UpdateOptions.ReadOnly = true;
  columns.SQL.SetText(JoinPieces(kColumnQuery, {13, 14}));
  columns.ParamByName(QStringLiteral("NAME")).SetAsString(table);
  columns.ParamByName(QStringLiteral("SCHEMANM")).SetAsString(schema);
  QStringList names = ReadColumn(columns);

  // The key query further down needs the table behind a synonym, while the box keeps the name it
  // was given.
  QString targetName = table, targetSchema = schema;
  if (names.isEmpty() && edb) {
    TFDQuery synonym;
    synonym.SetConnection(FDatabase);
    synonym.UpdateOptions.ReadOnly = true;
    synonym.SQL.SetText(JoinPieces(kSynonymQuery));
    // The box's own schema is asked first and the first hit ends the search, so a synonym there
    // wins over one in public. Without a hit the targets stay as they were and the second read
    // repeats the first.
    for (const QString& owner : {schema, QStringLiteral("public")}) {
      synonym.ParamByName(QStringLiteral("AOWNER")).SetAsString(owner);
      synonym.ParamByName(QStringLiteral("ANAME")).SetAsString(table);
      synonym.Open();
      const bool found = !synonym.Eof();
      if (found) {
        targetName = synonym.Fields()[0]->AsString();
        targetSchema = synonym.Fields()[1]->AsString();
      }
      synonym.Close();
      if (found) break;
    }
    columns.ParamByName(QStringLiteral("NAME")).SetAsString(targetName);
    columns.ParamByName(QStringLiteral("SCHEMANM")).SetAsString(targetSchema);
    names = ReadColumn(columns);
  }

  TFDQuery keys;
  keys.SetConnection(FDatabase);
  keys.UpdateOptions.ReadOnly = true;
  keys.SQL.SetText(JoinPieces(kKeyQuery));
  keys.ParamByName(QStringLiteral("NAME")).SetAsString(targetName);
  keys.ParamByName(QStringLiteral("SCHEMANM")).SetAsString(targetSchema);
  const QStringList keyNames = ReadColumn(keys);

  for (const QString& column : names) {
    auto* item = new QListWidgetItem(column, list);
    bool key = false;
    for (const QString& k : keyNames) key = key || k.compare(column, Qt::CaseInsensitive) == 0;
    // Every column row carries this flag, true or false; the * row has none.
    item->setData(Qt::UserRole, key);
    if (key) {
      QFont bold = list->font();
      bold.setBold(true);
      item->setFont(bold);
    }
  }
}
