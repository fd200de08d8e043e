// The pages of the options dialog: components, captions and layout.
#include "admin/foption.h"

#include "controls/qocomctrls.h"
#include "controls/qostdctl.h"
#include "frames/rframes.h"
#include "platform/ui/radiogroup.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Captions arrive as UTF-8 bytes in plain string literals, so they go through fromUtf8, and the
// compiler must keep those literals in UTF-8 or the Japanese text is garbled. Object names are
// plain ASCII, for which Latin-1 is enough. The parent owns the box, and its checked state is left
// for the code that loads the options.
TqoCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  auto* box = new TqoCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// The argument limits the number of characters, not the value, so any range check has to be made
// elsewhere.
TqoNumEdit* Number(QWidget* parent, const char* name, int digits) {
  auto* edit = new TqoNumEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setMaxLength(digits);
  // The width grows by 9 pixels per digit plus 12, but never falls below 44. Two digits give 30
  // and three give 39, so both end at 44; five give 57, seven 75 and nine 93.
  edit->setFixedWidth(std::max(44, 12 + 9 * digits));
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

// No width is set here, so the layouts decide it; the path fields are added with a stretch factor
// or put in a stretching column.
TqoStrEdit* Text(QWidget* parent, const char* name) {
  auto* edit = new TqoStrEdit(parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// The button gets no click handler here; it has to be connected to its field after the page has
// been built.
QToolButton* Browse(QWidget* parent, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(QStringLiteral("..."));
  return button;
}

// The order of the items is the order of the buttons. Code that reads or stores the choice by
// position depends on it, so add new items at the end or adapt that code as well.
TRadioGroup* Radio(QWidget* parent, const char* name, const char* caption,
                   std::initializer_list<const char*> items, int columns) {
  auto* group = new TRadioGroup(QString::fromUtf8(caption), parent);
  group->setObjectName(QLatin1String(name));
  QStringList texts;
  for (const char* item : items) texts.append(QString::fromUtf8(item));
  group->SetItems(texts);
  group->SetColumns(columns);
  return group;
}

// A buddy ties the caption to its field, for mnemonics and for accessibility tools. The field must
// therefore exist before its label is made, even where the label stands in front of it on the
// page.
QLabel* Label(QWidget* parent, const char* caption, QWidget* buddy = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

// A row of widgets, left-aligned.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true) {
  // The layout has no parent yet. The caller has to add it to a layout that belongs to a widget,
  // which then takes over the row and becomes the parent of the widgets in it.
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  // The trailing stretch takes up the spare width, so the widgets stay together at the left
  // instead of being spread over the row.
  if (stretch) row->addStretch(1);
  return row;
}

// A checkable button serves as an on/off switch for one object kind. It shows just an icon, so the
// tool tip is the one place where the user can read which kind it stands for. The image number
// must fit the icon list behind frames::MainIcon.
QToolButton* KindButton(QWidget* parent, const char* name, int image, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setIcon(frames::MainIcon(image));
  button->setIconSize(QSize(16, 16));
  button->setFixedSize(26, 26);
  button->setCheckable(true);
  button->setToolTip(QString::fromUtf8(hint));
  return button;
}

}  // namespace

// Each Create function returns a page without a parent and fills the member pointers of its
// controls on the way; addTab then hands the page to the tab widget. Those members are null until
// this has run, so nothing may load, read or connect the controls earlier. The order of the calls
// is the order of the tabs.
void TfrmOption::CreatePages() {
  pagOption = new QTabWidget(this);
  pagOption->setObjectName(QStringLiteral("pagOption"));
  pagOption->addTab(tabObject = CreateObjectPage(), QStringLiteral("オブジェクトリスト"));
  pagOption->addTab(tabDefine = CreateDefinePage(), QStringLiteral("定義情報"));
  pagOption->addTab(tabSQL = CreateSQLPage(), QStringLiteral("SQL実行"));
  pagOption->addTab(tabData = CreateDataPage(), QStringLiteral("データ"));
  pagOption->addTab(tabFormat = CreateFormatPage(), QStringLiteral("整形出力"));
  pagOption->addTab(tabKey = CreateKeyPage(), QStringLiteral("キー操作"));
  pagOption->addTab(tabOutput = CreateOutputPage(), QStringLiteral("外部出力"));
  pagOption->addTab(tabDetail = CreateDetailPage(), QStringLiteral("詳細設定"));
}

// Creates the controls first and lays them out at the end. The order on screen comes from the
// addWidget calls, while Qt takes the default tab order from the order of construction, so a
// control that moves should be moved in both places.
QWidget* TfrmOption::CreateObjectPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabObject"));
  chkData = Check(page, "chkData", "オブジェクト固有の詳細情報を表示する");
  chkRowSelect = Check(page, "chkRowSelect", "オブジェクト選択時、行全体を反転する");
  chkDelErr = Check(page, "chkDelErr", "オブジェクト一括削除時のエラーを無視する");
  chkFind = Check(page, "chkFind", "絞り込み検索機能を表示する");
  chkFindAuto = Check(page, "chkFindAuto", "総称検索を行う ( LIKE '%検索値%' )");

  grpObjType = new QGroupBox(QStringLiteral("表示するオブジェクトタイプ"), page);
  grpObjType->setObjectName(QStringLiteral("grpObjType"));
  btnTable = KindButton(grpObjType, "btnTable", 45, "テーブル");
  btnIndex = KindButton(grpObjType, "btnIndex", 46, "インデックス");
  btnView = KindButton(grpObjType, "btnView", 47, "ビュー");
  btnProc = KindButton(grpObjType, "btnProc", 51, "プロシージャ");
  btnFunc = KindButton(grpObjType, "btnFunc", 52, "ファンクション");
  btnPack = KindButton(grpObjType, "btnPack", 53, "パッケージ");
  btnType = KindButton(grpObjType, "btnType", 55, "タイプ");
  btnDomain = KindButton(grpObjType, "btnDomain", 130, "ドメイン");
  btnTrigger = KindButton(grpObjType, "btnTrigger", 57, "トリガー");
  btnSeq = KindButton(grpObjType, "btnSeq", 58, "シーケンス");
  btnSynonym = KindButton(grpObjType, "btnSynonym", 60, "シノニム");
  btnMView = KindButton(grpObjType, "btnMView", 61, "マテリアライズドビュー");
  btnConst = KindButton(grpObjType, "btnConst", 66, "制約");
  btnRule = KindButton(grpObjType, "btnRule", 127, "ルール");
  btnAgrg = KindButton(grpObjType, "btnAgrg", 128, "集約関数");
  auto* kinds = new QHBoxLayout;
  kinds->setSpacing(2);
  // This list sets the order from left to right. A new kind button has to be added here too: with
  // a parent but no place in the layout it would lie over the other contents of the group at its
  // top left corner.
  for (QToolButton* b : {btnTable, btnIndex, btnView, btnProc, btnFunc, btnPack, btnType, btnDomain,
                         btnTrigger, btnSeq, btnSynonym, btnMView, btnConst, btnRule, btnAgrg})
    kinds->addWidget(b);
  kinds->addStretch(1);
  auto* group = new QVBoxLayout(grpObjType);
  group->addLayout(kinds);
  // These two notes tell the user why kinds can be absent: procedures need EDB Postgres or
  // PostgreSQL 11 or later, while packages, package bodies and synonyms need EnterpriseDB. Keep
  // them in step with the conditions in ShowObjectKinds.
  group->addWidget(
      Label(grpObjType, "プロシージャはEDB PostgresまたはPostgreSQL 11以上に接続時、"));
  group->addWidget(Label(
      grpObjType, "パッケージ、パッケージボディ、シノニムはEnterpriseDB接続時のみ表示されます。"));

  chkProgress = Check(page, "chkProgress", "一覧表示中の途中経過を表示する");
  chkUserFirst = Check(page, "chkUserFirst", "接続スキーマを一番最初に表示する");
  rdoSort = Radio(page, "rdoSort", "ツリー順序",
                  {"スキーマ → オブジェクトタイプ 順", "オブジェクトタイプ → スキーマ 順"}, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(chkData);
  layout->addWidget(chkRowSelect);
  layout->addWidget(chkDelErr);
  layout->addWidget(chkFind);
  auto* findAuto = Row({chkFindAuto});
  // The spacing goes in at index 0, before the box, and indents it by 20 pixels so that it reads
  // as a sub-option of the find box above. Nothing here enables or disables it along with that
  // box.
  findAuto->insertSpacing(0, 20);
  layout->addLayout(findAuto);
  layout->addWidget(grpObjType);
  layout->addWidget(chkProgress);
  layout->addWidget(chkUserFirst);
  layout->addWidget(rdoSort);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOption::CreateDefinePage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabDefine"));
  auto* lblDefine = Label(page, "各種オブジェクト定義画面の、共通設定を入力します。");
  cmbOpenMode = new TqoComboBox(page);
  cmbOpenMode->setObjectName(QStringLiteral("cmbOpenMode"));
  // The drop-down list style allows no free text, so the choice is one of the three entries below,
  // in this order.
  cmbOpenMode->SetStyle(csDropDownList);
  cmbOpenMode->addItems(
      {QStringLiteral("定義情報"), QStringLiteral("ソース情報"), QStringLiteral("データ")});
  cmbOpenMode->setFixedWidth(140);
  chkShowDDL = Check(page, "chkShowDDL", "定義変更時に実行される DDL 文を表示する");
  chkShowStorageSource = Check(page, "chkShowStorageSource", "SQL文に領域情報を含める");
  chkShowColumnSource = Check(page, "chkShowColumnSource", "SQL文に項目名を含める(VIEW)");
  chkCloseDDL = Check(page, "chkCloseDDL",
                      "定義変更時にエラーが発生しなかった場合、自動で DDL 実行画面を閉じる");

  // Builds one source-save group and serves both the "before" and the "after" set. The pointers
  // are passed by reference because the controls are created inside and must end up in the
  // dialog's members; passing them by value would leave the members null. The returned grid has no
  // parent until the page layout takes it.
  auto sourceGroup = [page](TqoCheckBox*& box, const char* boxName, const char* caption,
                            QLabel*& label, TqoStrEdit*& folder, const char* folderName,
                            QToolButton*& browse, const char* browseName, TqoCheckBox*& dialog,
                            const char* dialogName, TqoCheckBox*& renum, const char* renumName,
                            TqoCheckBox*& head, const char* headName) {
    box = Check(page, boxName, caption);
    folder = Text(page, folderName);
    // Made after the folder field, its buddy, although it stands to the left of it.
    label = Label(page, "出力先", folder);
    browse = Browse(page, browseName);
    dialog = Check(page, dialogName, "ダイアログ表示");
    renum = Check(page, renumName, "自動採番");
    head = Check(page, headName, "修正履歴");
    auto* grid = new QGridLayout;
    // The check box spans all three columns. Column 0 is otherwise empty, so its minimum of 16
    // pixels indents the rows below the box; column 1 holds the label and column 2 the path and
    // the three small boxes, which thus line up under the path.
    grid->addWidget(box, 0, 0, 1, 3);
    grid->setColumnMinimumWidth(0, 16);
    grid->addWidget(label, 1, 1);
    auto* path = new QHBoxLayout;
    path->setSpacing(2);
    // The field has stretch 1 and the button none, so the path takes the extra width while the
    // button stays next to it.
    path->addWidget(folder, 1);
    path->addWidget(browse);
    grid->addLayout(path, 1, 2);
    grid->addLayout(Row({dialog, renum, head}), 2, 2);
    grid->setColumnStretch(2, 1);
    return grid;
  };

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lblDefine);
  layout->addLayout(Row({Label(page, "初期表示タブ", cmbOpenMode), cmbOpenMode}));
  layout->addWidget(chkShowDDL);
  layout->addWidget(chkShowStorageSource);
  layout->addWidget(chkShowColumnSource);
  layout->addWidget(chkCloseDDL);
  // The arguments come as pairs of member and object name. Many parameters share a type, so the
  // compiler does not notice two swapped members; check the order against the lambda when changing
  // a call.
  layout->addLayout(sourceGroup(chkBeforeSource, "chkBeforeSource", "変更前のソースを保存する",
                                lblBeforeSource, txtBeforeSource, "txtBeforeSource",
                                btnBeforeSource, "btnBeforeSource", chkBeforeSrcDialog,
                                "chkBeforeSrcDialog", chkBeforeSrcRenum, "chkBeforeSrcRenum",
                                chkBeforeSrcHead, "chkBeforeSrcHead"));
  layout->addLayout(sourceGroup(
      chkAfterSource, "chkAfterSource", "変更後のソースを保存する", lblAfterSource, txtAfterSource,
      "txtAfterSource", btnAfterSource, "btnAfterSource", chkAfterSrcDialog, "chkAfterSrcDialog",
      chkAfterSrcRenum, "chkAfterSrcRenum", chkAfterSrcHead, "chkAfterSrcHead"));
  // Made after the two source groups, so the default tab order reaches these boxes after the
  // groups, just as they appear on the page.
  chkBackupData = Check(page, "chkBackupData", "テーブル再作成時に、データ退避テーブルを作成する");
  chkDefaultAutoQuote =
      Check(page, "chkDefaultAutoQuote",
            "省略時値に文字列を指定した際、シングルクォーテーョンを自動付加する(TABLE)");
  layout->addWidget(chkBackupData);
  layout->addWidget(chkDefaultAutoQuote);
  layout->addStretch(1);
  return page;
}

namespace {

// A font setting: the list of fonts, the size field and the sample, in a group.
QGroupBox* FontGroup(QWidget* parent, const char* caption, QListWidget*& list, const char* listName,
                     TqoNumEdit*& size, const char* sizeName, QLabel*& sample,
                     const char* sampleName) {
  // The list, size field and sample are handed back through reference parameters. The font list
  // stays empty here and the size field blank; they are filled when the settings are loaded.
  // CreateDataPage relies on the group's layout being a QGridLayout with just row 0 in use.
  auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
  list = new QListWidget(group);
  list->setObjectName(QLatin1String(listName));
  size = Number(group, sizeName, 3);
  sample = new QLabel(group);
  sample->setObjectName(QLatin1String(sampleName));
  // Latin letters, kana and kanji together show whether a font covers both scripts. The text has
  // two lines.
  sample->setText(QStringLiteral("ABCxzy\nあいう亜井宇"));
  sample->setAlignment(Qt::AlignCenter);
  sample->setFrameShape(QFrame::Panel);
  sample->setFrameShadow(QFrame::Sunken);
  // The fixed size keeps the page from shifting when a larger font is tried; text that does not
  // fit is cut off.
  sample->setFixedSize(150, 52);
  sample->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* right = new QVBoxLayout;
  right->addLayout(Row({Label(group, "サイズ(pt)", size), size}));
  right->addWidget(Label(group, "サンプル"));
  right->addWidget(sample);
  right->addStretch(1);
  auto* grid = new QGridLayout(group);
  grid->addWidget(list, 0, 0);
  grid->addLayout(right, 0, 1);
  grid->setColumnStretch(0, 1);
  return group;
}

}  // namespace

// The two font groups sit inside the builder group, and the run settings have a group of their own
// below.
QWidget* TfrmOption::CreateSQLPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabSQL"));
  auto* builder = new QGroupBox(QStringLiteral("SQLビルダ"), page);
  auto* diagram =
      FontGroup(builder, " ダイアグラム部 ", lstDiagramFontName, "lstDiagramFontName",
                txtDiagramFontSize, "txtDiagramFontSize", pnlDiagramSample, "pnlDiagramSample");
  auto* grid = FontGroup(builder, " グリッド部 ", lstGridFontName, "lstGridFontName",
                         txtGridFontSize, "txtGridFontSize", pnlGridSample, "pnlGridSample");
  auto* builderLayout = new QVBoxLayout(builder);
  builderLayout->addWidget(diagram);
  builderLayout->addWidget(grid);

  auto* run = new QGroupBox(QStringLiteral("SQL実行"), page);
  txtSQLBuf = Number(run, "txtSQLBuf", 3);
  chkUsePartial = Check(run, "chkUsePartial", "文字選択された範囲のSQLのみを実行する");
  auto* runLayout = new QVBoxLayout(run);
  runLayout->addLayout(Row({Label(run, "SQL履歴数", txtSQLBuf), txtSQLBuf}));
  runLayout->addWidget(chkUsePartial);

  auto* layout = new QVBoxLayout(page);
  // Stretch 1 gives the extra height to the font lists, while the run group keeps its natural
  // height.
  layout->addWidget(builder, 1);
  layout->addWidget(run);
  return page;
}

