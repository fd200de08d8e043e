// The connection window's object-list report and the end of every report writer's Excel.
#include "workspace/fobject_xls.h"

#include "controls/qocomctrls.h"
#include "controls/qolistbatch.h"
#include "controls/qolisterror.h"
#include "platform/excel/excel.h"
#include "platform/ui/escape.h"
#include "services/qosub_dialogs.h"
#include "services/qosub_files.h"
#include "services/qosub_globals.h"
#include "services/qosub_objtype.h"
#include "services/qosub_quote.h"
#include "workspace/fmain.h"
#include "workspace/fobject.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

const QString kSeparator = QStringLiteral("0!\"#$%&0");

// An attribute as the platform's XML document gives it: null when it is missing.
QVariant AttributeOf(const QDomElement& e, const QString& name) {
  return e.hasAttribute(name) ? QVariant(e.attribute(name)) : QVariant();
}

int IntegerAttribute(const QDomElement& e, const QString& name) {
  bool ok = false;
  const int value = e.attribute(name).trimmed().toInt(&ok);
  if (!ok)
    throw Exception(
        QStringLiteral("'%1' は有効な整数値ではありません (%2)。").arg(e.attribute(name), name));
  return value;
}

TListReportItem ItemOf(const QDomElement& e) {
  return {FindReportItem(e.attribute(QStringLiteral("NAME")), 1),
          VarToIntDef(AttributeOf(e, QStringLiteral("ROW")), 0),
          VarToIntDef(AttributeOf(e, QStringLiteral("COL")), 0)};
}

bool IsHeaderItem(TqoRepData item) {
  return item == rtObjectType || item == rtSchema;
}

bool IsBodyItem(TqoRepData item) {
  return item == rtSeq || item == rtObjectName || item == rtSchema || item == rtMaker ||
         item == rtComment;
}

// Text put into a cell as it is: a leading apostrophe would otherwise be taken as the mark of
// text and dropped.
QVariant CellText(const QString& s) {
  return s.startsWith(u'\'') ? QVariant(u'\'' + s) : QVariant(s);
}

}  // namespace

TListReportDef LoadListReportDef(const QString& ReportName) {
  const QString path =
      ProgramDataDir + QStringLiteral("xlsdef/") + ReportName + QStringLiteral(".def");
  QDomDocument doc;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
    ShowMessageBox(QStringLiteral("指定されたファイルの形式を認識できません。"),
                   MB_OK | MB_ICONERROR);
    Abort();
  }
  const QDomElement root = doc.documentElement();
  if (root.tagName() != u"QODOC" ||
      VarToFloatDef(AttributeOf(root, QStringLiteral("QODOC-VERSION")), 99.9) > 2)
    throw Exception(QStringLiteral("このバージョンのファイルには対応していません。"));

  TListReportDef def;
  for (QDomElement x = root.firstChildElement(QStringLiteral("XLSDEF")); !x.isNull();
       x = x.nextSiblingElement(QStringLiteral("XLSDEF"))) {
    def = TListReportDef();
    def.XlsFile = x.attribute(QStringLiteral("XLSFILE"));
    def.BodyTop = IntegerAttribute(x, QStringLiteral("BODYTOP"));
    def.BodyCount = IntegerAttribute(x, QStringLiteral("BODYCOUNT"));
    for (QDomElement c = x.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
      if (c.tagName() == u"HEADER") def.Header.append(ItemOf(c));
      if (c.tagName() == u"BODY") def.Body.append(ItemOf(c));
    }
  }
  // The rows of the body and every cell written must lie on the sheet.
  if (def.BodyTop < 1 || def.BodyCount < 1) throw Exception(QStringLiteral("行の指定が無効です。"));
  for (const TListReportItem& i : def.Header + def.Body)
    def.ColCount = std::max(def.ColCount, i.Col);
  for (const TListReportItem& i : def.Body) def.RowsPerRecord = std::max(def.RowsPerRecord, i.Row);
  auto check = [](const QList<TListReportItem>& items, bool (*used)(TqoRepData)) {
    for (const TListReportItem& i : items) {
      if (!used(i.Item)) continue;
      if (i.Row < 1) throw Exception(QStringLiteral("行の指定が無効です。"));
      if (i.Col < 1) throw Exception(QStringLiteral("桁の指定が無効です。"));
    }
  };
  check(def.Header, IsHeaderItem);
  check(def.Body, IsBodyItem);
  return def;
}

