// A connection window on a small schema of every kind the server has, for the tests of the
// window's actions, menu states and events. The editors the actions open are scripted: each
// records what it was asked to open.
#pragma once

#include "connection_fixture.h"
#include "controls/qocomctrls.h"
#include "controls/qostsbar.h"
#include "services/qosub_options.h"
#include "support/countingselection.h"
#include "workspace/neighbours.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

namespace tvxtest {

inline const char* const kActionFixture = R"SQL(
  CREATE SCHEMA app;
  CREATE TABLE app.orders (id int PRIMARY KEY, amount numeric);
  CREATE TABLE app.lines (id int);
  CREATE VIEW app.v_orders AS SELECT id FROM app.orders;
  CREATE FUNCTION app.calc(a int) RETURNS int LANGUAGE sql AS 'SELECT a';
  CREATE FUNCTION app.tf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';
  CREATE TRIGGER trg BEFORE INSERT ON app.orders FOR EACH ROW EXECUTE FUNCTION app.tf();
  CREATE PROCEDURE app.proc() LANGUAGE sql AS 'SELECT 1';
  CREATE SEQUENCE app.seq;
  CREATE RULE r_lines AS ON UPDATE TO app.lines DO INSTEAD NOTHING;
)SQL";

class ObjectActionsTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    observer().exec(kActionFixture);
    AppOption.TreeSort = 0;
    AppOption.TreeData = false;
    AppOption.ShowLevel0 = AppOption.ShowLevel1 = true;
  }

  // Connects in schema app and lists every object of it (the schema node, schemas first).
  void connectAndListAll() {
    form = connect("app");
    // The log-on selects the login schema's node without listing it: a user's selection does.
    form->lstTree->SetSelected(form->lstTree->Nodes().front());
    selectNode({"app"});
    ASSERT_GT(form->lstObject->ItemCount(), 0);
  }

  // Selects the tree node at the path of texts below the database node.
  void selectNode(std::initializer_list<const char*> path) {
    TqoTreeNode* node = form->lstTree->Nodes().front();
    for (const char* text : path) {
      node = node ? node->FindName(text, false) : nullptr;
      ASSERT_NE(node, nullptr) << text;
    }
    form->lstTree->SetSelected(node);
  }

  // Schemas s<n> with n tables t_1 .. t_n each, every table with a primary key and an index on
  // a second column: in the schema node's list each table is a run of rows of its own among its
  // key and index.
  void createTableSchemas(std::initializer_list<int> sizes) const {
    for (const int tables : sizes)
      observer().exec(
          QStringLiteral("CREATE SCHEMA s%1; DO $$ BEGIN FOR i IN 1 .. %1 LOOP EXECUTE "
                         "format('CREATE TABLE s%1.t_%s (id int PRIMARY KEY, v text); CREATE "
                         "INDEX ON s%1.t_%s (v)', i, i); END LOOP; END $$")
              .arg(tables)
              .toStdString());
  }

  // The tables of schema s<n> picked in its node's list, the list's selection work counted from
  // then on; null, with a failure, unless the n tables were picked among their keys and indexes.
  TCountingSelection* pickTablesOf(int tables) {
    selectNode({qPrintable(QStringLiteral("s%1").arg(tables))});
    TqoListView* list = form->lstObject;
    auto* counting = CountSelectionOf(form);
    int selected = 0;
    for (int i = 0; i < list->ItemCount(); ++i)
      if (list->Item(i)->ImageIndex() == ot::Table) {
        list->Item(i)->SetSelected(true);
        ++selected;
      }
    if (selected != tables || list->ItemCount() <= 2 * tables) {
      ADD_FAILURE() << selected << " tables picked in " << list->ItemCount() << " rows";
      return nullptr;
    }
    counting->work = 0;
    counting->paints = 0;
    return counting;
  }

  // The row of that caption (and kind, when given).
  TqoListItem* row(const QString& caption, int kind = -1) const {
    for (int i = 0; i < form->lstObject->ItemCount(); ++i) {
      TqoListItem* item = form->lstObject->Item(i);
      if (item->Caption() == caption && (kind < 0 || item->ImageIndex() == kind)) return item;
    }
    ADD_FAILURE() << "no row " << caption.toStdString();
    return nullptr;
  }

  // Exactly these rows selected, given as caption and kind.
  void selectRows(std::initializer_list<std::pair<const char*, int>> rows) {
    form->lstObject->clearSelection();
    for (const auto& [caption, kind] : rows)
      if (TqoListItem* item = row(caption, kind)) item->SetSelected(true);
  }

  QStringList selectedCaptions() const {
    QStringList captions;
    for (const TqoListItem* item : form->lstObject->SelectedItems())
      captions.append(item->Caption());
    return captions;
  }

  QString statusText() const { return main->MessagePanel()->Text(); }

  QString oidOf(const char* signature) const {
    return QString::fromStdString(
        observer().scalar(std::string("SELECT '") + signature + "'::regprocedure::oid"));
  }

  // Scripted editors: every call is recorded as "<what> <schema>.<name> <page> <details>".
  void registerEditors() {
    Neighbours.frmTable.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                        TOpenMode m, int top) -> TqoForm* {
      return record(o, QString("TABLE %1.%2 %3 top=%4").arg(s, n).arg(m).arg(top));
    };
    Neighbours.frmView.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                       TOpenMode m, int top) -> TqoForm* {
      return record(o, QString("VIEW %1.%2 %3 top=%4").arg(s, n).arg(m).arg(top));
    };
    Neighbours.frmIndex.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                        TOpenMode m, const QString& t) -> TqoForm* {
      return record(o, QString("INDEX %1.%2 %3 table=%4").arg(s, n).arg(m).arg(t));
    };
    Neighbours.frmSource.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                         int kind, TOpenMode m, int oid) -> TqoForm* {
      return record(o,
                    QString("SOURCE %1.%2 %3 kind=%4 oid=%5").arg(s, n).arg(m).arg(kind).arg(oid));
    };
    Neighbours.frmTrigger.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                          TOpenMode m, const QString& t) -> TqoForm* {
      return record(o, QString("TRIGGER %1.%2 %3 table=%4").arg(s, n).arg(m).arg(t));
    };
    Neighbours.frmRule.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                       TOpenMode m, const QString& t) -> TqoForm* {
      return record(o, QString("RULE %1.%2 %3 table=%4").arg(s, n).arg(m).arg(t));
    };
    Neighbours.frmSeq.Create = [this](TfrmObject* o, const QString& s, const QString& n,
                                      TOpenMode m) -> TqoForm* {
      return record(o, QString("SEQUENCE %1.%2 %3").arg(s, n).arg(m));
    };
  }

  // What a scripted editor does besides recording; it may throw.
  std::function<void(const QString& call)> onOpen;
  QStringList calls;
  TfrmObject* form = nullptr;

 private:
  TqoForm* record(TfrmObject* owner, const QString& call) {
    EXPECT_EQ(owner, form);
    calls.append(call);
    if (onOpen) onOpen(call);
    return nullptr;
  }
};

}  // namespace tvxtest
