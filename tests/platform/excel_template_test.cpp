// Templates: a workbook made elsewhere is opened, its sheet copied, blocks of it repeated and
// cells written; everything the template carries must come out as it went in.
#include "excel_fixture.h"
#include "platform/excel/xlsxformula.h"

#include <QJsonDocument>

using namespace tvxtest;

namespace {

// Keys are the sheet's row numbers as text, counted from 1 ("6" is the sixth row). A row the
// reader did not list gives an empty object, so a comparison with an expected attribute then fails
// instead of crashing.
QJsonObject rowOf(const QJsonObject& sheet, const char* row) {
  return sheet.value("rows").toObject().value(row).toObject();
}

// The cells with the values of formulas left out: a saved workbook has its formulas calculated by
// whatever opens it.
QJsonObject withoutFormulaValues(const QJsonObject& sheet) {
  // Works on a copy of the cells, so the caller's sheet keeps its values.
  QJsonObject cells = sheet.value("cells").toObject();
  for (auto it = cells.begin(); it != cells.end(); ++it) {
    QJsonObject c = it.value().toObject();
    // A plain cell keeps its value only if the reader lists f as an explicit JSON null: for a
    // missing key QJsonObject gives Undefined, and isNull() is false for that.
    if (!c.value("f").isNull()) c.insert("v", QJsonValue::Null);
    // c is a copy, so the changed cell has to be stored back through the iterator.
    it.value() = c;
  }
  return cells;
}

// Keeps the order in which the reader lists the relationships, so comparing two results checks
// their order and number as well as their types.
QStringList relTypes(const QJsonObject& sheet) {
  QStringList types;
  for (const QJsonValue& v : sheet.value("rels").toArray()) types << v.toString();
  return types;
}

}  // namespace

