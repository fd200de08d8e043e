// The object-list report of the connection window against a real server: one sheet per kind and
// schema laid out by the report definition, page blocks per sheet, the closing steps after a
// failure, definition errors; the end of an Excel instance; the Excel file extension.
#include "workspace/fobject_xls.h"
#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qolisterror.h"
#include "controls/qostsbar.h"
#include "platform/excel/excel.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_globals.h"
#include "support/countingselection.h"
#include "support/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using namespace tvxtest;

namespace {

// Runs the object-list report on a live connection window and reads the saved workbook back as
// JSON, so the checks bear on the file itself. SetUp creates the database objects, copies the
// definitions and template, and connects; a test then selects objects by caption, calls
// OutputListReport and compares cells, formats and sheet order, mostly against the template. The
// selection is shared state: the report takes its records from it and leaves it empty. The tests
// outside the fixture work on hand-made lists, Excel instances and version strings, with no
// database connection.
const char* const kReportFixture = R"SQL(
  CREATE SCHEMA app;
  CREATE SCHEMA "Sales";
  CREATE TABLE app.orders (id int PRIMARY KEY);
  COMMENT ON TABLE app.orders IS '注文の見出し';
  CREATE TABLE app.lines (id int);
  ALTER TABLE app.lines OWNER TO tvx_alice;
  CREATE TABLE app."Zeta" (id int);
  COMMENT ON TABLE app."Zeta" IS '''引用符で始まる';
  CREATE VIEW app.v_orders AS SELECT id FROM app.orders;
  COMMENT ON VIEW app.v_orders IS '=1+1';
  CREATE TABLE "Sales".customers (id int);
  ALTER TABLE "Sales".customers OWNER TO tvx_bob;
)SQL";

// Two rows per record, one record per page block, the block at the end of the template's
// formatted rows (33 and 34), so that every further block shows only where it was copied; the
// template named with the old extension, of which only the .xlsx file exists; an earlier XLSDEF
// that the last one overrides; items the report does not write.
const char* const kPagedDefinition = R"XML(<QODOC QODOC-VERSION="2">
 <XLSDEF XLSFILE="nothing.xlsx" BODYTOP="1" BODYCOUNT="9" TYPE="OBJECT"/>
 <XLSDEF XLSFILE="qoobject.xls" BODYTOP="33" BODYCOUNT="1" OUTPUTTYPE="0" TYPE="OBJECT">
  <HEADER NAME="OBJECTTYPE" ROW="2" COL="3"/>
  <HEADER NAME="SCHEMA" ROW="3" COL="3"/>
  <HEADER NAME="TABLENAME" ROW="0" COL="0"/>
  <BODY NAME="SEQ" ROW="1" COL="1"/>
  <BODY NAME="OBJECTNAME" ROW="1" COL="2"/>
  <BODY NAME="MAKER" ROW="1" COL="4"/>
  <BODY NAME="COMMENT" ROW="2" COL="2"/>
  <BODY NAME="NO-SUCH-ITEM" ROW="1" COL="6"/>
  <BODY2 NAME="SEQ" ROW="9" COL="9"/>
 </XLSDEF>
</QODOC>)XML";

// An unknown name records a failure without stopping the test, and the empty object returned makes
// later lookups give empty values instead of crashing.
QJsonObject sheetNamed(const QJsonObject& book, const QString& name) {
  for (const QJsonValue& s : book.value("sheets").toArray())
    if (s.toObject().value("name").toString() == name) return s.toObject();
  ADD_FAILURE() << "no sheet " << name.toStdString();
  return {};
}

// An absent cell comes back as an empty object, because each missing level converts to an empty
// one. Where absence itself matters, the tests ask the cells object with contains().
QJsonObject cell(const QJsonObject& sheet, const char* ref) {
  return sheet.value("cells").toObject().value(ref).toObject();
}

// Reads "v" as a string, which also holds for numeric cells: A5 of the shipped layout has type "n"
// and still reads "1". An absent cell and a blank one both give "".
QString text(const QJsonObject& sheet, const char* ref) {
  return cell(sheet, ref).value("v").toString();
}

// Keeps the order of the workbook's sheet array, so comparing the result with a list checks the
// positions of the sheets too.
QStringList sheetNames(const QJsonObject& book) {
  QStringList names;
  for (const QJsonValue& s : book.value("sheets").toArray())
    names << s.toObject().value("name").toString();
  return names;
}

class ListReport : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the steps below would run on a half-built environment.
    if (HasFailure()) return;
    // The script gives some tables other owners but does not create those roles, so they must
    // exist already. The doubled quote in the Zeta comment yields text starting with one
    // apostrophe, and the comment on v_orders looks like a formula; both must reach the sheet as
    // plain text.
    observer().exec(kReportFixture);
    AppOption.TreeData = false;
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
    xlsdef = ProgramDataDir + "xlsdef/";
    ASSERT_TRUE(QDir().mkpath(xlsdef));
    // The definition and template the program comes with.
    const QString shipped = QStringLiteral(TARVENIX_SOURCE_DIR) + "/resources/xlsdef/";
    // QFile::copy does not overwrite, so this also fails if a file of the same name is already in
    // the target directory.
    for (const QString& f : QDir(shipped).entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(shipped + f, xlsdef + f)) << f.toStdString();
    // Connecting comes after the script and the copies, so the objects exist before the window
    // first lists them.
    form = connect();
    // Every object of the database: the database node lists all kinds of all schemas.
    form->lstTree->SetSelected(form->lstTree->Nodes().front());
    // Fills the list by hand only if selecting the node has not already done so.
    if (form->lstObject->ItemCount() == 0) form->ShowObject(false);
    ASSERT_GT(form->lstObject->ItemCount(), 0);
  }

  // The name goes without ".def" and is the one later passed to OutputListReport. Opening for
  // writing truncates, so a loop can reuse one name for successive definitions.
  void writeDefinition(const QString& name, const QByteArray& xml) {
    QFile f(xlsdef + name + ".def");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
  }

  // Replaces the selection with the rows whose caption matches exactly, letter case included. The
  // count check expects one row per caption: a missing object, or a second one of the same name in
  // another schema, makes it fail.
  void select(const QStringList& captions) {
    form->lstObject->clearSelection();
    for (int i = 0; i < form->lstObject->ItemCount(); ++i) {
      TqoListItem* item = form->lstObject->Item(i);
      if (captions.contains(item->Caption())) item->SetSelected(true);
    }
    ASSERT_EQ(form->lstObject->SelCount(), captions.size());
  }

  // Each workbook read through here is also checked for problems found by the reader, so a test
  // that only compares cells still notices a damaged file.
  QJsonObject inspectFile(const QString& path) {
    QString error;
    const QJsonObject o = InspectXlsx(path, &error);
    EXPECT_FALSE(o.isEmpty()) << error.toStdString();
    EXPECT_EQ(o.value("problems").toArray(), QJsonArray());
    return o;
  }

  // Only builds the path; it does not create the directory. An empty name gives the directory
  // itself.
  QString output(const QString& name) const { return currentEnvironment().root() + "/out/" + name; }
  QString superuser() const { return user(); }

  TfrmObject* form = nullptr;
  QString xlsdef;
};

}  // namespace

TEST_F(ListReport, OneSheetPerKindAndSchemaInTheShippedLayout) {
  // Five objects in three groups: three tables and a view in app, and one table in Sales.
  select({"orders", "lines", "Zeta", "v_orders", "customers"});
  const QString file = output("objects.xlsx");
  form->OutputListReport(QStringLiteral("オブジェクト一覧"), file);
  EXPECT_EQ(form->lstObject->SelCount(), 0);
  EXPECT_TRUE(main->MessagePanel()->Text().endsWith("個のオブジェクトがあります。"));

  const QJsonObject tmpl = inspectFile(xlsdef + "qoobject.xlsx");
  const QJsonObject book = inspectFile(file);
  // The first group stays on the template sheet; the later groups' sheets stand before it.
  EXPECT_EQ(sheetNames(book), (QStringList{"TABLE.Sales", "VIEW.app", "TABLE.app"}));
  // The template's own sheet is the reference for formats, widths and merged cells below.
  const QJsonObject t = sheetNamed(tmpl, "OBJECT");
  const QJsonObject tables = sheetNamed(book, "TABLE.app");
  EXPECT_EQ(text(tables, "C2"), "TABLE");
  EXPECT_EQ(text(tables, "C3"), "app");
  // Records sorted without regard to letter case, running numbers from 1 on every sheet.
  const QStringList rows[] = {{"1", "lines", "app", "tvx_alice", ""},
                              {"2", "orders", "app", superuser(), "注文の見出し"},
                              {"3", "Zeta", "app", superuser(), "'引用符で始まる"}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 5; ++c) {
      // Row r of the expected table lies at sheet row 5 + r, and column c at letter A + c: r = 1,
      // c = 3 gives "D6", the owner of orders.
      const QByteArray ref = (QChar('A' + c) + QString::number(5 + r)).toLatin1();
      EXPECT_EQ(text(tables, ref.constData()), rows[r][c]) << ref.constData();
      // Every written cell keeps the template's format of its place.
      EXPECT_EQ(cell(tables, ref.constData()).value("s"), cell(t, ref.constData()).value("s"))
          << ref.constData();
    }
  }
  EXPECT_EQ(cell(tables, "A5").value("t").toString(), "n");
  // Row 8 is the first after the three records and must stay blank.
  EXPECT_EQ(text(tables, "A8"), "");
  const QJsonObject views = sheetNamed(book, "VIEW.app");
  EXPECT_EQ(text(views, "C2"), "VIEW");
  // Numbering starts again at 1 on this sheet instead of going on from the three tables.
  EXPECT_EQ(text(views, "A5"), "1");
  EXPECT_EQ(text(views, "B5"), "v_orders");
  EXPECT_EQ(text(views, "E5"), "=1+1");
  // The comment must be stored as text, not as a formula. A missing "f" would be undefined, which
  // is not equal to null, so this also fails if the cell is absent.
  EXPECT_EQ(cell(views, "E5").value("f"), QJsonValue::Null);
  const QJsonObject sales = sheetNamed(book, "TABLE.Sales");
  EXPECT_EQ(text(sales, "C3"), "Sales");
  EXPECT_EQ(text(sales, "B5"), "customers");
  EXPECT_EQ(text(sales, "D5"), "tvx_bob");
  // The template's look is everywhere: widths, merged title, print titles per sheet.
  for (const QString& name : sheetNames(book)) {
    const QJsonObject s = sheetNamed(book, name);
    EXPECT_EQ(s.value("cols"), t.value("cols")) << name.toStdString();
    EXPECT_EQ(s.value("merges"), t.value("merges")) << name.toStdString();
    EXPECT_EQ(text(s, "A1"), "オブジェクト一覧");
  }
  EXPECT_EQ(book.value("names").toArray().size(), 3);
  // Comparing the whole tables shows that copying sheets and writing cells added no font or cell
  // format to the workbook.
  EXPECT_EQ(book.value("fonts"), tmpl.value("fonts"));
  EXPECT_EQ(book.value("xfs"), tmpl.value("xfs"));
}

TEST_F(ListReport, EachSheetGetsThePageBlocksItsRecordsTake) {
  writeDefinition("paged", kPagedDefinition);
  select({"orders", "lines", "Zeta", "v_orders"});
  const QString file = output("paged.xlsx");
  form->OutputListReport("paged", file);
  const QJsonObject t = sheetNamed(inspectFile(xlsdef + "qoobject.xlsx"), "OBJECT");
  const QJsonObject book = inspectFile(file);
  EXPECT_EQ(sheetNames(book), (QStringList{"VIEW.app", "TABLE.app"}));

  // Three tables, one per block of two rows: two more blocks (rows 35 to 38) with the
  // template's formats, and none beyond; the header items go to their cells.
  const QJsonObject tables = sheetNamed(book, "TABLE.app");
  EXPECT_EQ(text(tables, "C2"), "TABLE");
  // Block k, counted from 0, starts at row 33 + 2k. The record orders has k = 1, so its number and
  // name are in row 35 and its comment, placed in the block's second row, is in B36. B34 is blank
  // because lines has no comment.
  const std::pair<const char*, const char*> values[] = {
      {"A33", "1"},    {"B33", "lines"},          {"D33", "tvx_alice"},    {"B34", ""},
      {"A35", "2"},    {"B35", "orders"},         {"B36", "注文の見出し"}, {"A37", "3"},
      {"B37", "Zeta"}, {"B38", "'引用符で始まる"}};
  for (const auto& [ref, value] : values)
    EXPECT_EQ(text(tables, ref), QString::fromUtf8(value)) << ref;
  for (const char* ref : {"A35", "E36", "C37", "E38"}) {
    const int row = QString(ref + 1).toInt();
    // Maps a row back to its place in the template's block: E36 gives (36 - 33) % 2 = 1 and so
    // E34, while C37 gives 0 and so C33.
    const QByteArray source = (QString(ref[0]) + QString::number(33 + (row - 33) % 2)).toLatin1();
    EXPECT_EQ(cell(tables, ref).value("s"), cell(t, source.constData()).value("s")) << ref;
  }
  // A fourth block would begin at row 39. Asking for the key, not the text, also catches a block
  // that was copied with formats but no values.
  EXPECT_FALSE(tables.value("cells").toObject().contains("A39"));
  EXPECT_FALSE(tables.value("cells").toObject().contains("E39"));
  // A view alone fills one block: nothing is copied on its sheet.
  const QJsonObject views = sheetNamed(book, "VIEW.app");
  EXPECT_EQ(text(views, "B33"), "v_orders");
  EXPECT_EQ(text(views, "B34"), "=1+1");
  EXPECT_FALSE(views.value("cells").toObject().contains("A35"));
  EXPECT_FALSE(views.value("cells").toObject().contains("E36"));
}

// With no records there is no group to name a sheet after, so the sheet keeps its name and even
// the header cells stay untouched.
TEST_F(ListReport, NoSelectionSavesTheTemplateAsItIs) {
  form->lstObject->clearSelection();
  const QString file = output("empty.xlsx");
  form->OutputListReport(QStringLiteral("オブジェクト一覧"), file);
  const QJsonObject tmpl = inspectFile(xlsdef + "qoobject.xlsx");
  const QJsonObject book = inspectFile(file);
  EXPECT_EQ(sheetNames(book), QStringList{"OBJECT"});
  EXPECT_EQ(sheetNamed(book, "OBJECT").value("cells"), sheetNamed(tmpl, "OBJECT").value("cells"));
}

TEST_F(ListReport, AFailureStillSavesWhatWasWrittenAndEndsExcel) {
  // Excel does not allow square brackets in a sheet name, while the server accepts them in a
  // quoted schema name.
  observer().exec(R"(CREATE SCHEMA "s[1]"; CREATE TABLE "s[1]".t (id int);)");
  // The table was created after SetUp had filled the list, so the list must be read again before t
  // can be selected.
  form->ShowObject(false);
  select({"orders", "t"});
  const QString file = output("failed.xlsx");
  {
    // An older file with the same name is put in place first. The inner scope closes it before the
    // report has to replace it.
    QDir().mkpath(output(""));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older report");
  }
  // "TABLE.s[1]" is no sheet name: the error comes after the closing steps.
  try {
    form->OutputListReport(QStringLiteral("オブジェクト一覧"), file);
    ADD_FAILURE() << "no error";
  } catch (const EExcelError& e) {
    EXPECT_TRUE(e.Message().contains("TABLE.s[1]")) << e.Message().toStdString();
  }
  // Reading the file as a workbook shows that the older text was replaced, although the call ended
  // in an exception.
  const QJsonObject book = inspectFile(file);
  EXPECT_TRUE(sheetNames(book).contains("TABLE.app"));
  EXPECT_EQ(form->lstObject->SelCount(), 0);
  EXPECT_TRUE(main->MessagePanel()->Text().endsWith("個のオブジェクトがあります。"));
  // Nothing was left behind beside the report.
  EXPECT_EQ(QDir(output("")).entryList(QDir::Files | QDir::Hidden), QStringList{"failed.xlsx"});
}

TEST_F(ListReport, DefinitionErrorsEndTheReportBeforeAnyFile) {
  struct Case {
    const char* xml;
    const char* error;  // nullptr: the format message and a silent abort
  };
  // Three layers of checks: XML that cannot be parsed; a root element or version that is not
  // accepted, including a missing or non-numeric version; and bad layout numbers. The last case
  // has a ROW but no COL, which gives the column message.
  const Case cases[] = {
      {"<QODOC QODOC-VERSION=\"2\"><XLSDEF", nullptr},
      {"<QODOC QODOC-VERSION=\"3\"/>", "このバージョンのファイルには対応していません。"},
      {"<QODOC/>", "このバージョンのファイルには対応していません。"},
      {"<QODOC QODOC-VERSION=\"x\"/>", "このバージョンのファイルには対応していません。"},
      {"<OTHER QODOC-VERSION=\"1\"/>", "このバージョンのファイルには対応していません。"},
      {"<QODOC QODOC-VERSION=\"2\"><XLSDEF BODYTOP=\"abc\" BODYCOUNT=\"1\"/></QODOC>", "'abc'"},
      {"<QODOC QODOC-VERSION=\"2\"><XLSDEF BODYTOP=\"2\"/></QODOC>", "BODYCOUNT"},
      {"<QODOC QODOC-VERSION=\"2\"><XLSDEF BODYTOP=\"2\" BODYCOUNT=\"0\"/></QODOC>",
       "行の指定が無効です。"},
      {"<QODOC QODOC-VERSION=\"2\"><XLSDEF BODYTOP=\"2\" BODYCOUNT=\"1\"><BODY NAME=\"SEQ\" "
       "ROW=\"1\"/></XLSDEF></QODOC>",
       "桁の指定が無効です。"},
  };
  const QString file = output("never.xlsx");
  for (const Case& c : cases) {
    writeDefinition("broken", c.xml);
    // Selecting afresh for each case keeps it independent of what the previous failure left
    // selected.
    select({"orders"});
    if (!c.error) {
      ScriptedPrompts prompts;
      // The answer must be queued before the call, since the message box is shown while the report
      // runs.
      prompts.answer(IDOK);
      EXPECT_THROW(form->OutputListReport("broken", file), EAbort) << c.xml;
      ASSERT_EQ(prompts.count(), 1);
      EXPECT_EQ(prompts.asked()[0].Text, "指定されたファイルの形式を認識できません。");
      EXPECT_EQ(prompts.asked()[0].Icon, TPromptIcon::Error);
    } else {
      try {
        form->OutputListReport("broken", file);
        ADD_FAILURE() << "no error for " << c.xml;
      } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.error))) << e.Message().toStdString();
      }
    }
    EXPECT_FALSE(QFile::exists(file)) << c.xml;
  }
}

TEST_F(ListReport, AnOldFormatTemplateIsRefusedClearly) {
  // Without this the .xlsx beside it would be used in place of the .xls named in the definition,
  // as the paged report does.
  QFile::remove(xlsdef + "qoobject.xlsx");
  QFile xls(xlsdef + "qoobject.xls");
  ASSERT_TRUE(xls.open(QIODevice::WriteOnly));
  xls.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
  // Closing flushes the 512 bytes to disk before the report looks at the template.
  xls.close();
  writeDefinition(
      "old",
      R"(<QODOC QODOC-VERSION="2"><XLSDEF XLSFILE="qoobject.xls" BODYTOP="5" BODYCOUNT="30"/></QODOC>)");
  select({"orders"});
  const QString file = output("old.xlsx");
  try {
    form->OutputListReport("old", file);
    ADD_FAILURE() << "no error";
  } catch (const EExcelError& e) {
    // The message has to name the rejected file and also mention the format that is accepted.
    EXPECT_TRUE(e.Message().contains("qoobject.xls") && e.Message().contains(".xlsx"))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(file));
}

TEST(ListReportRecords, OwnerAndCommentComeFromTheirColumns) {
  TqoListView list;
  list.SetMultiSelect(true);
  // The comment column stands before the owner column here, and the sub-items follow that order;
  // swapped fields would show up in the Owner and Comment checks below.
  for (const char* caption : {"オブジェクト名", "スキーマ", "タイプ", "コメント", "作成者"})
    list.AddColumn(caption);
  auto add = [&](const char* name, const char* schema, const char* type, int image) {
    TqoListItem* item = list.AddItem(name);
    item->SetImageIndex(image);
    item->SetSubItems(
        {schema, type, QStringLiteral("comment of ") + name, QStringLiteral("owner of ") + name});
    item->SetSelected(true);
  };
  add("b", "s", "TABLE", 45);
  add("part", "s", "TABLE", 73);  // a partition: left out
  add("A", "s", "TABLE", 45);
  add("x", "R", "INDEX", 46);
  const QList<TListReportRecord> records = TakeListReportRecords(list);
  EXPECT_EQ(list.SelCount(), 0);
  // Four rows were selected but the partition yields no record, although its type also reads
  // TABLE: only its image index sets it apart. It still leaves the selection.
  ASSERT_EQ(records.size(), 3);
  // x comes first whether type or schema is compared first, as INDEX precedes TABLE and R precedes
  // s. A before b then shows the order by name, since they were added the other way round.
  EXPECT_EQ(records[0].Name, "x");
  EXPECT_EQ(records[1].Name, "A");
  EXPECT_EQ(records[2].Name, "b");
  EXPECT_EQ(records[2].Owner, "owner of b");
  EXPECT_EQ(records[2].Comment, "comment of b");

  TqoListView bare;
  bare.SetMultiSelect(true);
  bare.AddColumn("オブジェクト名");
  bare.AddItem("t")->SetSelected(true);
  // The list lacks the other columns, so taking its row fails. The row is deselected all the same,
  // which is why the second call finds nothing to read.
  EXPECT_THROW(TakeListReportRecords(bare), EListError);
  EXPECT_TRUE(TakeListReportRecords(bare).isEmpty());  // nothing selected any more: no error
}

// The rows taken for the report leave the selection; picked one by one among others, each costs
// the selection model the same at ten times the rows (about ten times the work, not a hundred).
TEST(ListReportRecords, EachRowCostsTheSameAtTenTimesTheRows) {
  qint64 work[2] = {0, 0};
  for (const int n : {40, 400}) {
    TqoListView list;
    list.SetMultiSelect(true);
    for (const char* caption : {"オブジェクト名", "スキーマ", "タイプ", "コメント", "作成者"})
      list.AddColumn(caption);
    for (int i = 0; i < 2 * n; ++i) {
      TqoListItem* item = list.AddItem(QStringLiteral("t%1").arg(i));
      item->SetImageIndex(45);
      item->SetSubItems({"s", "TABLE", "c", "o"});
    }
    // The counting model is installed before rows are selected, so the selection is built in it
    // and its count covers the later deselection.
    auto* counting = new TCountingSelection(list.model(), &list);
    list.setSelectionModel(counting);
    // Selecting only odd rows leaves a gap between neighbours, so n rows make n separate ranges.
    for (int i = 1; i < 2 * n; i += 2) list.Item(i)->SetSelected(true);
    // Drops the cost of building the selection, leaving only that of taking the records.
    counting->work = 0;
    EXPECT_EQ(TakeListReportRecords(list).size(), n);
    EXPECT_EQ(list.SelCount(), 0);
    EXPECT_TRUE(counting->selectedRows(0).isEmpty());
    work[n == 40 ? 0 : 1] = counting->work;
  }
  // Linear work gives a ratio of about 10 between 400 and 40 rows; rescanning the selection for
  // each row would give about 100.
  EXPECT_LE(work[1], 10 * work[0]) << work[0] << " then " << work[1];
}

TEST(TerminateExcel, EndsTheInstanceEvenWhenHandlesAreKept) {
  TExcelApplication excel = TExcelApplication::Create();
  // This handle outlives the call on purpose: a reference still held elsewhere must not keep the
  // instance running.
  TExcelWorksheet kept = excel.Workbooks().Add().ActiveSheet();
  // Taken beforehand, because the application reference is empty after the call and could no
  // longer give its window.
  const TExcelWindow window = excel.hwnd();
  TfrmObject::TerminateExcel(excel);
  EXPECT_TRUE(excel.IsEmpty());
  EXPECT_FALSE(window.Responds());
  EXPECT_THROW(kept.Name(), EExcelError);
  TfrmObject::TerminateExcel(excel);  // an empty reference: nothing to do

  TExcelApplication quit = TExcelApplication::Create();
  // The instance has already been told to quit, yet the call must still succeed and empty the
  // reference.
  quit.Quit();
  TfrmObject::TerminateExcel(quit);
  EXPECT_TRUE(quit.IsEmpty());
}

TEST(ExcelExt, TheReportedVersionChoosesTheExtension) {
  // The switch is at major version 12, without rounding: "11.99" stays with .XLS. Surrounding
  // blanks are ignored and text that is no version falls back to .XLS. The part after the first
  // dot must be numeric, so "12.x" fails, while a third part as in "12.0.1" does no harm.
  const std::pair<const char*, const char*> cases[] = {
      {"12.0", ".XLSX"}, {"16.0", ".XLSX"}, {"12", ".XLSX"},    {" 14.0 ", ".XLSX"},
      {"11.0", ".XLS"},  {"11.99", ".XLS"}, {"9.0", ".XLS"},    {"", ".XLS"},
      {"abc", ".XLS"},   {"12.x", ".XLS"},  {"12.0.1", ".XLSX"}};
  for (const auto& [version, ext] : cases) EXPECT_EQ(ExcelExtOfVersion(version), ext) << version;
  EXPECT_EQ(ExcelExtOfVersion(TExcelApplication::Create().Version()), ".XLSX");
}
