// A window holding an SQL editor whose completion requests open a pop-up with fixed candidates,
// as an editor window does with the candidates of the catalogs.
#pragma once

#include "controls/qomemo.h"
#include "platform/ui/messages.h"
#include "services/qosub_codeassist.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace tvxtest {

class AssistWindow : public QWidget {
 public:
  AssistWindow() {
    auto* layout = new QVBoxLayout(this);
    memo = new TqoMemo(this);
    other = new QLineEdit(this);
    layout->addWidget(memo);
    layout->addWidget(other);
    memo->SetOwner(this);
    resize(640, 400);
  }

  // Shows the window active, the editor focused.
  bool showActive() {
    show();
    activateWindow();
    if (!QTest::qWaitForWindowActive(this)) return false;
    memo->setFocus();
    return memo->hasFocus();
  }

  // The candidates every request offers.
  QStringList captions;
  QStringList subItems;
  QList<int> images;
  int requests = 0;

  // Opens the pop-up as the engine does: the last part of the token is the prefix, unless the
  // token ends with a period.
  TqoCodeAssist* open(int x = 0, int y = 0) {
    auto* popup = new TqoCodeAssist(memo, this, x, y);
    popup->AddColumn("オブジェクト名", memo->CASize.ColumnWidth.value(0));
    popup->AddColumn("タイプ", memo->CASize.ColumnWidth.value(1));
    popup->CaptionList = captions;
    popup->SubItemList = subItems.isEmpty() ? QStringList(captions.size(), "TABLE") : subItems;
    popup->ImageList = images.isEmpty() ? QList<int>(captions.size(), -1) : images;
    const QString token = memo->GetCodeAssistToken();
    if (!token.endsWith('.')) popup->SetBuffer(UpperCaseKeepLength(token.section('.', -1)));
    popup->ShowItems();
    popup->show();
    popup->setFocus();
    return popup;
  }

  TqoCodeAssist* popup() const { return memo->CodeAssist.data(); }

  TqoMemo* memo = nullptr;
  QLineEdit* other = nullptr;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != WM_CODEASSIST) return QWidget::event(e);
    ++requests;
    auto* m = static_cast<TMessageEvent*>(e);
    if (!memo->CodeAssist) open(int(m->WParam), int(m->LParam));
    return true;
  }
};

}  // namespace tvxtest
