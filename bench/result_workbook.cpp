// A result to a workbook: the SQL window's result of a SELECT of 1,000,000 rows x 10 columns (every
// row fetched) written to a new .xlsx by the result frame's Excel output, started as the user
// starts it (its button clicked, its options dialog answered) with the program's event loop
// running and the main window shown on a real display, against libxlsxwriter alone writing the
// same values (titles, numbers, texts, dates, Booleans, with the same number formats) from
// memory to the same kind of file, in the same run; and the memory each side adds while it
// writes. Each side runs in a child process of its own, so that memory is measured honestly.
// Both files are then read back by the program's own reader and must hold the same cells
// (values, kinds and number formats): a comparison of two writers is fair only when they write
// the same workbook, and the program must read what it writes. The window's output runs once
// more with a click every 300 ms on another window (a probe window above the main window, clicked
// through the display's input, XTEST), each of which must be served.
//
// Goals: the output at most 1.5 times libxlsxwriter's time (median of the pairs' ratios); both
// workbooks the same; no click lost and a click served within 200 ms at the 95th percentile.
//
//   xvfb-run -a -s '-screen 0 1600x1000x24' bench_result_workbook [conninfo] [rows] [pairs]
//   defaults: $TARVENIX_TEST_PG, 1000000, 3
#include "benchkit.h"
#include "clickprobe.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "frames/fxlssql.h"
#include "frames/rdata.h"
#include "platform/db/db.h"
#include "platform/excel/xlsxmodel.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/prompt.h"

#include <libpq-fe.h>
#include <xlsxwriter.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace benchkit;

// The folder both sides write their workbook into (set before the children are forked), so that
// the parent can compare them.
std::string g_folder;

// Significant digits of a number's text as the server writes it ("0.14285714285714285": 17): a
// spreadsheet holds 15, and the result frame writes a column whose values need more as text, as
// the reference then does too.
int SignificantDigits(const char* v) {
  int digits = 0, zeros = 0;
  bool leading = true;
  for (; *v && *v != 'e' && *v != 'E'; ++v) {
    if (*v < '0' || *v > '9') continue;
    if (*v == '0') {
      if (!leading) ++zeros;
      continue;
    }
    leading = false;
    digits += zeros + 1;
    zeros = 0;
  }
  return digits;
}

// Ten columns of the kinds results hold: integers, a decimal, a float, short and longer texts, a
// date, a timestamp with milliseconds, a Boolean and a column of NULLs and texts.
std::string Query(long rows) {
  return "SELECT g AS id, g * 1000003::bigint AS big, ((g % 100000)::numeric / 4)::numeric(12,2) "
         "AS amount,"
         " g::float8 / 7 AS ratio, 'name ' || g AS name, md5(g::text)::varchar(32) AS code,"
         " date '2020-01-01' + g % 3000 AS day,"
         " timestamp '2020-01-01' + g * interval '1.5 second' AS stamp, g % 3 = 0 AS flag,"
         " CASE WHEN g % 5 = 0 THEN NULL ELSE repeat('note ', g % 7) || g END AS note"
         " FROM generate_series(1, " +
         std::to_string(rows) + ") g";
}

constexpr int kMostClicks = 256;

struct Outcome {
  double seconds = 0;  // the write alone, the values in memory
  long addedKb = 0;    // peak resident during the write above resident before it
  long cells = 0;
  long bytes = 0;  // size of the file
  int clicks = 0;  // the window's: on another window during a second output
  double latencies[kMostClicks] = {};
};

long FileSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? long(f.tellg()) : 0;
}

// ---- libxlsxwriter alone ----

// One cell as the reference writes it.
struct RefCell {
  enum Kind : char { None, Number, Text, Serial, Boolean } kind = None;
  double number = 0;
  std::string text;
  int format = 0;  // 0 none, 1 text "@", 2 date, 3 date-time with milliseconds, 4 "0.00"
};

// Days since 1899-12-30 of an ISO date (the 1900 date system from March 1900 on).
double Serial(const char* iso) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0;
  double ss = 0;
  std::sscanf(iso, "%d-%d-%d %d:%d:%lf", &y, &m, &d, &hh, &mm, &ss);
  // Days from civil (Howard Hinnant's algorithm).
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = long(era) * 146097 + long(doe) - 719468;  // since 1970-01-01
  return double(days + 25569) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

