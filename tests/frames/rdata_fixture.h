// The result-data frame in an editor of the test's own, over a table with Japanese rows, with
// helpers that click and type the way a user does.
#pragma once

#include "controls/qodbgrid.h"
#include "controls/qogrid.h"
#include "controls/qostdctl.h"
#include "frames/rdata.h"
#include "frames_fixture.h"
#include "platform/db/db.h"
#include "platform/formatsettings.h"
#include "services/qosub_objtype.h"
#include "services/qosub_options.h"
#include "support/prompts.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace tvxtest {

class DataFrameTest : public FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    if (HasFailure()) return;
    AppOption.UpdateMode = true;
    AppOption.UpdateToCommit = true;
    AppOption.AddStripe = false;
    AppOption.DataShowMode = 0;
    AppOption.PasteDialog = false;
    AppOption.PasteTitle = tmColumnName;
    AppOption.PasteColumn = 0;
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    FormatSettings.LongTimeFormat = QStringLiteral("HH:mm:ss");
    exec(R"SQL(
      CREATE SCHEMA app;
      CREATE TABLE app.items (
        id    int PRIMARY KEY,
        name  varchar(40),
        note  text,
        price numeric(10,2),
        qty   int,
        born  date,
        stamp timestamp,
        pic   bytea);
      INSERT INTO app.items VALUES
        (1, '東京',   '首都',              1200.50, 3,    '2024-01-31', '2024-01-31 12:34:56', NULL),
        (2, '大阪',   NULL,                980.00,  5,    NULL,         '2024-02-01 00:00:00', '\x00ff'),
        (3, '名古屋', E'一行目\r\n二行目', 450.25,  NULL, '2023-12-24', NULL,                  NULL),
        (4, '札幌',   E'タブ\tあり',       300.00,  7,    '2024-03-03', NULL,                  NULL),
        (5, '福岡',   'say "hi"',          99.90,   1,    NULL,         NULL,                  NULL);
    )SQL");
  }

  void TearDown() override {
    if (frame) {
      frame->grdData1->SetDataSource(nullptr);
      frame->grdData2->SetDataSource(nullptr);
    }
    host.reset();
    frame = nullptr;
    FramesTest::TearDown();
  }

  // An editor named Name ("frmTable", "frmSQL" ...) with a row-limit edit holding Limit, and
  // the frame on it, shown.
  void makeHost(const QString& Name, const QString& Limit = QString(), int ObjType = ot::Table) {
    host = std::make_unique<THostEditor>(connection(), ObjType);
    host->setObjectName(Name);
    txtRecord = new TqoNumEdit(host.get());
    txtRecord->setObjectName(QStringLiteral("txtRecord"));
    txtRecord->setText(Limit);
    txtRecord->hide();
    frame = host->embed(new TfraData(host.get()));
    host->InitForm();
    host->resize(760, 300);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    host->activateWindow();
  }

  // As the editors' data page does it.
  void show(const QString& Sql, const QString& TableName = QStringLiteral("app.items")) {
    frame->SetTableName(TableName);
    frame->SetSQL(Sql);
    frame->Prepare();
    frame->Open();
    QApplication::processEvents();
  }

  TFDQuery* q() const { return frame->qryData; }
  TField* field(const char* Name) const { return q()->FieldByName(QString::fromUtf8(Name)); }

  // The values of one column of the shown result, in order.
  QStringList column(const char* Name) const {
    QStringList out;
    const TBookmark place = q()->GetBookmark();
    for (q()->First(); !q()->Eof(); q()->Next()) out << field(Name)->AsString();
    if (!place.isEmpty()) q()->GotoBookmark(place);
    return out;
  }

  // Clicks a cell of the vertical grid (raw grid coordinates).
  void click(int Col, int Row, Qt::KeyboardModifiers Mods = {}) {
    // A closed dialog or pop-up hands the activation back, as the desktop does.
    QApplication::setActiveWindow(host.get());
    TqoDBGridV* g = frame->grdData1;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Mods, g->CellRect(Col, Row).center());
  }
  void key(int Key, Qt::KeyboardModifiers Mods = {}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(Key), Mods);
  }
  // Text a keyboard cannot type, as an input-method commit.
  void commit(const QString& Text) {
    QInputMethodEvent ime;
    ime.setCommitString(Text);
    QApplication::sendEvent(QApplication::focusWidget(), &ime);
  }

  // The grid as painted now.
  QImage paint(QWidget* Grid) const { return Grid->grab().toImage(); }

  std::unique_ptr<THostEditor> host;
  TfraData* frame = nullptr;
  TqoNumEdit* txtRecord = nullptr;
};

}  // namespace tvxtest
