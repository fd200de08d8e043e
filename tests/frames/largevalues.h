// Values of hundreds of megabytes in a result frame, as a user meets them: a click on the cell,
// a copy and the viewer each come back within a bound of time, with the memory they add bounded.
// The SQL window's result and an editor's data page run the same checks on the same rows.
#pragma once

#include "controls/qodbgrid.h"
#include "controls/qomemo.h"
#include "frames/flob.h"
#include "frames/fmemo.h"
#include "frames/rdata.h"
#include "platform/db/fdquery.h"
#include "platform/grids/grids.h"
#include "platform/ui/messagebox.h"
#include "support/memorypeak.h"
#include "support/prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <functional>
#include <string>

namespace tvxtest::largevalues {

inline constexpr qint64 kText = 200ll << 20;
inline constexpr qint64 kBytes = 100ll << 20;

// A table Name of two rows: (1, a text of 200 MB in lines of SQL with Japanese, NULL) and
// (2, NULL, a bytea of 100 MB).
inline std::string CreateSql(const std::string& Name) {
  return "CREATE TABLE " + Name +
         " (id int PRIMARY KEY, t text, b bytea);"
         "INSERT INTO " +
         Name +
         " SELECT 1, repeat(l, (209715200 / octet_length(l))::int), NULL"
         "  FROM (SELECT 'SELECT ''あいうえお'', 12345 FROM 受注 WHERE 番号 = 1;' || chr(10) AS l) "
         "s;"
         "INSERT INTO " +
         Name + " VALUES (2, NULL, convert_to(repeat('0123456789abcdef', 6553600), 'UTF8'));";
}

// Makes the table of CreateSql with Session. Three hundred megabytes of values take what the
// machine gives them: on a loaded machine they took PostgreSQL 12 and 13 longer than any bound
// of a statement chosen for them, and a fixture must not fail by time. So the values are made, and
// read by the program (the sessions of Database opened from now on, and Program, the program's
// own session open already), without a bound of a statement; the test's own bound still holds.
// Session has its bound back afterwards.
inline void Create(const PgConn& Session, const std::string& Name, const std::string& Database,
                   const std::function<void()>& Program) {
  const std::string bound = Session.scalar("SHOW statement_timeout");
  Session.exec("ALTER DATABASE " + Database + " SET statement_timeout = 0");
  Program();
  Session.exec("SET statement_timeout = 0");
  try {
    Session.exec(CreateSql(Name));
  } catch (...) {
    Session.exec("SET statement_timeout = '" + bound + "'");
    throw;
  }
  Session.exec("SET statement_timeout = '" + bound + "'");
}

// What one step cost: its time, and how far it raised the memory above what was resident before.
struct TCost {
  qint64 ms = 0;
  qint64 rise = 0;
};

// Runs Step and tells its cost on the test's output, where the figures of a run can be read.
template <class F>
TCost Measure(const char* Name, F&& Step) {
  MemoryPeak peak;
  QElapsedTimer timer;
  timer.start();
  Step();
  const TCost cost{timer.elapsed(), peak.Rise()};
  std::printf("large values: %-28s %6lld ms  +%lld MB\n", Name, cost.ms, cost.rise >> 20);
  return cost;
}

// The bounds the steps are held to. A click or a copy adds nothing near the value's size; the
// viewer of the bytea holds the value once (what it saves to a file) and of the text only its
// start. Each comes back in seconds, where the whole value took minutes before.
inline constexpr qint64 kStepMs = 15000;
inline constexpr qint64 kSmallRise = 48ll << 20;

inline void Click(TqoDBGridBase* Grid, int Col, int Row, bool Double = false) {
  QApplication::setActiveWindow(Grid->window());
  const QPoint at = Grid->CellRect(Col, Row).center();
  if (Double)
    QTest::mouseDClick(Grid->viewport(), Qt::LeftButton, {}, at);
  else
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, at);
}

