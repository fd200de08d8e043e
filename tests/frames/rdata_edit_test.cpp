// The result-data frame against the real server: editing and posting values, inserting and
// deleting records, NULL by Ctrl+0, the long-text, date and byte-string editors, the clipboard
// copy and the column figures.
#include "rdata_fixture.h"

#include "controls/qomemo.h"
#include "frames/flob.h"
#include "frames/fmemo.h"
#include "platform/ui/messagebox.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

namespace tvxtest {
namespace {

// Types Path into a file dialog's name box and accepts it, as a user would.
void typeFileName(QFileDialog* Dialog, const QString& Path) {
  auto* edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(Path);
  QMetaObject::invokeMethod(Dialog, "accept");
}

class DataFrameEdit : public DataFrameTest {
 protected:
  QString value(const std::string& Sql) const { return scalar(Sql); }
  // Posts the record being edited as the user does: by leaving it for the one below in the
  // grid, whose handling of the key commits as the option of automatic commit says.
  void leaveRecord() {
    QApplication::setActiveWindow(host.get());
    QTest::keyClick(frame->grdData1, Qt::Key_Down);
  }
};

TEST_F(DataFrameEdit, ValuesInsertsDeletionsAndNullArePostedToTheTable) {
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"name\", \"qty\" FROM \"app\".\"items\" ORDER BY 1");

  // A value typed into a cell is posted when the user moves to the next record.
  click(2, 1);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
  commit(QStringLiteral("日本"));
  EXPECT_EQ(q()->State(), dsEdit);
  key(Qt::Key_Down);
  EXPECT_EQ(q()->State(), dsBrowse);
  EXPECT_EQ(value("SELECT name FROM app.items WHERE id = 1"), "abc日本");

  // Ctrl+0 sets the cell to NULL; nothing else is typed.
  click(3, 2);
  key(Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(field("qty")->IsNull());
  key(Qt::Key_Down);
  EXPECT_EQ(value("SELECT qty FROM app.items WHERE id = 2"), "<NULL>");

  // A new record.
  frame->btnIns->click();
  EXPECT_EQ(q()->State(), dsInsert);
  field("id")->SetAsString("6");
  field("name")->SetAsString("那覇");
  leaveRecord();
  EXPECT_EQ(value("SELECT name FROM app.items WHERE id = 6"), "那覇");

  // Deleting asks first; Cancel keeps the record.
  ScriptedPrompts prompts;
  prompts.answer(IDCANCEL).answer(IDOK).answer(IDOK);
  q()->First();
  frame->btnDelClick();
  EXPECT_EQ(value("SELECT count(*) FROM app.items"), "6");
  EXPECT_EQ(prompts.asked()[0].Text, "レコードを削除しますか？");
  EXPECT_EQ(prompts.asked()[0].Flags, MB_OKCANCEL | MB_ICONQUESTION);
  // Without selected records the current one goes.
  frame->btnDelClick();
  EXPECT_EQ(rows("SELECT id FROM app.items ORDER BY 1"), (QStringList{"2", "3", "4", "5", "6"}));
  // Selected records go all, and the result is read again.
  TBookmarkList* selected = frame->grdData1->SelectedRows();
  for (q()->First(); !q()->Eof(); q()->Next())
    if (field("id")->AsInteger() % 2 == 0) selected->SetCurrentRowSelected(true);
  frame->btnDelClick();
  EXPECT_EQ(rows("SELECT id FROM app.items ORDER BY 1"), (QStringList{"3", "5"}));  // 2, 4, 6 gone
  EXPECT_TRUE(q()->Active());
  EXPECT_EQ(q()->RecordCount(), 2);
  EXPECT_EQ(prompts.count(), 3);
}

TEST_F(DataFrameEdit, LongTextsThroughTheDialog) {
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"note\" FROM \"app\".\"items\" ORDER BY 1");
  ASSERT_EQ(frame->grdData1->Columns()->Items(1)->ButtonStyle(), cbsEllipsis);

