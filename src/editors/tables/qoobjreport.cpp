/*
 * Turns an XML report definition and the gathered values of an object into a filled Excel sheet.
 * LoadObjReportDef yields cell positions, ViewReportData and AddCrossItems collect values keyed by
 * the same TqoRepData items, and WriteObjReportSheet joins the two. WriteObjReportFile surrounds
 * the filling with the start, save and end of the Excel instance. WriteObjReportSheetOf and
 * WriteObjReportFileOf chain these steps under a wait cursor and pass failures through
 * RethrowReportError. BuildReportItems and RunObjReport are the menu and dialog side, which reach
 * the writing through callbacks.
 */
#include "editors/tables/qoobjreport.h"

#include "controls/qocomctrls.h"
#include "frames/rcross.h"
#include "platform/excel/excel.h"
#include "platform/grids/stringgrid.h"
#include "platform/ui/application.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_options.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"
#include "workspace/fobject_xls.h"
#include "workspace/waitcursor.h"

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

namespace {

// The body block of a template spans these columns.
constexpr int kTemplateColumns = 255;

QString DefinitionFolder() {
  return ProgramDataDir + QStringLiteral("xlsdef/");
}

// Strict reading for values the layout cannot do without: a missing attribute reads as an empty
// text, fails the conversion and raises the same error as a malformed number.
int IntegerAttribute(const QDomElement& e, const QString& name) {
  bool ok = false;
  const int value = e.attribute(name).trimmed().toInt(&ok);
  if (!ok)
    throw Exception(
        QStringLiteral("'%1' は有効な整数値ではありません (%2)。").arg(e.attribute(name), name));
  return value;
}

// Lenient counterpart of IntegerAttribute: an absent or unreadable number becomes 0, and since
// cells count from 1, WriteObjReportSheet leaves out an item with such a position instead of
// failing.
int NumberAttribute(const QDomElement& e, const QString& name) {
  return e.hasAttribute(name) ? VarToIntDef(e.attribute(name), 0) : 0;
}

TObjReportItem ItemOf(const QDomElement& e) {
  return {FindReportItem(e.attribute(QStringLiteral("NAME")), 1),
          NumberAttribute(e, QStringLiteral("ROW")), NumberAttribute(e, QStringLiteral("COL"))};
}

// The root of a definition the editors accept; a null element otherwise.
QDomElement AcceptedRoot(const QDomDocument& doc) {
  const QDomElement root = doc.documentElement();
  if (root.tagName() != u"QODOC") return {};
  const QString version = root.attribute(QStringLiteral("QODOC-VERSION"));
  // A version that cannot be converted counts as 99.9, which is above 2, so it is refused like one
  // that is too new.
  if (!root.hasAttribute(QStringLiteral("QODOC-VERSION")) || VarToFloatDef(version, 99.9) > 2)
    return {};
  return root;
}

// The description of a file filter "text|pattern|..." as the save dialog takes it.
QStringList NameFiltersOf(const QString& Filter) {
  // Texts and patterns alternate, so the loop takes them in pairs and ignores a last part without
  // a partner. Qt reads the patterns from the parentheses at the end, hence a pattern already
  // shown in the text is cut off first: "すべてのファイル(*.*)" with "*.*" becomes "すべてのファイル(*)".
  const QStringList parts = Filter.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i];
    const qsizetype open = text.lastIndexOf(u'(');
    if (open > 0 && text.endsWith(u')')) text.truncate(open);
    filters << text + u'(' +
                   QString(parts[i + 1]).replace(QStringLiteral("*.*"), QStringLiteral("*")) + u')';
  }
  return filters;
}

}  // namespace

TObjReportDef LoadObjReportDef(const QString& ReportName, bool ReadBody2) {
  QDomDocument doc;
  QFile file(DefinitionFolder() + ReportName + QStringLiteral(".def"));
  if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
    ShowMessageBox(QStringLiteral("指定されたファイルの形式を認識できません。"),
                   MB_OK | MB_ICONERROR);
    Abort();
  }
  const QDomElement root = AcceptedRoot(doc);
  if (root.isNull())
    throw Exception(QStringLiteral("このバージョンのファイルには対応していません。"));
  const QDomElement x = root.firstChildElement(QStringLiteral("XLSDEF"));
  if (x.isNull()) throw Exception(QStringLiteral("このバージョンのファイルには対応していません。"));

  TObjReportDef def;
  def.XlsFile = x.attribute(QStringLiteral("XLSFILE"));
  def.BodyTop = IntegerAttribute(x, QStringLiteral("BODYTOP"));
  def.BodyCount = IntegerAttribute(x, QStringLiteral("BODYCOUNT"));
  // WriteObjReportSheet divides by BodyCount and addresses the sheet from row BodyTop, so both
  // must be at least 1 before the definition is handed out.
  if (def.BodyTop < 1 || def.BodyCount < 1) throw Exception(QStringLiteral("行の指定が無効です。"));
  for (QDomElement c = x.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    if (c.tagName() == u"HEADER") def.Header << ItemOf(c);
    if (c.tagName() == u"BODY") def.Body << ItemOf(c);
    // Without ReadBody2 the list stays empty, which makes WriteObjReportSheet ignore whatever
    // Records2 holds.
    if (ReadBody2 && c.tagName() == u"BODY2") def.Body2 << ItemOf(c);
  }
  return def;
}