// The frame shows the table of CreateSql (id, t, b; ordered by id) in its record grid.
inline void CheckFrame(TfraData* Frame) {
  TqoDBGridV* grid = Frame->grdData1;
  ASSERT_EQ(Frame->qryData->RecordCount(), 2);
  Frame->window()->resize(1200, 800);
  ASSERT_GE(grid->ColCount(), 4);

  // The text: a click shows its start and its size in a cell editor that does not take typing.
  TCost cost = Measure("click on the text", [&] {
    Click(grid, 2, 1);
    QApplication::processEvents();
    grid->viewport()->repaint();
  });
  EXPECT_LT(cost.ms, kStepMs);
  EXPECT_LT(cost.rise, kSmallRise) << "a click on the 200 MB text";
  ASSERT_EQ(Frame->qryData->RecNo(), 1);
  TInplaceEdit* editor = grid->InplaceEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->text().startsWith("[200.0 MB] SELECT 'あいうえお'"))
      << editor->text().left(40).toStdString();
  EXPECT_TRUE(editor->isReadOnly());

  // A copy of it says that the clipboard does not take so much, and leaves the clipboard alone.
  QApplication::clipboard()->setText("before");
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    cost = Measure("copy of the text", [&] { Frame->mnuCopy->trigger(); });
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_TRUE(prompts.asked()[0].Text.contains("クリップボード")) << describe(prompts.asked()[0]);
    EXPECT_TRUE(prompts.asked()[0].Text.contains("200.0 MB")) << describe(prompts.asked()[0]);
  }
  EXPECT_LT(cost.ms, kStepMs);
  EXPECT_LT(cost.rise, kSmallRise) << "a copy of the 200 MB text";
  EXPECT_EQ(QApplication::clipboard()->text(), "before");

  // The viewer shows its first million characters, read-only, and says so.
  int shown = -1;
  bool noted = false;
  bool okEnabled = true;
  whenModal([&](QWidget* dialog) {
    auto* memo = qobject_cast<TfrmMemo*>(dialog);
    ASSERT_NE(memo, nullptr);
    shown = int(memo->txtComment->Lines().Text().size());
    const auto* note = memo->findChild<QLabel*>("lblNote");
    noted = note && note->isVisible() && note->text().contains("200.0 MB");
    okEnabled = memo->btnOk->isEnabled();
    memo->btnCancel->click();
  });
  cost = Measure("viewer of the text", [&] { Click(grid, 2, 1, true); });
  EXPECT_LT(cost.ms, kStepMs);
  EXPECT_LT(cost.rise, kSmallRise) << "the viewer of the 200 MB text";
  EXPECT_EQ(shown, 1048576);
  EXPECT_TRUE(noted);
  EXPECT_FALSE(okEnabled);

  // The bytea: a click, a copy (refused: its text is twice its size) and the viewer, which holds
  // the value to save it and dumps its first 256 KB.
  cost = Measure("click on the bytea", [&] {
    Click(grid, 3, 2);
    QApplication::processEvents();
    grid->viewport()->repaint();
  });
  EXPECT_LT(cost.ms, kStepMs);
  EXPECT_LT(cost.rise, kSmallRise) << "a click on the 100 MB bytea";
  ASSERT_EQ(Frame->qryData->RecNo(), 2);
  {
    ScriptedPrompts prompts;
    prompts.answer(IDOK);
    cost = Measure("copy of the bytea", [&] { Frame->mnuCopy->trigger(); });
    ASSERT_EQ(prompts.count(), 1);
    EXPECT_TRUE(prompts.asked()[0].Text.contains("クリップボード")) << describe(prompts.asked()[0]);
  }
  EXPECT_LT(cost.ms, kStepMs);
  EXPECT_LT(cost.rise, kSmallRise) << "a copy of the 100 MB bytea";

  int lines = -1;
  noted = false;
  ScriptedPrompts ask;
  ask.answer(IDYES);  // "5000バイト以上ありますが表示しますか？"
  whenModal([&](QWidget* dialog) {
    auto* lob = qobject_cast<TfrmLob*>(dialog);
    ASSERT_NE(lob, nullptr);
    lines = lob->txtBinary->Lines().Count();
    const auto* note = lob->findChild<QLabel*>("lblComment");
    noted = note && note->isVisible() && note->text().contains("100.0 MB");
    lob->reject();
  });
  cost = Measure("viewer of the bytea", [&] { Click(grid, 3, 2, true); });
  EXPECT_LT(cost.ms, kStepMs);
  EXPECT_LT(cost.rise, 2 * kBytes + kSmallRise) << "the viewer of the 100 MB bytea";
  EXPECT_GE(lines, 256 * 1024 / 16);
  EXPECT_LE(lines, 256 * 1024 / 16 + 1);
  EXPECT_TRUE(noted);
}

}  // namespace tvxtest::largevalues