  struct TSeen {
    QString text;
    bool nullShown = false, nullTicked = false, okEnabled = false;
  } seen;
  // Opens the dialog on the note of record RecNo and lets Act answer it.
  auto edit = [&](int RecNo, std::function<void(TfrmMemo*)> Act) {
    click(2, RecNo);
    whenModal([&, Act](QWidget* dialog) {
      auto* memo = qobject_cast<TfrmMemo*>(dialog);
      ASSERT_NE(memo, nullptr);
      seen = {memo->txtComment->Lines().Text(), memo->chkNull->isVisibleTo(memo),
              memo->chkNull->isChecked(), memo->btnOk->isEnabled()};
      Act(memo);
    });
    frame->grdData1EditButtonClick();
  };

  // A value with CR LF: shown with line feeds; OK without a change writes nothing.
  edit(3, [](TfrmMemo* m) { m->btnOk->click(); });
  EXPECT_EQ(seen.text, "一行目\n二行目");
  EXPECT_TRUE(seen.nullShown && seen.okEnabled);
  EXPECT_FALSE(seen.nullTicked);
  EXPECT_EQ(q()->State(), dsBrowse);

  // A changed text is written into the record, which the user posts.
  edit(1, [](TfrmMemo* m) {
    m->txtComment->Lines().SetText(QStringLiteral("首都\n東京都"));
    m->btnOk->click();
  });
  EXPECT_EQ(q()->State(), dsEdit);
  leaveRecord();
  EXPECT_EQ(value("SELECT note FROM app.items WHERE id = 1"), "首都\n東京都");

  // The NULL box: a NULL value shows it ticked; ticking it stores NULL.
  edit(2, [](TfrmMemo* m) { m->btnCancel->click(); });
  EXPECT_TRUE(seen.nullTicked);
  edit(4, [](TfrmMemo* m) {
    m->chkNull->setChecked(true);
    m->btnOk->click();
  });
  leaveRecord();
  EXPECT_EQ(value("SELECT note FROM app.items WHERE id = 4"), "<NULL>");

  // A materialized view's rows are only looked at.
  host.reset();
  frame = nullptr;
  makeHost(QStringLiteral("frmMView"), QString(), ot::MView);
  show("SELECT \"id\", \"note\" FROM \"app\".\"items\" ORDER BY 1");
  edit(5, [](TfrmMemo* m) { m->btnCancel->click(); });
  EXPECT_EQ(seen.text, "say \"hi\"");
  EXPECT_FALSE(seen.okEnabled);
}

TEST_F(DataFrameEdit, DatesThroughThePicker) {
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"born\", \"stamp\" FROM \"app\".\"items\" ORDER BY 1");
  QDateTimeEdit* picker = frame->dtpInputDate;

  // Over the date of record 1: its value, the date format, the calendar dropped down.
  click(2, 1);
  frame->grdData1EditButtonClick();
  ASSERT_TRUE(picker->isVisible());
  EXPECT_EQ(picker->displayFormat(), "yyyy/MM/dd");
  EXPECT_EQ(picker->date(), QDate(2024, 1, 31));
  QWidget* calendar = picker->calendarWidget()->window();
  EXPECT_TRUE(calendar->isVisible());
  const QRect cell = frame->grdData1->CellRect(2, 1);
  EXPECT_EQ(picker->width(), frame->grdData1->ColWidths(2) + 1);
  EXPECT_EQ(picker->height(), cell.height() + 2);
  // Every change goes into the record.
  picker->setDate(QDate(2024, 2, 29));
  EXPECT_EQ(q()->State(), dsEdit);
  EXPECT_EQ(field("born")->DisplayText(), "2024/02/29");
  // Closing the calendar ends the edit.
  calendar->close();
  QApplication::processEvents();
  EXPECT_FALSE(picker->isVisible());
  leaveRecord();
  EXPECT_EQ(value("SELECT born FROM app.items WHERE id = 1"), "2024-02-29");