Outcome RunReference(const std::string& conninfo, const std::string& sql) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
  PGresult* res = PQexec(conn, sql.c_str());
  if (PQresultStatus(res) != PGRES_TUPLES_OK) throw std::runtime_error(PQerrorMessage(conn));
  const int rows = PQntuples(res), cols = PQnfields(res);
  std::vector<std::string> titles;
  for (int c = 0; c < cols; ++c) titles.emplace_back(PQfname(res, c));
  std::vector<RefCell> cells(size_t(rows) * cols);
  // One kind of cell per column: a number column where any value needs more digits than a
  // spreadsheet keeps is text throughout.
  std::vector<bool> numbers(size_t(cols), true);
  for (int r = 0; r < rows; ++r)
    for (int c : {0, 1, 2, 3})
      if (!PQgetisnull(res, r, c) && SignificantDigits(PQgetvalue(res, r, c)) > 15)
        numbers[size_t(c)] = false;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      RefCell& cell = cells[size_t(r) * cols + c];
      if (PQgetisnull(res, r, c)) continue;
      const char* v = PQgetvalue(res, r, c);
      if (c <= 3 && !numbers[size_t(c)]) {
        cell = {RefCell::Text, 0, v, 0};
        continue;
      }
      switch (c) {
        case 0:
        case 1:
        case 3:
          cell = {RefCell::Number, std::strtod(v, nullptr), {}, 0};
          break;
        case 2:
          cell = {RefCell::Number, std::strtod(v, nullptr), {}, 4};
          break;
        case 6:
          cell = {RefCell::Serial, Serial(v), {}, 2};
          break;
        case 7:
          cell = {RefCell::Serial, Serial(v), {}, 3};
          break;
        case 8:
          cell = {RefCell::Boolean, v[0] == 't' ? 1.0 : 0.0, {}, 0};
          break;
        default:
          cell = {RefCell::Text, 0, v, 1};
          break;
      }
    }
  }
  PQclear(res);
  PQfinish(conn);

  const std::string path = g_folder + "/reference.xlsx";
  const std::string tmp = g_folder;
  Outcome o;
  o.cells = long(rows) * cols;
  const long before = StatusKb("VmRSS");
  ResetPeak();
  const double t0 = Now();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(tmp.c_str());
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
  lxw_format* formats[5] = {nullptr};
  for (int f = 1; f < 5; ++f) formats[f] = workbook_add_format(book);
  format_set_num_format_index(formats[1], 49);
  format_set_num_format(formats[2], "yyyy/mm/dd");
  format_set_num_format(formats[3], "yyyy/mm/dd hh:mm:ss.000");
  format_set_num_format(formats[4], "0.00");
  for (int c = 0; c < cols; ++c) {
    worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 10,
                         c == 4 || c == 5 || c == 9 ? formats[1] : nullptr);
    worksheet_write_string(sheet, 0, lxw_col_t(c), titles[size_t(c)].c_str(), nullptr);
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const RefCell& cell = cells[size_t(r) * cols + c];
      const lxw_row_t row = lxw_row_t(r + 1);
      switch (cell.kind) {
        case RefCell::None:
          break;
        case RefCell::Number:
        case RefCell::Serial:
          worksheet_write_number(sheet, row, lxw_col_t(c), cell.number, formats[cell.format]);
          break;
        case RefCell::Boolean:
          worksheet_write_boolean(sheet, row, lxw_col_t(c), int(cell.number), nullptr);
          break;
        case RefCell::Text:
          worksheet_write_string(sheet, row, lxw_col_t(c), cell.text.c_str(), formats[cell.format]);
          break;
      }
    }
  }
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("workbook_close failed");
  o.seconds = Now() - t0;
  o.addedKb = StatusKb("VmHWM") - before;
  o.bytes = FileSize(path);
  return o;
}

// ---- the result frame ----

// The window's output of its result to Path, its button clicked as the user clicks it, with the
// event loop running: the options dialog gets the file and is started (then Started is called),
// the question whether to overwrite an earlier file is answered Yes and the message at the end
// OK. The seconds from the click to the output's end (its message shown, its job ended).
double OutputInEventLoop(TfraData* frame, const QString& path,
                         const std::function<void()>& Started = {}) {
  QString said;
  TPromptAnswererScope answers([&said](const TPrompt& prompt) {
    if (!prompt.Buttons.contains(IDYES)) said = prompt.Text;
    return TPromptAnswer{prompt.Buttons.contains(IDYES) ? IDYES : IDOK, {}, {}};
  });
  QTimer starter;
  QObject::connect(&starter, &QTimer::timeout, [&] {
    if (auto* dialog = qobject_cast<TfrmXlsSQL*>(QApplication::activeModalWidget())) {
      starter.stop();
      dialog->txtSaveFile->setText(path);
      dialog->btnOk->click();
      if (Started) Started();
    }
  });
  Activate(frame);
  const double seconds = RunInEventLoop(
      [&] {
        starter.start(1);
        QTest::mouseClick(frame->btnExcel, Qt::LeftButton);
      },
      [&] { return !said.isEmpty(); });
  if (!said.startsWith(QStringLiteral("ファイルに出力しました。")))
    throw std::runtime_error("the output ended with: " + said.toStdString());
  return seconds;
}