QWidget* TfrmOption::CreateDataPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabData"));
  auto* result = FontGroup(page, " 結果表示 ", lstDataFontName, "lstDataFontName", txtDataFontSize,
                           "txtDataFontSize", pnlDataSample, "pnlDataSample");
  // Made with the page as parent, as are the two width fields below. Adding them to the layout of
  // the result group moves them under that group, so they are shown, hidden and disabled together
  // with it.
  rdoDataShowMode =
      Radio(page, "rdoDataShowMode", "横方向出力時の表示方法", {"標準", "左寄せ", "右寄せ"}, 3);
  txtDataColWidthH = Number(page, "txtDataColWidthH", 3);
  txtDataColWidthV = Number(page, "txtDataColWidthV", 3);
  // The cast is unchecked and holds because FontGroup installs a QGridLayout. If FontGroup gets
  // another layout type, this line still compiles but the calls below have undefined behaviour.
  auto* resultLayout = static_cast<QGridLayout*>(result->layout());
  // Row 0 belongs to the font list and sample. The display mode goes to row 3 and the widths to
  // row 4, both across the two columns; rows 1 and 2 stay empty and take no height.
  resultLayout->addWidget(rdoDataShowMode, 3, 0, 1, 2);
  resultLayout->setRowStretch(0, 1);
  auto* widths = new QGridLayout;
  widths->addWidget(Label(result, "横方向出力時の列幅(字数)", txtDataColWidthH), 0, 0);
  widths->addWidget(txtDataColWidthH, 0, 1);
  widths->addWidget(Label(result, "縦方向出力時の最大列幅(字数)", txtDataColWidthV), 1, 0);
  widths->addWidget(txtDataColWidthV, 1, 1);
  // Column 2 is empty and takes the spare width, which keeps the two fields close to their
  // captions.
  widths->setColumnStretch(2, 1);
  resultLayout->addLayout(widths, 4, 0, 1, 2);
  resultLayout->setRowStretch(0, 1);

  auto* tables = new QGroupBox(QStringLiteral(" テーブル・ビューのデータ表示 "), page);
  chkShowWhereGrid =
      Check(tables, "chkShowWhereGrid", "抽出条件・ソート順設定画面を予め開いておく");
  chkWhereAutoQuote = Check(tables, "chkWhereAutoQuote",
                            "抽出条件に文字列を指定した際、シングルクォーテーョンを自動付加する");
  chkUpdateMode = Check(tables, "chkUpdateMode", "初期状態をデータ編集可能にする");
  auto* tablesLayout = new QVBoxLayout(tables);
  tablesLayout->addWidget(chkShowWhereGrid);
  tablesLayout->addWidget(chkWhereAutoQuote);
  tablesLayout->addWidget(chkUpdateMode);

  auto* dates = new QGroupBox(QStringLiteral("日付型の表示書式"), page);
  cmbDateFormat = new TqoComboBox(dates);
  cmbDateFormat->setObjectName(QStringLiteral("cmbDateFormat"));
  // These are format patterns, not mere captions, and case matters: MM is the month, while mm in
  // the time pattern is the minute. 5 March 2024 reads 24/03/05 under the first entry and
  // 05/03/2024 under the last. No style is set, so this combo box and the time one keep the
  // default of TqoComboBox, unlike the drop-down lists on other pages.
  cmbDateFormat->addItems({QStringLiteral("yy/MM/dd"), QStringLiteral("yyyy/MM/dd"),
                           QStringLiteral("MM/dd/yy"), QStringLiteral("MM/dd/yyyy"),
                           QStringLiteral("dd/MM/yy"), QStringLiteral("dd/MM/yyyy")});
  cmbDateFormat->setFixedWidth(120);
  cmbTimeFormat = new TqoComboBox(dates);
  cmbTimeFormat->setObjectName(QStringLiteral("cmbTimeFormat"));
  cmbTimeFormat->addItem(QStringLiteral("HH:mm:ss"));
  cmbTimeFormat->setFixedWidth(120);
  auto* datesLayout = new QHBoxLayout(dates);
  datesLayout->addWidget(Label(dates, "日付", cmbDateFormat));
  datesLayout->addWidget(cmbDateFormat);
  datesLayout->addSpacing(16);
  datesLayout->addWidget(Label(dates, "時刻", cmbTimeFormat));
  datesLayout->addWidget(cmbTimeFormat);
  datesLayout->addStretch(1);

  // Nine digits allow at most 999999999, which still fits a 32-bit int; a tenth digit could exceed
  // 2147483647.
  txtDefTopRecord = Number(page, "txtDefTopRecord", 9);
  chkAddStripe = Check(page, "chkAddStripe", "グリッドを一行ごとに色分けする");

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(result, 1);
  layout->addWidget(tables);
  layout->addWidget(dates);
  layout->addLayout(Row(
      {Label(page, "件数を指定して開く場合の既定レコード件数", txtDefTopRecord), txtDefTopRecord}));
  layout->addWidget(chkAddStripe);
  return page;
}

