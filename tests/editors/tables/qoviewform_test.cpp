// What the view and the materialized-view editors do alike, checked on both kinds against the
// test server: the page each open mode lands on, a new object with its source page alone, the
// read-only rows of a materialized view, and the Excel reports with and without a window.
#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "editors/tables/fmview.h"
#include "editors/tables/fview.h"
#include "editors/tables/fview_columns.h"
#include "editors/tables/qodatapage.h"
#include "frames/rdata.h"
#include "platform/exceptions.h"
#include "services/qosub_files.h"
#include "services/qosub_options.h"
#include "support/markupnames.h"
#include "support/workbookreader.h"
#include "tables_fixture.h"
#include "workspace/neighbours.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

using namespace tvxtest;

namespace {

const char* const kObjects = R"SQL(
CREATE TABLE public.orders (id int, name varchar(20), price numeric(8,2));
CREATE VIEW public.v_orders AS SELECT id, name, price FROM public.orders;
COMMENT ON VIEW public.v_orders IS 'open orders';
COMMENT ON COLUMN public.v_orders.name IS '=1+1';
CREATE MATERIALIZED VIEW public.m_orders AS SELECT id, name, price FROM public.orders;
COMMENT ON MATERIALIZED VIEW public.m_orders IS 'open orders';
COMMENT ON COLUMN public.m_orders.name IS '=1+1';
)SQL";

struct TKind {
  int Type;
  const char* Name;
  const char* Create;  // how the script begins
};

const TKind kKinds[] = {{ot::View, "v_orders", "CREATE OR REPLACE VIEW public.v_orders"},
                        {ot::MView, "m_orders", "CREATE MATERIALIZED VIEW public.m_orders"}};

class ViewForms : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    if (HasFailure()) return;
    AppOption.ShowColumnSource = false;
    ScriptOption.ViewCol = false;
    ScriptOption.Storage = false;
    sql(kObjects);
  }
  TqoViewForm* open(const TKind& kind, const QString& name, TOpenMode mode = omDefine) {
    return qobject_cast<TqoViewForm*>(
        window->OpenObject(kind.Type, "public", name, mode, false, 0, -1, QString()));
  }
};

TEST_F(ViewForms, EachOpenModeLandsOnItsPageAndANewObjectHasItsSourceOnly) {
  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    const auto pageOf = [](TqoViewForm* form, TOpenMode mode) -> QWidget* {
      switch (mode) {
        case omSource:
          return form->tabSource;
        case omData:
          return form->tabData;
        case omCross:
          return form->tabCross;
        case omGrant:
          return form->tabGrant;
        default:
          return form->tabDefine;
      }
    };
    for (TOpenMode mode : {omDefine, omSource, omData, omCross, omGrant}) {
      QPointer<TqoViewForm> form = open(kind, kind.Name, mode);
      ASSERT_FALSE(form.isNull()) << "mode " << mode;
      EXPECT_EQ(form->ActivePage(), pageOf(form, mode)) << "mode " << mode;
      // The page was loaded: the source holds the CREATE text, the data page the rows.
      if (mode == omSource) {
        EXPECT_EQ(form->SourceLines().value(0), kind.Create);
      }
      if (mode == omData) {
        EXPECT_EQ(form->fraDataPage->fraData->TableName(), QString("public.") + kind.Name);
        // The rows of a materialized view are read only; a view's rows may be edited.
        EXPECT_EQ(form->fraDataPage->fraData->btnUpdate->isEnabled(), kind.Type == ot::View);
        if (kind.Type == ot::MView) {
          EXPECT_FALSE(form->fraDataPage->fraData->btnUpdate->isChecked());
        }
      }
      EXPECT_EQ(form->txtComment->text(), "open orders") << "mode " << mode;
      EXPECT_EQ(form->grdColumn->Cells(vcName, 2), "name");
      EXPECT_FALSE(form->Modified());
      form->Close();
    }

    QPointer<TqoViewForm> fresh = open(kind, QString());
    ASSERT_FALSE(fresh.isNull());
    EXPECT_EQ(fresh->ActivePage(), fresh->tabSource);
    int visible = 0;
    for (int i = 0; i < fresh->pagObject->count(); ++i)
      visible += fresh->pagObject->isTabVisible(i);
    EXPECT_EQ(visible, 1);
    fresh->SetModified(false);
    fresh->Close();
  }
}