Outcome RunWindow(const std::string& conninfo, const std::string& sql) {
  SqlWindowSession session(conninfo);
  AppOption.ExcelDialog = false;
  AppOption.ExcelTitle = tmColumnName;
  AppOption.ExcelMode = 0;
  AppOption.ExcelRefresh = false;
  AppOption.ExcelForm.clear();
  AppOption.ExcelSheet.clear();
  AppOption.ExcelTop = 0;
  AppOption.ExcelLeft = 0;
  AppOption.SleepTime = 0;
  TfrmSQL* window = session.Window();
  ClickProbe probe(QPoint(1300, 820), QSize(240, 120));
  window->txtSQL->Lines().SetText(QString::fromStdString(sql));
  TfraData* frame = window->fraData;
  TFDQuery* q = frame->qryData;
  // Every row in memory before the clock starts, as in the reference.
  Activate(window);
  RunInEventLoop([window] { window->actExec->trigger(); },
                 [q] { return q->Active() && q->RecordCount() > 0; });
  RunInEventLoop([frame] { QTest::mouseClick(frame->btnLast, Qt::LeftButton); },
                 [q] { return q->ReadState() == fd::StreamEnd::Complete; });
  RunInEventLoop([frame] { QTest::mouseClick(frame->btnFirst, Qt::LeftButton); },
                 [q] { return q->RecNo() == 1; });

  const QString path = QString::fromStdString(g_folder + "/ours.xlsx");
  Outcome o;
  o.cells = long(q->RecordCount()) * q->FieldCount();
  const long before = StatusKb("VmRSS");
  ResetPeak();
  o.seconds = OutputInEventLoop(frame, path);
  o.addedKb = StatusKb("VmHWM") - before;
  o.bytes = FileSize(path.toStdString());
  if (o.bytes == 0) throw std::runtime_error("no workbook was written");

  // The clicks on another window while the same output runs again, from the moment its options
  // dialog is closed (the dialog is modal: the program's other windows take no click while it is
  // open).
  OutputInEventLoop(frame, QString::fromStdString(g_folder + "/clicks.xlsx"),
                    [&probe] { probe.Start(300, true); });
  probe.Stop();
  const std::vector<double> latencies = probe.Latencies();
  o.clicks = int(std::min<size_t>(latencies.size(), kMostClicks));
  std::copy_n(latencies.begin(), o.clicks, o.latencies);
  return o;
}

// A cell's value, kind and number format as one text. A workbook holds few formats: each
// style's format code is looked up once (the styles' own lookup walks the style list).
class CellText {
 public:
  explicit CellText(const xlsx::Book& book) : book_(book) {}
  QString operator()(const xlsx::Cell& cell) {
    QString value;
    switch (cell.Type) {
      case xlsx::CellType::Number:
        // Date serials computed two ways agree to far below a millisecond.
        value = QStringLiteral("n:") + QString::number(cell.Number, 'g', 12);
        break;
      case xlsx::CellType::Boolean:
        value = QStringLiteral("b:") + QString::number(cell.Number);
        break;
      case xlsx::CellType::Text:
        value = QStringLiteral("t:") + cell.Text;
        break;
      default:
        value = QStringLiteral("?:") + cell.Text;
        break;
    }
    auto code = codes_.find(cell.Style);
    if (code == codes_.end())
      code = codes_.emplace(cell.Style, book_.CellFormats.FormatCode(cell.Style)).first;
    return value + QStringLiteral(" [") + code->second + u']';
  }

 private:
  const xlsx::Book& book_;
  std::map<int, QString> codes_;
};