// The choices stand in a grid of two columns above the preview. This function leaves the preview
// empty and connects nothing, so the sample text has to be put in and refreshed from outside.
QWidget* TfrmOption::CreateFormatPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabFormat"));
  txtIndent = Number(page, "txtIndent", 2);
  rdoItemReturn = Radio(page, "rdoItemReturn", "項目の改行", {"1行ずつ", "なし"}, 2);
  rdoReserveTran =
      Radio(page, "rdoReserveTran", "予約語の変換", {"大文字", "小文字", "変更しない"}, 3);
  rdoItemTran = Radio(page, "rdoItemTran", "項目の変換", {"大文字", "小文字", "変更しない"}, 3);
  rdoCommaPos = Radio(page, "rdoCommaPos", "カンマの位置", {"行頭", "行末"}, 2);
  rdoAndPos = Radio(page, "rdoAndPos", "AND(OR)の位置", {"行頭", "行末"}, 2);
  rdoReservePos = Radio(page, "rdoReservePos", "予約語の位置", {"右揃え", "左揃え"}, 2);
  txtFormat = new QPlainTextEdit(page);
  txtFormat->setObjectName(QStringLiteral("txtFormat"));
  txtFormat->setReadOnly(true);
  // Disabled as well as read-only, the preview takes no focus, selection or scrolling. With
  // wrapping and both scroll bars off, whatever exceeds the field is cut off, so the sample should
  // stay short.
  txtFormat->setEnabled(false);
  txtFormat->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtFormat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtFormat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtFormat->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Disabled, yet legible.
  QPalette preview = txtFormat->palette();
  // Copies the normal text colour into the disabled group, since the style would otherwise grey
  // the text out. The palette is a local copy, and the change takes effect when it is set again
  // below.
  preview.setColor(QPalette::Disabled, QPalette::Text,
                   preview.color(QPalette::Active, QPalette::Text));
  txtFormat->setPalette(preview);

  auto* choices = new QGridLayout;
  choices->addLayout(Row({Label(page, "インデント", txtIndent), txtIndent}), 0, 0);
  choices->addWidget(rdoItemReturn, 1, 0);
  choices->addWidget(rdoReserveTran, 1, 1);
  choices->addWidget(rdoCommaPos, 2, 0);
  choices->addWidget(rdoItemTran, 2, 1);
  choices->addWidget(rdoAndPos, 3, 0);
  choices->addWidget(rdoReservePos, 3, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(choices);
  // The preview gets all the height the choices leave over, which matters because it cannot be
  // scrolled.
  layout->addWidget(txtFormat, 1);
  return page;
}

