// The options dialog: every option shown from and written to the option records, OK against
// Cancel, the formatter preview, the checks of OK, the object kinds by server version and the
// effects on open connection windows.
#include "admin/foption.h"
#include "admin/entrypoints.h"
#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "platform/formatsettings.h"
#include "platform/ui/application.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/radiogroup.h"
#include "services/qosub_format.h"
#include "services/qosub_options.h"
#include "support/prompts.h"
#include "workspace/connection_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <iterator>

namespace tvxtest {
namespace {

// The tests fill AppOption and FormatOption before the dialog opens, because it takes its contents
// from them then, change the controls inside the callback and compare the records after ShowWindow
// has returned.
class OptionsDialog : public FrameTest {
 protected:
  // Shows the dialog, lets act work it (act closes it) and returns ShowWindow's answer.
  static bool show(std::function<void(TfrmOption*)> act) {
    // Registered ahead of ShowWindow, which blocks until act has closed the dialog.
    whenModal([act](QWidget* dialog) { act(static_cast<TfrmOption*>(dialog)); });
    return TfrmOption::ShowWindow();
  }
};

// The check boxes and kind buttons, with the field each one edits.
const std::pair<const char*, bool TqoOption::*> kSwitches[] = {
    {"chkData", &TqoOption::TreeData},
    {"chkRowSelect", &TqoOption::RowSelect},
    {"chkDelErr", &TqoOption::DelErr},
    {"chkFind", &TqoOption::Find},
    {"chkFindAuto", &TqoOption::FindAuto},
    {"btnTable", &TqoOption::ShowTable},
    {"btnIndex", &TqoOption::ShowIndex},
    {"btnView", &TqoOption::ShowView},
    {"btnProc", &TqoOption::ShowProc},
    {"btnFunc", &TqoOption::ShowFunc},
    {"btnPack", &TqoOption::ShowPack},
    {"btnType", &TqoOption::ShowType},
    {"btnDomain", &TqoOption::ShowDomain},
    {"btnTrigger", &TqoOption::ShowTrigger},
    {"btnSeq", &TqoOption::ShowSeq},
    {"btnSynonym", &TqoOption::ShowSynonym},
    {"btnMView", &TqoOption::ShowMView},
    {"btnConst", &TqoOption::ShowConst},
    {"btnRule", &TqoOption::ShowRule},
    {"btnAgrg", &TqoOption::ShowAgrg},
    {"chkProgress", &TqoOption::Progress},
    {"chkUserFirst", &TqoOption::UserFirst},
    {"chkShowDDL", &TqoOption::ShowDDL},
    {"chkShowStorageSource", &TqoOption::ShowStorageSource},
    {"chkShowColumnSource", &TqoOption::ShowColumnSource},
    {"chkCloseDDL", &TqoOption::CloseDDL},
    {"chkBeforeSource", &TqoOption::SaveBeforeSrc},
    {"chkBeforeSrcDialog", &TqoOption::SaveBeforeSrcDialog},
    {"chkBeforeSrcRenum", &TqoOption::SaveBeforeSrcRenum},
    {"chkBeforeSrcHead", &TqoOption::SaveBeforeSrcHead},
    {"chkAfterSource", &TqoOption::SaveAfterSrc},
    {"chkAfterSrcDialog", &TqoOption::SaveAfterSrcDialog},
    {"chkAfterSrcRenum", &TqoOption::SaveAfterSrcRenum},
    {"chkAfterSrcHead", &TqoOption::SaveAfterSrcHead},
    {"chkBackupData", &TqoOption::BackupData},
    {"chkDefaultAutoQuote", &TqoOption::DefaultAutoQuote},
    {"chkUsePartial", &TqoOption::UsePartial},
    {"chkShowWhereGrid", &TqoOption::ShowWhereGrid},
    {"chkWhereAutoQuote", &TqoOption::WhereAutoQuote},
    {"chkUpdateMode", &TqoOption::UpdateMode},
    {"chkAddStripe", &TqoOption::AddStripe},
    {"chkExcelDialog", &TqoOption::ExcelDialog},
    {"chkExcelRefresh", &TqoOption::ExcelRefresh},
    {"chkPasteDialog", &TqoOption::PasteDialog},
    {"chkUseUpperName", &TqoOption::UseLowerName},
    {"chkCodeAssist", &TqoOption::CodeAssist},
    {"chkUpdateToCommit", &TqoOption::UpdateToCommit},
};

TEST_F(OptionsDialog, EverySwitchShowsItsFieldAndOkWritesItBack) {
  // Neighbouring switches get opposite values: TreeData is on, RowSelect off, DelErr on. A control
  // tied to its neighbour's field therefore shows the wrong state.
  for (size_t i = 0; i < std::size(kSwitches); ++i) AppOption.*kSwitches[i].second = i % 2 == 0;
  const bool ok = show([](TfrmOption* f) {
    EXPECT_EQ(f->pagOption->currentWidget(), f->tabObject);
    for (size_t i = 0; i < std::size(kSwitches); ++i) {
      // Controls are found by object name. QAbstractButton is the common base of the check boxes
      // and the kind buttons, so one lookup serves both.
      auto* button = f->findChild<QAbstractButton*>(kSwitches[i].first);
      if (!button) {
        // Recorded without leaving the callback, so the other switches are still checked and the
        // dialog still gets its OK.
        ADD_FAILURE() << "no control " << kSwitches[i].first;
        continue;
      }
      EXPECT_EQ(button->isChecked(), i % 2 == 0) << kSwitches[i].first;
      // setChecked also works on a disabled control, where click would do nothing. Some boxes,
      // such as chkFindAuto, are disabled while the box they depend on is off.
      button->setChecked(!button->isChecked());
    }
    f->btnOk->click();
  });
  EXPECT_TRUE(ok);
  // Each switch was inverted in the dialog, so the expected pattern is the opposite of the one set
  // at the start.
  for (size_t i = 0; i < std::size(kSwitches); ++i)
    EXPECT_EQ(AppOption.*kSwitches[i].second, i % 2 != 0) << kSwitches[i].first;
}

// A field as a value that can be read and written, enumerations by their ordinal.
struct TValue {
  // Both functions work on the global record at the time of the call, so get called after OK
  // returns what the dialog stored.
  std::function<int()> get;
  std::function<void(int)> set;
};
// The lambdas capture the pointer to member, not the field's present value.
TValue Int(int TqoOption::*field) {
  return {[field] { return AppOption.*field; }, [field](int v) { AppOption.*field = v; }};
}
// Serves enumeration fields of different types: the ordinal is cast to E on writing and back to
// int on reading.
template <class E>
TValue Ordinal(E TqoOption::*field) {
  return {[field] { return int(AppOption.*field); }, [field](int v) { AppOption.*field = E(v); }};
}
// The same for FormatOption, the separate record of the SQL formatter.
TValue Format(int TFormatOption::*field) {
  return {[field] { return FormatOption.*field; }, [field](int v) { FormatOption.*field = v; }};
}

// Number fields (shown as digits, typed as digits), radio groups and lists (by item index).
struct TNumberCase {
  const char* name;
  TValue value;
  // Stored in the field before the dialog opens and expected in the control. It differs from
  // entered in each case, so a field that OK did not write is noticed.
  int shown;
  // Put into the control and expected back from the field through get.
  int entered;
};

TEST_F(OptionsDialog, EveryNumberAndChoiceShowsItsFieldAndOkWritesItBack) {
  // For txtSQLTop the lambdas do the shift: shown 1 stores 0 in ExcelTop, and entering 65535 must
  // leave 65534 there. 65535 for rows and 255 for columns are the largest values OK accepts, so
  // those cases also cover the upper limits.
  const std::vector<TNumberCase> cases = {
      {"txtDiagramFontSize", Int(&TqoOption::DiagramFontSize), 11, 13},
      {"txtGridFontSize", Int(&TqoOption::GridFontSize), 12, 14},
      {"txtSQLBuf", Int(&TqoOption::SQLBuf), 32, 0},
      {"txtDataFontSize", Int(&TqoOption::DataFontSize), 10, 16},
      {"txtDataColWidthH", Int(&TqoOption::DataColWidthH), 20, 21},
      {"txtDataColWidthV", Int(&TqoOption::DataColWidthV), 30, 31},
      {"txtDefTopRecord", Int(&TqoOption::DefTopRecord), 1000, 123456789},
      {"txtMatrixRow", Int(&TqoOption::ExcelMatrixRow), 60, 65535},
      {"txtMatrixCol", Int(&TqoOption::ExcelMatrixCol), 30, 255},
      {"txtCrossLevel", Int(&TqoOption::CrossLevel), 3, 999},
      {"txtDataGenCommit", Int(&TqoOption::DataGenCommit), 50, 1234567},
      // "開始行" is the stored row plus 1.
      {"txtSQLTop",
       {[] { return AppOption.ExcelTop + 1; }, [](int v) { AppOption.ExcelTop = v - 1; }},
       1,
       65535},
      {"txtIndent", Format(&TFormatOption::Indent), 4, 12},
      {"rdoSort", Int(&TqoOption::TreeSort), 1, 0},
      {"rdoDataShowMode", Int(&TqoOption::DataShowMode), 2, 1},
      {"rdoExcel", Int(&TqoOption::ExcelMode), 1, 0},
      {"rdoPasteColumn", Int(&TqoOption::PasteColumn), 1, 0},
      {"rdoExcelTitle", Ordinal(&TqoOption::ExcelTitle), 2, 1},
      {"rdoPasteTitle", Ordinal(&TqoOption::PasteTitle), 1, 2},
      {"cmbOpenMode", Ordinal(&TqoOption::OpenMode), 2, 1},
      {"cmbSQLLeft", Int(&TqoOption::ExcelLeft), 29, 255},
      {"cmbEncoding", Int(&TqoOption::Encoding), 3, 4},
      {"rdoItemReturn", Format(&TFormatOption::ItemReturn), 1, 0},
      {"rdoReserveTran", Format(&TFormatOption::ReserveTrans), 2, 1},
      {"rdoItemTran", Format(&TFormatOption::ItemTrans), 1, 2},
      {"rdoCommaPos", Format(&TFormatOption::CommaPos), 1, 0},
      {"rdoAndPos", Format(&TFormatOption::AndPos), 1, 0},
      {"rdoReservePos", Format(&TFormatOption::ReservePos), 1, 0},
  };
  // All the fields are set before the dialog is opened, as it reads them while it is built up.
  for (const TNumberCase& c : cases) c.value.set(c.shown);
  const bool ok = show([&](TfrmOption* f) {
    for (const TNumberCase& c : cases) {
      // The type of control found under the name decides how it is read and set: digits as text,
      // or an item index for radio groups and lists.
      if (auto* edit = f->findChild<TqoNumEdit*>(c.name)) {
        EXPECT_EQ(edit->text(), QString::number(c.shown)) << c.name;
        edit->setText(QString::number(c.entered));
      } else if (auto* group = f->findChild<TRadioGroup*>(c.name)) {
        EXPECT_EQ(group->ItemIndex(), c.shown) << c.name;
        group->SetItemIndex(c.entered);
      } else if (auto* list = f->findChild<QComboBox*>(c.name)) {
        EXPECT_EQ(list->currentIndex(), c.shown) << c.name;
        list->setCurrentIndex(c.entered);
      } else {
        // A name that matches none of the three control types fails its case and lets the loop go
        // on to the OK below.
        ADD_FAILURE() << "no control " << c.name;
      }
    }
    // The 30th spreadsheet column, as the stored 29 shows it, and the last one.
    EXPECT_EQ(f->cmbSQLLeft->itemText(29), "AD");
    // Columns count from 0: A to Z are 0 to 25 and AA is 26, which makes 29 AD. For 255, 255 - 26
    // = 229 = 8 * 26 + 21, so the letters are number 8, I, and number 21, V.
    EXPECT_EQ(f->cmbSQLLeft->itemText(255), "IV");
    f->btnOk->click();
  });
  EXPECT_TRUE(ok);
  for (const TNumberCase& c : cases) EXPECT_EQ(c.value.get(), c.entered) << c.name;
}

// Folder fields end in "/" once stored, and an emptied one takes its default folder; template
// fields and formats are taken as typed.
struct TTextCase {
  const char* name;
  QString TqoOption::*field;
  // Set in the record before the dialog opens, and expected unchanged in the control.
  QString shown;
  QString entered;
  // What the record must hold after OK, which for a folder need not be what was entered.
  QString stored;
};

TEST_F(OptionsDialog, EveryTextShowsItsFieldAndOkWritesItBack) {
  // A folder without a final "/" is trimmed and gets one: "  /src/b  " becomes "/src/b/", and "/w
  // 2 " keeps its inner blank as "/w 2/". An entry that already ends in "/" is stored unchanged,
  // leading blank included, as the txtExcelDir row shows.
  const TTextCase cases[] = {
      {"txtBeforeSource", &TqoOption::SaveBeforeSrcDir, "/src/before/", "  /src/b  ", "/src/b/"},
      {"txtAfterSource", &TqoOption::SaveAfterSrcDir, "/src/after/", "", ProgramDataDir},
      {"txtExcelDir", &TqoOption::ExcelDir, "/xl/", " /kept as typed/", " /kept as typed/"},
      {"txtFileDir", &TqoOption::FileDir, "/files/", "/f2", "/f2/"},
      {"txtTempDir", &TqoOption::TempDir, "/work/", "/w 2 ", "/w 2/"},
      {"txtFormSQL", &TqoOption::ExcelForm, "", "/t/sql.xlsx", "/t/sql.xlsx"},
      {"txtFormMatrix", &TqoOption::ExcelFormMatrix, "/t/m.xls", " /t/m.xlsx ", " /t/m.xlsx "},
      {"cmbDateFormat", &TqoOption::DateFormat, "yyyy/MM/dd", "dd/MM/yy", "dd/MM/yy"},
      {"cmbTimeFormat", &TqoOption::TimeDelphi, "HH:mm:ss", "hh:mm", "hh:mm"},
  };
  for (const TTextCase& c : cases) AppOption.*c.field = c.shown;
  const bool ok = show([&](TfrmOption* f) {
    for (const TTextCase& c : cases) {
      // The date and time formats are editable combo boxes; the other texts are plain edits.
      if (auto* edit = f->findChild<TqoStrEdit*>(c.name)) {
        EXPECT_EQ(edit->text(), c.shown) << c.name;
        edit->setText(c.entered);
      } else if (auto* combo = f->findChild<QComboBox*>(c.name)) {
        EXPECT_EQ(combo->currentText(), c.shown) << c.name;
        // Sets the text itself and not a list item, so a format need not be in the list to be
        // taken.
        combo->setEditText(c.entered);
      } else {
        ADD_FAILURE() << "no control " << c.name;
      }
    }
    f->btnOk->click();
  });
  EXPECT_TRUE(ok);
  for (const TTextCase& c : cases) EXPECT_EQ(AppOption.*c.field, c.stored) << c.name;
  // The time format in the server's notation, and the run-time formats follow at once.
  EXPECT_EQ(AppOption.TimeOracle, "hh24:mi");
  // One date format fills both the short and the long setting, and the time format does the same
  // below. These are the run-time settings, so they must change with OK and not at the next start.
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/MM/yy");
  EXPECT_EQ(FormatSettings.LongDateFormat, "dd/MM/yy");
  EXPECT_EQ(FormatSettings.ShortTimeFormat, "hh:mm");
  EXPECT_EQ(FormatSettings.LongTimeFormat, "hh:mm");
}

TEST_F(OptionsDialog, AnEmptiedFolderFieldTakesItsDefaultFolderNeverTheRoot) {
  const struct {
    const char* name;
    QString TqoOption::*field;
    // Nothing at all or blanks only: both count as emptied.
    QString entered;
    QString stored;
  } cases[] = {
      {"txtBeforeSource", &TqoOption::SaveBeforeSrcDir, "", ProgramDataDir},
      {"txtAfterSource", &TqoOption::SaveAfterSrcDir, "   ", ProgramDataDir},
      {"txtExcelDir", &TqoOption::ExcelDir, "", DocumentsDir},
      {"txtFileDir", &TqoOption::FileDir, " ", DocumentsDir},
      {"txtTempDir", &TqoOption::TempDir, "", ProgramDataDir + "temp/"},
  };
  for (const auto& c : cases) {
    // A value other than the default, so that finding the default afterwards proves OK replaced
    // it.
    AppOption.*c.field = "/kept/";
    // Checks the expectation itself: a default that ends in "/" and is longer than one character
    // cannot be the root, so the comparison after OK also rules the root out.
    ASSERT_TRUE(c.stored.endsWith('/') && c.stored.size() > 1) << c.name;
  }
  const bool ok = show([&](TfrmOption* f) {
    for (const auto& c : cases) f->findChild<TqoStrEdit*>(c.name)->setText(c.entered);
    f->btnOk->click();
  });
  EXPECT_TRUE(ok);
  // The same folder as the next start would read from an empty value, and the dialog shows it
  // the next time.
  for (const auto& c : cases) {
    EXPECT_EQ(AppOption.*c.field, c.stored) << c.name;
    EXPECT_EQ(DefaultFolderOption(c.field), c.stored) << c.name;
  }
  // Opened again only to read the fields, so it is left with Cancel and its answer is not used.
  show([&](TfrmOption* f) {
    for (const auto& c : cases)
      EXPECT_EQ(f->findChild<TqoStrEdit*>(c.name)->text(), c.stored) << c.name;
    f->btnCancel->click();
  });
}

TEST_F(OptionsDialog, FontListsSelectTheStoredFontAndKeepANameTheyDoNotHold) {
  // Has to run before the dialog opens, so that the font lists are filled with the mapped names as
  // well.
  InstallFontSubstitutions();
  // A name that is on no list, to see what OK does with a field whose list has no selection.
  AppOption.DataFontName = "no such font";
  AppOption.DataFontSize = 15;
  AppOption.DiagramFontName = "ＭＳ ゴシック";
  QString listed;
  const bool ok = show([&](TfrmOption* f) {
    // Row 1 is picked further down, so at least two fonts are needed.
    ASSERT_GE(f->lstGridFontName->count(), 2);
    // Sorted, and the three lists hold the same fonts.
    QStringList names;
    for (int i = 0; i < f->lstGridFontName->count(); ++i)
      names << f->lstGridFontName->item(i)->text();
    QStringList sorted = names;
    // The order ignores case, so "arial" and "Arial" would not be far apart.
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(f->lstDataFontName->count(), names.size());

    // With no matching font nothing is selected, not even the first row; a selected row would be
    // stored by OK in place of the name.
    EXPECT_EQ(f->lstDataFontName->currentItem(), nullptr);
    // A stored name the program maps onto an installed font is listed and chosen.
    ASSERT_NE(f->lstDiagramFontName->currentItem(), nullptr);
    EXPECT_EQ(f->lstDiagramFontName->currentItem()->text(), "ＭＳ ゴシック");
    // The size applies to the sample even though the font name was not found.
    EXPECT_EQ(f->pnlDataSample->font().pointSize(), 15);
    // A click on a font shows the sample in it; leaving the size field shows that size.
    listed = names[1];
    // Changing the current row does not emit itemClicked, so the signal is sent by hand to run
    // what a real click would.
    f->lstGridFontName->setCurrentRow(1);
    emit f->lstGridFontName->itemClicked(f->lstGridFontName->item(1));
    EXPECT_EQ(f->pnlGridSample->font().family(), listed);
    f->txtGridFontSize->setText("21");
    // setText does not emit editingFinished either. The signal stands for leaving the field, which
    // is when the sample takes the size.
    emit f->txtGridFontSize->editingFinished();
    EXPECT_EQ(f->pnlGridSample->font().pointSize(), 21);
    // An emptied size field gets the sample's size back.
    f->txtGridFontSize->setText("");
    emit f->txtGridFontSize->editingFinished();
    // 21 is the size the sample took a moment ago, not the one the dialog opened with.
    EXPECT_EQ(f->txtGridFontSize->text(), "21");
    f->btnOk->click();
  });
  EXPECT_TRUE(ok);
  // OK keeps the stored name when its list has no selection.
  EXPECT_EQ(AppOption.DataFontName, "no such font");
  EXPECT_EQ(AppOption.GridFontName, listed);
  EXPECT_EQ(AppOption.GridFontSize, 21);
  EXPECT_EQ(AppOption.DiagramFontName, "ＭＳ ゴシック");
}

TEST_F(OptionsDialog, DependentControlsFollowTheirBoxes) {
  // One box off, one on and one off, so both states are seen on opening; the two that are off are
  // then ticked.
  AppOption.Find = false;
  AppOption.SaveBeforeSrc = true;
  AppOption.SaveAfterSrc = false;
  EXPECT_FALSE(show([](TfrmOption* f) {
    EXPECT_FALSE(f->chkFindAuto->isEnabled());
    // The casts give the pointers one common type, which the initializer list in the loop needs.
    for (QWidget* w :
         {static_cast<QWidget*>(f->txtBeforeSource), static_cast<QWidget*>(f->btnBeforeSource),
          static_cast<QWidget*>(f->chkBeforeSrcHead)})
      EXPECT_TRUE(w->isEnabled());
    for (QWidget* w :
         {static_cast<QWidget*>(f->txtAfterSource), static_cast<QWidget*>(f->btnAfterSource),
          static_cast<QWidget*>(f->chkAfterSrcDialog)})
      EXPECT_FALSE(w->isEnabled());
    // click emits clicked as well as toggled, as a user's click does.
    f->chkFind->click();
    f->chkAfterSource->click();
    EXPECT_TRUE(f->chkFindAuto->isEnabled());
    EXPECT_TRUE(f->txtAfterSource->isEnabled());
    EXPECT_TRUE(f->chkAfterSrcRenum->isEnabled());
    f->btnCancel->click();
  }));
}

TEST_F(OptionsDialog, CancelLeavesTheRecordsAsTheyWere) {
  // Whole copies are taken before the dialog opens, to compare with after Cancel.
  const TqoOption before = AppOption;
  const TFormatOption format = FormatOption;
  EXPECT_FALSE(show([](TfrmOption* f) {
    f->chkData->click();
    f->txtDefTopRecord->setText("5");
    f->txtExcelDir->setText("/elsewhere");
    f->rdoItemReturn->SetItemIndex(1);
    f->rdoReserveTran->SetItemIndex(2);
    f->txtIndent->setText("9");
    f->btnCancel->click();
  }));
  // The comparison covers the six fields whose controls were touched, three in each record.
  EXPECT_EQ(AppOption.TreeData, before.TreeData);
  EXPECT_EQ(AppOption.DefTopRecord, before.DefTopRecord);
  EXPECT_EQ(AppOption.ExcelDir, before.ExcelDir);
  EXPECT_EQ(FormatOption.Indent, format.Indent);
  EXPECT_EQ(FormatOption.ItemReturn, format.ItemReturn);
  EXPECT_EQ(FormatOption.ReserveTrans, format.ReserveTrans);
}

// The formatted sample as the preview shows it (its lines end in "\n").
QString Shown(const TFormatOption& format) {
  // The text of the preview widget has "\n" line ends, so the formatter's "\r\n" is replaced
  // before the two are compared.
  return FormatSQL(TfrmOption::SampleSQL(), format).replace("\r\n", "\n");
}

TEST_F(OptionsDialog, PreviewFollowsTheChoicesWithoutChangingTheOptions) {
  // Fixed values make the expected text independent of the defaults. The indent is 4 and
  // ItemReturn 0, the states the test returns to.
  FormatOption = TFormatOption{4, 0, 0, 0, 0, 0, 2};
  const TFormatOption before = FormatOption;
  EXPECT_FALSE(show([&](TfrmOption* f) {
    EXPECT_EQ(f->txtFormat->toPlainText(), Shown(before));
    EXPECT_TRUE(f->txtFormat->isReadOnly());

    // "なし" reformats the preview and disables the two position choices.
    f->rdoItemReturn->SetItemIndex(1);
    // The expected text comes from a copy with just this choice changed, so a preview that mixed
    // up two choices would differ.
    TFormatOption expected = before;
    expected.ItemReturn = 1;
    EXPECT_EQ(f->txtFormat->toPlainText(), Shown(expected));
    // Without this, a sample that reads the same under both settings would let the check above
    // pass although the preview had not moved.
    EXPECT_NE(f->txtFormat->toPlainText(), Shown(before));
    EXPECT_FALSE(f->rdoCommaPos->isEnabled());
    EXPECT_FALSE(f->rdoAndPos->isEnabled());
    f->rdoItemReturn->SetItemIndex(0);
    // Going back to item 0 enables the position choices again.
    EXPECT_TRUE(f->rdoCommaPos->isEnabled());

    // A decimal point typed into the indent goes at once; the preview takes the new indent.
    f->txtIndent->clear();
    // Sent as key strokes, so the field's own input handling runs: "4" is taken, "." is dropped
    // and "5" is added, which gives "45".
    QTest::keyClicks(f->txtIndent, "4.5");
    EXPECT_EQ(f->txtIndent->text(), "45");
    expected = before;
    expected.Indent = 45;
    EXPECT_EQ(f->txtFormat->toPlainText(), Shown(expected));
    // PreIndent carries the indent of the preview while FormatOption still has the old one.
    EXPECT_EQ(f->PreIndent, 45);
    // The options themselves stay as they were while the dialog is open.
    EXPECT_EQ(FormatOption.Indent, 4);
    EXPECT_EQ(FormatOption.ItemReturn, 0);
    f->btnCancel->click();
  }));
  EXPECT_EQ(FormatOption.Indent, 4);
}

// One bad entry at a time: the dialog stays open on the named page with the message.
struct TCheckCase {
  // The object name of the number field that gets the bad entry.
  const char* field;
  const char* entered;
  // The object name of the page that must be in front after OK, so that the user sees the field
  // the message is about.
  const char* page;
  const char* message;
};

TEST_F(OptionsDialog, OkChecksTheNumbersInOrderAndStaysOpen) {
  // The limits are tried one step outside: 65536 and 0 for the start row, 65536 for the rows per
  // page and 256 for the columns. An empty field counts as too small, as txtDiagramFontSize shows.
  const TCheckCase cases[] = {
      {"txtDataFontSize", "0", "tabData", "サイズ(pt)は1以上の整数で入力して下さい。"},
      {"txtDiagramFontSize", "", "tabSQL",
       "ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"},
      {"txtGridFontSize", "0", "tabSQL", "グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"},
      {"txtDefTopRecord", "0", "tabData",
       "件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"},
      {"txtSQLTop", "65536", "tabOutput", "開始行は1から65535までの整数で入力して下さい。"},
      {"txtSQLTop", "0", "tabOutput", "開始行は1から65535までの整数で入力して下さい。"},
      {"txtMatrixRow", "65536", "tabOutput", "頁行数は1から65535までの整数で入力して下さい。"},
      {"txtMatrixCol", "256", "tabOutput", "桁数は1から255までの整数で入力して下さい。"},
  };
  const int defTop = AppOption.DefTopRecord;
  ScriptedPrompts prompts;
  // One answer for each case, since each OK is to bring up a single message.
  for (size_t i = 0; i < std::size(cases); ++i) prompts.answer(IDOK);
  EXPECT_FALSE(show([&](TfrmOption* f) {
    for (const TCheckCase& c : cases) {
      auto* edit = f->findChild<TqoNumEdit*>(c.field);
      ASSERT_NE(edit, nullptr) << c.field;
      // Put back at the end of the pass. Otherwise OK would still find this bad entry in the next
      // case and might report it instead.
      const QString good = edit->text();
      edit->setText(c.entered);
      // The count is compared with its value before the click, so a second message from the same
      // OK fails the case.
      const qsizetype asked = prompts.count();
      f->btnOk->click();
      // A refused OK must not close the dialog, or the remaining cases would have nothing to work
      // on.
      EXPECT_TRUE(f->isVisible()) << c.field;
      ASSERT_EQ(prompts.count(), asked + 1) << c.field;
      EXPECT_EQ(prompts.asked().last().Text, QString::fromUtf8(c.message));
      EXPECT_EQ(f->pagOption->currentWidget()->objectName(), c.page) << c.field;
      edit->setText(good);
    }
    f->btnCancel->click();
  }));
  // The failed attempts must not have stored anything, and Cancel leaves it so.
  EXPECT_EQ(AppOption.DefTopRecord, defTop);
}

// Chooses Path in the open file dialog as a user types it.
void Choose(QWidget* dialog, const QString& Path) {
  // Gives null when the dialog is not Qt's file dialog, and the check below then stops before it
  // is used.
  auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
  ASSERT_NE(fileDialog, nullptr);
  // "fileNameEdit" is the object name of the name field in Qt's own, non-native file dialog.
  auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setText(Path);
  // QFileDialog makes accept protected, so it is called by name through the meta-object system.
  QMetaObject::invokeMethod(fileDialog, "accept");
}

TEST_F(OptionsDialog, FolderAndTemplateButtonsFillTheirFields) {
  const QString root = currentEnvironment().root();
  // Creates "out" along with "sub"; the first is the starting folder and the second the one
  // chosen.
  QDir().mkpath(root + "/out/sub");
  // An empty file is enough, because the open dialog only needs it to exist. The temporary QFile
  // closes it again at the end of the statement.
  QFile(root + "/out/form.xlsx").open(QIODevice::WriteOnly);
  AppOption.ExcelDir = root + "/out/";
  // Stored with a final "/", which must be gone once a file has been chosen.
  AppOption.ExcelForm = root + "/out/form.xlsx/";
  // Filled inside the nested callbacks and checked after the options dialog has closed.
  QString folderTitle, folderStart, tempTitle;
  QStringList filters;
  ASSERT_TRUE(show([&](TfrmOption* f) {
    // The file dialog is a second modal dialog on top of the first, so its callback is registered
    // right before the click that opens it.
    whenModal([&](QWidget* dialog) {
      folderTitle = dialog->windowTitle();
      // absolutePath has no final "/", which is why the expected start folder lacks the one in
      // ExcelDir.
      folderStart = static_cast<QFileDialog*>(dialog)->directory().absolutePath();
      Choose(dialog, root + "/out/sub");
    });
    f->btnExcelDir->click();
    // The folder button adds the "/" at once, without waiting for OK.
    EXPECT_EQ(f->txtExcelDir->text(), root + "/out/sub/");
    whenModal([&](QWidget* dialog) {
      tempTitle = dialog->windowTitle();
      // Only the title of this dialog is of interest, so it is dismissed without a choice.
      static_cast<QDialog*>(dialog)->reject();
    });
    f->btnTempDir->click();
    whenModal([&](QWidget* dialog) {
      filters = static_cast<QFileDialog*>(dialog)->nameFilters();
      Choose(dialog, root + "/out/form.xlsx");
    });
    f->btnFormSQL->click();
    // A template is a file, so its path gets no "/".
    EXPECT_EQ(f->txtFormSQL->text(), root + "/out/form.xlsx");
    f->btnOk->click();
  }));
  EXPECT_EQ(folderTitle, "出力先を選択して下さい。");
  EXPECT_EQ(folderStart, root + "/out");
  EXPECT_EQ(tempTitle, "作業ファイル作成先を選択して下さい。");
  EXPECT_EQ(filters, QStringList({"Excelファイル(*.xlsx)", "すべてのファイル(*)"}));
  EXPECT_EQ(AppOption.ExcelDir, root + "/out/sub/");
  EXPECT_EQ(AppOption.ExcelForm, root + "/out/form.xlsx");
}

// For the tests that need connection windows to a server. They call whenModal and ShowWindow
// themselves.
class OptionsOnConnections : public ConnectionTest {};

// The tree root's children: schemas first, or object kinds first.
QStringList TopNodes(TfrmObject* form) {
  QStringList texts;
  // A window without a filled tree gives an empty list, and item 0 is not touched.
  if (form->lstTree->topLevelItemCount() == 0) return texts;
  auto* root = static_cast<TqoTreeNode*>(form->lstTree->topLevelItem(0));
  for (int i = 0; i < root->Count(); ++i) texts << root->Item(i)->Text();
  return texts;
}

TEST_F(OptionsOnConnections, ObjectKindButtonsFollowTheCurrentServerVersion) {
  TfrmObject* form = connect();
  ASSERT_NE(form, nullptr);
  struct TCase {
    int version;  // 0: no current connection
    // Whether btnMView is expected on the page.
    bool mview;
    bool aggregate;
  };
  // Without a connection both buttons are offered. With one, 90200 offers neither, 90300 adds
  // btnMView and 90400 adds btnAgrg as well.
  for (const TCase c : {TCase{0, true, true}, TCase{90200, false, false}, TCase{90300, true, false},
                        TCase{90400, true, true}}) {
    // The dialog goes by the connection selected in this list; -1 selects none.
    main->cmbDBName->setCurrentIndex(c.version > 0 ? 0 : -1);
    // The version is overwritten in the window, so one server can stand for all the cases.
    form->DBVer = c.version;
    whenModal([&](QWidget* dialog) {
      auto* f = static_cast<TfrmOption*>(dialog);
      // isHidden tells whether the button itself was hidden. isVisible would also be false for a
      // button on a page that is not in front.
      EXPECT_EQ(!f->btnMView->isHidden(), c.mview) << c.version;
      EXPECT_EQ(!f->btnAgrg->isHidden(), c.aggregate) << c.version;
      f->btnCancel->click();
    });
    EXPECT_FALSE(TfrmOption::ShowWindow());
  }
  form->close();
}

TEST_F(OptionsOnConnections, OkRebuildsTreesAndListOptionsOfEveryConnectionWindow) {
  // Sort 0 puts the schemas first and the find panel is off, so both effects of OK are visible
  // changes. ShowTable makes sure there is a TABLE node to look for.
  AppOption.TreeSort = 0;
  AppOption.Find = false;
  AppOption.ShowTable = true;
  TfrmObject* first = connect();
  TfrmObject* second = connect();
  ASSERT_TRUE(first && second);
  // TABLE must not be at the top yet, or finding it there later would prove nothing.
  ASSERT_FALSE(TopNodes(first).contains("TABLE"));
  whenModal([](QWidget* dialog) {
    auto* f = static_cast<TfrmOption*>(dialog);
    f->rdoSort->SetItemIndex(1);
    f->chkFind->setChecked(true);
    f->btnOk->click();
  });
  ASSERT_TRUE(TfrmOption::ShowWindow());
  // Both windows are looked at, as OK has to reach more than the current one.
  for (TfrmObject* form : {first, second}) {
    EXPECT_TRUE(form->btnTree2->isChecked());
    // value(0) gives an empty string for an empty list, so a tree that was not rebuilt fails here
    // without a crash.
    EXPECT_EQ(TopNodes(form).value(0), "TABLE");
    // Asks whether the panel would show inside its window, whatever the state of the window
    // itself.
    EXPECT_TRUE(form->pnlFind->isVisibleTo(form));
  }
  EXPECT_EQ(AppOption.TreeSort, 1);
  first->close();
  second->close();
}

// Ticking 「編集時に自動的に COMMIT する」 ends every connection's transaction as the user decides:
// each connection whose transaction holds changes is asked about by name (commit them, roll them
// back, or cancel the switch); one that only read ends without a word. A cancel keeps the option
// off and every transaction as it was. Judged on the server: what each role's work became and
// whether each session is still in its transaction.
TEST_F(OptionsOnConnections, SwitchingAutomaticCommitOnAsksAboutEachConnectionsChanges) {
  // tick opens the dialog through the menu action of the main window, so the admin tools are
  // registered first.
  RegisterAdminTools();
  // The observer is a session of its own and sees only what the others have committed. The second
  // role needs the grant to update the table.
  observer().exec(
      "CREATE TABLE towns (id int PRIMARY KEY, name text);"
      "INSERT INTO towns SELECT g, 'town ' || g FROM generate_series(1, 3) g;"
      "GRANT ALL ON towns TO tvx_alice");
  // Set before the windows connect, so that their statements leave transactions open.
  AppOption.UpdateToCommit = false;
  TfrmObject* admin = connect("public");
  TfrmObject* alice =
      new TfrmObject(main.get(), host(), port(), database(), "public", "tvx_alice", "alice_pw");
  TfrmObject* reader = connect("public");
  // The two updates touch different rows. On the same row the second would wait for the first
  // transaction to end, and the test would hang.
  admin->ExecuteSQL("UPDATE towns SET name = 'admin' WHERE id = 1");
  alice->ExecuteSQL("UPDATE towns SET name = 'alice' WHERE id = 2");
  // A plain read opens a transaction too, but leaves nothing to commit.
  reader->dbsMain->ExecScript("SELECT count(*) FROM towns");
  // The committed names in id order, so one string shows which of the changes have taken effect.
  const auto names = [&] {
    return observer().scalar("SELECT string_agg(name, ',' ORDER BY id) FROM towns");
  };
  // The state of each session as the server reports it, found by the process id in MYSID and
  // joined in the order admin, alice, reader.
  const auto states = [&] {
    std::string out;
    for (TfrmObject* form : {admin, alice, reader})
      out += (out.empty() ? "" : ",") +
             observer().scalar("SELECT state FROM pg_stat_activity WHERE pid = " +
                               std::to_string(form->MYSID));
    return out;
  };
  // Goes the user's way through the menu action and lets pending events finish before anything is
  // checked.
  const auto tick = [&] {
    whenModal([](QWidget* dialog) {
      auto* f = static_cast<TfrmOption*>(dialog);
      f->chkUpdateToCommit->setChecked(true);
      f->btnOk->click();
    });
    main->actToolOption->trigger();
    settle();
  };
  // Without three open transactions the rounds below would have nothing to decide.
  ASSERT_EQ(states(), "idle in transaction,idle in transaction,idle in transaction");

  // A cancel at the second question: nothing ends.
  {
    // The block ends the life of the prompts, so each round has its own answers and its own count.
    ScriptedPrompts prompts;
    // Yes for the first connection, then Cancel for the second. The first answer must not have
    // been carried out by then, so the answers have to be collected before any transaction is
    // ended.
    prompts.answer(IDYES).answer(IDCANCEL);
    tick();
    // Two questions for three connections: the reader is not asked. The check also guards the
    // indexes used below.
    ASSERT_EQ(prompts.count(), 2);
    EXPECT_TRUE(prompts.asked()[0].Text.contains(admin->ConnectionText()))
        << describe(prompts.asked()[0]);
    EXPECT_TRUE(prompts.asked()[1].Text.contains(alice->ConnectionText()))
        << describe(prompts.asked()[1]);
    EXPECT_EQ(prompts.asked()[1].Buttons, (QList<int>{IDYES, IDNO, IDCANCEL}));
  }
  EXPECT_FALSE(AppOption.UpdateToCommit);
  // The administrator's change is still uncommitted in spite of the Yes.
  EXPECT_EQ(names(), "town 1,town 2,town 3");
  EXPECT_EQ(states(), "idle in transaction,idle in transaction,idle in transaction");
  // The connections keep their own setting as well, not just the option record.
  for (TfrmObject* form : {admin, alice, reader}) EXPECT_FALSE(form->dbsMain->TxOptions.AutoCommit);

  // Commit the administrator's rename, roll back Alice's; the reader's transaction just ends.
  {
    ScriptedPrompts prompts;
    prompts.answer(IDYES).answer(IDNO);
    tick();
    EXPECT_EQ(prompts.count(), 2);
  }
  EXPECT_TRUE(AppOption.UpdateToCommit);
  // Row 1 carries the committed name, and row 2 is back to its old one after the rollback.
  EXPECT_EQ(names(), "admin,town 2,town 3");
  // "idle" means that no transaction is open, the reader's included.
  EXPECT_EQ(states(), "idle,idle,idle");
  for (TfrmObject* form : {admin, alice, reader}) EXPECT_TRUE(form->dbsMain->TxOptions.AutoCommit);

  // With it on, a change is committed at once.
  alice->ExecuteSQL("UPDATE towns SET name = 'alice' WHERE id = 2");
  // The observer sees Alice's second update with no commit in between, and the states below show
  // that it left no transaction open.
  EXPECT_EQ(names(), "admin,alice,town 3");
  EXPECT_EQ(states(), "idle,idle,idle");
  for (TfrmObject* form : {admin, alice, reader}) form->close();
}

}  // namespace
}  // namespace tvxtest