// A view whose name looks like markup: the window's task button shows the caption, name and
// all, as it is in its tool tip, and nothing the tag names is opened.
TEST_F(ViewForms, TheTaskButtonShowsTheCaptionAsItIs) {
  TMarkupBait bait;
  sql("CREATE VIEW public.\"" + bait.Name().toStdString() + "\" AS SELECT 1 AS one");
  QPointer<TqoViewForm> form = open(kKinds[0], bait.Name());
  ASSERT_FALSE(form.isNull());
  ASSERT_NE(form->TaskButton(), nullptr);
  EXPECT_TRUE(form->windowTitle().contains(bait.Name())) << form->windowTitle().toStdString();
  EXPECT_EQ(ShownToolTip(form->TaskButton()), form->windowTitle());
  EXPECT_EQ(bait.Opens(), 0);
  form->Close();
}

TEST_F(ViewForms, ReportsOfBothKindsWithAndWithoutAWindow) {
  const QString folder = ProgramDataDir + "xlsdef/";
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto write = [&](const QString& name, const QString& type, const QString& body) {
    QFile file(folder + name + ".def");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<QODOC QODOC-VERSION=\"2\"><XLSDEF XLSFILE=\"none.xlsx\" BODYTOP=\"4\" "
                "BODYCOUNT=\"1\" TYPE=\"" +
                type + "\">" + body + "</XLSDEF></QODOC>")
                   .toUtf8());
  };
  write("view_r", "VIEW",
        "<HEADER NAME=\"SCHEMA\" ROW=\"1\" COL=\"1\"/><HEADER NAME=\"VIEWNAME\" ROW=\"1\" "
        "COL=\"2\"/><HEADER NAME=\"COMMENT\" ROW=\"1\" COL=\"3\"/><HEADER NAME=\"DDL\" ROW=\"2\" "
        "COL=\"1\"/><HEADER NAME=\"CROSS\" ROW=\"2\" COL=\"2\"/><BODY NAME=\"SEQ\" ROW=\"1\" "
        "COL=\"1\"/><BODY NAME=\"COLUMNNAME\" ROW=\"1\" COL=\"2\"/><BODY NAME=\"DTYPE\" ROW=\"1\" "
        "COL=\"3\"/><BODY NAME=\"LENGTH\" ROW=\"1\" COL=\"4\"/><BODY NAME=\"SCALE\" ROW=\"1\" "
        "COL=\"5\"/><BODY NAME=\"COMMENT\" ROW=\"1\" COL=\"6\"/>");
  write("table_r", "TABLE", "<HEADER NAME=\"TABLENAME\" ROW=\"1\" COL=\"1\"/>");
  const QString out = currentEnvironment().root() + "/reports/";
  ASSERT_TRUE(QDir().mkpath(out));

  for (const TKind& kind : kKinds) {
    SCOPED_TRACE(kind.Name);
    // A shown window offers the view reports in its menu and its output menu, beside its own
    // commands; a new object's menu items wait for the object.
    QPointer<TqoViewForm> form = open(kind, kind.Name);
    ASSERT_FALSE(form.isNull());
    for (QMenu* menu : {form->mnuObject, form->popOutput}) {
      QStringList texts;
      for (QAction* item : menu->actions()) texts << item->text();
      EXPECT_TRUE(texts.contains("view_r")) << texts.join('|').toStdString();
      EXPECT_FALSE(texts.contains("table_r"));
      EXPECT_TRUE(texts.contains(menu == form->popOutput ? form->actSave->text()
                                                         : form->actDelete->text()));
    }
    form->Close();
    form = open(kind, QString());
    for (QAction* item : form->mnuObject->actions())
      if (item->text() == "view_r") {
        EXPECT_FALSE(item->isEnabled());
      }
    form->SetModified(false);
    form->Close();

    // Without a window: the workbook in the folder, named after the object.
    const auto excelFile =
        kind.Type == ot::View ? Neighbours.frmView.GetExcelFile : Neighbours.frmMView.GetExcelFile;
    EXPECT_THROW(excelFile(window, "view_r", "public", kind.Name, out), EAbort);
    QString error;
    const QJsonObject book = InspectXlsx(out + kind.Name + AppOption.ExcelExt, &error);
    ASSERT_FALSE(book.isEmpty()) << error.toStdString();
    const QJsonObject cells =
        book.value("sheets").toArray().at(0).toObject().value("cells").toObject();
    const auto cell = [&](const char* ref) {
      return cells.value(ref).toObject().value("v").toString();
    };
    EXPECT_EQ(cell("A1"), "public");
    EXPECT_EQ(cell("B1"), QString(kind.Name));
    EXPECT_EQ(cell("C1"), "open orders");
    EXPECT_TRUE(cell("A2").startsWith(kind.Create)) << cell("A2").toStdString();
    EXPECT_TRUE(cell("B2").contains("orders")) << cell("B2").toStdString();
    EXPECT_EQ(cell("A4"), "1");
    EXPECT_EQ(cell("B4"), "id");
    EXPECT_EQ(cell("B5"), "name");
    EXPECT_EQ(cell("C5"), "character varying");
    EXPECT_EQ(cell("D5"), "20");
    EXPECT_EQ(cell("B6"), "price");
    EXPECT_EQ(cell("D6"), "8");
    EXPECT_EQ(cell("E6"), "2");
    // A comment that looks like a formula stays text.
    EXPECT_TRUE(cell("F5").endsWith("=1+1")) << cell("F5").toStdString();
    EXPECT_TRUE(cells.value("F5").toObject().value("f").toString().isEmpty());
  }
}