  // An empty cell starts on today at midnight and writes nothing until the picker changes.
  click(2, 2);
  frame->grdData1EditButtonClick();
  EXPECT_EQ(picker->dateTime(), QDateTime(QDate::currentDate(), QTime(0, 0)));
  EXPECT_EQ(q()->State(), dsBrowse);
  picker->calendarWidget()->window()->close();
  QApplication::processEvents();

  // A time stamp with a time shows the time as well.
  click(3, 1);
  frame->grdData1EditButtonClick();
  EXPECT_EQ(picker->displayFormat(), "yyyy/MM/dd HH:mm:ss");
  picker->setTime(QTime(8, 9, 10));
  picker->calendarWidget()->window()->close();
  leaveRecord();
  EXPECT_EQ(value("SELECT stamp FROM app.items WHERE id = 1"), "2024-01-31 08:09:10");

  // Up, the button leaves dates alone.
  frame->btnUpdate->click();
  click(2, 1);
  frame->grdData1EditButtonClick();
  EXPECT_FALSE(picker->isVisible());
}

// A small picture, made here.
QByteArray pngBytes() {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(0x33, 0x99, 0xCC));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST_F(DataFrameEdit, ByteStringsThroughTheLargeObjectEditor) {
  QTemporaryDir dir;
  const QString pngFile = dir.filePath("picture.png");
  {
    QFile f(pngFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pngBytes());
  }
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"pic\" FROM \"app\".\"items\" ORDER BY 1");
  ScriptedPrompts prompts;

  // An empty value opens on the text page; a picture loaded from a file shows as an image,
  // saved under a name without extension it gets ".png"; OK writes it into the record.
  prompts.answer(IDOK).answer(IDOK);
  QStringList pages;
  click(2, 1);
  whenModal([&](QWidget* dialog) {
    auto* lob = qobject_cast<TfrmLob*>(dialog);
    ASSERT_NE(lob, nullptr);
    pages << lob->pagData->currentWidget()->objectName();
    lob->LoadFile(pngFile);
    pages << lob->pagData->currentWidget()->objectName();
    EXPECT_FALSE(lob->pagData->isTabVisible(0));
    EXPECT_FALSE(lob->ImgBytes->pixmap().isNull());
    whenModal([&](QWidget* save) {
      typeFileName(qobject_cast<QFileDialog*>(save), dir.filePath("copy"));
    });
    lob->btnImageSave->click();
    lob->btnOk->click();
  });
  frame->grdData1EditButtonClick();
  EXPECT_EQ(pages, (QStringList{"tabText", "tabImage"}));
  QFile copy(dir.filePath("copy.png"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), pngBytes());
  EXPECT_EQ(prompts.asked()[0].Text, "ファイルからデータを読込みました。");
  EXPECT_EQ(prompts.asked()[1].Text, "ファイルに出力しました。");
  leaveRecord();
  EXPECT_EQ(value("SELECT encode(pic, 'hex') FROM app.items WHERE id = 1"),
            QString::fromLatin1(pngBytes().toHex()));

  // Bytes that were only looked at on the text page stay as they are: their text form would
  // not give them back.
  click(2, 2);
  whenModal([&](QWidget* dialog) {
    auto* lob = qobject_cast<TfrmLob*>(dialog);
    lob->pagData->setCurrentWidget(lob->tabText);
    lob->btnOk->click();
  });
  frame->grdData1EditButtonClick();
  EXPECT_EQ(q()->State(), dsBrowse);
  EXPECT_EQ(value("SELECT encode(pic, 'hex') FROM app.items WHERE id = 2"), "00ff");

  // Bytes that are no picture open on the hexadecimal page; "内容を削除" stores NULL.
  prompts.answer(IDYES);
  QString dump;
  click(2, 2);
  whenModal([&](QWidget* dialog) {
    auto* lob = qobject_cast<TfrmLob*>(dialog);
    dump = lob->txtBinary->Lines().Text();
    lob->btnDataDelete->click();
  });
  frame->grdData1EditButtonClick();
  EXPECT_EQ(dump, "00 FF");
  leaveRecord();
  EXPECT_EQ(value("SELECT pic IS NULL FROM app.items WHERE id = 2"), "t");

  // Text typed on the text page is stored in UTF-8, also when another page is shown at the end.
  click(2, 3);
  whenModal([&](QWidget* dialog) {
    auto* lob = qobject_cast<TfrmLob*>(dialog);
    lob->pagData->setCurrentWidget(lob->tabText);
    lob->txtData->Lines().SetText(QStringLiteral("日本語テキスト"));
    lob->pagData->setCurrentWidget(lob->tabBinary);
    dump = lob->txtBinary->Lines().Text();
    lob->grab().save("/tmp/tvx_failsql_lob.png");
    lob->btnOk->click();
  });
  frame->grdData1EditButtonClick();
  EXPECT_TRUE(dump.startsWith("E6 97 A5")) << dump.toStdString();
  leaveRecord();
  EXPECT_EQ(value("SELECT convert_from(pic, 'UTF8') FROM app.items WHERE id = 3"),
            "日本語テキスト");

  // A view's rows cannot be written: OK, loading and deleting are off.
  host.reset();
  frame = nullptr;
  makeHost(QStringLiteral("frmView"), QString(), ot::View);
  show("SELECT \"id\", \"pic\" FROM \"app\".\"items\" ORDER BY 1");
  bool okEnabled = true, loadEnabled = true, deleteEnabled = true;
  click(2, 1);
  whenModal([&](QWidget* dialog) {
    auto* lob = qobject_cast<TfrmLob*>(dialog);
    okEnabled = lob->btnOk->isEnabled();
    loadEnabled = lob->btnLoadFromFile->isEnabled() || lob->btnImageOpen->isEnabled();
    deleteEnabled = lob->btnDataDelete->isEnabled();
    lob->btnCancel->click();
  });
  frame->grdData1EditButtonClick();
  EXPECT_FALSE(okEnabled || loadEnabled || deleteEnabled);
  EXPECT_EQ(q()->State(), dsBrowse);
}

