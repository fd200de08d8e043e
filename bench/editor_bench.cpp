// Loading a 100,000-line, 10 MB SQL script into the SQL editor and typing at its end.
// Prints the figures; the bare QScintilla widget with its own SQL lexer is timed alongside as
// the yardstick.
#include "controls/qomemo.h"
#include "platform/ui/textfile.h"
#include "services/qosub_keywords.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Line i takes template i % 8, so the modulus has to match the number of entries in the table.
// Templates 4 and 5 form one block comment across two lines: the marker appended to the first
// falls inside the comment, and the second closes it. With 100000 lines, a multiple of 8, the text
// never ends inside that open comment.
QString makeScript(int lines) {
  static const char* const templates[] = {
      "SELECT o.order_id, o.customer_id, o.amount, c.name -- 受注と顧客を結合する",
      "  FROM sales.orders o JOIN sales.customers c ON c.customer_id = o.customer_id",
      " WHERE o.status = 'open' AND o.amount > 1000 AND c.region IN ('東日本', '西日本');",
      "INSERT INTO audit.log (id, message, created) VALUES (nextval('audit.seq'), '処理開始', "
      "now());",
      "/* 月次集計：部門ごとの売上合計を求める。 担当：開発チーム",
      "   対象は確定済みの受注のみ */ UPDATE sales.summary SET total = total + 1 WHERE id = 42;",
      "CREATE INDEX IF NOT EXISTS orders_customer_idx ON sales.orders USING btree (customer_id);",
      "\tGROUP BY c.region, date_trunc('month', o.ordered_at) HAVING count(*) > 10 ORDER BY 1;",
  };
  QString text;
  // Room for 100 UTF-16 units a line is taken up front, 10,000,000 for 100000 lines, so that
  // appending seldom has to move the text.
  text.reserve(lines * 100);
  for (int i = 0; i < lines; ++i) {
    text += QString::fromUtf8(templates[i % 8]);
    text += QStringLiteral(" -- 行 %1\n").arg(i);
  }
  return text;
}

// The reserved-word list an editor gets when the settings hold none.
QStringList keywords() {
  QStringList words;
  GetKeywordList(words);
  return words;
}

// Reading does not stop the timer, so one timer can give several cumulative figures. Nanoseconds
// are used because whole milliseconds would round short keystrokes to 0.
double ms(const QElapsedTimer& t) {
  return t.nsecsElapsed() / 1e6;
}

struct Stats {
  double median, p95, max;
};

// Takes its own copy, so sorting leaves the caller's samples in order. The vector must not be
// empty. With 200 samples the median is element 100, the p95 element 190 and the maximum element
// 199.
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[v.size() * 95 / 100], v.back()};
}

// Sends 200 letters, a to z over and over, wherever the caret stands, so the caller moves it to
// the end first. sendEvent returns only once the event is handled, which lets the timer cover the
// widget's own work without any event queue delay.
void typeAtEnd(QWidget* target, QWidget* viewport, const char* label, const char* limit = "") {
  std::vector<double> handling, withPaint;
  for (int i = 0; i < 200; ++i) {
    const char ch = char('a' + i % 26);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar(ch)));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(QChar(ch)));
    QElapsedTimer t;
    t.start();
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    const double h = ms(t);
    // repaint paints at once, where update would leave it to the event loop and outside the
    // measurement. The second figure includes the key handling too, since the timer runs on.
    viewport->repaint();
    handling.push_back(h);
    withPaint.push_back(ms(t));
  }
  const Stats a = stats(handling), b = stats(withPaint);
  std::printf("%-34s key handling median %.3f ms, p95 %.3f ms, max %.3f ms%s\n", label, a.median,
              a.p95, a.max, limit);
  std::printf("%-34s with repaint  median %.3f ms, p95 %.3f ms, max %.3f ms\n", "", b.median, b.p95,
              b.max);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication, which picks its platform plugin while being constructed.
  // A value already set is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString file = dir.filePath("big.sql");
  {
    const QByteArray bytes = EncodeText(makeScript(100000), teUTF8, false);
    // The file object ends with this block, which flushes and closes it before its size is read
    // and the editors load it.
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return 1;
  }
  std::printf("script: 100000 lines, %.1f MB, %d reserved words\n\n", QFileInfo(file).size() / 1e6,
              int(keywords().size()));

  // The SQL editor control.
  TqoMemo memo;
  TEditorProp prop = memo.Properties();
  prop.ReserveWordList = keywords();
  memo.AssignProperties(prop);
  memo.resize(1000, 700);
  memo.show();
  if (!QTest::qWaitForWindowExposed(&memo)) return 1;

  QElapsedTimer t;
  t.start();
  memo.Lines().LoadFromFile(file, teUTF8);
  // Taken in mid-run: the next figure counts from the same start and so includes this one.
  const double load = ms(t);
  memo.viewport()->repaint();
  const double loadShown = ms(t);
  std::printf("TqoMemo load (file to editor)      %8.1f ms\n", load);
  std::printf("TqoMemo load and first paint       %8.1f ms   (limit 2000 ms)\n", loadShown);

  t.restart();
  // Rows count from 0, hence the 1 taken off.
  const int last = memo.GetLineNumberCount() - 1;
  memo.SetRowIndex(last, 0);
  memo.ScrollCaret();
  memo.viewport()->repaint();
  std::printf("TqoMemo caret to the end and paint %8.1f ms   (colours the whole text once)\n",
              ms(t));
  typeAtEnd(&memo, memo.viewport(), "TqoMemo keystroke at the end", "   (limit 16 ms)");
  std::printf("  rows after typing: %d, modified: %s\n\n", memo.Lines().Count(),
              memo.Modified() ? "yes" : "no");

  t.restart();
  memo.Lines().SaveToFile(dir.filePath("saved.sql"), teUTF8);
  std::printf("TqoMemo save                       %8.1f ms\n\n", ms(t));

  // Yardstick: the bare widget with QScintilla's SQL lexer, text set from the same file.
  QsciScintilla bare;
  QsciLexerSQL lexer;
  bare.setLexer(&lexer);
  bare.setUtf8(true);
  bare.resize(1000, 700);
  bare.show();
  if (!QTest::qWaitForWindowExposed(&bare)) return 1;
  // Opening, reading and decoding the file fall inside this timing, to match the load from file
  // timed above.
  t.restart();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return 1;
  bare.setText(QString::fromUtf8(f.readAll()));
  bare.viewport()->repaint();
  std::printf("QsciScintilla load and first paint %8.1f ms\n", ms(t));
  t.restart();
  bare.setCursorPosition(bare.lines() - 1, 0);
  bare.ensureCursorVisible();
  bare.viewport()->repaint();
  std::printf("QsciScintilla caret to the end     %8.1f ms\n", ms(t));
  typeAtEnd(&bare, bare.viewport(), "QsciScintilla keystroke at the end");
  return 0;
}