// The shortcut page pairs a separate header control with a tree. The tree gets no nodes here;
// LoadShortCuts has to fill it.
QWidget* TfrmOption::CreateKeyPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabKey"));
  // Tells the user that SPACE removes a shortcut. The key handling of the tree must keep to this,
  // so SPACE alone cannot be assigned.
  lblShortCut =
      new QLabel(QStringLiteral("項目を選択し、割り当てたいショートカットキーを入力して下さい。"
                                "(削除したい場合はSPACEキー)"),
                 page);
  lblShortCut->setWordWrap(true);
  hdrShortCut = new THeaderControl(page);
  hdrShortCut->setObjectName(QStringLiteral("hdrShortCut"));
  hdrShortCut->AddSection(QStringLiteral("機能"), 342);
  hdrShortCut->AddSection(QStringLiteral("ショートカット"), 180);
  // The caption section takes the width left over, and the shortcut section stays at its 180
  // pixels unless it is resized.
  hdrShortCut->setSectionResizeMode(0, QHeaderView::Stretch);
  lstShortCut = new TqoTreeView(page);
  lstShortCut->setObjectName(QStringLiteral("lstShortCut"));
  lstShortCut->SetHeaderControl(hdrShortCut);
  lstShortCut->SetRowSelect(true);
  // Keys typed on the tree are meant as shortcuts. With the default triggers a key such as F2
  // would open the in-place editor for the node instead.
  lstShortCut->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The tree's own header is hidden because the separate header control above it already shows the
  // column titles.
  lstShortCut->setHeaderHidden(true);
  // The selected node in white on the menu-highlight colour, also without the focus.
  QPalette palette = lstShortCut->palette();
  // Read once from the active group, before the loop changes the palette, so that both groups get
  // the same colour. The disabled group keeps its own.
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, highlight);
    palette.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  lstShortCut->setPalette(palette);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(lblShortCut);
  auto* tree = new QVBoxLayout;
  // Without spacing the header lies directly on the tree and the two look like one list.
  tree->setSpacing(0);
  tree->addWidget(hdrShortCut);
  tree->addWidget(lstShortCut, 1);
  layout->addLayout(tree, 1);
  return page;
}

