#pragma once

// The sample text of an object kind beside the program source or aggregate editor: a read-only
// text in a window that stays on top, owned by its editor (one per editor, destroyed with it).
// The texts are the files "sample/<kind>.sql" of the data folder; a file missing there is
// installed from the "sample" folder beside the program the first time it is asked for, so a
// text the user edited in the data folder is never overwritten.

#include "workspace/fobject.h"
#include "workspace/qoforms.h"

#include <QPointer>
#include <QString>

class QToolBar;
class QToolButton;
class TfrmAggregate;
class TfrmSource;
class TqoMemo;

class TfrmSample : public TqoForm {
  Q_OBJECT

 public:
  // Opens the editor's sample window (the first time, placed at the mouse cursor) or raises
  // the open one, and (re-)reads the sample file of the kind. A missing file gives
  // "ファイルが見つかりません。" and closes the sample window. The result is always 0.
  static int ShowWindow(TfrmSource* AOwner, int ObjectType);
  static int ShowWindowAgr(TfrmAggregate* AOwner, int ObjectType);

  // The file name of a kind's sample below the data folder ("sample/function.sql"); empty for a
  // kind without one.
  static QString SampleFileName(int ObjectType);

  ~TfrmSample() override;

  QWidget* pnlSample = nullptr;
  QToolBar* tolCmd = nullptr;
  QToolButton* btnExit = nullptr;
  TqoMemo* txtSample = nullptr;

 private:
  explicit TfrmSample(TqoForm* AOwner);
  static int Show(TqoForm* AOwner, QPointer<TfrmSample>& Slot, int ObjectType);
  void PlaceWindow();
  // The text of the file, installed first when only the program's copy exists; false when
  // there is none.
  bool LoadSample(int ObjectType);
  void FormDestroy();
};