QStringList ObjReportNames(const QList<TqoRepData>& Kinds) {
  QDir folder(DefinitionFolder());
  const QStringList files =
      folder.entryList({QStringLiteral("*.def")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  QStringList names;
  for (qsizetype i = files.size() - 1; i >= 0; --i) {
    QFile file(folder.filePath(files[i]));
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) continue;
    const QDomElement root = AcceptedRoot(doc);
    if (root.isNull()) continue;
    const QDomElement x = root.firstChildElement(QStringLiteral("XLSDEF"));
    if (x.isNull()) continue;
    // completeBaseName cuts off just the last extension: "a.b.def" is listed as "a.b", and
    // LoadObjReportDef finds the file again by adding ".def".
    if (Kinds.contains(FindReportItem(x.attribute(QStringLiteral("TYPE")), 1)))
      names << QFileInfo(files[i]).completeBaseName();
  }
  return names;
}

// "'abc" goes out as "''abc", of which the spreadsheet uses up the first mark. The test for "="
// ignores leading blanks but the text keeps them: with Formula, " =1" becomes "' =1".
QVariant ReportText(const QString& Text, bool Formula) {
  if (Text.startsWith(u'\'')) return QVariant(u'\'' + Text);
  if (Formula && Text.trimmed().startsWith(u'=')) return QVariant(u'\'' + Text);
  return QVariant(Text);
}

// Positions in Def.Header are cells of the sheet, while those in Def.Body and Def.Body2 count from
// the first row of their own record. The order matters: the body block is copied before any value
// is written, so the copies carry the template's content and no data.
void WriteObjReportSheet(const TObjReportDef& Def, const TObjReportData& Data,
                         TExcelWorksheet& Sheet) {
  // Rows of one record, width of the value block.
  int height = 1;
  int width = 1;
  // The lowest item row of both body parts sets the height of every record, so the two kinds share
  // one row grid; items in rows 1 and 2 give a height of 2.
  for (const TObjReportItem& i : Def.Body + Def.Body2) height = std::max(height, i.Row);
  for (const TObjReportItem& i : Def.Header + Def.Body + Def.Body2) width = std::max(width, i.Col);

  // A part without descriptions writes no records.
  const int bodyRecords = Def.Body.isEmpty() ? 0 : int(Data.Records.size());
  const int body2Records = Def.Body2.isEmpty() ? 0 : int(Data.Records2.size());
  const int records = bodyRecords + body2Records;

  // The template's body block repeats for every block of records.
  const int blockRows = Def.BodyCount * height;
  // Rounded up: 25 records with a BodyCount of 10 give (25 + 9) / 10 = 3 blocks. At a height of 2
  // a block has 20 rows, and since the template brings the first one, copies go to BodyTop + 20
  // and BodyTop + 40. No records give 0 blocks and no copy.
  const int blocks = (records + Def.BodyCount - 1) / Def.BodyCount;
  if (blocks > 1) {
    const TExcelRange block = Sheet.Range(
        Sheet.Cells(Def.BodyTop, 1), Sheet.Cells(Def.BodyTop + blockRows - 1, kTemplateColumns));
    for (int i = 1; i < blocks; ++i) block.Copy(Sheet.Cells(Def.BodyTop + i * blockRows, 1));
  }

  for (const TObjReportItem& i : Def.Header) {
    if (i.Row < 1 || i.Col < 1 || !Data.Header.contains(i.Item)) continue;
    Sheet.Cells(i.Row, i.Col).SetValue(Data.Header.value(i.Item));
  }

  if (records > 0) {
    // The array counts from 0 and the sheet from 1, hence the "- 1" in put. One write replaces a
    // call to Excel per cell; it covers the whole rectangle from column 1 to width, cells without
    // an item included.
    TExcelArray values(records * height, width);
    const auto put = [&](const QList<TObjReportItem>& items, const TObjReportRecord& record,
                         int first) {
      for (const TObjReportItem& i : items) {
        if (i.Row < 1 || i.Col < 1 || !record.contains(i.Item)) continue;
        values(first + i.Row - 1, i.Col - 1) = record.value(i.Item);
      }
    };
    for (int r = 0; r < bodyRecords; ++r) put(Def.Body, Data.Records[r], r * height);
    // The second part follows on directly: after 3 body records of height 2, its first record
    // starts at array row 6. An empty record puts no value but still takes up its rows, which
    // makes the gap between two kinds of entries.
    for (int r = 0; r < body2Records; ++r)
      put(Def.Body2, Data.Records2[r], (bodyRecords + r) * height);
    Sheet.Range(Sheet.Cells(Def.BodyTop, 1), Sheet.Cells(Def.BodyTop + records * height - 1, width))
        .SetValue(values);
  }
  Sheet.Range(QStringLiteral("A1")).Activate();
  Sheet.Range(QStringLiteral("A1")).Select();
}

void WriteObjReportFile(const TObjReportDef& Def, const QString& FileName,
                        const std::function<void(TExcelWorksheet&)>& FillSheet) {
  TExcelApplication excel = TExcelApplication::Create();
  // Declared after excel and so destroyed before it, end still has an instance to terminate, both
  // on the normal path and when something below throws. The message reset is guarded because an
  // exception leaving a destructor during unwinding would end the program.
  struct TEnd {
    TExcelApplication& excel;
    ~TEnd() {
      TfrmObject::TerminateExcel(excel);
      if (frmMain) RunGuarded([] { frmMain->SetDefMessage(); });
    }
  } end{excel};
  excel.SetSheetsInNewWorkbook(1);
  const QString tmpl = ListReportTemplate(Def.XlsFile, FileName);
  if (tmpl.isEmpty())
    excel.Workbooks().Add();
  else
    excel.Workbooks().Open(tmpl);
  TExcelWorksheet sheet = excel.ActiveWorkbook().ActiveSheet();
  FillSheet(sheet);
  // The save replaces an earlier file only once the new one is complete: it is not removed first.
  QDir().mkpath(QFileInfo(FileName).absolutePath());
  // With alerts on, Excel would stop at SaveAs to ask whether an existing file may be replaced.
  excel.SetDisplayAlerts(false);
  excel.ActiveWorkbook().SaveAs(FileName);
}

QString DependencyText(const TqoTreeView* Tree) {
  if (!Tree || Tree->topLevelItemCount() == 0) return QString();
  QStringList lines;
  const std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* node,
                                                                    int level) {
    for (int i = 0; i < node->childCount(); ++i) {
      const QTreeWidgetItem* child = node->child(i);
      lines << QString(level * 2, QChar(0x3000)) + child->text(0);
      walk(child, level + 1);
    }
  };
  walk(Tree->topLevelItem(0), 0);
  return lines.join(u'\n');
}