// Renames the template's sheet, copies it in front of itself, fills the copy and saves under
// another name. The file is then compared with the template as inspected before opening: the
// renamed original must be unchanged, and the copy may differ only where the test wrote or
// repeated something.
TEST(ExcelTemplate, CopiedSheetsAndBlocksKeepTheTemplatesFormats) {
  const QString tmpl = scratch("template.xlsx");
  makeTemplate(tmpl);
  const QJsonObject before = inspect(tmpl);

  TExcelApplication excel = TExcelApplication::Create();
  excel.SetSheetsInNewWorkbook(1);
  TExcelWorkbook book = excel.Workbooks().Open(tmpl);
  TExcelWorksheet first = book.ActiveSheet();
  ASSERT_EQ(first.Name(), "Template");
  first.SetName("TABLE.public");
  // The copy lands in front of its source and becomes the active sheet, which is how the next line
  // gets hold of it. Its name is the source's current one with " (2)" added, so the rename has to
  // come first.
  first.CopyBefore(first);
  TExcelWorksheet second = excel.ActiveSheet();
  EXPECT_EQ(second.Name(), "TABLE.public (2)");
  second.SetName("VIEW.app");
  EXPECT_EQ(second.Index(), 1);
  // Two more records than the block holds: the block is repeated below itself.
  second.Range(second.Cells(4, 1), second.Cells(5, 255)).Copy(second.Cells(6, 1));
  // The array counts from 0 and cells from 1: four records by two columns fill B4:C7, the two rows
  // of the original block and the two of its repetition. The last record, r = 3, puts 名前4 into B7
  // and 2024-04-04 into C7.
  TExcelArray grid(4, 2);
  for (int r = 0; r < 4; ++r) {
    grid(r, 0) = QStringLiteral("名前%1").arg(r + 1);
    grid(r, 1) = QDate(2024, 4, r + 1);
  }
  second.Range(second.Cells(4, 2), second.Cells(7, 3)).SetValue(grid);
  second.Cells(1, 1).SetValue(QStringLiteral("ビュー一覧"));
  second.Range("A1").Activate();
  second.Range("B4:C5").Select();

  const QString out = scratch("report.xlsx");
  excel.SetDisplayAlerts(false);
  book.SaveAs(out);
  excel.Quit();

  const QJsonObject after = inspect(out);
  EXPECT_EQ(sheetNames(after), (QStringList{"VIEW.app", "TABLE.public", "Notes"}));
  // Counted from 0, unlike Index() above, which gave 1 for the same sheet.
  EXPECT_EQ(after.value("activeTab").toInt(), 0);
  // The template's fonts, fills and borders are there unchanged, and so is every cell format of
  // it; the workbook may only have gained cell formats.
  for (const char* part : {"fonts", "fills", "borders"})
    EXPECT_EQ(after.value(part), before.value(part)) << part;
  // Cells refer to this list by position. The s values compared further down mean the same format
  // in both files only if the template's entries keep their places, with new ones added after
  // them.
  const QJsonArray xfsBefore = before.value("xfs").toArray();
  const QJsonArray xfsAfter = after.value("xfs").toArray();
  ASSERT_GE(xfsAfter.size(), xfsBefore.size());
  for (int i = 0; i < xfsBefore.size(); ++i) EXPECT_EQ(xfsAfter[i], xfsBefore[i]) << i;
  EXPECT_EQ(after.value("numFmts"), before.value("numFmts"));

  const QJsonObject t = sheetOf(before, "Template");
  const QJsonObject orig = sheetOf(after, "TABLE.public");
  const QJsonObject copy = sheetOf(after, "VIEW.app");
  // The untouched sheet is the template as it was.
  EXPECT_EQ(withoutFormulaValues(orig), withoutFormulaValues(t));
  // The comparison above blanks formula values on both sides, so this checks separately that A4,
  // which holds =ROW()-3, was saved without a stored result.
  EXPECT_EQ(cellOf(orig, "A4").value("v"), QJsonValue::Null);
  EXPECT_EQ(orig.value("merges"), t.value("merges"));
  EXPECT_EQ(orig.value("cols"), t.value("cols"));
  EXPECT_EQ(orig.value("rows"), t.value("rows"));
  EXPECT_EQ(orig.value("header"), t.value("header"));

  // The copy: same formats, the block repeated with its formats, merged cells, height and
  // formulas moved with it; the values written keep the cells' formats.
  for (const char* ref : {"A3", "B3", "C3", "A4", "B4", "C4", "D4", "A5", "D5"})
    EXPECT_EQ(cellOf(copy, ref).value("s"), cellOf(t, ref).value("s")) << ref;
  // Each target lies two rows below its source. E6 is the covered half of the merged pair D6:E6,
  // which must keep its format too.
  const std::pair<const char*, const char*> block[] = {{"A6", "A4"}, {"B6", "B4"}, {"C7", "C5"},
                                                       {"D6", "D4"}, {"D7", "D5"}, {"E6", "E4"}};
  for (const auto& [copied, source] : block)
    EXPECT_EQ(cellOf(copy, copied).value("s"), cellOf(t, source).value("s")) << copied;
  // Copied from A5. The formula has no reference to move, so its text stays the same.
  EXPECT_EQ(cellOf(copy, "A7").value("f").toString(), "ROW()-3");
  // Copied two rows down from D5: the relative B5 becomes B7, while the quoted "B5" is text and
  // $A$1 is absolute, so both stay.
  EXPECT_EQ(cellOf(copy, "D7").value("f").toString(), "B7&\"B5\"&$A$1");
  EXPECT_EQ(cellOf(copy, "B7").value("v").toString(), "名前4");
  // The date is stored as its serial number: 2024-04-01 is 45383, so 2024-04-04 is 45386.
  EXPECT_EQ(cellOf(copy, "C7").value("v").toString(), "45386");
  EXPECT_EQ(cellOf(copy, "A1").value("v").toString(), "ビュー一覧");
  EXPECT_EQ(cellOf(copy, "A1").value("s"), cellOf(t, "A1").value("s"));
  // D4:E4 gained a twin at D6:E6. The title's A1:E1 lies outside the copied rows and is not
  // repeated.
  EXPECT_EQ(copy.value("merges").toArray(), (QJsonArray{"A1:E1", "D4:E4", "D6:E6"}));
  // Row 4's custom height reached row 6 although the copied range was 255 columns wide, not whole
  // rows.
  EXPECT_EQ(rowOf(copy, "6").value("ht").toString(), "24");
  EXPECT_EQ(rowOf(copy, "6").value("customHeight").toString(), "1");
  EXPECT_EQ(copy.value("cols"), t.value("cols"));
  EXPECT_EQ(copy.value("header"), t.value("header"));
  // The existing rule is extended by a second range; a separate rule for the repeated block would
  // make this array longer and fail the check.
  EXPECT_EQ(copy.value("conditional").toArray(), (QJsonArray{"A4:E5 A6:E7"}));
  EXPECT_EQ(copy.value("validations").toArray(), (QJsonArray{"A4:A5 A6:A7"}));
  EXPECT_EQ(orig.value("conditional"), t.value("conditional"));
  // The picture and the comment went along with parts of their own.
  EXPECT_EQ(relTypes(copy), relTypes(t));
  // Without these two checks, the comparison above would also pass if both lists were empty.
  EXPECT_TRUE(relTypes(copy).contains("drawing"));
  EXPECT_TRUE(relTypes(copy).contains("comments"));
  // Only the active sheet is selected, with the selection made.
  EXPECT_EQ(copy.value("views").toArray()[0].toObject().value("tabSelected").toString(), "1");
  // A second sheet marked as selected would open grouped with the first, and edits would then go
  // to both.
  EXPECT_FALSE(orig.value("views").toArray()[0].toObject().contains("tabSelected"));
  const QJsonObject selection = copy.value("selection").toArray()[0].toObject();
  EXPECT_EQ(selection.value("activeCell").toString(), "B4");
  EXPECT_EQ(selection.value("sqref").toString(), "B4:C5");

  // The print area follows each sheet; references to the renamed sheet were renamed.
  QStringList names;
  // Each entry becomes "sheet position, space, reference". The list is sorted because the order of
  // the names in the file does not matter here.
  for (const QJsonValue& n : after.value("names").toArray())
    names << n.toObject().value("localSheetId").toString() + u' ' +
                 n.toObject().value("text").toString();
  names.sort();
  // The position counts from 0. The copy took place 0 and pushed the original to 1, so each print
  // area needs both the right number and the right sheet name. The dot in the names makes the
  // quotes necessary.
  EXPECT_EQ(names, (QStringList{"0 'VIEW.app'!$A$1:$E$21", "1 'TABLE.public'!$A$1:$E$21"}));
  const QJsonObject notes = sheetOf(after, "Notes");
  // References follow the sheet that was renamed, not the copy made from it; Notes' reference to
  // itself, in A2, stays.
  EXPECT_EQ(cellOf(notes, "A1").value("f").toString(), "'TABLE.public'!B3");
  EXPECT_EQ(cellOf(notes, "A2").value("f").toString(), "'TABLE.public'!A1&Notes!A1");
  // Formulas are saved without results, so the program that opens the file has to be told to
  // calculate them.
  EXPECT_EQ(after.value("calcPr").toObject().value("fullCalcOnLoad").toString(), "1");

  // Read back by the automation: the copy's values and number formats.
  TExcelApplication again = TExcelApplication::Create();
  TExcelWorksheet read = again.Workbooks().Open(out).Worksheets("VIEW.app");
  // C6 is the third record. The file holds a serial number there, and it must come back as a date.
  EXPECT_EQ(read.Cells(6, 3).Value(), QDate(2024, 4, 3));
  EXPECT_EQ(read.Cells(6, 3).NumberFormat(), "yyyy/mm/dd");
  EXPECT_EQ(read.Cells(7, 4).NumberFormat(), "@");
  again.Quit();
}

