#pragma once

// A record grid over a query of a scratch database, shown and focused, with helpers that press
// keys and click cells the way a user does.
#include "controls/qodbgrid.h"
#include "platform/db/dbtest.h"
#include "services/qosub_options.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <memory>
#include <string>

namespace dbgridtest {

// Sets the automatic-commit option for the life of the object.
class TUpdateToCommit {
 public:
  explicit TUpdateToCommit(bool value) : saved_(AppOption.UpdateToCommit) {
    AppOption.UpdateToCommit = value;
  }
  ~TUpdateToCommit() { AppOption.UpdateToCommit = saved_; }

 private:
  bool saved_;
};

template <class Grid>
struct TGridFixture {
  // The option's default: each change made through the grid is committed at once.
  TUpdateToCommit updateToCommit{true};
  tvxtest::ScratchDatabase db{"tvx_grid"};
  std::unique_ptr<TFDConnection> conn;
  tvxtest::PgConn other{db.connInfo()};
  TFDQuery q;
  TDataSource src;
  Grid grid;

  explicit TGridFixture(const char* setupSql) {
    tvxtest::requireServer();
    conn = dbtest::Connect(db);
    conn->ExecScript(QString::fromUtf8(setupSql));
    q.SetConnection(conn.get());
    src.SetDataSet(&q);
    grid.SetOptions(grid.Options() + dgMultiSelect);
    grid.resize(640, 320);
    grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.activateWindow();
    grid.setFocus();
    QApplication::processEvents();
  }
  ~TGridFixture() { grid.SetDataSource(nullptr); }

  void Open(const char* sql) {
    q.Open(QString::fromUtf8(sql));
    grid.SetDataSource(&src);
    QApplication::processEvents();
  }
  // Rows of a query on an independent connection, joined by ";", columns by "|".
  std::string Rows(const std::string& sql) {
    std::string out;
    for (const auto& r : other.rows(sql)) out += (out.empty() ? "" : ";") + r;
    return out;
  }
  void Key(int key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
  }
  void Type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  // Text that a keyboard cannot type, as an input-method commit.
  void Commit(const QString& text) {
    QInputMethodEvent ime;
    ime.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &ime);
  }
  void Click(int col, int row, Qt::KeyboardModifiers mods = {},
             Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(grid.viewport(), button, mods, grid.CellRect(col, row).center());
  }
  TField* Field(const char* name) { return q.FieldByName(QString::fromUtf8(name)); }
};

}  // namespace dbgridtest
