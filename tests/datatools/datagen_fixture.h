// A connection window on a database of the test's own and the test-data generator opened for
// one of its tables, without the modal showing: the tests drive the window's operations.
#pragma once

#include "controls/qocomctrls.h"
#include "controls/qogrid.h"
#include "controls/qomemo.h"
#include "controls/qostdctl.h"
#include "datatools/entrypoints.h"
#include "datatools/fdatagen.h"
#include "platform/ui/messagebox.h"
#include "services/qosub_options.h"
#include "workspace/connection_fixture.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>

namespace tvxtest {

class DataGenTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFailure()) return;
    RegisterDataTools();
    AppOption.KeepAliveInterval = 0;
    AppOption.UseLowerName = false;
    AppOption.UpdateToCommit = true;
    AppOption.DataGenCommit = 50;
    window = connect();
    ASSERT_NE(window, nullptr);
  }

  void TearDown() override {
    form.reset();
    ConnectionTest::TearDown();
  }

  // Runs SQL on the test's own session.
  void exec(const std::string& sql) { observer().exec(sql); }
  std::string scalar(const std::string& sql) { return observer().scalar(sql); }
  std::vector<std::string> rows(const std::string& sql) { return observer().rows(sql); }

  // The window for Schema.Table after its opening and first activation; with no settings file
  // the defaults apply and no question is asked.
  TfrmDataGenerate* open(const QString& table, const QString& schema = "public") {
    form = std::make_unique<TfrmDataGenerate>(window, schema, table);
    form->Prepare();
    form->Rand.Seed(42);
    form->FormActivate();
    return form.get();
  }

  // The list item of a column, selected, with its panel shown.
  TqoListItem* select(const QString& column) {
    for (int i = 0; i < form->lstColumn->ItemCount(); ++i) {
      TqoListItem* item = form->lstColumn->Item(i);
      if (item->Caption() != column) continue;
      form->lstColumn->clearSelection();
      item->SetSelected(true);
      return item;
    }
    ADD_FAILURE() << "no column " << column.toStdString();
    return nullptr;
  }
  // The record of a column.
  TColParams& record(const QString& column) {
    for (TColParams& c : form->ColParams)
      if (c.ColumnName == column) return c;
    ADD_FAILURE() << "no record " << column.toStdString();
    static TColParams none;
    return none;
  }
  // Chooses a kind for the selected column as the user does.
  void choose(TSetType kind) {
    const int index = form->cmbSetType->findText(SetTypeName(kind));
    ASSERT_GE(index, 0) << SetTypeName(kind).toStdString() << " is not offered";
    form->cmbSetType->setCurrentIndex(index);
    form->cmbSetTypeSelect();
  }
  QStringList offered() const {
    QStringList kinds;
    for (int i = 0; i < form->cmbSetType->count(); ++i) kinds << form->cmbSetType->itemText(i);
    return kinds;
  }
  // Runs the generator as its run button does, answering its question with Yes; further
  // prompts are answered by the caller's script.
  void run(ScriptedPrompts& prompts) {
    prompts.answer(IDYES);
    form->btnExecClick();
  }
  // The lines of the run's log.
  QStringList log() const { return form->txtLog->Lines().Text().split(u'\n'); }

  // Leaves every column unset, as the user would before choosing a few.
  void clearAll() {
    for (TColParams& c : form->ColParams) c.ResetSettings();
  }

  TfrmObject* window = nullptr;
  std::unique_ptr<TfrmDataGenerate> form;
};

}  // namespace tvxtest