QString ListReportTemplate(const QString& XlsFile, const QString& FileName) {
  if (XlsFile.isEmpty()) return QString();
  QString path = XlsFile;
  if (!XlsFile.contains(u'/') && !XlsFile.contains(u'\\'))
    path = ProgramDataDir + QStringLiteral("xlsdef/") + XlsFile;
  const QFileInfo info(path);
  const QString ext = QFileInfo(FileName).suffix();
  if (!ext.isEmpty()) {
    const QString other = info.path() + u'/' + info.completeBaseName() + u'.' + ext;
    if (QFileInfo(other).isFile()) return other;
  }
  return info.isFile() ? path : QString();
}

QList<TListReportRecord> TakeListReportRecords(TqoListView& List) {
  int ownerColumn = -1;
  int commentColumn = -1;
  for (int c = 1; c < List.ColumnCount(); ++c) {
    if (ownerColumn < 0 && List.ColumnCaption(c) == u"作成者") ownerColumn = c;
    if (commentColumn < 0 && List.ColumnCaption(c) == u"コメント") commentColumn = c;
  }
  QStringList texts;
  // The rows taken leave the selection in groups: one by one they would cost the square of
  // their number.
  const TDeselectBatch deselect(&List);
  for (TqoListItem* item : List.SelectedItems()) {
    item->SetSelected(false);
    if (item->ImageIndex() == ot::TablePartition || item->ImageIndex() == ot::IndexPartition)
      continue;
    if (ownerColumn < 0) throw EListError(ownerColumn - 1);
    if (commentColumn < 0) throw EListError(commentColumn - 1);
    texts << item->SubItem(1) + kSeparator + item->SubItem(0) + kSeparator + item->Caption() +
                 kSeparator + item->SubItem(ownerColumn - 1) + kSeparator +
                 item->SubItem(commentColumn - 1) + kSeparator;
  }
  std::stable_sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  QList<TListReportRecord> records;
  for (const QString& text : texts) {
    const QStringList f = text.split(kSeparator);
    records.append({f.value(0), f.value(1), f.value(2), f.value(3), f.value(4)});
  }
  return records;
}

void TfrmObject::TerminateExcel(TExcelApplication& io_wMSEXCEL) {
  if (io_wMSEXCEL.IsEmpty()) return;
  TExcelWindow window;
  try {
    window = io_wMSEXCEL.hwnd();
    io_wMSEXCEL.Quit();
  } catch (const EExcelError&) {
    // An instance that has ended already has no window to wait for.
  }
  io_wMSEXCEL = TExcelApplication();
  // Handles kept somewhere keep the instance alive after Quit: it is ended by force.
  if (window.Responds()) window.Terminate();
}

