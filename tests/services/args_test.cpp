// Routine argument texts, the package catalog text and the reload broadcast.
#include "platform/ui/messages.h"
#include "services/qosub_args.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

// A stand-in for the connection window class: the broadcast knows it by its class name only.
class TfrmObject : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  static inline QStringList Log;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == WM_RELOAD) {
      Log << objectName();
      return true;
    }
    return QWidget::event(e);
  }
};

class TfrmObjectChild : public TfrmObject {
  Q_OBJECT
 public:
  using TfrmObject::TfrmObject;
};

namespace {

TFuncArgument Arg(const char* mode, const char* schema, const char* type, bool order = false) {
  TFuncArgument a;
  a.strMode = mode;
  a.strSchema = schema;
  a.strTypeNaOri = type;
  a.blnOrder = order;
  return a;
}

}  // namespace

TEST(FormatArgumentList, SelectsModesAndQualifiesTypes) {
  const FncArgArray inOut{Arg("i", "pg_catalog", "int4"), Arg("o", "pg_catalog", "text"),
                          Arg("b", "acct", "Money"), Arg("v", "public", "_int4"),
                          Arg("t", "pg_catalog", "bool")};
  struct Case {
    int mode;
    QString omit;
    QString expected;
  };
  const Case cases[] = {
      {0, "public", "int4"},
      {1, "public", "text"},
      {2, "public", "acct.\"Money\""},
      {2, "acct", "\"Money\""},
      {3, "public", "_int4"},
      {3, "acct", "public._int4"},
      {4, "public", "bool"},
      {5, "public", "int4,acct.\"Money\",_int4,bool"},
      {6, "public", "int4,text,acct.\"Money\",_int4,bool"},
  };
  for (const Case& c : cases) {
    QString text = "stale";
    FormatArgumentList(inOut, c.mode, c.omit, text, false);
    EXPECT_EQ(text, c.expected) << c.mode;
  }
  QString text;
  FormatArgumentList(inOut, 0, "public", text, true);
  EXPECT_EQ(text, "\"int4\"");
  FormatArgumentList({}, 6, "public", text, false);
  EXPECT_EQ(text, "");
}

TEST(FormatArgumentList, AggregatedArgumentsFollowOrderBy) {
  QString text;
  FormatArgumentList({Arg("i", "pg_catalog", "float8"), Arg("i", "pg_catalog", "int4", true)}, 5,
                     "public", text, false);
  EXPECT_EQ(text, "float8 ORDER BY int4");
  FormatArgumentList({Arg("i", "pg_catalog", "int4", true), Arg("i", "sales", "Money", true)}, 5,
                     "public", text, false);
  EXPECT_EQ(text, " ORDER BY int4,\"Money\"");  // never schema-qualified
}

TEST(PackageCatalog, TextForOlderServers) {
  EXPECT_EQ(GetPackageCatalogSQL(90100),
            " ( SELECT oid                                    AS \"oid\""
            " , nspname                                AS \"pkgname\""
            " , nspparent                              AS \"pkgnamespace\""
            " , nspowner                               AS \"pkgowner\""
            " , pg_catalog.edb_get_packageheaddef(oid) AS \"pkgheadsrc\""
            " , pg_catalog.edb_get_packagebodydef(oid) AS \"pkgbodysrc\""
            " , 'P'::char                              AS pkgproperties"
            " , nspacl                                 AS \"pkgacl\""
            " FROM pg_namespace WHERE nspparent != 0 ) ");
  EXPECT_TRUE(GetPackageCatalogSQL(90200).endsWith(
      " FROM pg_namespace WHERE (nspparent != 0) AND (nspobjecttype = 0) ) "));
  EXPECT_EQ(GetPackageElementSQL(90100), GetPackageElementSQL(150000));
  EXPECT_TRUE(GetPackageElementSQL(0).endsWith(" ) AS "));
}

TEST(BroadcastReload, ReachesEveryConnectionWindowFrontFirst) {
  BroadcastReload();  // no main window at all: nothing happens
  TfrmObject::Log.clear();

  QMainWindow main;
  auto* area = new QMdiArea;
  main.setCentralWidget(area);
  auto add = [area](QWidget* w, const char* name) {
    w->setObjectName(name);
    area->addSubWindow(w)->show();
  };
  add(new TfrmObject, "first");
  add(new QWidget, "editor");
  add(new TfrmObjectChild, "second");
  add(new TfrmObject, "third");
  main.show();
  area->setActiveSubWindow(area->subWindowList().at(0));

  BroadcastReload();
  EXPECT_EQ(TfrmObject::Log, (QStringList{"first", "third", "second"}));
}

TEST(IsMultiByteChar, ByEncodedLength) {
  const QString s = QString::fromUtf8("aあｱ😀");
  EXPECT_FALSE(IsMultiByteChar(s, 1));
  EXPECT_TRUE(IsMultiByteChar(s, 2));
  EXPECT_TRUE(IsMultiByteChar(s, 3));
  EXPECT_TRUE(IsMultiByteChar(s, 4));
  EXPECT_FALSE(IsMultiByteChar(s, 0));
  EXPECT_FALSE(IsMultiByteChar(s, 99));
}

#include "args_test.moc"