// The sheets stand as Template, Notes, Template (2) before the first one is deleted. A reference
// to the deleted sheet must become an error and not move over to its copy.
TEST(ExcelTemplate, SheetDeletionTurnsReferencesToItIntoErrors) {
  const QString tmpl = scratch("template.xlsx");
  makeTemplate(tmpl);
  TExcelApplication excel = TExcelApplication::Create();
  excel.SetDisplayAlerts(false);
  TExcelWorkbook book = excel.Workbooks().Open(tmpl);
  TExcelWorksheet sheet = book.Worksheets("Template");
  sheet.CopyAfter(book.Worksheets("Notes"));
  EXPECT_EQ(excel.ActiveSheet().Name(), "Template (2)");
  EXPECT_EQ(excel.ActiveSheet().Index(), 3);
  // CopyAfter left the copy active. Activating Notes, which moves from second to first place,
  // shows that the active sheet is followed through the deletion.
  book.Worksheets("Notes").Activate();
  EXPECT_TRUE(sheet.Delete());
  EXPECT_EQ(excel.ActiveSheet().Name(), "Notes");
  const QString out = scratch("deleted.xlsx");
  book.SaveAs(out);
  excel.Quit();
  const QJsonObject after = inspect(out);
  EXPECT_EQ(sheetNames(after), (QStringList{"Notes", "Template (2)"}));
  EXPECT_EQ(cellOf(sheetOf(after, "Notes"), "A1").value("f").toString(), "#REF!");
  const QJsonArray names = after.value("names").toArray();
  // One print area is left, the copy's, and its sheet number drops from 2 to 1 with the deletion.
  // This has to be an ASSERT because the next lines read the entry.
  ASSERT_EQ(names.size(), 1);
  EXPECT_EQ(names[0].toObject().value("localSheetId").toString(), "1");
  EXPECT_EQ(names[0].toObject().value("text").toString(), "'Template (2)'!$A$1:$E$21");
}