TEST_F(DataFrameEdit, CopiesTheWholeResultWithTheQuotingRule) {
  makeHost(QStringLiteral("frmTable"));
  show("SELECT \"id\", \"name\", \"note\", \"born\", \"pic\" FROM \"app\".\"items\" ORDER BY 1");
  q()->SetRecNo(3);
  ScriptedPrompts prompts;
  prompts.answer(IDOK);
  frame->btnCopy->click();
  EXPECT_EQ(QApplication::clipboard()->text(),
            "id\tname\tnote\tborn\tpic\r\n"
            "1\t東京\t首都\t2024/01/31\t\r\n"
            "2\t大阪\t\t\t\\x00ff\r\n"
            "3\t名古屋\t\"一行目\r\n二行目\"\t2023/12/24\t\r\n"
            "4\t札幌\t\"タブ\tあり\"\t2024/03/03\t\r\n"
            "5\t福岡\t\"say \"\"hi\"\"\"\t\t\r\n");
  EXPECT_EQ(prompts.asked()[0].Text, "クリップボードに出力しました。");
  EXPECT_EQ(q()->RecNo(), 3);  // the user's place stays

  // With the question: the boxes start from the options, the answer decides and is kept.
  AppOption.PasteDialog = true;
  AppOption.PasteTitle = tmNone;
  prompts.answer(IDYES, {true, true}).answer(IDOK);
  frame->btnCopy->click();
  const TPrompt& question = prompts.asked()[1];
  EXPECT_EQ(question.Text, "結果をクリップボードにコピーしますか？");
  EXPECT_EQ(question.Flags, MB_YESNO | MB_ICONQUESTION);
  ASSERT_EQ(question.Checks.size(), 2);
  EXPECT_EQ(question.Checks[0].Caption, "見出しを出力する");
  EXPECT_FALSE(question.Checks[0].Checked || question.Checks[1].Checked);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("id,name,note,born,pic\r\n1,東京,"));
  EXPECT_EQ(AppOption.PasteColumn, 1);
  // No: nothing is copied.
  QApplication::clipboard()->setText("kept");
  prompts.answer(IDNO);
  frame->btnCopy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");

  // Titles from the comments of the table editor's column grid, the name where there is none.
  AppOption.PasteDialog = false;
  AppOption.PasteTitle = tmComment;
  AppOption.PasteColumn = 0;
  auto* grdColumn = new TqoStringGrid(host.get());
  grdColumn->setObjectName("grdColumn");
  grdColumn->hide();
  grdColumn->SetColCount(7);
  grdColumn->SetRowCount(6);
  grdColumn->SetCells(6, 2, "名前");
  // Esc stops the copy; what was copied so far is put out and reported.
  QCoreApplication::postEvent(frame->grdData1,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  prompts.answer(IDOK);
  frame->btnCopy->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "id\t名前\tnote\tborn\tpic\r\n");
  EXPECT_EQ(prompts.asked().back().Text, "クリップボードに出力しました。");
}

