// The long-text dialog: what it hands back for OK and for anything else, the read-only call, the
// NULL box and the window place kept under GUI\COMMENT.
#include "frames/fmemo.h"

#include "controls/qomemo.h"
#include "services/qosub_globals.h"
#include "workspace/frame_fixture.h"

#include <QCheckBox>
#include <QPushButton>

namespace tvxtest {
namespace {

class MemoDialog : public FrameTest {};

TEST_F(MemoDialog, OkHandsBackTheTextAndTheNullBox) {
  QString text = QStringLiteral("一行目\n二行目");
  bool isNull = false;
  int caretRow = -1, caretCol = -1;
  bool nullShown = false;
  whenModal([&](QWidget* dialog) {
    auto* memo = qobject_cast<TfrmMemo*>(dialog);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->windowTitle(), "文字列の編集");
    caretRow = memo->txtComment->Row();
    caretCol = memo->txtComment->CaretIndex();
    nullShown = memo->chkNull->isVisibleTo(memo);
    memo->txtComment->Lines().Add(QStringLiteral("三行目"));
    memo->chkNull->setChecked(true);
    memo->btnOk->click();
  });
  EXPECT_EQ(TfrmMemo::ShowWindow(text, isNull, true, false), 1);
  // The caret waited at the end of the text.
  EXPECT_EQ(caretRow, 1);
  EXPECT_EQ(caretCol, 3);
  EXPECT_TRUE(nullShown);
  EXPECT_EQ(text, "一行目\n二行目\n三行目");
  EXPECT_TRUE(isNull);

  // Without the NULL box, as the column grids of the editors call it.
  whenModal([&](QWidget* dialog) {
    auto* memo = qobject_cast<TfrmMemo*>(dialog);
    nullShown = memo->chkNull->isVisibleTo(memo);
    memo->txtComment->Lines().SetText(QStringLiteral("注釈"));
    memo->btnOk->click();
  });
  bool local = false;
  EXPECT_EQ(TfrmMemo::ShowWindow(text, local, false, false), 1);
  EXPECT_FALSE(nullShown);
  EXPECT_EQ(text, "注釈");
}

TEST_F(MemoDialog, ReadOnlyAndCancelChangeNothingAndThePlaceIsKept) {
  ASSERT_TRUE(AppRegistry->OpenKey(SettingsKey + "\\GUI\\COMMENT", true));
  AppRegistry->WriteInteger("Left", 40);
  AppRegistry->WriteInteger("Top", 50);
  AppRegistry->WriteInteger("Width", 500);
  AppRegistry->WriteInteger("Height", 300);
  AppRegistry->CloseKey();

  QString text = QStringLiteral("元の値");
  bool isNull = false;
  bool okEnabled = true;
  QRect shown;
  // Read-only: the text can be typed, but OK cannot be pressed.
  whenModal([&](QWidget* dialog) {
    auto* memo = qobject_cast<TfrmMemo*>(dialog);
    okEnabled = memo->btnOk->isEnabled();
    shown = memo->geometry();
    memo->txtComment->setFocus();
    QTest::keyClicks(memo->txtComment, "typed");
    memo->chkNull->setChecked(true);
    memo->resize(520, 310);
    memo->btnOk->click();  // disabled: nothing happens
    memo->btnCancel->click();
  });
  EXPECT_EQ(TfrmMemo::ShowWindow(text, isNull, true, true), 2);
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(text, "元の値");
  EXPECT_FALSE(isNull);
  EXPECT_EQ(shown.size(), QSize(500, 300));

  // The place was written although the dialog was cancelled.
  ASSERT_TRUE(AppRegistry->OpenKeyReadOnly(SettingsKey + "\\GUI\\COMMENT"));
  EXPECT_EQ(AppRegistry->GetInteger("Width", 0), 520);
  EXPECT_EQ(AppRegistry->GetInteger("Height", 0), 310);
  AppRegistry->CloseKey();

  // Esc is Cancel as well.
  whenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
  EXPECT_EQ(TfrmMemo::ShowWindow(text, isNull, true, false), 2);
}

}  // namespace
}  // namespace tvxtest