void TfrmObject::OutputListReport(const QString& ReportName, const QString& FileName) {
  // The list's change handler rests for the run and is attached again however it ends.
  struct TChangeHold {
    TfrmObject& form;
    explicit TChangeHold(TfrmObject& f) : form(f) { ++form.FObjectChangeHold; }
    ~TChangeHold() {
      --form.FObjectChangeHold;
      try {
        form.lstObjectChange();
      } catch (...) {
        // Only the status text and the menu state were at stake.
      }
    }
  } hold(*this);

  const QList<TListReportRecord> records = TakeListReportRecords(*lstObject);
  const TListReportDef def = LoadListReportDef(ReportName);
  const int rowsPerRecord = def.RowsPerRecord;
  const int pageRows = def.BodyCount * rowsPerRecord;

  // The records' loops give the other windows their turn; the user may stop the report, which
  // then writes no file.
  const TEscapeScope escape;
  TLoopPace pace;
  bool stopped = false;
  const auto go = [&pace, &stopped] {
    stopped = stopped || !pace.Step();
    return !stopped;
  };
  TExcelApplication excel = TExcelApplication::Create();
  std::exception_ptr failure;
  try {
    excel.SetSheetsInNewWorkbook(1);
    const QString tmpl = ListReportTemplate(def.XlsFile, FileName);
    // Without a template a new workbook's only sheet serves as the template sheet.
    TExcelWorkbook book = tmpl.isEmpty() ? excel.Workbooks().Add() : excel.Workbooks().Open(tmpl);
    TExcelWorksheet templateSheet = book.ActiveSheet();

    // Groups: consecutive records of one kind and schema, one sheet each. Every sheet is a copy
    // of the template as it came, and gets as many page blocks as its own records take.
    struct TGroup {
      TExcelWorksheet Sheet;
      int First = 0;
      int Count = 0;
    };
    QList<TGroup> groups;
    QString current;
    for (int i = 0; i < records.size() && go(); ++i) {
      const QString name = SanitizeFileName(records[i].Type + u'.' + records[i].Schema);
      if (i > 0 && name == current) {
        ++groups.back().Count;
        continue;
      }
      current = name;
      if (groups.isEmpty()) {
        templateSheet.SetName(name);
        groups.append({templateSheet, i, 1});
      } else {
        templateSheet.CopyBefore(templateSheet);
        TExcelWorksheet sheet = excel.ActiveSheet();
        sheet.SetName(name);
        groups.append({sheet, i, 1});
      }
    }
    for (TGroup& g : groups) {
      const int pages = (g.Count + def.BodyCount - 1) / def.BodyCount;
      const TExcelRange block = g.Sheet.Range(g.Sheet.Cells(def.BodyTop, 1),
                                              g.Sheet.Cells(def.BodyTop + pageRows - 1, 255));
      for (int u = 1; u < pages && go(); ++u)
        block.Copy(g.Sheet.Cells(u * pageRows + def.BodyTop, 1));
    }

    for (TGroup& g : groups) {
      if (stopped) break;
      g.Sheet.Activate();
      TExcelArray grid(g.Count * rowsPerRecord, def.ColCount);
      for (int n = 0; n < g.Count && go(); ++n) {
        const TListReportRecord& r = records[g.First + n];
        for (const TListReportItem& item : def.Body) {
          QVariant value;
          switch (item.Item) {
            case rtSeq:
              value = n + 1;
              break;
            case rtObjectName:
              value = CellText(r.Name);
              break;
            case rtSchema:
              value = CellText(r.Schema);
              break;
            case rtMaker:
              value = CellText(r.Owner);
              break;
            case rtComment:
              value = CellText(r.Comment);
              break;
            default:
              continue;
          }
          grid(n * rowsPerRecord + item.Row - 1, item.Col - 1) = value;
        }
      }
      if (stopped) break;
      g.Sheet
          .Range(g.Sheet.Cells(def.BodyTop, 1),
                 g.Sheet.Cells(g.Count * rowsPerRecord + def.BodyTop - 1, def.ColCount))
          .SetValue(grid);
      const TListReportRecord& first = records[g.First];
      for (const TListReportItem& item : def.Header) {
        if (item.Item == rtObjectType)
          g.Sheet.Cells(item.Row, item.Col).SetValue(CellText(first.Type));
        if (item.Item == rtSchema)
          g.Sheet.Cells(item.Row, item.Col).SetValue(CellText(first.Schema));
      }
      g.Sheet.Range(QStringLiteral("A1")).Activate();
      g.Sheet.Range(QStringLiteral("A1")).Select();
    }
  } catch (...) {
    failure = std::current_exception();
  }

  // Closing steps, after a failure as well: what was written is saved and Excel ends. The save
  // replaces FileName only once the new file is complete. A report the user stopped writes no
  // file and says so.
  try {
    if (stopped) throw EExcelStopped(FileName);
    if (!excel.ActiveWorkbook().IsEmpty()) {
      QDir().mkpath(QFileInfo(FileName).absolutePath());
      excel.SetDisplayAlerts(false);
      excel.ActiveWorkbook().SaveAs(FileName);
    }
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  TerminateExcel(excel);
  if (frmMain) frmMain->SetDefMessage();
  if (failure) std::rethrow_exception(failure);
}