// The record menu's copy of one value puts the value itself on the clipboard, as a copy
// without selected records does: the empty text is nothing, not two quote characters, and a
// value with quotes stands as it is. A paste of several lines makes the records in the order of
// the lines.
TEST_F(DataFrameEdit, OneCopiedValueIsItselfAndPastedRecordsKeepTheirOrder) {
  exec("UPDATE app.items SET note = '' WHERE id = 2");
  makeHost(QStringLiteral("frmTable"));
  show("SELECT id, name, note FROM app.items ORDER BY id");
  TqoDBGridV* g = frame->grdData1;
  const struct {
    int recNo;
    QString copied;
  } cases[] = {{2, ""}, {5, "say \"hi\""}, {3, "一行目\r\n二行目"}};
  for (const auto& c : cases) {
    g->SelectedRows()->Clear();
    q()->SetRecNo(c.recNo);
    g->SelectedRows()->SetCurrentRowSelected(true);
    SelectWholeRecords = false;
    g->SetColStart(2);
    g->SetColEnd(2);
    g->setFocus();
    QApplication::clipboard()->setText("before");
    frame->mnuCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), c.copied) << c.recNo;
  }

  g->SelectedRows()->Clear();
  q()->SetRecNo(1);
  QApplication::clipboard()->setText("10\tA\r\n11\tB\r\n12\tC\r\n");
  g->setFocus();
  ScriptedPrompts failures;
  frame->mnuPaste->trigger();
  ASSERT_EQ(failures.count(), 0) << failures.asked().value(0).Text.toStdString();
  QTest::keyClick(frame->grdData1, Qt::Key_Escape);
  QStringList ids;
  for (q()->First(); !q()->Eof(); q()->Next()) ids << q()->Fields()[0]->AsString();
  EXPECT_EQ(ids, (QStringList{"10", "11", "12", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(scalar("SELECT string_agg(name, ',' ORDER BY id) FROM app.items WHERE id >= 10"),
            "A,B,C");
}

TEST_F(DataFrameEdit, ColumnFiguresCoverTheWholeStatement) {
  makeHost(QStringLiteral("frmTable"), QStringLiteral("2"));
  show("SELECT \"id\", \"qty\", \"name\" FROM \"app\".\"items\"");
  ASSERT_EQ(q()->RecordCount(), 2);
  // The column under the last column pop-up: qty.
  QTest::mouseClick(frame->grdData1->viewport(), Qt::RightButton, {},
                    frame->grdData1->CellRect(2, 0).center());
  frame->popColumnPopup();
  ASSERT_EQ(frame->SelectedColumn()->FieldName(), "qty");

  ScriptedPrompts prompts;
  const struct {
    QAction* item;
    QString text;
  } figures[] = {{frame->mnuCount, "\"qty\"列の件数 = 4"},
                 {frame->mnuSum, "\"qty\"列の合計 = 16"},
                 {frame->mnuAverage, "\"qty\"列の平均 = 4.0000000000000000"},
                 {frame->mnuMax, "\"qty\"列の最大 = 7"},
                 {frame->mnuMin, "\"qty\"列の最小 = 1"}};
  for (const auto& f : figures) {
    prompts.answer(IDOK);
    f.item->trigger();
    EXPECT_EQ(prompts.asked().back().Text, f.text);
    EXPECT_EQ(prompts.asked().back().Flags, MB_OK);
  }

  // No rows: the figure is NULL.
  show("SELECT \"id\", \"qty\" FROM \"app\".\"items\" WHERE id > 100");
  frame->popColumnPopup();
  prompts.answer(IDOK);
  frame->mnuSum->trigger();
  EXPECT_EQ(prompts.asked().back().Text, "レコードがありません");
  EXPECT_EQ(prompts.asked().back().Flags, MB_OK | MB_ICONWARNING);

  // A figure the server refuses, inside the user's transaction: the warning, and the
  // transaction with its pending change goes on.
  show("SELECT \"id\", \"name\" FROM \"app\".\"items\"");
  TFDConnection* conn = connection()->dbsMain;
  conn->StartTransaction();
  conn->ExecSQL("UPDATE app.items SET qty = 70 WHERE id = 4");
  QTest::mouseClick(frame->grdData1->viewport(), Qt::RightButton, {},
                    frame->grdData1->CellRect(2, 0).center());
  frame->popColumnPopup();
  ASSERT_EQ(frame->SelectedColumn()->FieldName(), "name");
  prompts.answer(IDOK);
  frame->mnuSum->trigger();
  EXPECT_EQ(prompts.asked().back().Text, "集計情報を求めることができません。");
  EXPECT_EQ(prompts.asked().back().Flags, MB_OK | MB_ICONWARNING);
  EXPECT_TRUE(conn->InTransaction());
  EXPECT_FALSE(conn->TransactionFailed());
  conn->Commit();
  EXPECT_EQ(value("SELECT qty FROM app.items WHERE id = 4"), "70");
}

TEST_F(DataFrameEdit, LookWithJapaneseData) {
  AppOption.AddStripe = true;
  makeHost(QStringLiteral("frmTable"));
  host->resize(820, 260);
  show(
      "SELECT \"id\", \"name\", \"note\", \"price\", \"qty\", \"born\", \"stamp\", \"pic\" "
      "FROM \"app\".\"items\" ORDER BY 1");
  QApplication::processEvents();
  EXPECT_TRUE(host->grab().save("/tmp/tvx_data_vertical.png"));
  frame->btnGridTypeClick();
  QApplication::processEvents();
  EXPECT_TRUE(host->grab().save("/tmp/tvx_data_horizontal.png"));
  frame->btnGridTypeClick();

  click(3, 3);
  whenModal([](QWidget* dialog) {
    dialog->grab().save("/tmp/tvx_data_memo.png");
    qobject_cast<TfrmMemo*>(dialog)->btnCancel->click();
  });
  frame->grdData1EditButtonClick();

  exec("UPDATE app.items SET pic = decode('" + pngBytes().toHex().toStdString() +
       "', 'hex') WHERE id = 1");
  show(frame->SQL());
  frame->grdData1->SetSelectedField(field("pic"));
  whenModal([](QWidget* dialog) {
    dialog->grab().save("/tmp/tvx_data_lob_image.png");
    auto* lob = qobject_cast<TfrmLob*>(dialog);
    ASSERT_NE(lob, nullptr);
    lob->pagData->setCurrentWidget(lob->tabBinary);
    dialog->grab().save("/tmp/tvx_data_lob_binary.png");
    lob->pagData->setCurrentWidget(lob->tabOther);
    dialog->grab().save("/tmp/tvx_data_lob_other.png");
    lob->btnCancel->click();
  });
  frame->grdData1EditButtonClick();
}

}  // namespace
}  // namespace tvxtest