// ファイル保存 writes a file that replays where it was saved from, whatever the session that runs
// it: with the schema always written, the names carry it; written only for other schemas, the
// file sets the path of the log-on schema the text was read under; never written, the file sets
// no path and the object lands where the session runs it. Each kind's file is run again, by a
// session whose path begins elsewhere, after its object was dropped.
TEST_F(ViewForms, ASavedFileReplaysWhereItWasSavedFrom) {
  sql("CREATE SCHEMA elsewhere");
  const QString file = currentEnvironment().root() + "/saved.sql";
  struct TOwner {
    int Owner;
    const char* Lands;  // the schema the object is in after the replay
  };
  for (const TKind& kind : kKinds) {
    const std::string object = std::string("public.") + kind.Name;
    const std::string definition = "SELECT pg_catalog.pg_get_viewdef('" + object + "'::regclass)";
    const std::string expected = observer().scalar(definition);
    for (const TOwner owner : {TOwner{0, "public"}, TOwner{1, "public"}, TOwner{2, "elsewhere"}}) {
      SCOPED_TRACE(std::string(kind.Name) + ", schema option " + std::to_string(owner.Owner));
      ScriptOption.Owner = owner.Owner;
      QPointer<TqoViewForm> form = open(kind, kind.Name);
      ASSERT_FALSE(form.isNull());
      QFile::remove(file);
      whenModal([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        files->findChild<QLineEdit*>("fileNameEdit")->setText(file);
        QMetaObject::invokeMethod(files, "accept");
      });
      ScriptedPrompts prompts;
      prompts.answer(IDOK);
      form->actSave->trigger();
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(prompts.asked()[0].Text, "スクリプトが出力されました。");
      form->Close();
      settle();
      QFile saved(file);
      ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
      const std::string text = saved.readAll().toStdString();

      sql(std::string(kind.Type == ot::View ? "DROP VIEW " : "DROP MATERIALIZED VIEW ") + object);
      PgConn replay = db->connect();
      replay.exec("SET search_path = elsewhere, public");
      ASSERT_NO_THROW(replay.exec(text)) << text;
      const std::string landed = std::string(owner.Lands) + "." + kind.Name;
      EXPECT_EQ(scalar("SELECT pg_catalog.to_regclass('" + landed + "') IS NOT NULL"), "t") << text;
      if (landed != object) {
        sql(std::string(kind.Type == ot::View ? "ALTER VIEW " : "ALTER MATERIALIZED VIEW ") +
            landed + " SET SCHEMA public");
      }
      EXPECT_EQ(observer().scalar(definition), expected) << text;
    }
  }
}

}  // namespace
