#pragma once

#include "platform/editor/editorprop.h"
#include "platform/ui/colors.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TEditor;
class TRadioGroup;
class TqoCheckBox;
class TqoNumEdit;

namespace admin {

// A grid of 16 colours. The left mouse button chooses the foreground entry, the right one the
// background entry (while the background can be chosen); the chosen entries carry the marks
// "FG" and "BG". An entry of -1 has no mark.
class TColorGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TColorGrid(QWidget* parent = nullptr);

  void SetColors(const QList<TColor>& Colors);
  const QList<TColor>& Colors() const { return FColors; }
  int ForegroundIndex() const { return FForegroundIndex; }
  void SetForegroundIndex(int Value);
  int BackgroundIndex() const { return FBackgroundIndex; }
  void SetBackgroundIndex(int Value);
  bool BackgroundEnabled() const { return FBackgroundEnabled; }
  void SetBackgroundEnabled(bool Value);
  // The entry under a point of the widget; -1 outside the cells.
  int IndexAt(const QPoint& Pos) const;
  QRect CellRect(int Index) const;

  QSize sizeHint() const override { return QSize(112, 112); }

 signals:
  void MouseUp(Qt::MouseButton Button);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QList<TColor> FColors;
  int FForegroundIndex = -1;
  int FBackgroundIndex = -1;
  bool FBackgroundEnabled = true;
};

}  // namespace admin
using admin::TColorGrid;

// What the colour controls are bound to: a text colour with a foreground and a background, or
// a mark with one colour.
enum TColorEditState { csFountainColor, csEditorMark };

// Binds the colour grid, the "指定なし" panel with its "FG" and "BG" marks and the style boxes to
// one colour item at a time, and writes the user's choices into that item.
class TEditorColorManager {
 public:
  TEditorColorManager(TColorGrid* ColorGrid, QWidget* clNonePanel, QLabel* BGLabel, QLabel* FGLabel,
                      QCheckBox* BoldCheckBox, QCheckBox* UnderlineCheckBox,
                      QCheckBox* ItalicCheckBox);
  virtual ~TEditorColorManager();
  TEditorColorManager(const TEditorColorManager&) = delete;
  TEditorColorManager& operator=(const TEditorColorManager&) = delete;

  // The 16 grid colours, then clNone as entry 16.
  const QList<TColor>& ColorList() const { return FColorList; }
  TColorEditState State() const { return FState; }

  // A mark item: its one colour.
  virtual void SetEditorMark(TColor* Color);
  // A text item: its foreground and background.
  virtual void SetFountainColor(TColor* Color, TColor* BkColor);
  // No item: grid and panel disabled.
  void Clear();

  // A mouse button released on the "指定なし" panel or one of its marks.
  void PanelMouseUp(Qt::MouseButton Button);

  // Runs after every change of an item's colours.
  std::function<void()> OnChange;

 protected:
  virtual void InitColorList();
  virtual void AddColor(TColor Color);
  virtual void SetState(TColorEditState Value);
  virtual void ColorGridMouseUp(Qt::MouseButton Button);

 private:
  int IndexOfColor(TColor Color) const;
  void ShowMarks();
  void Change();

  TColorEditState FState = csFountainColor;
  TColor* FFountainColor = nullptr;
  TColor* FFountainBkColor = nullptr;
  TColor* FEditorMark = nullptr;
  QList<TColor> FColorList;
  TColorGrid* FColorGrid;
  QWidget* FclNonePanel;
  QLabel* FBGLabel;
  QLabel* FFGLabel;
  QCheckBox* FBoldCheckBox;
  QCheckBox* FUnderlineCheckBox;
  QCheckBox* FItalicCheckBox;
};

// The default settings of the SQL editors: caret behaviour, tabs, font, colours, ruler, line
// numbers and reserved words, edited on a sample editor that shows every change at once. OK
// hands the sample's settings back; editors created afterwards get them.
class TfrmEditorOption : public QDialog {
  Q_OBJECT

 public:
  // Shows the dialog on EditorProp; true when it was closed with OK, and then EditorProp and
  // the shared reserved-word list hold the new settings.
  static bool ShowWindow(TEditorProp& EditorProp);

  explicit TfrmEditorOption(QWidget* AOwner);
  ~TfrmEditorOption() override;

  // The fixed-pitch fonts of the screen (without the vertical-writing ones) in the order the
  // font database lists them, with Current when the program maps it onto an installed font,
  // then "MS UI Gothic".
  static QStringList LoadFontNames(const QString& Current = QString());

  // Copies EditorProp into the sample and the controls and shows the dialog modally.
  int ShowOptions(TEditorProp& EditorProp);
  // The colour manager's change: marks and the comment bracket pair follow the colours.
  void DoColorChange();
  void btnOkClick();
  void btnInitReservewordClick();
  // A colour item chosen in the list.
  void lstColorsClick();

  // The settings the sample shows now.
  const TEditorProp& SampleProp() const { return FSampleProp; }
  TEditorColorManager* ColorManager() const { return FViewColorManager.get(); }

  QTabWidget* pagOption = nullptr;
  QWidget* tabGeneral = nullptr;
  QWidget* tabColor = nullptr;
  QWidget* tabReserve = nullptr;
  QGroupBox* grpCaret = nullptr;
  TqoCheckBox* chkFreeCaret = nullptr;
  TqoCheckBox* chkAutoIndent = nullptr;
  TqoCheckBox* chkBackSpaceUnIndent = nullptr;
  TqoCheckBox* chkInTab = nullptr;
  TqoCheckBox* chkNextLine = nullptr;
  TqoCheckBox* chkTabIndent = nullptr;
  TqoCheckBox* chkSoftTab = nullptr;
  QSpinBox* spnTabSize = nullptr;
  TqoCheckBox* chkSelMove = nullptr;
  QListWidget* lstFontName = nullptr;
  QListWidget* lstFontSize = nullptr;
  TqoNumEdit* txtFontSize = nullptr;
  QListWidget* lstColors = nullptr;
  TColorGrid* grdColors = nullptr;
  QFrame* pnlColors = nullptr;
  QLabel* lblFG = nullptr;
  QLabel* lblBG = nullptr;
  QGroupBox* grpStyle = nullptr;
  QCheckBox* chkBold = nullptr;
  QCheckBox* chkUnderline = nullptr;
  QCheckBox* chkItalic = nullptr;
  TqoCheckBox* chkLeftBarVisible = nullptr;
  TqoCheckBox* chkRulerVisible = nullptr;
  TRadioGroup* rdoRulerRange = nullptr;
  QPlainTextEdit* txtReserve = nullptr;
  QPushButton* btnInitReserveword = nullptr;
  TEditor* txtSample = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateComponents();
  void FormShow();
  // The sample takes the edited settings.
  void ApplySample();
  void txtFontSizeChange();

  TEditorProp* FEditorProp = nullptr;
  TEditorProp FSampleProp;
  std::unique_ptr<TEditorColorManager> FViewColorManager;
  bool FShowing = false;
};

// The reserved-word list as the dialog's OK takes it from the lines of its text.
QStringList ReserveWordLines(const QStringList& Lines);