QList<QAction*> BuildReportItems(const QList<QMenu*>& Menus, const QList<QAction*>& OwnActions,
                                 const QStringList& Names, bool IsNew,
                                 const std::function<void(QAction*)>& Click) {
  for (QMenu* menu : Menus) {
    // actions() returns a copy of the list, so removing from the menu inside the loop does not
    // disturb it. The deletion waits for the event loop; pointers returned by an earlier call must
    // not be used after this one.
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || OwnActions.contains(action)) continue;
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  // The main window's report items give caption, shortcut and tag.
  QMenu* mainMenu = frmMain ? frmMain->findChild<QMenu*>(QStringLiteral("mnuReportMenu")) : nullptr;
  QList<QAction*> made;
  for (const QString& name : Names) {
    QAction* source = nullptr;
    if (mainMenu)
      for (QAction* a : mainMenu->actions())
        if (QString(a->text()).remove(u'&') == name) source = a;
    for (qsizetype m = 0; m < Menus.size(); ++m) {
      auto* item = new QAction(name, Menus[m]);
      item->setObjectName(QStringLiteral("mnuReport"));
      // A name the main menu does not list still gets its item, without shortcut and tag.
      if (source) {
        item->setShortcut(source->shortcut());
        item->setData(source->data());
      }
      if (frmMain) frmMain->SetImageIndex(item, 44);
      if (m == 0) item->setEnabled(!IsNew);
      QObject::connect(item, &QAction::triggered, item,
                       Guarded([item, Click](bool) { Click(item); }));
      Menus[m]->addAction(item);
      made << item;
    }
  }
  return made;
}