// The first differences between the first sheets of two workbooks (at most 10), empty when they
// hold the same cells. Both sheets' cells are walked once, side by side in the order of their
// rows and columns.
std::vector<std::string> Differences(const QString& ours, const QString& reference) {
  const std::shared_ptr<xlsx::Book> bookA = xlsx::ReadBook(ours), bookB = xlsx::ReadBook(reference);
  CellText textA(*bookA), textB(*bookB);
  // Every cell of a sheet in order, as (row, column, cell).
  struct Walk {
    const std::map<int, std::map<int, xlsx::Cell>>& rows;
    std::map<int, std::map<int, xlsx::Cell>>::const_iterator row = rows.begin();
    std::map<int, xlsx::Cell>::const_iterator col;
    explicit Walk(const std::map<int, std::map<int, xlsx::Cell>>& r) : rows(r) { Settle(); }
    void Settle() {
      while (row != rows.end() && row->second.empty()) ++row;
      if (row != rows.end()) col = row->second.begin();
    }
    bool AtEnd() const { return row == rows.end(); }
    std::pair<int, int> Key() const { return {row->first, col->first}; }
    void Next() {
      if (++col == row->second.end()) {
        ++row;
        Settle();
      }
    }
  };
  Walk a(bookA->Sheets.front()->Cells), b(bookB->Sheets.front()->Cells);
  std::vector<std::string> out;
  auto note = [&](std::pair<int, int> at, const QString& x, const QString& y) {
    if (out.size() < 10)
      out.push_back((xlsx::CellName(at.first, at.second) + QStringLiteral(": ours ") + x +
                     QStringLiteral(", reference ") + y)
                        .toStdString());
  };
  const QString none = QStringLiteral("(none)");
  while (!a.AtEnd() || !b.AtEnd()) {
    if (b.AtEnd() || (!a.AtEnd() && a.Key() < b.Key())) {
      note(a.Key(), textA(a.col->second), none);
      a.Next();
    } else if (a.AtEnd() || b.Key() < a.Key()) {
      note(b.Key(), none, textB(b.col->second));
      b.Next();
    } else {
      const QString x = textA(a.col->second), y = textB(b.col->second);
      if (x != y) note(a.Key(), x, y);
      a.Next();
      b.Next();
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (!UseDisplay(argv[0])) return 2;
  Args args;
  if (!ParseArgs(argc, argv, 1000000, 3, 1, args)) return 2;
  const std::string& conninfo = args.conninfo;
  const long rows = args.rows;
  const int pairs = args.pairs;
  const std::string sql = Query(rows);
  QTemporaryDir folder;
  g_folder = folder.path().toStdString();
  std::vector<double> ours, reference, oursKb, referenceKb, latencies;
  const double load0 = LoadAverage();
  Outcome a, b;
  for (int i = 0; i < pairs; ++i) {
    a = RunChild("bench_result_workbook", RunWindow, conninfo, sql);
    b = RunChild("bench_result_workbook", RunReference, conninfo, sql);
    if (i == 0) {
      const std::vector<std::string> differences =
          Differences(folder.filePath("ours.xlsx"), folder.filePath("reference.xlsx"));
      if (!differences.empty()) {
        std::fprintf(stderr, "the two workbooks hold different cells:\n");
        for (const std::string& d : differences) std::fprintf(stderr, "  %s\n", d.c_str());
        return 1;
      }
      std::printf("both workbooks hold the same %ld cells\n", a.cells);
    }
    ours.push_back(a.seconds);
    latencies.insert(latencies.end(), a.latencies, a.latencies + a.clicks);
    reference.push_back(b.seconds);
    oursKb.push_back(double(a.addedKb));
    referenceKb.push_back(double(b.addedKb));
  }
  const Spread t = SpreadOf(ours), r = SpreadOf(reference),
               ratio = SpreadOf(Ratios(ours, reference));
  std::printf("a %ld-row x 10-column result to a new workbook, medians of %d pairs [ranges]\n",
              rows, pairs);
  std::printf(
      "  result frame's Excel output : %8.3f s [%.3f-%.3f]  %9.0f cells/s  %6.1f MiB file  "
      "+%.1f MiB\n",
      t.median, t.min, t.max, double(a.cells) / t.median, double(a.bytes) / 1048576,
      Median(oursKb) / 1024);
  std::printf(
      "  libxlsxwriter alone         : %8.3f s [%.3f-%.3f]  %9.0f cells/s  %6.1f MiB file  "
      "+%.1f MiB\n",
      r.median, r.min, r.max, double(b.cells) / r.median, double(b.bytes) / 1048576,
      Median(referenceKb) / 1024);
  std::printf("  ratio of the pairs %.2f [%.2f-%.2f]\n", ratio.median, ratio.min, ratio.max);
  std::printf("load average: %.1f at the start, %.1f at the end\n", load0, LoadAverage());
  const long lost =
      std::count_if(latencies.begin(), latencies.end(), [](double l) { return std::isinf(l); });
  Goals goals;
  goals.AtMost("time of the result frame's output to libxlsxwriter's", ratio.median, 1.5);
  goals.AtMost("clicks on another window that never arrived", double(lost), 0);
  ReportClicks(goals, latencies);
  return goals.ExitCode();
}