TEST(ExcelTemplate, OldFormatAndForeignFilesAreRefusedClearly) {
  const QString xls = scratch("old.xls");
  {
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
  }
  // The same bytes under an .xlsx name: the message must still speak of .xls, which the file name
  // no longer gives away, so the content has to be examined.
  const QString renamed = scratch("old-in-disguise.xlsx");
  ASSERT_TRUE(QFile::copy(xls, renamed));
  const QString text = scratch("notes.xlsx");
  {
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a workbook");
  }
  TExcelApplication excel = TExcelApplication::Create();
  struct Case {
    QString file;
    QString says;
  };
  const Case cases[] = {{xls, ".xls"},
                        {renamed, ".xls"},
                        {text, "として読めません"},
                        {scratch("missing.xlsx"), "見つかりません"}};
  for (const Case& c : cases) {
    try {
      excel.Workbooks().Open(c.file);
      ADD_FAILURE() << "opened " << c.file.toStdString();
    } catch (const EExcelError& e) {
      // The message must name both the file and the reason, so a refusal for some other reason
      // does not pass.
      EXPECT_TRUE(e.Message().contains(c.file) && e.Message().contains(c.says))
          << e.Message().toStdString();
    }
  }
  // A failed Open must not leave a half-opened workbook in the collection.
  EXPECT_EQ(excel.Workbooks().Count(), 0);
  TExcelWorkbook book = excel.Workbooks().Add();
  try {
    book.SaveAs(scratch("out.xls"));
    ADD_FAILURE() << "saved as .xls";
  } catch (const EExcelError& e) {
    EXPECT_TRUE(e.Message().contains(".xls")) << e.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(scratch("out.xls")));
  excel.Quit();
}

TEST(ExcelSheets, NamesFollowTheApplicationsRules) {
  TExcelApplication excel = TExcelApplication::Create();
  // The second sheet is there for the SHEET2 case, which needs another sheet's name to collide
  // with.
  excel.SetSheetsInNewWorkbook(2);
  TExcelWorkbook book = excel.Workbooks().Add();
  TExcelWorksheet sheet = book.Worksheets(1);
  struct Case {
    QString name;
    bool accepted;
  };
  const Case cases[] = {
      {QString(31, u'名'), true},
      {QString(32, u'名'), false},
      {"", false},
      {"a[1]", false},
      {"a:b", false},
      {"a*b", false},
      {"a?b", false},
      {"a/b", false},
      {"a\\b", false},
      {"'quoted", false},
      {"quoted'", false},
      {"in'side", true},
      {"history", false},
      {"SHEET2", false},  // another sheet's name in other letters
      {"sheet1", true},   // its own name in other letters
      {"TABLE.public", true},
  };
  // All cases run on the same sheet, and an accepted name stays in force for those after it, so
  // their order matters. The check after the loop relies on the last case being an accepted one.
  for (const Case& c : cases) {
    bool accepted = true;
    try {
      sheet.SetName(c.name);
    } catch (const EExcelError&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.accepted) << c.name.toStdString();
  }
  EXPECT_EQ(sheet.Name(), "TABLE.public");
  excel.Quit();
}