void RunObjReport(QWidget* Parent, const QString& Name,
                  const std::function<void(const QString& FileName)>& Write) {
  const QString folder = AppOption.ExcelDir.isEmpty() ? DocumentsDir : AppOption.ExcelDir;
  const QString proposal =
      GetUniqueFileName(QDir(folder).filePath(Name + AppOption.ExcelExt.toLower()));
  QFileDialog dialog(Parent);
  dialog.setObjectName(QStringLiteral("dlgReport"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(NameFiltersOf(ExcelFilter + QStringLiteral("|すべてのファイル(*.*)|*.*")));
  dialog.setDirectory(QFileInfo(proposal).absolutePath());
  dialog.selectFile(QFileInfo(proposal).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().constFirst();
  // An exception from Write leaves the function here, so neither the success message nor the new
  // ExcelDir follows a failed report.
  Write(file);
  ShowMessageBox(QStringLiteral("ファイルが出力されました。"), MB_ICONINFORMATION);
  AppOption.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}

// Must be called from inside a catch block: the bare throw picks up the exception being handled,
// and without one the program would terminate. The message is looked for in two spellings, with
// half-width and with full-width katakana.
void RethrowReportError() {
  try {
    throw;
  } catch (const Exception& e) {
    const QString text = e.Message();
    if (text.contains(QStringLiteral("無効なｸﾗｽ文字列です")) ||
        text.contains(QStringLiteral("無効なクラス文字列です"))) {
      ShowMessageBox(QStringLiteral("Microsoft Excel が必要です。"), MB_ICONWARNING);
      Abort();
    }
    throw;
  }
}

TObjReportData ViewReportData(const QString& Schema, const QString& Comment, const QString& Name,
                              const QStringList& Script, const TStringGrid* Columns) {
  enum { colName, colType, colLength, colComment };
  TObjReportData data;
  data.Header.insert(rtSchema, ReportText(Schema));
  data.Header.insert(rtComment, ReportText(Comment));
  data.Header.insert(rtViewName, ReportText(Name));
  data.Header.insert(rtDDL, ReportText(Script.join(u'\n')));
  int seq = 0;
  for (int row = 1; row < Columns->RowCount(); ++row) {
    const QString name = Columns->Cells(colName, row);
    // The number is raised after this test, so unnamed rows leave no gap in rtSeq.
    if (name.isEmpty()) continue;
    const QString length = Columns->Cells(colLength, row);
    // "10,2" is split at the comma into length "10" and scale "2"; "20" gives length "20" and an
    // empty scale.
    const qsizetype comma = length.indexOf(u',');
    TObjReportRecord record;
    record.insert(rtSeq, ++seq);
    record.insert(rtColumnName, ReportText(name));
    record.insert(rtDataType, ReportText(Columns->Cells(colType, row)));
    record.insert(rtDataLength, ReportText(comma < 0 ? length : length.left(comma)));
    record.insert(rtDataScale, ReportText(comma < 0 ? QString() : length.mid(comma + 1)));
    record.insert(rtComment, ReportText(Columns->Cells(colComment, row), true));
    data.Records << record;
  }
  return data;
}

void AddCrossItems(TObjReportData& Data, TfraCross* Cross, const QString& Schema,
                   const QString& Name) {
  // Cross has to be filled for this object first, because the next two lines read its trees
  // directly.
  Cross->ShowData(Schema, Name, QString(), QString());
  Data.Header.insert(rtCross, DependencyText(Cross->lstTree1));
  Data.Header.insert(rtCoverCross, DependencyText(Cross->lstTree2));
}

void WriteObjReportSheetOf(const QString& RepName, bool ReadBody2,
                           const std::function<TObjReportData(const TObjReportDef&)>& GetData,
                           TExcelWorksheet& Sheet) {
  const TWaitCursor wait;
  try {
    const TObjReportDef def = LoadObjReportDef(RepName, ReadBody2);
    WriteObjReportSheet(def, GetData(def), Sheet);
  } catch (...) {
    RethrowReportError();
  }
}

void WriteObjReportFileOf(const QString& RepName, bool ReadBody2, const QString& FileName,
                          const std::function<void(TExcelWorksheet&)>& FillSheet) {
  const TWaitCursor wait;
  try {
    // The definition is loaded before WriteObjReportFile is entered, so a bad one is reported
    // without starting Excel.
    WriteObjReportFile(LoadObjReportDef(RepName, ReadBody2), FileName, FillSheet);
  } catch (...) {
    RethrowReportError();
  }
}

QString ObjReportFileIn(const QString& Path, const QString& ObjectName) {
  QString folder = Path;
  // An empty path must stay empty: a slash added to it would mean the root instead of the current
  // folder.
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  // The name comes from the catalog: one that holds "/" must not reach another folder.
  return GetUniqueFileName(folder + SanitizeFileName(ObjectName) + AppOption.ExcelExt);
}
