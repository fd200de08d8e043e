/*
 * Builds two column lists with buttons between them and moves column names from one to the other.
 * The caller's handlers decide what an add or a removal does: buttons, double clicks and keys all
 * lead to them, and the picker itself changes no list. The functions after it work on plain list
 * widgets, so that handlers can be put together from them, and the adding and removing ones report
 * whether the list changed.
 */
#include "editors/tables/columnpicker.h"

#include "controls/qostdctl.h"
#include "platform/ui/application.h"
#include "platform/ui/icons.h"
#include "workspace/fmain.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A key in a list runs a handler (Return stands for Enter too).
class TListKey : public QObject {
 public:
  // Parent owns the filter; given the watched list, the filter lives as long as that list.
  TListKey(QObject* Parent, int Key, std::function<void()> Handler)
      : QObject(Parent), key_(Key), handler_(std::move(Handler)) {}

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Qt reports the keypad's Enter as Key_Enter, apart from Key_Return.
    const bool match = key == key_ || (key_ == Qt::Key_Return && key == Qt::Key_Enter);
    if (match) RunGuarded(handler_);
    // True stops the key here, so the list does not handle it as well; other keys go on to it.
    return match;
  }

 private:
  int key_;
  std::function<void()> handler_;
};

}  // namespace

// Add and Del must be set, since the double clicks call them untested. The handlers are copied
// into the connections, so Handlers itself may be a temporary. Parent must not have a layout yet,
// as the row becomes its layout.
TColumnPicker CreateColumnPicker(QWidget* Parent, const TColumnPickerHandlers& Handlers) {
  TColumnPicker picker;
  const auto list = [Parent](const char* name) {
    auto* box = new TqoListBox(Parent);
    box->setObjectName(QLatin1String(name));
    box->SetMultiSelect(true);
    return box;
  };
  picker.TableColumns = list("lstTabCol");
  picker.IndexColumns = list("lstIdxCol");
  const auto tool = [Parent](const char* name, const QString& hint, int image,
                             const std::function<void()>& handler) -> QToolButton* {
    if (!handler) return nullptr;
    auto* button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    if (frmMain && frmMain->imgMain) button->setIcon(frmMain->imgMain->Icon(image));
    QObject::connect(button, &QToolButton::clicked, Parent, Guarded([handler](bool) { handler(); }));
    return button;
  };
  picker.AddAll = tool("btnAddAll", QStringLiteral("全て追加"), 31, Handlers.AddAll);
  picker.Add = tool("btnAdd", QStringLiteral("追加"), 32, Handlers.Add);
  picker.Del = tool("btnDel", QStringLiteral("削除"), 33, Handlers.Del);
  picker.DelAll = tool("btnDelAll", QStringLiteral("全て削除"), 34, Handlers.DelAll);

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("テーブルの列"), Parent));
  left->addWidget(picker.TableColumns, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  // The stretches above and below keep the buttons in the middle of the column's height.
  for (QToolButton* b : {picker.AddAll, picker.Add, picker.Del, picker.DelAll})
    if (b) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("インデックスの列"), Parent));
  right->addWidget(picker.IndexColumns, 1);
  auto* row = new QHBoxLayout(Parent);
  row->setContentsMargins(0, 0, 0, 0);
  row->addLayout(left, 1);
  row->addLayout(buttons);
  row->addLayout(right, 1);

  QObject::connect(picker.TableColumns, &QListWidget::itemDoubleClicked, Parent,
                   Guarded([add = Handlers.Add](QListWidgetItem*) { add(); }));
  QObject::connect(picker.IndexColumns, &QListWidget::itemDoubleClicked, Parent,
                   Guarded([del = Handlers.Del](QListWidgetItem*) { del(); }));
  picker.TableColumns->installEventFilter(
      new TListKey(picker.TableColumns, Qt::Key_Return, Handlers.Add));
  picker.IndexColumns->installEventFilter(
      new TListKey(picker.IndexColumns, Qt::Key_Delete, Handlers.Del));
  return picker;
}

QStringList ListItems(const QListWidget* List) {
  QStringList out;
  for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
  return out;
}

// The search runs again for each name, so a name repeated in Names is added once: a, b, b into a
// list holding a adds one b. The match is case-sensitive.
bool AddColumns(const QStringList& Names, QListWidget* To) {
  bool added = false;
  for (const QString& name : Names)
    if (To->findItems(name, Qt::MatchExactly).isEmpty()) {
      To->addItem(name);
      added = true;
    }
  return added;
}

bool AddSelectedColumns(const QListWidget* From, QListWidget* To) {
  QStringList selected;
  // Going by row gives the names in the list's order, whatever order they were selected in.
  for (int i = 0; i < From->count(); ++i)
    if (From->item(i)->isSelected()) selected << From->item(i)->text();
  return AddColumns(selected, To);
}

bool RemoveSelectedColumns(QListWidget* List) {
  bool removed = false;
  // From the last row up, because taking a row shifts those below it: with rows 1 and 2 selected,
  // an upward count would take row 1 and then miss the old row 2, now at 1.
  for (int i = List->count() - 1; i >= 0; --i)
    if (List->item(i)->isSelected()) {
      // takeItem hands the item over to the caller, who has to delete it.
      delete List->takeItem(i);
      removed = true;
    }
  return removed;
}
