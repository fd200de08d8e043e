#pragma once

#include "platform/ui/colors.h"

#include <QString>
#include <QStringList>

// The property holder of the editor control: every SQL editor copies these from the main
// window's holder when it is created. Plain data; the editor turns it into QScintilla settings.
struct TEditorCaretProp {
  bool AutoIndent = false;
  bool BackSpaceUnIndent = false;
  bool FreeCaret = false;
  bool InTab = false;
  bool NextLine = true;
  bool TabIndent = false;
  bool SoftTab = false;
  int TabSize = 8;
  bool SelMove = true;
  // Fixed: not stored.
  bool AutoCursor = true;
  bool LockScroll = false;
  bool KeepCaret = true;
};

struct TEditorMarkProp {
  TColor EOFColor = clNone;
  TColor CRColor = 0x808000;
  TColor ULColor = clNone;
  TColor TABColor = 0xC0C0C0;
  TColor SemiSpaceColor = clNone;
  TColor SpaceColor = 0xC0C0C0;
  // A mark is shown exactly when its colour is not clNone.
  static bool Visible(TColor c) { return c != clNone; }
};

struct TEditorBracket {
  QString Start;
  QString End;
  TColor Color = clNone;
  TColor BkColor = clNone;
};

struct TEditorProp {
  QString FontName = QStringLiteral("ＭＳ ゴシック");
  int FontSize = 12;
  TColor FontColor = clWindowText;
  TColor Color = clWindow;
  TEditorCaretProp Caret;
  bool ShowRecNo = true;
  bool ShowRuler = true;
  int RulerSize = 10;
  TEditorMarkProp Marks;
  TColor CommentColor = 0x008000;
  TColor CommentBkColor = clNone;
  TColor ConstColor = clNone;
  TColor ConstBkColor = clNone;
  TColor ReserveColor = 0xFF0000;
  TColor ReserveBkColor = clNone;
  TColor SearchColor = clNone;
  TColor SearchBkColor = 0xC0C0C0;

  // Fixed properties (not stored).
  bool FixedPitch = true;
  bool ShowImageBar = false;
  int RecNoLeftMargin = 2;
  int RecNoRightMargin = 2;
  int RecNoDigits = 5;
  TColor RecNoBkColor = clBtnFace;
  int LeftMargin = 2;
  QString LineComment = QStringLiteral("--");
  QChar Quotation = QLatin1Char('\'');
  QChar DoubleQuotation = QLatin1Char('"');
  QList<TEditorBracket> Brackets;  // "/*" .. "*/" in the comment colours once settings are read
  QStringList ReserveWordList;     // sorted, case-insensitive
};