// Three groups: spreadsheet output, clipboard output and text files. The group for the form files
// is nested inside the spreadsheet group and takes the last row of its grid.
QWidget* TfrmOption::CreateOutputPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabOutput"));

  auto* excel = new QGroupBox(QStringLiteral(" EXCEL出力 "), page);
  txtExcelDir = Text(excel, "txtExcelDir");
  btnExcelDir = Browse(excel, "btnExcelDir");
  rdoExcel = Radio(excel, "rdoExcel", " 出力方向 ", {"縦方向", "横方向"}, 2);
  chkExcelDialog = Check(excel, "chkExcelDialog", "標準ダイアログを使用する");
  auto* forms = new QGroupBox(QStringLiteral(" フォームファイル名 "), excel);
  txtFormSQL = Text(forms, "txtFormSQL");
  btnFormSQL = Browse(forms, "btnFormSQL");
  txtSQLTop = Number(forms, "txtSQLTop", 5);
  cmbSQLLeft = new TqoComboBox(forms);
  cmbSQLLeft->setObjectName(QStringLiteral("cmbSQLLeft"));
  cmbSQLLeft->SetStyle(csDropDownList);
  // The 256 spreadsheet columns "A" .. "IV".
  for (int i = 0; i < 256; ++i) {
    QString name;
    // The first letter appears from i = 26 on. i = 25 gives "Z"; i = 26 gives 26 / 26 - 1 = 0 and
    // 26 % 26 = 0, hence "AA"; i = 255 gives 8 and 21, hence "IV". Two letters reach as far as i =
    // 701, "ZZ", so a longer list would need a third.
    if (i >= 26) name += QChar(u'A' + i / 26 - 1);
    name += QChar(u'A' + i % 26);
    // Items are added in order, so the index of an entry is the column number counted from 0.
    cmbSQLLeft->addItem(name);
  }
  cmbSQLLeft->setFixedWidth(60);
  txtFormMatrix = Text(forms, "txtFormMatrix");
  btnFormMatrix = Browse(forms, "btnFormMatrix");
  txtMatrixRow = Number(forms, "txtMatrixRow", 5);
  txtMatrixCol = Number(forms, "txtMatrixCol", 3);
  auto* formsLayout = new QGridLayout(forms);
  formsLayout->addWidget(Label(forms, "ＳＱＬ結果", txtFormSQL), 0, 0);
  formsLayout->addWidget(txtFormSQL, 0, 1);
  formsLayout->addWidget(btnFormSQL, 0, 2);
  formsLayout->addLayout(Row({Label(forms, "開始行", txtSQLTop), txtSQLTop,
                              Label(forms, "桁", cmbSQLLeft), cmbSQLLeft}),
                         0, 3);
  formsLayout->addWidget(Label(forms, "マトリックス表", txtFormMatrix), 1, 0);
  formsLayout->addWidget(txtFormMatrix, 1, 1);
  formsLayout->addWidget(btnFormMatrix, 1, 2);
  formsLayout->addLayout(Row({Label(forms, "頁行数", txtMatrixRow), txtMatrixRow,
                              Label(forms, "桁数", txtMatrixCol), txtMatrixCol}),
                         1, 3);
  // The file name column takes the spare width; captions, buttons and the row and column fields
  // keep their size.
  formsLayout->setColumnStretch(1, 1);
  chkExcelRefresh = Check(excel, "chkExcelRefresh", "最新のデータを読み直してから出力する");
  rdoExcelTitle = Radio(excel, "rdoExcelTitle", " 列タイトル出力 ",
                        {"項目名を使用", "コメントを使用", "出力しない"}, 3);
  auto* excelLayout = new QGridLayout(excel);
  // Built by hand because Row gives its widgets no stretch factor and ends with a stretch, and
  // here the path field itself has to fill the width.
  auto* dir = new QHBoxLayout;
  dir->setSpacing(2);
  dir->addWidget(Label(excel, "デフォルトの出力先", txtExcelDir));
  dir->addWidget(txtExcelDir, 1);
  dir->addWidget(btnExcelDir);
  excelLayout->addLayout(dir, 0, 0, 1, 2);
  excelLayout->addWidget(rdoExcel, 1, 0);
  excelLayout->addWidget(rdoExcelTitle, 1, 1);
  excelLayout->addLayout(Row({chkExcelDialog, chkExcelRefresh}), 2, 0, 1, 2);
  excelLayout->addWidget(forms, 3, 0, 1, 2);
  excelLayout->setColumnStretch(1, 1);

  auto* clip = new QGroupBox(QStringLiteral(" クリップボード出力 "), page);
  rdoPasteColumn = Radio(clip, "rdoPasteColumn", "項目区切り文字", {"タブ", "カンマ"}, 2);
  chkPasteDialog = Check(clip, "chkPasteDialog", "出力時に確認ダイアログを表示する");
  // The same three choices in the same order as the title group of the spreadsheet output; change
  // both together if they are to stay alike.
  rdoPasteTitle = Radio(clip, "rdoPasteTitle", " 列タイトル出力 ",
                        {"項目名を使用", "コメントを使用", "出力しない"}, 3);
  auto* clipLayout = new QGridLayout(clip);
  clipLayout->addWidget(rdoPasteColumn, 0, 0);
  clipLayout->addWidget(rdoPasteTitle, 0, 1);
  clipLayout->addWidget(chkPasteDialog, 1, 0, 1, 2);
  clipLayout->setColumnStretch(1, 1);

  auto* files = new QGroupBox(QStringLiteral(" ファイル入出力 "), page);
  txtFileDir = Text(files, "txtFileDir");
  btnFileDir = Browse(files, "btnFileDir");
  cmbEncoding = new TqoComboBox(files);
  cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
  cmbEncoding->SetStyle(csDropDownList);
  // The byte order is part of the choice for UTF-16, so LE and BE are separate entries. The list
  // style lets the user pick nothing beyond these five.
  cmbEncoding->addItems({QStringLiteral("SHIFT-JIS"), QStringLiteral("UTF-7"),
                         QStringLiteral("UTF-8"), QStringLiteral("UTF-16 (LE)"),
                         QStringLiteral("UTF-16 (BE)")});
  auto* filesLayout = new QGridLayout(files);
  filesLayout->addWidget(Label(files, "デフォルトの出力先", txtFileDir), 0, 0);
  auto* fileDir = new QHBoxLayout;
  fileDir->setSpacing(2);
  fileDir->addWidget(txtFileDir, 1);
  fileDir->addWidget(btnFileDir);
  filesLayout->addLayout(fileDir, 0, 1);
  filesLayout->addWidget(Label(files, "テキストファイルの形式", cmbEncoding), 1, 0);
  // Left alignment keeps the combo box at its preferred width; without it the box would fill the
  // stretching column.
  filesLayout->addWidget(cmbEncoding, 1, 1, Qt::AlignLeft);
  filesLayout->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(excel);
  layout->addWidget(clip);
  layout->addWidget(files);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOption::CreateDetailPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("tabDetail"));
  auto* other = new QGroupBox(QStringLiteral(" その他設定 "), page);
  txtCrossLevel = Number(other, "txtCrossLevel", 3);
  txtTempDir = Text(other, "txtTempDir");
  btnTempDir = Browse(other, "btnTempDir");
  // Seven digits allow a commit interval of up to 9999999 and make the field 75 pixels wide. Zero
  // or an empty field is not ruled out here.
  txtDataGenCommit = Number(other, "txtDataGenCommit", 7);
  chkUseUpperName = Check(other, "chkUseUpperName", "英大文字のオブジェクト名を使用可能にする");
  chkCodeAssist = Check(other, "chkCodeAssist", "各種エディット時にコード補完を行う");
  chkUpdateToCommit = Check(other, "chkUpdateToCommit", "編集時に自動的に COMMIT する");
  auto* grid = new QGridLayout(other);
  grid->addWidget(Label(other, "クロスリファレンス 最大階層", txtCrossLevel), 0, 0);
  // The field has a fixed width and its column stretches. Without the alignment Qt would centre it
  // in the cell, out of line with the fields below.
  grid->addWidget(txtCrossLevel, 0, 1, Qt::AlignLeft);
  grid->addWidget(Label(other, "作業ファイル作成先", txtTempDir), 1, 0);
  auto* temp = new QHBoxLayout;
  temp->setSpacing(2);
  temp->addWidget(txtTempDir, 1);
  temp->addWidget(btnTempDir);
  grid->addLayout(temp, 1, 1);
  grid->addWidget(Label(other, "データ生成ツール コミット件数", txtDataGenCommit), 2, 0);
  // The second label is the unit after the number and has no buddy; the caption in column 0
  // already points to the field.
  grid->addLayout(Row({txtDataGenCommit, Label(other, "件ごと")}), 2, 1);
  grid->addWidget(chkUseUpperName, 3, 0, 1, 2);
  grid->addWidget(chkCodeAssist, 4, 0, 1, 2);
  grid->addWidget(chkUpdateToCommit, 5, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(other);
  layout->addStretch(1);
  return page;
}