TEST(ExcelFormula, ReferencesMoveRenameAndDropLikeTheApplication) {
  struct Shift {
    const char* formula;
    int dRow, dCol;
    const char* expected;
  };
  // In the first row, two down and one right turns A1 into B3, C$3 into D$3 and $D4 into $D6: a $
  // pins only the part it precedes. Names such as LOG10( look like cells but are functions. A move
  // above row 1 gives #REF!, while XFD1 and A1048576, the last column and row, are still valid.
  const Shift shifts[] = {
      {"A1+$B$2+C$3+$D4", 2, 1, "B3+$B$2+D$3+$D6"},
      {"SUM(A1:B2)", 5, 0, "SUM(A6:B7)"},
      {"SUM(A:A)+SUM(1:2)+SUM($C:$C)", 1, 1, "SUM(B:B)+SUM(2:3)+SUM($C:$C)"},
      {"\"A1\"&A1&\"\"\"B2\"", 1, 0, "\"A1\"&A2&\"\"\"B2\""},
      {"LOG10(A1)+ATAN2(B1,C1)", 1, 0, "LOG10(A2)+ATAN2(B2,C2)"},
      {"Sheet1!A1+'My sheet'!$A1", 1, 1, "Sheet1!B2+'My sheet'!$A2"},
      {"A1", -1, 0, "#REF!"},
      {"Table1[Col]+A1", 1, 0, "Table1[Col]+A2"},
      {"#REF!+A1", 1, 0, "#REF!+A2"},
      {"XFD1+A1048576", 0, 0, "XFD1+A1048576"},
  };
  for (const Shift& s : shifts)
    EXPECT_EQ(xlsx::ShiftFormula(s.formula, s.dRow, s.dCol), s.expected) << s.formula;

  struct Rename {
    const char* formula;
    const char* expected;
  };
  // Sheet names match in either letter case and with or without quotes, but only as a whole: Older
  // is not Old. Text inside a string constant is left alone.
  const Rename renames[] = {
      {"Old!A1+old!B2", "'New one'!A1+'New one'!B2"},
      {"'Old'!A1&\"Old!A1\"", "'New one'!A1&\"Old!A1\""},
      {"Older!A1+#REF!", "Older!A1+#REF!"},
  };
  for (const Rename& r : renames)
    EXPECT_EQ(xlsx::RenameSheetInFormula(r.formula, "Old", "New one"), r.expected) << r.formula;
  // The whole reference is replaced, range included: Old!A1:B2 becomes a single #REF!, not
  // #REF!:B2.
  EXPECT_EQ(xlsx::DropSheetFromFormula("SUM(Old!A1:B2)+Other!A1+'old'!C3", "Old"),
            "SUM(#REF!)+Other!A1+#REF!");

  // Quotes are needed where the bare name would read as something else (A1 and R1C1 as cells),
  // starts with a digit, or contains spaces or punctuation, full-width forms included. Japanese
  // letters alone need none, and an apostrophe inside is doubled.
  const std::pair<const char*, const char*> quoting[] = {{"Sheet1", "Sheet1"},
                                                         {"シート", "シート"},
                                                         {"TABLE.public", "'TABLE.public'"},
                                                         {"My sheet", "'My sheet'"},
                                                         {"A1", "'A1'"},
                                                         {"R1C1", "'R1C1'"},
                                                         {"1st", "'1st'"},
                                                         {"it's", "'it''s'"},
                                                         {"売上（2024）", "'売上（2024）'"},
                                                         {"全角　空白", "'全角　空白'"}};
  for (const auto& [name, quoted] : quoting) EXPECT_EQ(xlsx::QuoteSheetName(name), quoted) << name;
}
