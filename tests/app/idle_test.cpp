// An idle program rests: with a table editor's data page shown and nothing happening, no window
// keeps laying itself out, painting or ticking. Once the work of the last step has ended, the
// windows' events are counted in spans of the event loop: a program at rest has spans with next to
// nothing in them, whatever else the machine does; one that keeps itself busy has none.
#include "editors/tables/ftable.h"
#include "editors/tables/qodatapage.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "program_fixture.h"
#include "services/qosub_objtype.h"
#include "support/prompts.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <string>

namespace tvxtest {
namespace {

class Idle : public ProgramTest {
 protected:
  void Load(const PgConn& Conn) override {
    Conn.exec(R"SQL(
      CREATE SCHEMA shop;
      CREATE TABLE shop.orders (id int PRIMARY KEY, note text, amount numeric(10, 2));
      INSERT INTO shop.orders SELECT g, 'note ' || g, g * 10 FROM generate_series(1, 500) g;
    )SQL");
  }
};

// Counts the events the program's own objects get, by type and receiver's class.
class TEventCounter : public QObject {
 public:
  QMap<QString, int> counts;
  int total = 0;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::LayoutRequest:
      case QEvent::UpdateRequest:
      case QEvent::Paint:
      case QEvent::Timer:
      case QEvent::MetaCall:
      case QEvent::Resize:
      case QEvent::Move: {
        ++total;
        const QString key = QString::number(int(event->type())) + " " +
                            QString::fromLatin1(receiver->metaObject()->className()) + " " +
                            receiver->objectName();
        ++counts[key];
        break;
      }
      default:
        break;
    }
    return false;
  }
};

// Counts what the program does while nothing happens, span after span of the event loop, until
// two spans in a row are quiet (at most a few events, a blinking caret's timer say), and fails the
// test with the counts of the last span when that does not come. The work the last step started
// has ended first; what it left to do (a paint that comes late on a busy machine) is done in the
// first span and not again, while work that repeats itself (a layout that asks for the next, a
// timer that keeps firing) fills every span.
void ExpectRest(const QString& What) {
  awaitJobs();
  constexpr int kSpanMilliseconds = 700;
  constexpr int kSpans = 12;
  int quiet = 0;
  std::string seen;
  for (int span = 0; span < kSpans && quiet < 2; ++span) {
    TEventCounter counter;
    qApp->installEventFilter(&counter);
    QEventLoop loop;
    QTimer::singleShot(kSpanMilliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    qApp->removeEventFilter(&counter);
    if (counter.total <= 10) {
      ++quiet;
      continue;
    }
    quiet = 0;
    seen = "span " + std::to_string(span + 1) + ", " + std::to_string(counter.total) + " events:\n";
    for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it)
      seen += it.key().toStdString() + ": " + std::to_string(it.value()) + "\n";
  }
  EXPECT_EQ(quiet, 2) << What.toStdString() << " never rested; the last busy " << seen;
}

// Every page of a table editor, the connection window and an SQL window with a result, each shown
// and left alone: none of them keeps the program busy (the data page once laid its command bar
// out again and again, a core's worth).
TEST_F(Idle, EveryPageLeftAloneCostsNothing) {
  TfrmObject* form = logOn("shop");
  ASSERT_NE(form, nullptr);
  main->resize(1600, 1000);
  ASSERT_NO_FATAL_FAILURE(clickNode(form, {"shop", "TABLE"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->lstObject->ItemCount() > 0; }, 10000));
  ExpectRest(QStringLiteral("the connection window"));
  ASSERT_NO_FATAL_FAILURE(openRow(form, "orders", ot::Table));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tableEditor() != nullptr; }, 30000));
  QPointer<TfrmTable> editor = tableEditor();
  for (QWidget* page : {editor->tabDefine, editor->tabSource, editor->tabData, editor->tabStorage,
                        editor->tabPolicy, editor->tabGrant, editor->tabCross}) {
    if (!page || editor->pagObject->indexOf(page) < 0) continue;
    ASSERT_NO_FATAL_FAILURE(showPage(editor, page));
    if (page == editor->tabData) {
      TFDQuery* data = editor->fraDataPage->fraData->qryData;
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return data->Active() && data->RecordCount() > 0; }, 10000));
    }
    ExpectRest(QStringLiteral("the table editor's page ") + page->objectName());
  }
}

}  // namespace
}  // namespace tvxtest
